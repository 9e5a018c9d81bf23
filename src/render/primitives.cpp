// The 3D shapes (quadric sides, disks and spheres, the torus, cube and box, planes and
// unit grids), each drawn in its facing passes under the pending object transform and
// picked part by part; the 2D shapes; subdivision, point size and face orientation.
#include "render/primitives.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "core/reader.h"
#include "render/camera.h"
#include "render/colour.h"
#include "render/display.h"
#include "render/images.h"
#include "render/mesh.h"

namespace zor::render {

namespace {

ShapeState g_shapes;

const auto& params() {
    return core::state().rd.params;
}

int slices_of(double n) {
    if (!(n > -kMaxSlices)) return -kMaxSlices;
    if (n > kMaxSlices) return kMaxSlices;
    return static_cast<int>(n);
}
int slices() {
    return slices_of(g_shapes.subdivision);
}

// The quadric with the fixed settings: filled, smooth normals, texture coordinates.
GLUquadric* quadric(GLenum orientation) {
    if (!g_shapes.quadric) {
        g_shapes.quadric = gluNewQuadric();
        if (g_shapes.quadric) {
            gluQuadricDrawStyle(g_shapes.quadric, GLU_FILL);
            gluQuadricNormals(g_shapes.quadric, GLU_SMOOTH);
            gluQuadricTexture(g_shapes.quadric, GL_TRUE);
        }
    }
    if (!g_shapes.quadric) {
        fputs("qluQuadricOrientation error: probbably invalid parameter\n", stderr);
        return nullptr;
    }
    gluQuadricOrientation(g_shapes.quadric, orientation);
    return g_shapes.quadric;
}

// The texture matrix as the repeat and roll rule has it.
void plain_texture_matrix() {
    const ImageState& st = image_state();
    texture_matrix(st.repeat[0], st.repeat[1], false);
}

// Picking: each part of a shape is picked once, before it is first drawn.
struct PartPicker {
    unsigned picked = 0;
    template <typename Draw>
    void draw(unsigned id, Draw&& part) {
        if (!(picked & (1u << id)) && picking()) {
            picked |= 1u << id;
            pick_part([](const void* c) { (*static_cast<const Draw*>(c))(); }, &part);
        }
        part();
    }
};

// The facing passes: inward then outward when two-sided, else the one the face
// orientation names.
template <typename Inward, typename Outward>
void facing_passes(Inward&& inward, Outward&& outward) {
    if (colour().two_sided) {
        inward();
        outward();
    } else if (mesh_state().face_outside) {
        outward();
    } else {
        inward();
    }
}

// A shape: nothing but the transform reset on a skipped frame; otherwise the body
// under the pending object transform.
template <typename Body>
void shape(Body&& body) {
    if (!frame_drawn()) {
        reset_object_transform();
        return;
    }
    glPushMatrix();
    apply_object_transform();
    body();
    glPopMatrix();
    reset_object_transform();
}

// Quadric parts, drawn with the orientation that shows the wanted face. The system's
// GLU gives a cylinder's side s = 1 - slice / slices, which already reads left to right
// with s = 0.5 nearest the viewer of an unturned shape: the side takes the texture
// matrix as it stands.
void side(double base, double top, double h, int n, bool outward_face) {
    if (GLUquadric* q = quadric(outward_face ? GLU_OUTSIDE : GLU_INSIDE))
        gluCylinder(q, base, top, h, n, 1);
}

// A disk in the plane z = at; up_face shows its +Z face. The system's GLU gives both
// faces s = 0.5 + x / 2r, so neither needs the texture matrix mirrored.
void disk(double inner, double outer, int n, double at, bool up_face) {
    glPushMatrix();
    if (at != 0.0) glTranslated(0.0, 0.0, at);
    if (GLUquadric* q = quadric(up_face ? GLU_OUTSIDE : GLU_INSIDE)) gluDisk(q, inner, outer, n, 1);
    glPopMatrix();
}

// A closed or open solid along local Z from 0 to h: sides (outer, and an inner one for
// the thick tube) and end caps. In the outward pass the outer side faces away from the
// axis, the inner side towards it, the bottom cap down and the top cap up.
struct Solid {
    double base_r, top_r, h;
    int n;
    bool bottom, top;       // caps
    double inner_r = -1.0;  // thick tube: inner radius of the inner side and the rings
    double cap_bottom_r = 0.0, cap_top_r = 0.0;

