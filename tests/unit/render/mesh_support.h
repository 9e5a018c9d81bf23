// Helpers for the mesh tests: the mesh a MESH variable holds after a run, and small
// mesh text files.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/vars.h"
#include "render/mesh.h"

namespace zor::test {

// The mesh a MESH variable holds after a run, or null when its slot is empty.
inline const render::Mesh* mesh_of(const std::string& name) {
    core::Slot& var = core::var(core::kMesh, core::resource_lookup(core::kMesh, name));
    const render::MeshSlot& slot = render::mesh_slot(var.resource);
    return slot.state == 1 ? slot.mesh.get() : nullptr;
}

inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

inline bool same_faces(const std::vector<render::Face>& a, const std::vector<render::Face>& b) {
    return a.size() == b.size() &&
           (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(render::Face)) == 0);
}

// A triangle with no name, normals or texture coordinates.
constexpr const char* kBareTriangle =
    "<NV 3>\n<V 0 0 0>\n<V 1 0 0>\n<V 0 1 0>\n<NT 1>\n<T 0, 1, 2>\n";

// A cube of side 2 around the origin, twelve outward-wound triangles. With shared
// normals every corner of a vertex uses the vertex's normal index; otherwise each face
// corner has a normal of its own.
inline std::string cube_text(bool shared_normals, const std::string& extra = "") {
    static const int kFaces[12][3] = {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7},
                                      {0, 1, 5}, {0, 5, 4}, {3, 7, 6}, {3, 6, 2},
                                      {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    std::string text = "<NAME cube><NV 8><NT 12>";
    text += shared_normals ? "<NN 8>" : "<NN 36>";
    text += "<V -1 -1 -1><V 1 -1 -1><V 1 1 -1><V -1 1 -1><V -1 -1 1><V 1 -1 1><V 1 1 1><V -1 1 1>";
    for (int i = 0; i < (shared_normals ? 8 : 36); ++i) text += "<N 0 0 0>";
    for (int f = 0; f < 12; ++f) {
        text += "<TN";
        for (int k = 0; k < 3; ++k) {
            int v = kFaces[f][k];
            text += " " + std::to_string(v) + "," + std::to_string(shared_normals ? v : f * 3 + k);
        }
        text += ">";
    }
    return text + extra;
}

}  // namespace zor::test
