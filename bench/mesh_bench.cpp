// Mesh benchmarks, each measured side by side with its reference in one run:
//   LOAD_MESH's reader on a 100,000-triangle file of TNT records  vs  a plain C reader
//       taking the same numbers with strtod/strtol into arrays
//   drawing that mesh every frame for 200 frames  vs  a plain C loop making the same
//       immediate-mode GL calls from the same arrays
// The drawing rows need an X server: one of our own (Xvfb) is started when DISPLAY is
// not set. Prints rows "workload | ours | reference | ratio | target".
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/mesh.h"
#include "private_x.h"

namespace {

using Clock = std::chrono::steady_clock;
using zor::render::Face;
using zor::render::Mesh;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

template <class F>
double best_of(int n, F f) {
    double best = 1e30;
    for (int i = 0; i < n; ++i) {
        Clock::time_point t = Clock::now();
        f();
        best = std::min(best, seconds_since(t));
    }
    return best;
}

void row(const char* workload, double ours, double reference, const char* target) {
    printf("%-52s | %9.1f ms | %9.1f ms | %5.2f | %s\n", workload, ours * 1e3, reference * 1e3,
           ours / reference, target);
}

// A wavy grid of 250 x 200 quads (100,000 triangles) as the writer lays it out.
std::string grid_file() {
    const int w = 250, h = 200, nv = (w + 1) * (h + 1);
    std::string out = "<NAME \"grid\">\n\n<NV " + std::to_string(nv) + ">\n<NN " +
                      std::to_string(nv) + ">\n<NTC " + std::to_string(nv) + ">\n<NT " +
                      std::to_string(2 * w * h) + ">\n\n";
    char line[160];
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x) {
            snprintf(line, sizeof line, "<V %f, %f, %f>\n", -2.0 + 4.0 * x / w,
                     -1.5 + 3.0 * y / h, 0.1 * ((x * 7 + y * 3) % 11) / 11.0);
            out += line;
        }
    out += "\n";
    for (int i = 0; i < nv; ++i) {
        snprintf(line, sizeof line, "<N %f, %f, %f>\n", 0.1 * (i % 5), 0.05 * (i % 3), 0.98);
        out += line;
    }
    out += "\n";
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x) {
            snprintf(line, sizeof line, "<TC %f, %f>\n", 1.0 * x / w, 1.0 * y / h);
            out += line;
        }
    out += "\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int a = y * (w + 1) + x, b = a + 1, c = a + w + 2, d = a + w + 1;
            snprintf(line, sizeof line, "<TNT %d,%d,%d, %d,%d,%d, %d,%d,%d>\n", a, a, a, b, b, b,
                     c, c, c);
            out += line;
            snprintf(line, sizeof line, "<TNT %d,%d,%d, %d,%d,%d, %d,%d,%d>\n", a, a, a, c, c, c,
                     d, d, d);
            out += line;
        }
    return out + "\n";
}

// The reference reader: the whole file in memory, each record's word, then its numbers
// with strtod (reals) or strtol (indices) straight into arrays.
struct Plain {
    std::vector<float> v, n, t;
    std::vector<int> f;  // 9 per triangle: vertex, normal, texture index per corner
};

bool plain_read(const char* path, Plain& out) {
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    std::vector<char> text(static_cast<size_t>(size) + 1);
    size_t got = fread(text.data(), 1, static_cast<size_t>(size), file);
    fclose(file);
    text[got] = '\0';
    out = Plain();
    char* p = text.data();
    while ((p = strchr(p, '<')) != nullptr) {
        ++p;
        char* word = p;
        while (*p && *p != ' ') ++p;
        size_t len = static_cast<size_t>(p - word);
        auto reals = [&](std::vector<float>& to, int count) {
            for (int i = 0; i < count; ++i) {
                to.push_back(static_cast<float>(strtod(p, &p)));
                if (*p == ',') ++p;
            }
        };
        if (len == 1 && word[0] == 'V') {
            reals(out.v, 3);
        } else if (len == 1 && word[0] == 'N') {
            reals(out.n, 3);
        } else if (len == 2 && word[0] == 'T' && word[1] == 'C') {
            reals(out.t, 2);
        } else if (len == 3 && memcmp(word, "TNT", 3) == 0) {
            for (int i = 0; i < 9; ++i) {
                out.f.push_back(static_cast<int>(strtol(p, &p, 10)));
                if (*p == ',') ++p;
            }
        }
    }
    return true;
}

void plain_draw(const Plain& m) {
    const float* v = m.v.data();
    const float* n = m.n.data();
    const float* t = m.t.data();
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i < m.f.size(); i += 3) {
        const float* nn = n + m.f[i + 1] * 3;
        glNormal3f(nn[0], nn[1], nn[2]);
        const float* tt = t + m.f[i + 2] * 2;
        glTexCoord2f(tt[0], tt[1]);
        const float* vv = v + m.f[i] * 3;
        glVertex3f(vv[0], vv[1], vv[2]);
    }
    glEnd();
}

// A lit, textured scene as a script draws one; the same state for both sides.
bool open_window() {
    // A server that has just started may refuse the first connections for a moment.
    int tries = 0;
    while (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (++tries == 50) return false;
        SDL_Delay(100);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    if (!SDL_SetVideoMode(320, 240, 0, SDL_OPENGL)) return false;
    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.075, 0.075, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    std::vector<unsigned char> texels(64 * 64 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<unsigned char>(i * 37);
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glEnable(GL_TEXTURE_2D);
    return true;
}

template <class F>
double frames(int count, F draw) {
    Clock::time_point t = Clock::now();
    for (int i = 0; i < count; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        SDL_GL_SwapBuffers();
    }
    glFinish();
    return seconds_since(t);
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/zor_mesh_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const std::string path = dir + "/grid.txt";
    {
        std::string text = grid_file();
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) return 1;
        fclose(f);
    }
    int status = 0;

    // Loading: the rounds alternate the two sides; the best of each is kept.
    std::unique_ptr<Mesh> mesh;
    Plain plain;
    double ours = 1e30, reference = 1e30;
    for (int round = 0; round < 5; ++round) {
        ours = std::min(ours, best_of(1, [&] { mesh = zor::render::read_mesh_file(path); }));
        reference = std::min(reference, best_of(1, [&] { plain_read(path.c_str(), plain); }));
    }
    if (!mesh || mesh->face_count() != 100000 || plain.f.size() != 900000 ||
        mesh->vertices != plain.v || mesh->normals != plain.n || mesh->texcoords != plain.t) {
        fprintf(stderr, "mesh bench: the two readers disagree\n");
        status = 1;
    }
    row("LOAD_MESH, 100,000 triangles of TNT records", ours, reference, "<= 2x");

    // A private X server when there is no display.
    bench::PrivateX x;
    if ((!getenv("DISPLAY") && !x.start()) || !open_window()) {
        fprintf(stderr, "mesh bench: no window (%s)\n", SDL_GetError());
        status = 1;
    } else {
        frames(10, [&] { zor::render::draw_mesh_record(*mesh, 1.0f, 0); });  // warm up
        double ours_draw = 1e30, ref_draw = 1e30;
        for (int round = 0; round < 3; ++round) {
            ours_draw = std::min(ours_draw, frames(200, [&] {
                                     zor::render::draw_mesh_record(*mesh, 1.0f, 0);
                                 }));
            ref_draw = std::min(ref_draw, frames(200, [&] { plain_draw(plain); }));
        }
        row("draw that mesh, 200 frames (immediate mode)", ours_draw, ref_draw, "<= 1.1x");
        SDL_Quit();
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return status;
}
