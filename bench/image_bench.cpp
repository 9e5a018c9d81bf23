// Images and shapes against small C loops making the same SDL, GL, libpng and libjpeg
// calls, in one process on a private X server (Xvfb, llvmpipe):
//   1,000 DRAW_SCALED_IMG / ROTATE_SCALED_IMG per frame for 200 frames;
//   1,000 mixed boxes, spheres and cylinders per frame;
//   LOAD_IMG of a 1024 x 1024 PNG and JPEG against decoding and uploading in C.
// Ours is the script's run less the same script without the measured work (window,
// declarations and set-up cancel out). Rounds alternate the two sides; best of each.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// libjpeg's header needs size_t and FILE first.
#include <jpeglib.h>
#include <png.h>

#include "core/errors.h"
#include "core/source.h"
#include "core/startup.h"
#include "core/state.h"
#include "runtime/runtime.h"
#include "script_run.h"
#include "private_x.h"
#include "reference_window.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---- ours: a script in-process ----

using bench::run_script;
using bench::ScriptRun;

// ---- pictures ----

std::vector<unsigned char> picture_rgba(int w, int h) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    // The fixed seed gives the same pixels on each call, so the sprite file written by main and
    // the texture c_sprites builds hold the same 32 x 32 picture.
    unsigned x = 12345;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w; ++i) {
            // Unsigned arithmetic wraps at 2^32, which is well defined. The high bits of x then
            // add noise to plain gradients: x >> 28 adds 0 to 15, x >> 27 adds 0 to 31 and x >> 29
            // adds 0 to 7. The casts wrap sums above 255.
            x = x * 1103515245u + 12345u;
            unsigned char* p = &px[(static_cast<size_t>(y) * w + i) * 4];
            p[0] = static_cast<unsigned char>(i + (x >> 28));
            p[1] = static_cast<unsigned char>(y + (x >> 27));
            p[2] = static_cast<unsigned char>((i ^ y) + (x >> 29));
            // Fully opaque, so write_jpeg can drop this byte without changing the picture.
            p[3] = 255;
        }
    return px;
}

void write_png(const std::string& path, int w, int h) {
    std::vector<unsigned char> px = picture_rgba(w, h);
    FILE* f = fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, &px[static_cast<size_t>(y) * w * 4]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

void write_jpeg(const std::string& path, int w, int h) {
    std::vector<unsigned char> px = picture_rgba(w, h);
    FILE* f = fopen(path.c_str(), "wb");
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after because
    // the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the source
    // row.
    while (c.next_scanline < c.image_height) {
        const unsigned char* in = &px[static_cast<size_t>(c.next_scanline) * w * 4];
        // Packs four-byte pixels into the three-byte RGB that input_components announces.
        for (int i = 0; i < w; ++i) memcpy(&row[i * 3], in + i * 4, 3);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
}

// ---- the C side ----

GLuint upload(int w, int h, const void* rgba) {
    // Returns a new texture name, left bound; the caller owns it.
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // GL's default minifying filter needs mipmaps. With the single level uploaded here the texture
    // would be incomplete, so a filter without mipmaps has to be set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return t;
}

void enter_2d(int w, int h) {
    // One unit is one pixel and the origin is the bottom left corner, so quad has to turn its
    // downward y around. Ends with the modelview matrix current.
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
}

// The image quad's GL calls for one picture.
void quad(GLuint t, double x, double y, double w, double h, double a, int height) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // These two steps leave the identity matrix as it is; they count as call cost, not as
    // geometry.
    glTranslatef(0, 0, 0);
    glScalef(1, 1, 1);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, t);
    glPushMatrix();
    // (x, y) is the top left corner with y running down. The origin moves to the picture's centre,
    // turns there, then moves to the top left corner. For x = 37, y = 53, w = h = 32 and height
    // 480 the centre is (53, 411), and unrotated the quad spans (37, 427) to (69, 395).
    glTranslated(x + w / 2, height - y - h / 2, 0);
    // GL turns counter-clockwise with y up, so the minus sign makes positive angles turn clockwise
    // on screen.
    glRotated(-a, 0, 0, 1);
    glTranslated(-w / 2, h / 2, 0);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(0, 0);
    glTexCoord2d(1, 0);
    glVertex2d(w, 0);
    // Negative t relies on GL's default repeat wrapping, which upload leaves alone: going down
    // from 0 to -1 reads the texture from its last stored row to its first. That is why the
    // loaders below store pictures bottom row first.
    glTexCoord2d(1, -1);
    glVertex2d(w, -h);
    glTexCoord2d(0, -1);
    glVertex2d(0, -h);
    glEnd();
    glPopMatrix();
}

