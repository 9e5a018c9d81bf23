// The MESH slots and their commands: loading and saving, copying, appending and
// morphing, reshaping, regenerating normals and texture coordinates, bounding boxes,
// and drawing (and picking) at the pending object transform, mirrored or not.
#include "render/mesh.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <new>

#include "core/errors.h"
#include "core/reader.h"
#include "core/vars.h"
#include "render/camera.h"
#include "render/colour.h"
#include "render/display.h"
#include "render/primitives.h"

namespace zor::render {

namespace {

// Carries out script commands on triangle meshes held in numbered slots. A command checks its
// parameter count and reads its parameters in tag order; mesh_param turns a MESH name into its
// variable and slot, and the work is then done on the Mesh that the slot owns. Commands that load,
// copy, append, morph or delete go through empty_slot and fill_slot, which keep the slot's state
// and the variable's rstate in step. Drawing places the mesh under the pending object transform
// and hands it to draw_mesh_record, which sends the triangles to GL. The slots, the face
// orientation, the map mode and the last error text all live in g_meshes.
MeshState g_meshes;

constexpr double kPi = 3.141592653589793;

// ---- geometry helpers ----

struct Box {
    float min[3], max[3];
};

// The box starts as the first vertex, so the mesh must have at least one: with an empty table the
// first reads would already be out of range. Starting from a real vertex rather than from zero
// keeps the origin out of the box of a mesh that lies away from it.
Box bounding_box(const Mesh& m) {
    Box b{{m.vertices[0], m.vertices[1], m.vertices[2]},
          {m.vertices[0], m.vertices[1], m.vertices[2]}};
    for (size_t i = 3; i + 2 < m.vertices.size(); i += 3)
        for (int a = 0; a < 3; ++a) {
            float v = m.vertices[i + static_cast<size_t>(a)];
            if (v < b.min[a]) b.min[a] = v;
            if (v > b.max[a]) b.max[a] = v;
        }
    return b;
}

float length3(const float* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// A zero length divides by 1 instead, so a null vector stays null rather than turning into NaN.
// generate_normals depends on this for triangles with coinciding or collinear corners.
void divide3(float* v, float d) {
    if (d == 0.0f) d = 1.0f;
    v[0] /= d;
    v[1] /= d;
    v[2] /= d;
}

// ---- slots and variables ----

struct MeshVar {
    // Both pointers refer to storage owned elsewhere and must stay valid while the command reads
    // its remaining parameters, which may add slots.
    core::Slot* var;
    std::string written;  // the name as written in the tag
    MeshSlot* slot;
};

// Consumes the next parameter, so the order of calls in a command is the order of the parameters
// in its tag. The variable's resource number selects the slot, and mesh_slot creates that slot if
// the number is new.
MeshVar mesh_param() {
    std::string name = core::param_text(core::kModeRaw);
    core::Slot& var = core::var(core::kMesh, core::resource_lookup(core::kMesh, name));
    return {&var, name, &mesh_slot(var.resource)};
}

// Both conditions are needed before the mesh is dereferenced: a state of 1 without a mesh, or a
// mesh without that state, counts as empty.
bool loaded(const MeshVar& v) {
    return v.slot->state == 1 && v.slot->mesh;
}

// Frees the mesh through the slot number, then takes the variable's rstate from 1 back to 0. Other
// values of rstate are left as they are, matching fill_slot, which does not overwrite a 2.
void empty_slot(MeshVar& v) {
    release_mesh(v.var->resource);
    if (v.var->rstate == 1) v.var->rstate = 0;
}

// Takes ownership of the mesh. Since the parameter is held by value, a caller may pass the slot's
// own mesh moved out of it: the pointer leaves the slot, then goes back in, and the call just
// marks the slot loaded. Append and morph end that way.
void fill_slot(MeshVar& v, std::unique_ptr<Mesh> mesh) {
    v.slot->mesh = std::move(mesh);
    v.slot->state = 1;
    if (v.var->rstate != 2) v.var->rstate = 1;
}

// A loaded slot's mesh, or the fatal error with its empty-slot message.
Mesh& need_mesh(const MeshVar& v, const char* message) {
    // The line below dereferences the mesh at once, so this relies on core::fatal not returning.
    if (!loaded(v)) core::fatal(message, v.written.c_str());
    return *v.slot->mesh;
}

const char* const kEmpty = "Error: Mesh variable '%s' is empty\n";

// ---- commands ----

void cmd_load_mesh() {
    core::count_check(2);
    MeshVar v = mesh_param();
    // The old mesh goes before the file is read, so a failed load leaves the variable empty
    // instead of holding its previous contents.
    empty_slot(v);
    std::string file = core::resolve_string(core::raw_param());
    std::unique_ptr<Mesh> mesh = read_mesh_file(file);
    if (!mesh) {
        core::recoverable("Error: Faliled to load the mesh file '%s': %s\n", file.c_str(),
                          g_meshes.error_text.c_str());
        return;
    }
    fill_slot(v, std::move(mesh));
}

void cmd_save_text_mesh() {
    core::count_check(2);
    MeshVar v = mesh_param();
    std::string file = core::resolve_string(core::raw_param());
    const Mesh& m = need_mesh(v, "Error: Mesh variable %s is empty\n");
    write_mesh_file(m, file);  // a failure only sets the mesh error text
}

void cmd_delete_mesh() {
    core::count_check(1);
    MeshVar v = mesh_param();
    empty_slot(v);
}

void cmd_set_mesh_map_mode() {
    core::count_check(1);
    core::keyword_param();
    if (core::keyword_is("PLANE_XY"))
        g_meshes.map_mode = kPlaneXY;
    else if (core::keyword_is("PLANE_XZ"))
        g_meshes.map_mode = kPlaneXZ;
    else if (core::keyword_is("TUBE"))
        g_meshes.map_mode = kTube;
    else
        core::fatal("Error: SET_MESH_MAP_MODE accepts PLANE_XY, PLANE_XZ or TUBE parameters\n");
}

void cmd_copy_mesh() {
    core::count_check(2);
    MeshVar dst = mesh_param();
    MeshVar src = mesh_param();
    // Onto itself: freeing the destination first would lose the source; nothing to do.
    if (dst.slot == src.slot) return;
    // Done before the source is looked at, so copying from an empty variable empties the
    // destination too and is not an error.
    empty_slot(dst);
    if (!loaded(src)) return;
    std::unique_ptr<Mesh> copy(new (std::nothrow) Mesh);
    try {
        if (copy) *copy = *src.slot->mesh;
    } catch (const std::bad_alloc&) {
        // A deep copy that runs out of memory partway ends as the same null pointer as a failed
        // allocation of the Mesh itself, so one check below covers both.
        copy.reset();
    }
    if (!copy)
        core::fatal("Error: Couldn't copy mesh %s into %s\n", src.var->name.c_str(),
                    dst.var->name.c_str());
    fill_slot(dst, std::move(copy));
}

// Adds src's geometry to dst (src may be dst itself: it is read from a copy then).
void append(Mesh& dst, const Mesh& source) {
    Mesh own;
    const Mesh* srcp = &source;
    // Inserting a vector's own range into itself is not allowed, since growing it can move the
    // elements being read. Appending a mesh to itself therefore goes through a full copy.
    if (&dst == &source) {
        own = source;
        srcp = &own;
    }
    const Mesh& src = *srcp;
    // These counts are the offsets for the incoming face indices, so they must be taken before the
    // tables grow.
    int32_t nv = dst.vertex_count(), nn = dst.normal_count(), ntc = dst.texcoord_count();
    // A destination without colours that takes coloured faces gets white colours, one per
    // vertex, and its own faces point at them.
    if (src.coloured() && !dst.coloured()) {
        dst.colours.assign(static_cast<size_t>(nv) * 3, 1.0f);
        for (Face& f : dst.faces)
            for (int k = 0; k < 3; ++k) f.c[k] = f.v[k];
    }
    // Read after the white fill above, so that a destination which has just gained colours counts
    // them: with 4 vertices and no colours before, nvc is 4 and the source's colour 0 becomes
    // entry 4.
    int32_t nvc = dst.colour_count();
    size_t first_face = dst.faces.size();
    dst.vertices.insert(dst.vertices.end(), src.vertices.begin(), src.vertices.end());
    dst.normals.insert(dst.normals.end(), src.normals.begin(), src.normals.end());
    dst.texcoords.insert(dst.texcoords.end(), src.texcoords.begin(), src.texcoords.end());
    dst.faces.insert(dst.faces.end(), src.faces.begin(), src.faces.end());
    bool white = false;
    if (dst.coloured()) {
        if (src.coloured()) {
            dst.colours.insert(dst.colours.end(), src.colours.begin(), src.colours.end());
        } else {
            // An uncoloured source's faces get white entries of their own, one per vertex.
            dst.colours.insert(dst.colours.end(), src.vertices.size(), 1.0f);
            white = true;
        }
    }
    for (size_t i = first_face; i < dst.faces.size(); ++i) {
        Face& f = dst.faces[i];
        for (int k = 0; k < 3; ++k) {
            // The colour index is derived from the source's own vertex index, so it must be set
            // before nv is added to f.v below. With 8 vertices and 5 colours in the destination, a
            // source corner on vertex 2 gets colour 7 and then vertex 10. When neither mesh is
            // coloured, nvc is 0 and the colour indices do not change.
            if (white)
                f.c[k] = f.v[k] + nvc;
            else
                f.c[k] += nvc;
            f.v[k] += nv;
            f.n[k] += nn;
            f.t[k] += ntc;
        }
    }
}

void cmd_append_mesh() {
    core::count_check(2);
    MeshVar dst = mesh_param();
    MeshVar src = mesh_param();
    // Drops a mesh left in a slot that does not count as loaded, so the null test below can decide
    // between a plain copy and a real append.
    if (!loaded(dst)) dst.slot->mesh.reset();
    if (!loaded(src)) return;
    try {
        if (!dst.slot->mesh) {
            std::unique_ptr<Mesh> copy(new Mesh(*src.slot->mesh));
            fill_slot(dst, std::move(copy));
            return;
        }
        append(*dst.slot->mesh, *src.slot->mesh);
    } catch (const std::bad_alloc&) {
        core::fatal("Error: Couldn't append mesh %s into %s\n", src.var->name.c_str(),
                    dst.var->name.c_str());
    }
    fill_slot(dst, std::move(dst.slot->mesh));
}

// Blends two meshes of equal layout into a third, percent running from A (0) to B (100). The
// destination's mesh is reused when its counts fit, so morphing into the same variable again needs
// no new tables. The checks all come before the blend, which indexes A and B by the size of the
// destination's tables.
void cmd_morph_mesh() {
    core::count_check(4);
    MeshVar dst = mesh_param();
    MeshVar a = mesh_param();
    MeshVar b = mesh_param();
    double percent = core::number_param().value;
    if (!loaded(dst)) dst.slot->mesh.reset();
    const char* const empty = "Error: Couldn't morph meshes: variable %s is empty\n";
    if (!loaded(a)) core::fatal(empty, a.var->name.c_str());
    if (!loaded(b)) core::fatal(empty, b.var->name.c_str());
    const Mesh& ma = *a.slot->mesh;
    const Mesh& mb = *b.slot->mesh;
    const char* an = a.var->name.c_str();
    const char* bn = b.var->name.c_str();
    if (ma.vertex_count() != mb.vertex_count())
        core::fatal(
            "Error: Both %s and %s must have the same number of vertices. They now have %ld and "
            "%ld\n",
            an, bn, static_cast<long>(ma.vertex_count()), static_cast<long>(mb.vertex_count()));
    if (ma.face_count() != mb.face_count())
        core::fatal(
            "Error: Both %s and %s must have the same number of polygons. They now have %ld and "
            "%ld\n",
            an, bn, static_cast<long>(ma.face_count()), static_cast<long>(mb.face_count()));
    Mesh* d = dst.slot->mesh.get();
    // The destination may be A or B itself. This cannot free either of them, because A and B have
    // already been found to have equal vertex and face counts, so a destination that is one of
    // them matches and is kept.
    if (d && (d->vertex_count() != ma.vertex_count() || d->face_count() != ma.face_count())) {
        dst.slot->mesh.reset();
        d = nullptr;
    }
    if (ma.coloured() != mb.coloured())
        core::fatal("Error: Both meshes must have the same vertex color data\n");
    // The blend runs over every table of the destination with A's and B's entries: any
    // table whose size differs between them would be read or written beyond its end.
    auto same_tables = [&](const Mesh& m) {
        return m.normal_count() == ma.normal_count() && m.texcoord_count() == ma.texcoord_count() &&
               (!m.coloured() || !ma.coloured() || m.colour_count() == ma.colour_count());
    };
    if (!same_tables(mb) || (d && !same_tables(*d)))
        core::fatal(
            "Error: Couldn't morph meshes %s and %s: their normal, texture coordinate or vertex "
            "color counts differ\n",
            an, bn);
    if (ma.colour_count() > ma.vertex_count())
        core::fatal("Error: Couldn't morph meshes %s and %s: more vertex colors than vertices\n",
                    an, bn);
    try {
        // A new destination takes its name and faces from A, and its other tables are sized here
        // and filled by the blend. A reused destination keeps its own name and faces.
        if (!d) {
            std::unique_ptr<Mesh> made(new Mesh);
            made->name = ma.name;
            made->faces = ma.faces;
            made->vertices.resize(ma.vertices.size());
            made->normals.resize(ma.normals.size());
            made->texcoords.resize(ma.texcoords.size());
            made->colours.resize(ma.colours.size());
            dst.slot->mesh = std::move(made);
            d = dst.slot->mesh.get();
        }
        if (!d->coloured() && ma.coloured()) d->colours.resize(ma.colours.size());
    } catch (const std::bad_alloc&) {
        core::fatal("Error: Memory allocation failed when trying to morph meshes\n");
    }
    float p = static_cast<float>(percent);
    if (!(p >= 0.0f)) p = 0.0f;  // NaN counts as 0
    if (p > 100.0f) p = 100.0f;
    auto blend = [p](std::vector<float>& out, const std::vector<float>& x,
                     const std::vector<float>& y) {
        // At 25 percent, 2 in A and 6 in B give 2 + 25 * 4 / 100 = 3. Each entry depends on
        // nothing but the same entry of A and B, so writing over A or B in place is harmless when
        // one of them is the destination.
        for (size_t i = 0; i < out.size(); ++i) out[i] = x[i] + p * (y[i] - x[i]) / 100.0f;
    };
    blend(d->vertices, ma.vertices, mb.vertices);
    blend(d->normals, ma.normals, mb.normals);
    blend(d->texcoords, ma.texcoords, mb.texcoords);
    if (d->coloured() && ma.coloured() && mb.coloured()) blend(d->colours, ma.colours, mb.colours);
    fill_slot(dst, std::move(dst.slot->mesh));
}

// Six results then a MESH variable, or three: the descriptions in order.
template <int N>
void box_query(void (*write)(const core::ResultDesc*, const Box&)) {
    core::count_check(N + 1);
    core::ResultDesc out[N];
    for (int i = 0; i < N; ++i) out[i] = core::result_param();
    MeshVar v = mesh_param();
    write(out, bounding_box(need_mesh(v, kEmpty)));
}

void cmd_get_mesh_boundaries() {
    box_query<6>([](const core::ResultDesc* out, const Box& b) {
        for (int a = 0; a < 3; ++a) core::write_result(out[a], b.min[a]);
        for (int a = 0; a < 3; ++a) core::write_result(out[3 + a], b.max[a]);
    });
}

void cmd_get_mesh_center_position() {
    box_query<3>([](const core::ResultDesc* out, const Box& b) {
        for (int a = 0; a < 3; ++a)
            core::write_result(out[a], b.min[a] + (b.max[a] - b.min[a]) * 0.5f);
    });
}

void cmd_get_mesh_size() {
    box_query<3>([](const core::ResultDesc* out, const Box& b) {
        for (int a = 0; a < 3; ++a) core::write_result(out[a], b.max[a] - b.min[a]);
    });
}

// A MESH variable then n numbers (as floats).
Mesh& mesh_and_numbers(int n, float* numbers) {
    core::count_check(n + 1);
    MeshVar v = mesh_param();
    for (int i = 0; i < n; ++i) numbers[i] = static_cast<float>(core::number_param().value);
    return need_mesh(v, kEmpty);
}

void cmd_adjust_mesh_position() {
    float d[3];
    Mesh& m = mesh_and_numbers(3, d);
    // Coordinates lie as x, y, z, x, y, z, so i % 3 is the axis: entry 4 is the y of the second
    // vertex and gets d[1].
    for (size_t i = 0; i < m.vertices.size(); ++i) m.vertices[i] += d[i % 3];
}

void cmd_adjust_mesh_size() {
    float s[3];
    Mesh& m = mesh_and_numbers(3, s);
    // Scales about the origin, not the mesh's centre, so a mesh away from the origin also moves:
    // with a factor of 3, x from 2 to 4 becomes 6 to 12.
    for (size_t i = 0; i < m.vertices.size(); ++i) m.vertices[i] *= s[i % 3];
}

// Moves each vertex by t along the average of the normals its face corners use; a negative t moves
// it the other way. The average is not brought back to unit length: corners with normals (1,0,0)
// and (0,1,0) average (0.5,0.5,0), so t = 2 adds (1,1,0).
void cmd_adjust_mesh_thickness() {
    float t;
    Mesh& m = mesh_and_numbers(1, &t);
    // The sum and count of the normals used at each vertex, over every face corner.
    size_t nv = static_cast<size_t>(m.vertex_count());
    std::vector<float> sum(nv * 3, 0.0f);
    std::vector<int> count(nv, 0);
    for (const Face& f : m.faces)
        for (int k = 0; k < 3; ++k) {
            size_t v = static_cast<size_t>(f.v[k]);
            const float* n = &m.normals[static_cast<size_t>(f.n[k]) * 3];
            sum[v * 3] += n[0];
            sum[v * 3 + 1] += n[1];
            sum[v * 3 + 2] += n[2];
            ++count[v];
        }
    // The moves wait until all corners are summed, so a vertex shared by several faces moves once.
    // A vertex that no face uses has a count of 0 and stays where it is.
    for (size_t v = 0; v < nv; ++v)
        if (count[v] > 0)
            for (int a = 0; a < 3; ++a)
                m.vertices[v * 3 + static_cast<size_t>(a)] +=
                    t * (sum[v * 3 + static_cast<size_t>(a)] / static_cast<float>(count[v]));
}

void cmd_adjust_mesh_rotation() {
    float r[4];
    Mesh& m = mesh_and_numbers(4, r);
    float axis[3] = {r[1], r[2], r[3]};
    // The matrix below is a rotation only for an axis of unit length, so any length given in the
    // tag is divided out first.
    divide3(axis, length3(axis));
    double x = axis[0], y = axis[1], z = axis[2];
    double th = r[0] * kPi / 180.0;
    double c = std::cos(th), s = std::sin(th), u = 1 - c;
    // Rotation by the angle r[0], in degrees, about the axis through the origin. For 90 degrees
    // about z, c is 0 and s and u are 1, so (1,0,0) turns to (0,1,0).
    const double rot[3][3] = {
        {c + u * x * x, u * x * y - s * z, u * x * z + s * y},
        {u * x * y + s * z, c + u * y * y, u * y * z - s * x},
        {u * x * z - s * y, u * y * z + s * x, c + u * z * z},
    };
    auto turn = [&](std::vector<float>& table) {
        for (size_t i = 0; i + 2 < table.size(); i += 3) {
            // All three inputs are copied first, because the loop below overwrites the same
            // entries while later rows still need the old values.
            double X = table[i], Y = table[i + 1], Z = table[i + 2];
            for (int a = 0; a < 3; ++a)
                table[i + static_cast<size_t>(a)] =
                    static_cast<float>(rot[a][0] * X + rot[a][1] * Y + rot[a][2] * Z);
        }
    };
    turn(m.vertices);
    // A rotation keeps lengths and angles, so the same matrix serves the normals and they need no
    // regenerating.
    turn(m.normals);
}

void cmd_generate_mesh_normals() {
    core::count_check(1);
    MeshVar v = mesh_param();
    generate_normals(need_mesh(v, kEmpty), g_meshes.error_text);
}

// The mode comes from this command's own keyword; the one stored by SET_MESH_MAP_MODE is neither
// read nor changed here.
void cmd_generate_mesh_texture_coords() {
    core::count_check(2);
    MeshVar v = mesh_param();
    core::keyword_param();
    int mode;
    if (core::keyword_is("PLANE_XY"))
        mode = kPlaneXY;
    else if (core::keyword_is("PLANE_XZ"))
        mode = kPlaneXZ;
    else if (core::keyword_is("TUBE"))
        mode = kTube;
    else
        core::fatal("Error: Invalid map mode\n");
    generate_texcoords(need_mesh(v, kEmpty), mode, g_meshes.error_text);
}

// ---- drawing ----

template <int Mirror>
void cmd_draw_mesh() {
    core::count_check(1);
    MeshVar v = mesh_param();
    const Mesh& m = need_mesh(v, "Error: MESH variable '%s' is empty");
    // Before SET_DISPLAY there is no GL context to draw into.
    if (!frame_drawn() || !display().window_open) return;
    glPushMatrix();
    apply_object_transform();
    // Picked as drawn (mirror included), once per draw, with the normal sign +1.
    if (picking()) {
        struct Pick {
            const Mesh* mesh;
            int mirror;
        } pick{&m, Mirror};
        pick_part(
            [](const void* c) {
                const Pick& p = *static_cast<const Pick*>(c);
                draw_mesh_record(*p.mesh, 1.0f, p.mirror);
            },
            &pick);
    }
    bool outside = g_meshes.face_outside;
    // With two-sided colour the mesh is drawn twice, first with the opposite winding as front and
    // the opposite normal sign, then as the face orientation asks. For OUTSIDE that is GL_CW with
    // -1, then GL_CCW with +1. The winding must be set before each draw, since draw_mesh_record
    // swaps whatever is in force for an odd mirror.
    if (colour().two_sided) {
        glFrontFace(outside ? GL_CW : GL_CCW);
        draw_mesh_record(m, outside ? -1.0f : 1.0f, Mirror);
    }
    glFrontFace(outside ? GL_CCW : GL_CW);
    draw_mesh_record(m, outside ? 1.0f : -1.0f, Mirror);
    reset_object_transform();
    glPopMatrix();
}

// The template number adds 1 for W (x), 2 for H (y) and 4 for D (z), so WD is 5. A new entry must
// keep to this, as draw_mesh_record tests the bits.
const core::CommandDef kDefs[] = {
    {"LOAD_MESH", cmd_load_mesh},
    {"SAVE_TEXT_MESH", cmd_save_text_mesh},
    {"DELETE_MESH", cmd_delete_mesh},
    {"SET_MESH_MAP_MODE", cmd_set_mesh_map_mode},
    {"DRAW_MESH", cmd_draw_mesh<0>},
    {"DRAW_MESH_W_FLIP", cmd_draw_mesh<1>},
    {"DRAW_MESH_H_FLIP", cmd_draw_mesh<2>},
    {"DRAW_MESH_D_FLIP", cmd_draw_mesh<4>},
    {"DRAW_MESH_WH_FLIP", cmd_draw_mesh<3>},
    {"DRAW_MESH_WD_FLIP", cmd_draw_mesh<5>},
    {"DRAW_MESH_HD_FLIP", cmd_draw_mesh<6>},
    {"DRAW_MESH_WHD_FLIP", cmd_draw_mesh<7>},
    {"COPY_MESH", cmd_copy_mesh},
    {"APPEND_MESH", cmd_append_mesh},
    {"GET_MESH_BOUNDARIES", cmd_get_mesh_boundaries},
    {"GET_MESH_CENTER_POSITION", cmd_get_mesh_center_position},
    {"GET_MESH_SIZE", cmd_get_mesh_size},
    {"ADJUST_MESH_POSITION", cmd_adjust_mesh_position},
    {"ADJUST_MESH_SIZE", cmd_adjust_mesh_size},
    {"ADJUST_MESH_THICKNESS", cmd_adjust_mesh_thickness},
    {"ADJUST_MESH_ROTATION", cmd_adjust_mesh_rotation},
    {"GENERATE_MESH_NORMALS", cmd_generate_mesh_normals},
    {"GENERATE_MESH_TEXTURE_COORDS", cmd_generate_mesh_texture_coords},
    {"MORPH_MESH", cmd_morph_mesh},
};

}  // namespace

const core::CommandTable kMeshCommands = core::table_of(kDefs);

MeshState& mesh_state() {
    return g_meshes;
}

// Destroys all slots with their meshes and restores the start-up settings, so no MeshSlot or Mesh
// reference obtained earlier may be used afterwards.
void reset_meshes() {
    g_meshes = MeshState();
}

// A negative number is taken as 0, so it shares slot 0. Otherwise the table grows to n + 1 slots:
// asking for 5 in an empty table creates slots 0 to 5, all of them empty.
MeshSlot& mesh_slot(int n) {
    std::deque<MeshSlot>& slots = g_meshes.slots;
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= slots.size()) slots.resize(static_cast<size_t>(n) + 1);
    return slots[static_cast<size_t>(n)];
}

// Unlike mesh_slot this does not grow the table, and a number outside it, negative ones included,
// is ignored.
void release_mesh(int n) {
    if (n < 0 || static_cast<size_t>(n) >= g_meshes.slots.size()) return;
    g_meshes.slots[static_cast<size_t>(n)] = MeshSlot();
}

bool generate_normals(Mesh& m, std::string& why) {
    if (m.vertices.empty() || m.normals.empty()) {
        why = "Couldn't generate normals on an empty mesh";
        return false;
    }
    std::vector<int> counter;
    try {
        // Allocated before the normals are cleared, so running out of memory leaves the mesh as it
        // was.
        counter.assign(static_cast<size_t>(m.normal_count()), 0);
    } catch (const std::bad_alloc&) {
        why = "Couldn't allocate memory for normal calculation";
        return false;
    }
    std::fill(m.normals.begin(), m.normals.end(), 0.0f);
    for (const Face& f : m.faces) {
        const float* c0 = &m.vertices[static_cast<size_t>(f.v[0]) * 3];
        const float* c1 = &m.vertices[static_cast<size_t>(f.v[1]) * 3];
        const float* c2 = &m.vertices[static_cast<size_t>(f.v[2]) * 3];
        float e1[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};
        float e2[3] = {c2[0] - c0[0], c2[1] - c0[1], c2[2] - c0[2]};
        // The edges and then their cross product are brought to unit length, so each face weighs
        // the same whatever its size. The corner order decides the side: (0,0,0), (1,0,0), (0,1,0)
        // gives (0,0,1). A triangle without area adds a null normal but is still counted below.
        divide3(e1, length3(e1));
        divide3(e2, length3(e2));
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                      e1[0] * e2[1] - e1[1] * e2[0]};
        divide3(n, length3(n));
        for (int k = 0; k < 3; ++k) {
            size_t i = static_cast<size_t>(f.n[k]);
            m.normals[i * 3] += n[0];
            m.normals[i * 3 + 1] += n[1];
            m.normals[i * 3 + 2] += n[2];
            ++counter[i];
        }
    }
    // The average is not brought back to unit length: two faces with normals (1,0,0) and (0,1,0)
    // sharing an entry leave (0.5,0.5,0). An entry that no face uses stays at zero.
    for (size_t i = 0; i < counter.size(); ++i)
        if (counter[i] > 0) {
            float c = static_cast<float>(counter[i]);
            m.normals[i * 3] /= c;
            m.normals[i * 3 + 1] /= c;
            m.normals[i * 3 + 2] /= c;
        }
    return true;
}