    void draw() const {
        PartPicker picker;
        double hole = inner_r >= 0.0 ? inner_r : 0.0;
        auto sides = [&](bool outward) {
            picker.draw(0, [&] { side(base_r, top_r, h, n, outward); });
            if (inner_r >= 0.0) picker.draw(1, [&] { side(inner_r, inner_r, h, n, !outward); });
        };
        auto caps = [&](bool outward) {
            if (bottom) picker.draw(2, [&] { disk(hole, cap_bottom_r, n, 0.0, !outward); });
            if (top) picker.draw(3, [&] { disk(hole, cap_top_r, n, h, outward); });
        };
        facing_passes(
            [&] {
                caps(false);
                sides(false);
            },
            [&] {
                sides(true);
                caps(true);
            });
    }
};

// Turns local Z to world +Y and centres a height h on the origin.
void stand_up(double h) {
    glRotated(-90.0, 1.0, 0.0, 0.0);
    if (h != 0.0) glTranslated(0.0, 0.0, -h / 2.0);
}

double ngon_radius(double edge, int n) {
    return edge / (2.0 * std::sin(M_PI / n));
}

void solid(const Solid& s, bool regular) {
    shape([&] {
        if (regular) glRotated(135.0, 0.0, 1.0, 0.0);
        stand_up(s.h);
        s.draw();
    });
}

// A flat part drawn with its outward face counter-clockwise; the inward pass turns the
// winding and the normal round.
template <typename Geometry>
void flat_passes(Geometry&& geometry) {
    PartPicker picker;
    auto pass = [&](bool outward) {
        if (!outward) glFrontFace(GL_CW);
        picker.draw(0, [&] { geometry(outward ? 1.0f : -1.0f); });
        if (!outward) glFrontFace(GL_CCW);
    };
    facing_passes([&] { pass(false); }, [&] { pass(true); });
}

// The unit grid: rows one unit high up to h, vertices at whole x up to w and at w.
void unit_grid(double w, double h, float nz) {
    if (!std::isfinite(w) || !std::isfinite(h)) return;
    glNormal3f(0.0f, 0.0f, nz);
    double step_x = w > kMaxGridCells ? w / kMaxGridCells : 1.0;
    double step_y = h > kMaxGridCells ? h / kMaxGridCells : 1.0;
    auto row = [&](double y0, double y1) {
        glBegin(GL_QUAD_STRIP);
        double x = 0.0;
        for (; x <= w; x += step_x) {
            glTexCoord2d(x / w, y1 / h);
            glVertex2d(x, y1);
            glTexCoord2d(x / w, y0 / h);
            glVertex2d(x, y0);
        }
        if (x - step_x < w) {
            glTexCoord2d(1.0, y1 / h);
            glVertex2d(w, y1);
            glTexCoord2d(1.0, y0 / h);
            glVertex2d(w, y0);
        }
        glEnd();
    };
    double y = step_y;
    for (; y <= h; y += step_y) row(y - step_y, y);
    if (y - step_y < h) row(y - step_y, h);
}

// The unit cube; signs multiply each face normal's component on its axis.
void unit_cube(const float sign[3]) {
    struct Corner {
        float x, y, z, s, t;
    };
    struct Face {
        int axis;
        float normal;
        Corner c[4];
    };
    static const Face kFaces[6] = {
        {1,
         -1,
         {{-.5f, -.5f, -.5f, 1, 1},
          {.5f, -.5f, -.5f, 0, 1},
          {.5f, -.5f, .5f, 0, 0},
          {-.5f, -.5f, .5f, 1, 0}}},
        {2,
         1,
         {{-.5f, -.5f, .5f, 0, 0},
          {.5f, -.5f, .5f, 1, 0},
          {.5f, .5f, .5f, 1, 1},
          {-.5f, .5f, .5f, 0, 1}}},
        {2,
         -1,
         {{-.5f, -.5f, -.5f, 1, 0},
          {-.5f, .5f, -.5f, 1, 1},
          {.5f, .5f, -.5f, 0, 1},
          {.5f, -.5f, -.5f, 0, 0}}},
        {0,
         1,
         {{.5f, -.5f, -.5f, 1, 0},
          {.5f, .5f, -.5f, 1, 1},
          {.5f, .5f, .5f, 0, 1},
          {.5f, -.5f, .5f, 0, 0}}},
        {0,
         -1,
         {{-.5f, -.5f, -.5f, 0, 0},
          {-.5f, -.5f, .5f, 1, 0},
          {-.5f, .5f, .5f, 1, 1},
          {-.5f, .5f, -.5f, 0, 1}}},
        {1,
         1,
         {{-.5f, .5f, -.5f, 0, 1},
          {-.5f, .5f, .5f, 0, 0},
          {.5f, .5f, .5f, 1, 0},
          {.5f, .5f, -.5f, 1, 1}}},
    };
    glBegin(GL_QUADS);
    for (const Face& f : kFaces) {
        float n[3] = {0, 0, 0};
        n[f.axis] = f.normal * sign[f.axis];
        glNormal3fv(n);
        for (const Corner& c : f.c) {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x, c.y, c.z);
        }
    }
    glEnd();
}

float sign_of(double v) {
    return v < 0.0 ? -1.0f : 1.0f;
}

void cube_shape(double x, double y, double z) {
    shape([&] {
        glScaled(x, y, z);
        const ObjectTransform& o = object();
        double axis[3] = {o.scale.x * o.stretch.x, o.scale.y * o.stretch.y,
                          o.scale.z * o.stretch.z};
        float sign[3] = {sign_of(x * axis[0]), sign_of(y * axis[1]), sign_of(z * axis[2])};
        PartPicker picker;
        auto pass = [&](bool outward) {
            float s[3] = {sign[0], sign[1], sign[2]};
            if (!outward) {
                for (float& v : s) v = -v;
                glFrontFace(GL_CW);
            }
            picker.draw(0, [&] { unit_cube(s); });
            if (!outward) glFrontFace(GL_CCW);
        };
        facing_passes([&] { pass(false); }, [&] { pass(true); });
    });
}

// The torus loops; inward points the normals into the tube and turns the winding.
void torus_loops(double r, double big_r, bool inward) {
    int rings = slices_of(static_cast<double>(g_shapes.subdivision) + 4.0);
    int sides = slices();
    if (rings < 1 || sides < 1) return;
    double ring_step = 2.0 * M_PI / rings, side_step = 2.0 * M_PI / sides;
    float flip = inward ? -1.0f : 1.0f;
    for (int i = 0; i < rings; ++i) {
        double theta = i * ring_step, theta1 = theta + ring_step;
        glBegin(GL_QUAD_STRIP);
        for (int k = 0; k <= sides; ++k) {
            double phi = (k + 1) * side_step;  // starting one step in
            double c = std::cos(phi), sn = std::sin(phi);
            double dist = big_r + r * c;
            double first = inward ? theta : theta1, second = inward ? theta1 : theta;
            for (double t : {first, second}) {
                glNormal3f(flip * static_cast<float>(std::cos(t) * c),
                           flip * static_cast<float>(-std::sin(t) * c),
                           flip * static_cast<float>(sn));
                glVertex3d(std::cos(t) * dist, -std::sin(t) * dist, r * sn);
            }
        }
        glEnd();
    }
}

void torus_part(double r, double big_r, bool inward) {
    const ImageState& st = image_state();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(0.25f * st.repeat[0], 0.25f * st.repeat[1], 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    torus_loops(r, big_r, inward);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    plain_texture_matrix();
}

// --- commands ---

void cmd_sphere() {
    core::count_check(1);
    core::value_params(1);
    double r = params()[1];
    shape([&] {
        stand_up(0.0);
        PartPicker picker;
        auto pass = [&](bool outward) {
            picker.draw(0, [&] {
                if (GLUquadric* q = quadric(outward ? GLU_OUTSIDE : GLU_INSIDE))
                    gluSphere(q, r, slices(), slices());
            });
        };
        facing_passes([&] { pass(false); }, [&] { pass(true); });
    });
}

void cmd_tube() {
    core::count_check(2);
    core::value_params(2);
    solid(Solid{params()[1], params()[1], params()[2], slices(), false, false}, false);
}

void cmd_cylinder() {
    core::count_check(2);
    core::value_params(2);
    double r = params()[1];
    Solid s{r, r, params()[2], slices(), true, true};
    s.cap_bottom_r = s.cap_top_r = r;
    solid(s, false);
}

void cmd_thick_tube() {
    core::count_check(3);
    core::value_params(3);
    double o = params()[1];
    Solid s{o, o, params()[3], slices(), true, true};
    s.inner_r = params()[2];
    s.cap_bottom_r = s.cap_top_r = o;
    solid(s, false);
}

void cmd_cone() {
    core::count_check(2);
    core::value_params(2);
    double r = params()[1];
    Solid s{r, 0.0, params()[2], slices(), true, false};
    s.cap_bottom_r = r;
    solid(s, false);
}

void frustum(bool closed) {
    core::count_check(3);
    core::value_params(3);
    double b = params()[1], t = params()[2];
    Solid s{b, t, params()[3], slices(), closed, closed};
    s.cap_bottom_r = b;
    s.cap_top_r = t;
    solid(s, false);
}
void cmd_cone_trunk() {
    frustum(true);
}
void cmd_funnel() {
    frustum(false);
}

void regular(int count, bool closed_bottom, bool closed_top, bool pointed) {
    core::count_check(count);
    core::value_params(count);
    const auto& p = params();
    int n = slices_of(p[count]);
    double h = p[count - 1];
    double base = ngon_radius(p[1], n);
    double top = pointed ? 0.0 : count == 4 ? ngon_radius(p[2], n) : base;
    Solid s{base, top, h, n, closed_bottom, closed_top};
    s.cap_bottom_r = base;
    s.cap_top_r = top;
    solid(s, true);
}
void cmd_prism() {
    regular(3, true, true, false);
}
void cmd_pyramid() {
    regular(3, true, false, true);
}
void cmd_pyramid_trunk() {
    regular(4, true, true, false);
}
void cmd_hungry_trunk() {
    regular(4, false, false, false);
}

void cmd_cube() {
    core::count_check(1);
    core::value_params(1);
    double s = params()[1];
    cube_shape(s, s, s);
}

void cmd_box() {
    core::count_check(3);
    core::value_params(3);
    cube_shape(params()[1], params()[2], params()[3]);
}

void cmd_plane() {
    core::count_check(2);
    core::value_params(2);
    double w = params()[1], h = params()[2];
    shape([&] {
        glScaled(w, h, 1.0);
        flat_passes([](float nz) {
            glBegin(GL_QUADS);
            glNormal3f(0.0f, 0.0f, nz);
            glTexCoord2f(0, 0);
            glVertex2f(-.5f, -.5f);
            glTexCoord2f(1, 0);
            glVertex2f(.5f, -.5f);
            glTexCoord2f(1, 1);
            glVertex2f(.5f, .5f);
            glTexCoord2f(0, 1);
            glVertex2f(-.5f, .5f);
            glEnd();
        });
    });
}

void grid_shape(double w, double h, int turn) {
    shape([&] {
        if (turn < 0) glRotated(-90.0, 1.0, 0.0, 0.0);
        if (turn > 0) {
            glRotated(90.0, 1.0, 0.0, 0.0);
            glScaled(-1.0, -1.0, 1.0);
        }
        glTranslated(-w / 2.0, -h / 2.0, 0.0);
        // A ceiling shows its downward face with the upward normal.
        float normal_sign = turn > 0 ? -1.0f : 1.0f;
        flat_passes([&](float nz) { unit_grid(w, h, nz * normal_sign); });
    });
}

void cmd_wall() {
    core::count_check(2);
    core::value_params(2);
    grid_shape(params()[1], params()[2], 0);
}
void cmd_floor() {
    core::count_check(2);
    core::value_params(2);
    grid_shape(params()[1], params()[2], -1);
}
void cmd_ceiling() {
    core::count_check(2);
    core::value_params(2);
    grid_shape(params()[1], params()[2], 1);
}

void cmd_simple_floor() {
    core::count_check(2);
    core::value_params(2);
    double w = params()[1], d = params()[2];
    shape([&] {
        glScaled(w / 2.0, 1.0, d / 2.0);
        flat_passes([](float ny) {
            glBegin(GL_QUADS);
            glNormal3f(0.0f, ny, 0.0f);
            glTexCoord2f(0, 1);
            glVertex3f(-1, 0, -1);
            glTexCoord2f(0, 0);
            glVertex3f(-1, 0, 1);
            glTexCoord2f(1, 0);
            glVertex3f(1, 0, 1);
            glTexCoord2f(1, 1);
            glVertex3f(1, 0, -1);
            glEnd();
        });
    });
}

void cmd_simple_ceiling() {
    core::count_check(2);
    core::value_params(2);
    double w = params()[1], d = params()[2];
    shape([&] {
        glScaled(w, 1.0, d);
        // The downward face is the outward one; it carries the upward normal.
        flat_passes([](float ny) {
            glBegin(GL_QUADS);
            glNormal3f(0.0f, ny, 0.0f);
            glTexCoord2f(1, 1);
            glVertex3f(-.5f, 0, -.5f);
            glTexCoord2f(0, 1);
            glVertex3f(.5f, 0, -.5f);
            glTexCoord2f(0, 0);
            glVertex3f(.5f, 0, .5f);
            glTexCoord2f(1, 0);
            glVertex3f(-.5f, 0, .5f);
            glEnd();
        });
    });
}

void cmd_torus() {
    core::count_check(2);
    core::value_params(2);
    double r = params()[1], big_r = params()[2];
    shape([&] {
        glRotated(-90.0, 1.0, 0.0, 0.0);
        PartPicker picker;
        auto pass = [&](bool outward) { picker.draw(0, [&] { torus_part(r, big_r, !outward); }); };
        facing_passes([&] { pass(false); }, [&] { pass(true); });
    });
}

// Flat disks: the upward face first, then the downward one, when two-sided.
void flat_disk(double inner, double outer, int n) {
    shape([&] {
        glRotated(-90.0, 1.0, 0.0, 0.0);
        PartPicker picker;
        auto face = [&](bool up) { picker.draw(0, [&] { disk(inner, outer, n, 0.0, up); }); };
        if (colour().two_sided) {
            face(true);
            face(false);
        } else {
            face(mesh_state().face_outside);
        }
    });
}

void cmd_disk() {
    core::count_check(1);
    core::value_params(1);
    flat_disk(0.0, params()[1], slices());
}
void cmd_disk_with_hole() {
    core::count_check(2);
    core::value_params(2);
    flat_disk(params()[2], params()[1], slices());
}
void cmd_polygon() {
    core::count_check(2);
    core::value_params(2);
    int n = slices_of(params()[2]);
    flat_disk(0.0, ngon_radius(params()[1], n), n);
}

// --- 2D ---

// Reads n numbers for a 2D command and prepares the 2D drawing mode; false on a
// skipped frame.
bool begin_2d(int n) {
    core::count_check(n);
    core::value_params(n);
    if (display().pixel_snapping)
        for (int i = 1; i <= n; ++i) core::state().rd.params[i] = std::trunc(params()[i]);
    if (!frame_drawn()) return false;
    enter_2d();
    glDisable(GL_TEXTURE_2D);
    return true;
}

// Points and lines at whole GL coordinates would sit on pixel edges, where the
// rasteriser may light the pixels on either side (a RECTANGLE at x 0 losing its left
// edge); half a unit moves them onto the pixels of those coordinates.
void begin_centred() {
    glPushMatrix();
    glTranslated(0.5, 0.5, 0.0);
}

void cmd_point() {
    if (!begin_2d(2)) return;
    double h = display().working_height;
    begin_centred();
    glBegin(GL_POINTS);
    glVertex2d(params()[1], h - params()[2]);
    glEnd();
    glPopMatrix();
}

void cmd_line() {
    if (!begin_2d(4)) return;
    double h = display().working_height;
    begin_centred();
    glBegin(GL_LINES);
    glVertex2d(params()[1], h - params()[2]);
    glVertex2d(params()[3], h - params()[4]);
    glEnd();
    glPopMatrix();
}

void cmd_rectangle() {
    if (!begin_2d(4)) return;
    double H = display().working_height, x = params()[1], y = params()[2], w = params()[3],
           h = params()[4];
    begin_centred();
    glBegin(GL_LINES);
    glVertex2d(x, H - y - h);
    glVertex2d(x + w - 1, H - y - h);
    glVertex2d(x + w - 1, H - y - h);
    glVertex2d(x + w - 1, H - y);
    glVertex2d(x + w - 1, H - y - 1);
    glVertex2d(x, H - y - 1);
    glVertex2d(x, H - y - 1);
    glVertex2d(x, H - y - h);
    glEnd();
    glPopMatrix();
}

void cmd_rectfill() {
    if (!begin_2d(4)) return;
    double H = display().working_height, x = params()[1], y = params()[2], w = params()[3],
           h = params()[4];
    glBegin(GL_QUADS);
    glVertex2d(x, H - y - h);
    glVertex2d(x + w, H - y - h);
    glVertex2d(x + w, H - y);
    glVertex2d(x, H - y);
    glEnd();
}

void circle(bool filled) {
    if (!begin_2d(3)) return;
    double r = params()[3];
    GLUquadric* q = gluNewQuadric();
    if (!q) {
        fputs("qluQuadricOrientation error: probbably invalid parameter\n", stderr);
        return;
    }
    gluQuadricDrawStyle(q, filled ? GLU_FILL : GLU_SILHOUETTE);
    glPushMatrix();
    glTranslated(params()[1], display().working_height - params()[2], 0.0);
    gluDisk(q, 0.0, r, slices_of(r * 0.3 + 15.0), 1);
    glPopMatrix();
    gluDeleteQuadric(q);
}
void cmd_circle() {
    circle(false);
}
void cmd_circlefill() {
    circle(true);
}

void cmd_set_point_size() {
    core::count_check(1);
    core::value_params(1);
    auto s = static_cast<GLfloat>(params()[1]);
    glPointSize(s);
    glLineWidth(s);
}

void cmd_set_subdivision_level() {
    core::count_check(1);
    core::value_params(1);
    g_shapes.subdivision = static_cast<int>(core::trunc_to_long(params()[1]));
}

void cmd_set_face_orientation() {
    core::count_check(1);
    core::keyword_param();
    // The face orientation belongs to the meshes; the shapes read it too.
    if (core::keyword_is("INSIDE"))
        mesh_state().face_outside = false;
    else if (core::keyword_is("OUTSIDE"))
        mesh_state().face_outside = true;
    else
        core::fatal(
            "Error: Command SET_FACE_ORIENTATION accepts only INSIDE or OUTSIDE parameters\n");
}

const core::CommandDef kDefs[] = {
    {"SPHERE", cmd_sphere},
    {"TUBE", cmd_tube},
    {"CYLINDER", cmd_cylinder},
    {"THICK_TUBE", cmd_thick_tube},
    {"CONE", cmd_cone},
    {"CONE_TRUNK", cmd_cone_trunk},
    {"FUNNEL", cmd_funnel},
    {"PRISM", cmd_prism},
    {"PYRAMID", cmd_pyramid},
    {"PYRAMID_TRUNK", cmd_pyramid_trunk},
    {"HUNGRY_TRUNK", cmd_hungry_trunk},
    {"CUBE", cmd_cube},
    {"BOX", cmd_box},
    {"PLANE", cmd_plane},
    {"WALL", cmd_wall},
    {"FLOOR", cmd_floor},
    {"CEILING", cmd_ceiling},
    {"SIMPLE_FLOOR", cmd_simple_floor},
    {"SIMPLE_CEILING", cmd_simple_ceiling},
    {"TORUS", cmd_torus},
    {"DISK", cmd_disk},
    {"DISK_WITH_HOLE", cmd_disk_with_hole},
    {"POLYGON", cmd_polygon},
    {"POINT", cmd_point},
    {"LINE", cmd_line},
    {"RECTANGLE", cmd_rectangle},
    {"RECTFILL", cmd_rectfill},
    {"CIRCLE", cmd_circle},
    {"CIRCLEFILL", cmd_circlefill},
    {"SET_POINT_SIZE", cmd_set_point_size},
    {"SET_SUBDIVISION_LEVEL", cmd_set_subdivision_level},
    {"SET_FACE_ORIENTATION", cmd_set_face_orientation},
};

}  // namespace

const core::CommandTable kShapeCommands = core::table_of(kDefs);

ShapeState& shape_state() {
    return g_shapes;
}

void reset_shapes() {
    // The quadric is a GL-side helper without run-time meaning: kept across resets.
    GLUquadric* q = g_shapes.quadric;
    g_shapes = ShapeState();
    g_shapes.quadric = q;
}

}  // namespace zor::render