// The scripts spell out 640, 480 in their SET_DISPLAY, so a change here must be made there too.
constexpr int kW = 640, kH = 480;

// Sprite positions, the same on both sides: i-th sprite at (i*37 % 600, i*53 % 440).
double c_sprites(int frames, int per_frame) {
    // A negative result tells versus that the reference could not run.
    if (!bench::open_reference_window(kW, kH)) return -1;
    std::vector<unsigned char> px = picture_rgba(32, 32);
    GLuint t = upload(32, 32, px.data());
    // Starts after the window and the texture exist, so the reference holds drawing alone, as the
    // script's time does once its baseline is taken off.
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        enter_2d(kW, kH);
        for (int i = 0; i < per_frame; ++i) {
            // x stays within 0 to 599 and y within 0 to 439, so an unrotated 32-pixel sprite ends
            // at 631 and 471 at most, inside the window. Sprite 20 lands at (740 % 600, 1060 %
            // 440) = (140, 180).
            double x = i * 37 % 600, y = i * 53 % 440;
            // Odd sprites turn by i % 360 degrees and even ones stay upright, matching the choice
            // of tag in sprite_script.
            quad(t, x, y, 32, 32, (i & 1) ? i % 360 : 0, kH);
        }
        // Waits for the drawing itself; otherwise the clock could stop while commands are still
        // queued.
        glFinish();
        SDL_GL_SwapBuffers();
    }
    double s = since(t0);
    SDL_Quit();
    return s;
}

std::string sprite_script(int frames, int per_frame) {
    // With frames = 0 the loop body never runs, yet the text still holds all per_frame tags. The
    // baseline therefore pays the same loading cost, and the subtraction leaves the frames.
    std::string s =
        "<SET_DISPLAY 640, 480, \"WINDOW\"><IMG pic><INT f>"
        "<LOAD_IMG pic, \"/tmp/zor_bench_sprite.png\">"
        "<FOR f, 0, f+1><IFS f, " +
        std::to_string(frames) + ">{<CLEAR>\n";
    // Positions are written as literal numbers, so the script does no arithmetic for them. The
    // formulas must stay equal to those in c_sprites.
    for (int i = 0; i < per_frame; ++i) {
        int x = i * 37 % 600, y = i * 53 % 440;
        if (i & 1)
            s += "<ROTATE_SCALED_IMG pic, " + std::to_string(x) + ", " + std::to_string(y) +
                 ", 32, 32, " + std::to_string(i % 360) + ">\n";
        else
            s += "<DRAW_SCALED_IMG pic, " + std::to_string(x) + ", " + std::to_string(y) +
                 ", 32, 32>\n";
    }
    return s + "<RENDER>}<EXIT>";
}

// Mixed shapes: i-th at (i % 20 - 10, i / 20 % 10 - 5, -20 - i / 200) from the start-up
// camera, kind i % 3: box, sphere, cylinder; two-sided (inward then outward passes).
const char* shape_kind(int i) {
    // The order of kinds and their sizes are repeated by the branches of c_shapes; change both
    // together.
    return i % 3 == 0 ? "BOX 0.5, 0.5, 0.5" : i % 3 == 1 ? "SPHERE 0.3" : "CYLINDER 0.3, 0.6";
}

std::string shape_script(int frames, int per_frame) {
    std::string s =
        "<SET_DISPLAY 640, 480, \"WINDOW\"><INT f>"
        "<FOR f, 0, f+1><IFS f, " +
        std::to_string(frames) + ">{<CLEAR><ACTIVATE_CAMERA>\n";
    char buf[160];
    for (int i = 0; i < per_frame; ++i) {
        // Shapes fill a grid of 20 columns and 10 rows, then start a layer one unit further back
        // every 200. Shape 437 goes to (17 - 10, 1 - 5, -20 - 2) = (7, -4, -22); 1,000 shapes make
        // five layers, z from -20 to -24.
        snprintf(buf, sizeof buf, "<MOVE %d, %d, %d><%s>\n", i % 20 - 10, i / 20 % 10 - 5,
                 -20 - i / 200, shape_kind(i));
        s += buf;
    }
    return s + "<RENDER>}<EXIT>";
}

