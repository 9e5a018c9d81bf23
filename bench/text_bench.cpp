// Text against small C programs making the same SDL_ttf and GL calls, in one process on a
// private X server (Xvfb, llvmpipe):
//   DRAW_TEXT of 10,000 characters per frame (100 texts of 100) for 100 frames, against
//   a C loop drawing the same quads with the same glyph textures;
//   LOAD_FONT of DejaVu Sans against the same 256 renders and uploads in C.
// Ours is the time the script measures around its work with the working-time clock;
// the C side times the same part. Each run is a fresh process; rounds alternate the two
// sides; best of each.
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>
#include <fcntl.h>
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

#include "core/errors.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/vars.h"
#include "runtime/runtime.h"
#include "script_run.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---- a private X server ----

pid_t g_xvfb = 0;

bool start_xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (pid < 0 || n <= 0) return false;
    g_xvfb = pid;
    std::string number(buf, strcspn(buf, "\n"));
    std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The number can come before the server serves its first clients: wait until a
    // client gets through (at most five seconds).
    for (int i = 0; i < 50; ++i) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            SDL_Quit();
            break;
        }
        usleep(100000);
    }
    return true;
}

void stop_xvfb() {
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
    }
}

// ---- ours: a script in-process ----

using bench::run_script;
using bench::ScriptRun;

// ---- the C side ----

const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kW = 640, kH = 480;

bool open_window(int w, int h) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "bench_text: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    if (!SDL_SetVideoMode(w, h, 0, SDL_OPENGL)) {
        fprintf(stderr, "bench_text: %s\n", SDL_GetError());
        return false;
    }
    glViewport(0, 0, w, h);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

struct CGlyph {
    GLuint texture = 0;
    float left = 0, top = 0, right = 0, bottom = 0, aspect = 0;
};

int pow2(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// The 256 glyphs as plain C would make them: render, pad into RGBA, upload.
bool c_glyphs(int points, std::vector<CGlyph>& out) {
    TTF_Font* font = TTF_OpenFont(kSans, points);
    if (!font) {
        fprintf(stderr, "bench_text: %s\n", TTF_GetError());
        return false;
    }
    out.assign(256, CGlyph());
    SDL_Color white = {255, 255, 255, 0};
    std::vector<Uint32> px;
    for (int c = 0; c < 256; ++c) {
        char text[2] = {static_cast<char>(c ? c : ' '), 0};
        SDL_Surface* s = TTF_RenderText_Blended(font, text, white);
        if (!s) return false;
        int w = pow2(s->w + 2), h = pow2(s->h + 2);
        px.assign(static_cast<size_t>(w) * h, 0u);
        const SDL_PixelFormat* f = s->format;
        for (int y = 0; y < s->h; ++y) {
            const Uint32* in = reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x) {
                Uint32 p = in[x];
                px[static_cast<size_t>(y + 1) * w + x + 1] =
                    ((p & f->Rmask) >> f->Rshift) | (((p & f->Gmask) >> f->Gshift) << 8) |
                    (((p & f->Bmask) >> f->Bshift) << 16) | (((p & f->Amask) >> f->Ashift) << 24);
            }
        }
        CGlyph& g = out[static_cast<size_t>(c)];
        glGenTextures(1, &g.texture);
        glBindTexture(GL_TEXTURE_2D, g.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        g.left = 1.0f / w;
        g.top = 1.0f / h;
        g.right = float(s->w + 1) / w;
        g.bottom = float(s->h + 1) / h;
        g.aspect = float(s->w) / s->h;
        SDL_FreeSurface(s);
    }
    TTF_CloseFont(font);
    return true;
}

void c_delete(std::vector<CGlyph>& glyphs) {
    for (CGlyph& g : glyphs) glDeleteTextures(1, &g.texture);
}

// The texts: line i of 100 characters at (0, i * 4.8) in size 6.
std::string line_text(int i) {
    std::string t;
    for (int k = 0; k < 100; ++k) t += static_cast<char>('A' + (i * 7 + k) % 58);
    return t;
}

double c_draw(int frames, int texts) {
    if (!open_window(kW, kH) || TTF_Init() != 0) return -1;
    std::vector<CGlyph> glyphs;
    if (!c_glyphs(32, glyphs)) return -1;
    std::vector<std::string> lines;
    for (int i = 0; i < texts; ++i) lines.push_back(line_text(i));
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kW, 0, kH, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glColor4f(1, 1, 1, 1);
        for (int i = 0; i < texts; ++i) {
            const float s = 6.0f;
            glEnable(GL_TEXTURE_2D);
            glPushMatrix();
            glTranslated(0, kH - i * 4, 0);
            glMatrixMode(GL_TEXTURE);
            glPushMatrix();
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            float pen = 0;
            for (unsigned char c : lines[static_cast<size_t>(i)]) {
                const CGlyph& g = glyphs[c];
                float w = s * g.aspect;
                glBindTexture(GL_TEXTURE_2D, g.texture);
                glBegin(GL_QUADS);
                glTexCoord2f(g.left, g.bottom);
                glVertex2f(pen, -s);
                glTexCoord2f(g.right, g.bottom);
                glVertex2f(pen + w, -s);
                glTexCoord2f(g.right, g.top);
                glVertex2f(pen + w, 0);
                glTexCoord2f(g.left, g.top);
                glVertex2f(pen, 0);
                glEnd();
                pen += w;
            }
            glMatrixMode(GL_TEXTURE);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
            glBindTexture(GL_TEXTURE_2D, 0);
            glPopMatrix();
        }
        glFinish();
        SDL_GL_SwapBuffers();
    }
    double s = since(t0);
    c_delete(glyphs);
    TTF_Quit();
    SDL_Quit();
    return s;
}

