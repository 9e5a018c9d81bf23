// The screen effects and rain on a private X server, each against C code making the
// same GL calls in a window of the same size:
//   a glow of 4 layers and a motion blur of 4 copies per frame on a 1280 x 720 window
//     (each copies the viewport into a 2048 x 1024 texture and draws 3 quads);
//   1,000 raindrops per frame, each turned towards the camera.
// Ours is the script's time less that of the same script with no frames (the window's
// opening and closing), best of 5 rounds.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "private_x.h"
#include "reference_window.h"
#include "script_run.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

constexpr int kW = 1280, kH = 720;
const std::string kDrop = ZOR_SOURCE_DIR "/examples/room/crate.png";

// Every byte is 200, so the contents are a uniform, partly transparent grey. The linear minifying
// filter matters: GL's default one needs mipmaps, and with only level 0 loaded the texture would
// count as incomplete. The new texture stays bound on return.
GLuint texture(int w, int h) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 200);
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return t;
}

// Puts the eye 5 units back on the z axis, looking at the origin. Both matrices are rebuilt from
// identity, so it also undoes enter_2d's projection, and the modelview matrix is left current for
// the drawing that follows.
void camera() {
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, static_cast<double>(kW) / kH, 0.1, 256);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0, 0, -5);
}

// One copy of the screen-copy texture: a quad turned about a pivot.
void copy_quad(double x, double y, double w, double h, double px, double py, double angle,
               float alpha, float s, float t) {
    glColor4f(1, 1, 1, alpha);
    glPushMatrix();
    if (angle != 0) {
        // GL applies the last transform first: the pivot moves to the origin, the quad turns, then
        // it moves back. Callers count y downwards from the top while this projection counts it
        // upwards, hence kH - py and the negated angle.
        glTranslated(px, kH - py, 0);
        glRotated(-angle, 0, 0, 1);
        glTranslated(-px, -(kH - py), 0);
    }
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(x, kH - y - h);
    glTexCoord2f(s, 0);
    glVertex2d(x + w, kH - y - h);
    glTexCoord2f(s, t);
    glVertex2d(x + w, kH - y);
    glTexCoord2f(0, t);
    glVertex2d(x, kH - y);
    glEnd();
    glPopMatrix();
}

// One unit is one pixel, with the origin at the bottom left. Culling and depth testing stay off
// afterwards, so the caller must turn them on again and call camera() before any 3D drawing.
void enter_2d() {
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// Returns seconds, or -1 if the window fails to open. The unnamed second parameter is only there
// to fit the function pointer type versus takes.
double c_effects(int frames, int) {
    if (!bench::open_reference_window(kW, kH)) return -1;
    GLuint copy = texture(2048, 1024);
    // The window fills only part of the texture: 1280 / 2048 = 0.625 across and 720 / 1024 = 0.703
    // up. Larger coordinates would sample texels that were never copied.
    const float s = kW / 2048.0f, t = kH / 1024.0f;
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera();
        // The glow: 4 layers, spread 8.
        glBindTexture(GL_TEXTURE_2D, copy);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kW, kH);
        enter_2d();
        glEnable(GL_TEXTURE_2D);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        // The picture already on screen is the first layer, so three quads are drawn. Each is d
        // pixels larger and stays centred: k = 2 gives d = 4, a 1284 x 724 quad at (-2, -2) with
        // alpha 0.125.
        for (int k = 1; k < 4; ++k) {
            double d = k * 8.0 / 4;
            copy_quad(-d / 2, -d / 2, kW + d, kH + d, 0, 0, 0, 0.25f / k, s, t);
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        camera();
        // The motion blur: 4 copies, pan (10, 5), zoom 20, angle 2.
        glBindTexture(GL_TEXTURE_2D, copy);
        // This second copy is taken after the glow is drawn, so the blur repeats the glowing
        // picture.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kW, kH);
        enter_2d();
        for (int k = 1; k < 4; ++k) {
            double q = k / 4.0;
            // For k = 2, q is 0.5: offset (0, -2.5), size 1290 x 730, angle 1, alpha 1/3. Alphas
            // of 1/2, 1/3 and 1/4 in turn leave the screen picture and the three copies with equal
            // weights of a quarter.
            copy_quad(q * (10 - 20 * 0.5), q * (5 - 20 * 0.5), kW + 20 * q, kH + 20 * q, kW / 2.0,
                      kH / 2.0, 2 * q, 1.0f / (k + 1), s, t);
        }
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        camera();
        // Waits for the drawing to complete, so its cost falls inside the timed loop and isn't
        // left queued when the clock is read.
        glFinish();
        SDL_GL_SwapBuffers();
    }
    double secs = since(t0);
    SDL_Quit();
    return secs;
}

// The frame count is the loop's bound, so passing 0 gives the baseline script that versus
// subtracts.
std::string effects_script(int frames) {
    return "<SET_DISPLAY 1280, 720, \"WINDOW\"><SET_BACKGROUND_COLOR 0.2, 0.3, 0.4><INT f>"
           "<FOR f, 0, f+1><IFS f, " +
           std::to_string(frames) +
           ">{<CLEAR><ACTIVATE_CAMERA><APPLY_LIGHT_GLOW 4, 8>"
           "<APPLY_FAKE_MOTION_BLUR 4, 10, 5, 20, 2><RENDER>}<EXIT>";
}