void c_unit_cube(float sign) {
    // Each vertex holds x, y, z, then the texture's s and t. Corners run counter-clockwise seen
    // from outside the cube.
    static const float v[6][4][5] = {
        {{-.5f, -.5f, -.5f, 1, 1},
         {.5f, -.5f, -.5f, 0, 1},
         {.5f, -.5f, .5f, 0, 0},
         {-.5f, -.5f, .5f, 1, 0}},
        {{-.5f, -.5f, .5f, 0, 0},
         {.5f, -.5f, .5f, 1, 0},
         {.5f, .5f, .5f, 1, 1},
         {-.5f, .5f, .5f, 0, 1}},
        {{-.5f, -.5f, -.5f, 1, 0},
         {-.5f, .5f, -.5f, 1, 1},
         {.5f, .5f, -.5f, 0, 1},
         {.5f, -.5f, -.5f, 0, 0}},
        {{.5f, -.5f, -.5f, 1, 0},
         {.5f, .5f, -.5f, 1, 1},
         {.5f, .5f, .5f, 0, 1},
         {.5f, -.5f, .5f, 0, 0}},
        {{-.5f, -.5f, -.5f, 0, 0},
         {-.5f, -.5f, .5f, 1, 0},
         {-.5f, .5f, .5f, 1, 1},
         {-.5f, .5f, -.5f, 0, 1}},
        {{-.5f, .5f, -.5f, 0, 1},
         {-.5f, .5f, .5f, 0, 0},
         {.5f, .5f, .5f, 1, 0},
         {.5f, .5f, -.5f, 1, 1}},
    };
    // Outward normals, in the same face order as v.
    static const float n[6][3] = {{0, -1, 0}, {0, 0, 1},  {0, 0, -1},
                                  {1, 0, 0},  {-1, 0, 0}, {0, 1, 0}};
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        // A sign of -1 turns the normals inward but not the winding; the caller switches
        // glFrontFace to go with it.
        glNormal3f(n[f][0] * sign, n[f][1] * sign, n[f][2] * sign);
        for (int c = 0; c < 4; ++c) {
            glTexCoord2f(v[f][c][3], v[f][c][4]);
            glVertex3f(v[f][c][0], v[f][c][1], v[f][c][2]);
        }
    }
    glEnd();
}

void c_texture_matrix(float h) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0, 0, 0);
    // With h = -1 the s coordinate is mirrored; with 1 the matrix is the identity again.
    glScalef(h, 1, 1);
    // Callers go on to move, push and pop the modelview matrix, so it has to be current again
    // here.
    glMatrixMode(GL_MODELVIEW);
}