bool generate_texcoords(Mesh& m, int mode, std::string& why) {
    if (m.texcoord_count() != m.vertex_count()) {
        why =
            "Couldn't generate texture coords: the number of texture coords must be equal with the "
            "number of vertices";
        return false;
    }
    for (Face& f : m.faces)
        for (int k = 0; k < 3; ++k) f.t[k] = f.v[k];
    Box b = bounding_box(m);
    float size[3];
    for (int a = 0; a < 3; ++a) {
        size[a] = b.max[a] - b.min[a];
        // On an axis where the mesh is flat every offset from the minimum is 0, so dividing by 1
        // gives coordinate 0 instead of NaN.
        if (size[a] == 0.0f) size[a] = 1.0f;
    }
    size_t nv = static_cast<size_t>(m.vertex_count());
    for (size_t i = 0; i < nv; ++i) {
        const float* v = &m.vertices[i * 3];
        float* st = &m.texcoords[i * 2];
        if (mode == kPlaneXY) {
            // Maps the box onto 0 to 1: with x running from 2 to 6, a vertex at x = 3 gets s =
            // 0.25.
            st[0] = (v[0] - b.min[0]) / size[0];
            st[1] = (v[1] - b.min[1]) / size[1];
        } else if (mode == kPlaneXZ) {
            st[0] = (v[0] - b.min[0]) / size[0];
            st[1] = (v[2] - b.min[2]) / size[2];
        } else {
            st[1] = (v[1] - b.min[1]) / size[1];
            float dx = v[0] - b.min[0] - size[0] / 2;
            float dz = v[2] - b.min[2] - size[2] / 2;
            if (dz == 0.0f) dz = 1.0f;
            // The angle around the box's vertical centre line runs from -180 to 180 degrees, so s
            // runs from -0.125 to 0.875: 45 degrees gives 0.5 and -135 gives 0.
            double a = std::atan2(static_cast<double>(dx), static_cast<double>(dz)) * 180.0 / kPi;
            st[0] = static_cast<float>((a + 135.0) / 360.0);
        }
    }
    if (mode == kTube) {
        // Seam repair: a corner at the start of the wrap on a face reaching its far side.
        for (const Face& f : m.faces)
            for (int k = 0; k < 3; ++k) {
                float& s = m.texcoords[static_cast<size_t>(f.v[k]) * 2];
                float s1 = m.texcoords[static_cast<size_t>(f.v[(k + 1) % 3]) * 2];
                float s2 = m.texcoords[static_cast<size_t>(f.v[(k + 2) % 3]) * 2];
                // A face with corners at s = 0 and s = 0.875 would otherwise squeeze most of the
                // texture backwards across itself; moving the 0 to 1 leaves just the last eighth.
                // Indexing by f.v works because the texture coordinate indices were made equal to
                // the vertex indices above.
                if (s <= 0.0f && (s1 >= 0.5f || s2 >= 0.5f)) s = 1.0f;
            }
    }
    return true;
}