std::string draw_script(int frames, int texts) {
    std::string s = std::string(
                        "<SET_DISPLAY 640, 480, \"WINDOW\"><SET_BACKGROUND_COLOR 0, 0, 0>"
                        "<FLOAT elapsed><FONT f><INT fr><LOAD_FONT f, \"") +
                    kSans + "\"><RESET_WORKING_TIME><FOR fr, 0, fr+1><IFS fr, " +
                    std::to_string(frames) + ">{<CLEAR>\n";
    for (int i = 0; i < texts; ++i)
        s += "<DRAW_TEXT f, 0, " + std::to_string(i * 4) + ", 6, \"" + line_text(i) + "\">\n";
    return s + "<RENDER>}<GET_WORKING_TIME elapsed><EXIT>";
}

double c_load(int times, int) {
    if (!open_window(64, 64) || TTF_Init() != 0) return -1;
    auto t0 = Clock::now();
    for (int k = 0; k < times; ++k) {
        std::vector<CGlyph> glyphs;
        if (!c_glyphs(32, glyphs)) return -1;
        c_delete(glyphs);
    }
    glFinish();
    double s = since(t0);
    TTF_Quit();
    SDL_Quit();
    return s;
}

std::string load_script(int times) {
    std::string s = "<SET_DISPLAY 64, 64, \"WINDOW\"><FLOAT elapsed><FONT f><RESET_WORKING_TIME>";
    for (int k = 0; k < times; ++k) s += std::string("<LOAD_FONT f, \"") + kSans + "\">";
    return s + "<GET_WORKING_TIME elapsed><EXIT>";
}

int g_status = 0;

// Runs f in a child process and returns what it returns (negative when the child
// failed): every measurement starts from a fresh process, its own SDL and GL state and
// its own connection to the X server, as a program would.
template <typename F>
double in_child(F f) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double v = f();
        ssize_t w = write(fds[1], &v, sizeof v);
        _exit(w == static_cast<ssize_t>(sizeof v) ? 0 : 1);
    }
    close(fds[1]);
    double v = -1;
    if (pid < 0 || read(fds[0], &v, sizeof v) != static_cast<ssize_t>(sizeof v)) v = -1;
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return v;
}

// The time the script measured itself in a child, negative when it did not end with
// "NO ERROR".
double script_seconds(const std::string& script) {
    return in_child([&script] {
        TTF_Init();  // up from start-up in a real run
        ScriptRun r = run_script(script);
        if (r.error != "NO ERROR\n") {
            fprintf(stderr, "bench_text: %s", r.error.c_str());
            return -1.0;
        }
        // The script times its own measured part (the first FLOAT).
        return zor::core::var(zor::core::kFloat, 0).fval;
    });
}

// Ours: the script's measured part; reference: the C side. Best of `rounds`.
void versus(const char* workload, const std::string& script, double (*reference)(int, int), int a,
            int b, const char* unit, double scale, const char* target, int rounds = 3) {
    double ours = 1e30, ref = 1e30;
    for (int r = 0; r < rounds; ++r) {
        double full = script_seconds(script);
        if (full < 0) {
            printf("%-52s | FAILED | | | %s\n", workload, target);
            g_status = 1;
            return;
        }
        ours = std::min(ours, full);
        double c = in_child([&] { return reference(a, b); });
        if (c < 0) {
            printf("%-52s | FAILED | | | %s\n", workload, target);
            g_status = 1;
            return;
        }
        ref = std::min(ref, c);
    }
    printf("%-52s | %9.2f %s | %9.2f %s | %5.2f | %s\n", workload, ours * scale, unit, ref * scale,
           unit, ours / ref, target);
    fflush(stdout);
}

}  // namespace

int main() {
    if (!start_xvfb()) {
        fprintf(stderr, "bench_text: Xvfb could not be started\n");
        return 1;
    }
    printf("%-52s | %12s | %12s | %s | %s\n", "workload", "ours", "reference", "ratio", "target");
    versus("DRAW_TEXT 10,000 chars per frame x 100 frames", draw_script(100, 100), c_draw, 100, 100,
           "ms/frame", 1e3 / 100, "<= 1.2");
    versus("LOAD_FONT DejaVu Sans 32 pt, 256 glyphs (x10)", load_script(10), c_load, 10, 0,
           "ms/load", 1e3 / 10, "<= 1.2");
    stop_xvfb();
    return g_status;
}
