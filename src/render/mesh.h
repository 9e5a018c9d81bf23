// Triangle meshes: the mesh record, the MESH slots, the settings the mesh code keeps
// (map mode, error text), the mesh text file reader and writer, the normal and
// texture coordinate generators, and drawing a mesh record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/commands.h"

namespace zor::render {

// One triangle: per corner its vertex, normal, texture coordinate and colour index.
struct Face {
    int32_t v[3] = {0, 0, 0};
    int32_t n[3] = {0, 0, 0};
    int32_t t[3] = {0, 0, 0};
    int32_t c[3] = {0, 0, 0};
};

// A mesh record. Each table's size is its count (x, y, z per vertex, normal and
// colour; s, t per texture coordinate). The colour table is optional: empty means
// absent. Meshes a script can reach have at least one vertex and one face and full
// normal and texture coordinate tables.
struct Mesh {
    std::string name;
    std::vector<float> vertices;  // 3 per vertex
    std::vector<Face> faces;
    std::vector<float> normals;    // 3 per normal
    std::vector<float> texcoords;  // 2 per texture coordinate
    std::vector<float> colours;    // 3 per colour, or empty

    int32_t vertex_count() const { return static_cast<int32_t>(vertices.size() / 3); }
    int32_t face_count() const { return static_cast<int32_t>(faces.size()); }
    int32_t normal_count() const { return static_cast<int32_t>(normals.size() / 3); }
    int32_t texcoord_count() const { return static_cast<int32_t>(texcoords.size() / 2); }
    int32_t colour_count() const { return static_cast<int32_t>(colours.size() / 3); }
    bool coloured() const { return !colours.empty(); }
};

enum MapMode { kPlaneXY = 0, kPlaneXZ = 1, kTube = 2 };

struct MeshSlot {
    int state = 0;  // 0 empty, 1 loaded
    std::unique_ptr<Mesh> mesh;
};

// The meshes' run-time state; member initializers are the start-up values.
struct MeshState {
    // By resource number, grown as numbers are used; a deque so that a slot a command
    // holds stays put while a later parameter grows the table.
    std::deque<MeshSlot> slots;
    bool face_outside = true;  // face orientation: OUTSIDE (true) or INSIDE
    int map_mode = kPlaneXY;
    std::string error_text;  // the last failure of the mesh code
};

MeshState& mesh_state();
void reset_meshes();

// The slot of resource number n (grown on demand).
MeshSlot& mesh_slot(int n);
// Frees a loaded slot's mesh and empties it; an empty slot is left alone.
void release_mesh(int n);

// The mesh reader over bytes already in memory: the records, then the completion step
// (name, generated normals and texture coordinates with their warnings on standard
// output, using map_mode) and the checks. Null with error set on failure.
std::unique_ptr<Mesh> parse_mesh(const char* data, size_t size, int map_mode, std::string& error);
// The mesh reader on a file name: through the archive layer in archive mode, else the
// disk. Null with the mesh error text set on failure.
std::unique_ptr<Mesh> read_mesh_file(const std::string& name);
// The mesh writer. False with the mesh error text set on failure.
bool write_mesh_file(const Mesh& mesh, const std::string& name);

// Recomputes the normals from the faces (flat per face, averaged where faces share a
// normal index). False with why set when it cannot, the mesh then unchanged.
bool generate_normals(Mesh& mesh, std::string& why);
// Recomputes the texture coordinates by map mode, one per vertex, and points every
// face's texture coordinate indices at its vertex indices. False with why set (mesh
// unchanged) when the texture coordinate count is not the vertex count.
bool generate_texcoords(Mesh& mesh, int map_mode, std::string& why);

// Draws the mesh as one batch of triangles, each normal multiplied by normal_sign;
// mirror bits 1, 2, 4 negate x, y, z (with the front face swapped for an odd count).
void draw_mesh_record(const Mesh& mesh, float normal_sign, int mirror);

extern const core::CommandTable kMeshCommands;

}  // namespace zor::render