double c_shapes(int frames, int per_frame) {
    if (!bench::open_reference_window(kW, kH)) return -1;
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // The glScaled for boxes also changes the length of their normals, which would falsify the
    // lighting if they were not brought back to unit length.
    glEnable(GL_NORMALIZE);
    GLUquadric* q = gluNewQuadric();
    gluQuadricDrawStyle(q, GLU_FILL);
    gluQuadricNormals(q, GLU_SMOOTH);
    gluQuadricTexture(q, GL_TRUE);
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, double(kW) / kH, 0.1, 256);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The eye sits at z = 5 looking along -z, so the layers lie 25 to 29 units away, well
        // within the far plane at 256.
        gluLookAt(0, 0, 5, 0, 0, 4, 0, 1, 0);
        for (int i = 0; i < per_frame; ++i) {
            glPushMatrix();
            glTranslated(i % 20 - 10, i / 20 % 10 - 5, -20 - i / 200);
            if (i % 3 == 0) {
                glScaled(0.5, 0.5, 0.5);
                // Inner sides count as front faces for the first cube, outer sides for the second.
                // The counter-clockwise setting is back in place for the next shape.
                glFrontFace(GL_CW);
                c_unit_cube(-1);
                glFrontFace(GL_CCW);
                c_unit_cube(1);
            } else if (i % 3 == 1) {
                // GLU builds its quadrics along z; this turn stands that axis up along y.
                glRotated(-90, 1, 0, 0);
                gluQuadricOrientation(q, GLU_INSIDE);
                gluSphere(q, 0.3, 20, 20);
                gluQuadricOrientation(q, GLU_OUTSIDE);
                gluSphere(q, 0.3, 20, 20);
            } else {
                glRotated(-90, 1, 0, 0);
                // gluCylinder grows from z = 0 to its height, so half of 0.6 is taken off to
                // centre it.
                glTranslated(0, 0, -0.3);
                for (int pass = 0; pass < 2; ++pass) {
                    bool out = pass == 1;
                    auto side = [&] {
                        c_texture_matrix(-1);
                        gluQuadricOrientation(q, out ? GLU_OUTSIDE : GLU_INSIDE);
                        gluCylinder(q, 0.3, 0.3, 0.6, 20, 1);
                        c_texture_matrix(1);
                    };
                    auto caps = [&] {
                        if (out) c_texture_matrix(-1);
                        // A disk's own normal points along +z, which at the base is into the
                        // cylinder. The base therefore takes the opposite orientation to the top
                        // in both passes.
                        gluQuadricOrientation(q, out ? GLU_INSIDE : GLU_OUTSIDE);
                        gluDisk(q, 0, 0.3, 20, 1);
                        if (out) c_texture_matrix(1);
                        if (!out) c_texture_matrix(-1);
                        // The inward pass draws the side after the caps; without the push and pop
                        // it would start 0.6 too high.
                        glPushMatrix();
                        glTranslated(0, 0, 0.6);
                        gluQuadricOrientation(q, out ? GLU_OUTSIDE : GLU_INSIDE);
                        gluDisk(q, 0, 0.3, 20, 1);
                        glPopMatrix();
                        if (!out) c_texture_matrix(1);
                    };
                    if (out) {
                        side();
                        caps();
                    } else {
                        caps();
                        side();
                    }
                }
            }
            glPopMatrix();
            c_texture_matrix(1);
        }
        glFinish();
        SDL_GL_SwapBuffers();
    }
    double s = since(t0);
    gluDeleteQuadric(q);
    SDL_Quit();
    return s;
}

// Decoding with libpng into RGBA and uploading.
struct PngIo {
    const std::vector<unsigned char>* bytes;
    size_t at;
};

double c_load_png(const std::string& path, int times) {
    if (!bench::open_reference_window(64, 64)) return -1;
    auto t0 = Clock::now();
    for (int k = 0; k < times; ++k) {
        FILE* f = fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) return -1;
        png_init_io(png, f);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        // Must follow the transformations above, as it applies them to the row layout that
        // png_read_image then fills. The benchmark's own file is already 8-bit RGBA, so they leave
        // its pixels alone.
        png_read_update_info(png, info);
        int w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
        std::vector<png_bytep> rows(h);
        // Stores the picture bottom row first: in a file 1,024 rows high, row 0 goes to the
        // buffer's row 1023.
        for (int y = 0; y < h; ++y) rows[y] = &px[static_cast<size_t>(h - 1 - y) * w * 4];
        png_read_image(png, rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        GLuint t = upload(w, h, px.data());
        // Deleted at once, so textures don't pile up over the repeated loads.
        glDeleteTextures(1, &t);
    }
    // One wait after the loop brings outstanding uploads into the measured time.
    glFinish();
    double s = since(t0);
    SDL_Quit();
    return s;
}

double c_load_jpeg(const std::string& path, int times) {
    if (!bench::open_reference_window(64, 64)) return -1;
    auto t0 = Clock::now();
    for (int k = 0; k < times; ++k) {
        FILE* f = fopen(path.c_str(), "rb");
        jpeg_decompress_struct d{};
        jpeg_error_mgr err{};
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, f);
        jpeg_read_header(&d, TRUE);
        // Has to stand between reading the header, which picks a default colour space, and
        // starting the decompression, which uses it.
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        // The output size is settled by jpeg_start_decompress, so it is read after that call.
        int w = d.output_width, h = d.output_height;
        std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
        std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
        while (d.output_scanline < d.output_height) {
            // Taken before the read, because jpeg_read_scanlines advances output_scanline.
            int y = d.output_scanline;
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&d, &r, 1);
            unsigned char* o = &px[static_cast<size_t>(h - 1 - y) * w * 4];
            for (int i = 0; i < w; ++i) {
                o[i * 4] = row[i * 3];
                o[i * 4 + 1] = row[i * 3 + 1];
                o[i * 4 + 2] = row[i * 3 + 2];
                o[i * 4 + 3] = 255;
            }
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        fclose(f);
        GLuint t = upload(w, h, px.data());
        glDeleteTextures(1, &t);
    }
    glFinish();
    double s = since(t0);
    SDL_Quit();
    return s;
}