// 1,000 drops falling through a 10 x 10 x 10 volume at 0.05 a frame.
double c_rain(int frames, int drops) {
    if (!bench::open_reference_window(kW, kH)) return -1;
    GLuint tex = texture(64, 64);
    std::vector<double> x(drops), y(drops), z(drops);
    for (int i = 0; i < drops; ++i) {
        x[i] = rand() % 10 + (rand() % 100) / 100.0;
        z[i] = rand() % 10 + (rand() % 100) / 100.0;
        y[i] = rand() % 10 + (rand() % 100) / 100.0;
    }
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera();
        glDisable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPushMatrix();
        // Drops have x and z from 0 to 9.99; this centres them on the origin.
        glTranslated(-5, 0, -5);
        for (int i = 0; i < drops; ++i) {
            if (y[i] < -10) {
                y[i] = 0;
                x[i] = rand() % 10 + (rand() % 100) / 100.0;
                z[i] = rand() % 10 + (rand() % 100) / 100.0;
            }
            // A drop is drawn only from height 0 down to -10, then restarts at 0 in a new place.
            // One starting at 2 falls unseen for about 40 frames.
            if (y[i] <= 0) {
                // The direction from the drop to the eye at x = 0, z = 5, in centred coordinates.
                // For x = 0, z = 5 both differences are 5 and the heading is 45 degrees. As z
                // stays below 10, dz is positive and atan needs no quadrant correction.
                double dx = 0 - (x[i] - 5), dz = 5 - (z[i] - 5);
                double heading = dz == 0 ? (dx < 0 ? -90 : 90) : std::atan(dx / dz) * 180 / M_PI;
                glPushMatrix();
                glTranslated(x[i], y[i], z[i]);
                glRotated(heading, 0, 1, 0);
                glBegin(GL_QUADS);
                glTexCoord2f(0, 0);
                glVertex3d(-0.01, -0.075, 0);
                glTexCoord2f(1, 0);
                glVertex3d(0.01, -0.075, 0);
                glTexCoord2f(1, 1);
                glVertex3d(0.01, 0.075, 0);
                glTexCoord2f(0, 1);
                glVertex3d(-0.01, 0.075, 0);
                glEnd();
                glPopMatrix();
            }
            y[i] -= 0.05;
        }
        glPopMatrix();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFinish();
        SDL_GL_SwapBuffers();
    }
    double secs = since(t0);
    SDL_Quit();
    return secs;
}

// The drop count, volume and speed must match c_rain and the count main passes to it, or the two
// sides do different work.
std::string rain_script(int frames) {
    return "<SET_DISPLAY 1280, 720, \"WINDOW\"><SET_BACKGROUND_COLOR 0.2, 0.3, 0.4><INT f>"
           "<IMG drop><LOAD_IMG drop, \"" +
           kDrop + "\"><SET_RAINDROPS_NUMBER 1000><DISABLE_LIGHTING>"
                   "<FOR f, 0, f+1><IFS f, " +
           std::to_string(frames) +
           ">{<CLEAR><ACTIVATE_CAMERA><RAIN drop, 10, 10, 10, 0.05><RENDER>}<EXIT>";
}

// The exit code: set when a workload fails to run, not when a ratio misses its target.
int g_status = 0;

// Ours: the script less its baseline; reference: the C side. Best of 5 rounds each.
void versus(const char* workload, std::string (*script)(int), double (*reference)(int, int),
            int frames, int n, const char* target) {
    double full_best = 1e30, base_best = 1e30, ref = 1e30;
    for (int r = 0; r < 5; ++r) {
        bench::ScriptRun full = bench::run_script(script(frames));
        bench::ScriptRun base = bench::run_script(script(0));
        double c = reference(frames, n);
        // Either side failing ends this workload with a FAILED row; main still goes on to the
        // next.
        if (full.error != "NO ERROR\n" || base.error != "NO ERROR\n" || c < 0) {
            fprintf(stderr, "%s: %s%s", workload, full.error.c_str(), base.error.c_str());
            printf("%-52s | FAILED | | | %s\n", workload, target);
            g_status = 1;
            return;
        }
        full_best = std::min(full_best, full.seconds);
        base_best = std::min(base_best, base.seconds);
        ref = std::min(ref, c);
    }
    // Full and baseline minima may come from different rounds. With 0.9 s, 0.3 s and 60 frames,
    // ours is 10 ms per frame.
    double ours = (full_best - base_best) / frames * 1e3, theirs = ref / frames * 1e3;
    printf("%-52s | %9.2f ms/frame | %9.2f ms/frame | %5.2f | %s\n", workload, ours, theirs,
           ours / theirs, target);
    fflush(stdout);
}

}  // namespace

int main() {
    bench::PrivateX x;
    if (!x.start()) {
        fprintf(stderr, "bench_effects: Xvfb could not be started\n");
        return 1;
    }
    printf("%-52s | %12s | %12s | %s | %s\n", "workload", "ours", "reference", "ratio", "target");
    versus("glow 4 layers + motion blur 4 copies, 1280x720 x 60", effects_script, c_effects, 60, 0,
           "<= 1.1");
    versus("RAIN 1,000 drops, 1280x720 x 100 frames", rain_script, c_rain, 100, 1000, "<= 1.2");
    return g_status;
}