// The face indices are used without a range check, so they must lie inside their tables, and the
// normal and texture coordinate tables must be filled.
void draw_mesh_record(const Mesh& m, float g, int mirror) {
    const float sx = (mirror & 1) ? -1.0f : 1.0f;
    const float sy = (mirror & 2) ? -1.0f : 1.0f;
    const float sz = (mirror & 4) ? -1.0f : 1.0f;
    // Each mirrored axis reverses the winding of the triangles, and two reversals cancel. Mirror 5
    // (x and z) gives 1 ^ 0 ^ 1 = 0 and needs no swap, while 7 gives 1 and does.
    const bool odd = ((mirror & 1) ^ ((mirror >> 1) & 1) ^ ((mirror >> 2) & 1)) != 0;
    GLint front = GL_CCW;
    if (odd) {
        glGetIntegerv(GL_FRONT_FACE, &front);
        glFrontFace(front == GL_CW ? GL_CCW : GL_CW);
    }
    // Normals take the same sign changes as the positions, so that lighting follows the mirrored
    // shape, multiplied by g for the side being drawn.
    const float gx = g * sx, gy = g * sy, gz = g * sz;
    const float* vt = m.vertices.data();
    const float* nt = m.normals.data();
    const float* tt = m.texcoords.data();
    const float* ct = m.colours.data();
    const bool coloured = m.coloured();
    glBegin(GL_TRIANGLES);
    for (const Face& f : m.faces)
        for (int k = 0; k < 3; ++k) {
            const float* n = nt + static_cast<size_t>(f.n[k]) * 3;
            glNormal3f(gx * n[0], gy * n[1], gz * n[2]);
            const float* t = tt + static_cast<size_t>(f.t[k]) * 2;
            glTexCoord2f(t[0], t[1]);
            // Without a colour table no colour is sent, and the mesh takes the GL colour already
            // in force.
            if (coloured) {
                const float* c = ct + static_cast<size_t>(f.c[k]) * 3;
                glColor3f(c[0], c[1], c[2]);
            }
            // glVertex3f must come last for each corner, since it emits the vertex with the
            // normal, texture coordinate and colour current at that moment.
            const float* v = vt + static_cast<size_t>(f.v[k]) * 3;
            glVertex3f(sx * v[0], sy * v[1], sz * v[2]);
        }
    glEnd();
    if (odd) glFrontFace(static_cast<GLenum>(front));
}

}  // namespace zor::render