std::string load_script(const std::string& path, int times) {
    std::string s = "<SET_DISPLAY 64, 64, \"WINDOW\"><IMG pic>";
    // With times = 0 what remains is the window and the declaration, which is the baseline for the
    // load rows.
    for (int k = 0; k < times; ++k) s += "<LOAD_IMG pic, \"" + path + "\">";
    return s + "<EXIT>";
}

// The exit status of the program. One failed workload sets it to 1, and the remaining ones still
// run.
int g_status = 0;

// Ours: the script less its baseline; reference: the C side. Best of `rounds`.
void versus(const char* workload, const std::string& script, const std::string& baseline,
            double (*reference)(int, int), int a, int b, const char* unit, double scale,
            const char* target, int rounds = 5) {
    // The script's time less its baseline's, each the best of its rounds: window opening
    // varies by more than the measured work, so differences of single runs can go negative.
    double full_best = 1e30, base_best = 1e30, ref = 1e30;
    for (int r = 0; r < rounds; ++r) {
        ScriptRun full = run_script(script);
        ScriptRun base = run_script(baseline);
        // A clean end leaves exactly this text, newline included. Either script failing gives up
        // the whole row, as no difference could be formed.
        if (full.error != "NO ERROR\n" || base.error != "NO ERROR\n") {
            fprintf(stderr, "%s: %s%s", workload, full.error.c_str(), base.error.c_str());
            printf("%-52s | FAILED | | | %s\n", workload, target);
            g_status = 1;
            return;
        }
        full_best = std::min(full_best, full.seconds);
        base_best = std::min(base_best, base.seconds);
        // For sprites and shapes a and b are frames and items per frame; for the loaders a is the
        // number of loads and b is ignored.
        double c = reference(a, b);
        if (c < 0) {
            printf("%-52s | FAILED | | | %s\n", workload, target);
            g_status = 1;
            return;
        }
        ref = std::min(ref, c);
    }
    double ours = full_best - base_best;
    // scale turns the seconds of a whole run into the printed unit: 2 s over 200 frames times 1e3
    // / 200 gives 10 ms/frame. The ratio doesn't depend on it.
    printf("%-52s | %9.2f %s | %9.2f %s | %5.2f | %s\n", workload, ours * scale, unit, ref * scale,
           unit, ours / ref, target);
    fflush(stdout);
}

std::string g_png = "/tmp/zor_bench_1024.png", g_jpeg = "/tmp/zor_bench_1024.jpg";
// Fits the loader to the two-number signature versus expects.
double c_png(int times, int) {
    return c_load_png(g_png, times);
}
double c_jpeg(int times, int) {
    return c_load_jpeg(g_jpeg, times);
}

}  // namespace

int main() {
    bench::PrivateX x;
    if (!x.start()) {
        fprintf(stderr, "bench_images: Xvfb could not be started\n");
        return 1;
    }
    // The pictures must exist before the first script loads them, and this path must match the one
    // spelled out in sprite_script.
    write_png("/tmp/zor_bench_sprite.png", 32, 32);
    write_png(g_png, 1024, 1024);
    write_jpeg(g_jpeg, 1024, 1024);
    printf("%-52s | %12s | %12s | %s | %s\n", "workload", "ours", "reference", "ratio", "target");
    // The frame count appears in the script, in the reference's argument and in the scale; all
    // three must agree or the row compares different amounts of work.
    versus("1,000 DRAW_SCALED_IMG/ROTATE_SCALED_IMG x 200 frames", sprite_script(200, 1000),
           sprite_script(0, 1000), c_sprites, 200, 1000, "ms/frame", 1e3 / 200,
           "<= 1.3 (goal 1.1)");
    versus("1,000 boxes/spheres/cylinders per frame x 10 frames", shape_script(10, 1000),
           shape_script(0, 1000), c_shapes, 10, 1000, "ms/frame", 1e3 / 10, "<= 1.3");
    versus("LOAD_IMG 1024x1024 PNG (x30)", load_script(g_png, 30), load_script(g_png, 0), c_png, 30,
           0, "ms/load", 1e3 / 30, "<= 1.2");
    versus("LOAD_IMG 1024x1024 JPEG (x30)", load_script(g_jpeg, 30), load_script(g_jpeg, 0), c_jpeg,
           30, 0, "ms/load", 1e3 / 30, "<= 1.2");
    return g_status;
}
