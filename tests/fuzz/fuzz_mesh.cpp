// libFuzzer target: arbitrary bytes read as a mesh text file under each map mode; a
// mesh that loads is written out again and its tables walked as drawing does.
#include <cstdint>
#include <cstdio>
#include <string>

#include "render/mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The completion step's warnings go to standard output; keep the fuzzer's log clean.
    if (!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zor::render;
    std::string error;
    int mode = size ? data[size - 1] % 3 : 0;
    std::unique_ptr<Mesh> m = parse_mesh(reinterpret_cast<const char*>(data), size, mode, error);
    if (!m) return 0;
    // Every index a face holds must name an entry of its table.
    float sum = 0;
    for (const Face& f : m->faces)
        for (int k = 0; k < 3; ++k) {
            sum += m->vertices.at(static_cast<size_t>(f.v[k]) * 3 + 2);
            sum += m->normals.at(static_cast<size_t>(f.n[k]) * 3 + 2);
            sum += m->texcoords.at(static_cast<size_t>(f.t[k]) * 2 + 1);
            if (m->coloured()) sum += m->colours.at(static_cast<size_t>(f.c[k]) * 3 + 2);
        }
    (void)sum;
    write_mesh_file(*m, "/dev/null");
    return 0;
}
