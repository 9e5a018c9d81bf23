/*
 * Gives window tests a private X server and compares the frames they render with expected colours
 * or reference PNGs. The server is started on request, once per process, and the environment is
 * then pointed at it, so this must happen before SDL opens its video driver. The pixel functions
 * all read the last frame captured by the display, which holds four bytes per pixel, row by row.
 * The server process and the screenshot directory last until the static server object is destroyed
 * at exit.
 */
#include "common/window.h"

#include <dlfcn.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "render/display.h"

namespace zor::test {

namespace {

// The private X server of this test process.
class XServer {
public:
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waiting collects the exit status, so no zombie process is left behind.
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) {
            std::string cmd = "rm -rf '" + dir_ + "'";
            if (std::system(cmd.c_str()) != 0) {
            }
        }
    }

    // The attempt is recorded before anything can fail, so a failed start is not repeated: later
    // calls return false at once.
    bool start() {
        if (started_) return ok_;
        started_ = true;
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            char fd[16];
            snprintf(fd, sizeof fd, "%d", fds[1]);
            // The server's chatter stays out of the test output.
            FILE* null = freopen("/dev/null", "w", stderr);
            (void)null;
            // With -displayfd the server picks a free display number itself and writes it,
            // followed by a newline, to the inherited pipe end. Test processes running in parallel
            // therefore do not compete for a number.
            execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            // Reached only if Xvfb could not be executed. _exit skips the static destructors and
            // buffered output that the child copied from the test process.
            _exit(127);
        }
        // The parent must drop its copy of the write end; otherwise the read loop would never see
        // end of file when the server dies without reporting a number.
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return false;
        }
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        std::string display = ":" + number;
        // The final 1 overwrites existing values, including a "dummy" video driver set earlier.
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
        // Under the leak checker: Mesa's GLX and driver libraries are loaded and unloaded
        // with every window; kept loaded, the allocations they never free are reported
        // under their own names (and suppressed in tests/lsan.supp) instead of as an
        // unknown module. Plain builds leave them alone: there a driver kept across
        // SDL_Quit finds no GLX visual for the next window.
        for (const char* lib : {"libGLX_mesa.so.0", "libglapi.so.0",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
#endif
#endif
        char tmpl[] = "/tmp/zorframe-XXXXXX";
        if (mkdtemp(tmpl)) {
            dir_ = tmpl;
            setenv("ZOR_SCREENSHOT", (dir_ + "/last.png").c_str(), 1);
        }
        ok_ = true;
        return true;
    }

private:
    pid_t pid_ = -1;
    bool started_ = false, ok_ = false;
    std::string dir_;
};

XServer g_server;

const render::CapturedFrame& frame() { return render::display().last_frame; }

}  // namespace

bool use_test_display() { return g_server.start(); }

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

int frame_width() { return frame().width; }
int frame_height() { return frame().height; }

Rgb frame_pixel(int x, int y) {
    const render::CapturedFrame& f = frame();
    // No real channel is negative, so a point outside the frame cannot equal a captured colour.
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return Rgb{-1, -1, -1};
    // In a frame 100 pixels wide, (3, 2) is pixel 203 and starts at byte 812.
    size_t i = (static_cast<size_t>(y) * f.width + x) * 4;
    return Rgb{f.rgba[i], f.rgba[i + 1], f.rgba[i + 2]};
}

// Pixel (x, y) of the copy is at index y * width + x. The copy stays valid when a later frame
// replaces the captured one.
std::vector<Rgb> frame_copy() {
    std::vector<Rgb> px;
    for (int y = 0; y < frame_height(); ++y)
        for (int x = 0; x < frame_width(); ++x) px.push_back(frame_pixel(x, y));
    return px;
}

::testing::AssertionResult colour_near(Rgb a, Rgb e, int tol) {
    if (std::abs(a.r - e.r) <= tol && std::abs(a.g - e.g) <= tol && std::abs(a.b - e.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " differs from " << e << " by more than "
                                         << tol;
}

::testing::AssertionResult pixel_is(int x, int y, Rgb expected, int tolerance) {
    if (frame().rgba.empty()) return ::testing::AssertionFailure() << "no frame was captured";
    ::testing::AssertionResult r = colour_near(frame_pixel(x, y), expected, tolerance);
    if (!r) r << " at (" << x << ", " << y << ")";
    return r;
}

bool read_png_rgb(const std::string& path, int& w, int& h, std::vector<unsigned char>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Asking for this format makes libpng convert any source image to three bytes per pixel
    // without alpha.
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    return true;
}

::testing::AssertionResult frame_matches_png(const std::string& path, int tolerance) {
    const render::CapturedFrame& f = frame();
    if (f.rgba.empty()) return ::testing::AssertionFailure() << "no frame was captured";
    const char* update = getenv("ZOR_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the reference, and then nothing is compared.
    if (update && std::strcmp(update, "1") == 0) {
        render::write_png(path, f);
        return ::testing::AssertionSuccess() << "reference rewritten";
    }
    int w, h;
    std::vector<unsigned char> ref;
    if (!read_png_rgb(path, w, h, ref))
        return ::testing::AssertionFailure() << "cannot read reference " << path;
    if (w != f.width || h != f.height)
        return ::testing::AssertionFailure() << "frame is " << f.width << "x" << f.height
                                             << ", reference " << w << "x" << h;
    int worst = 0, bad = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // The frame has four bytes per pixel and the reference three, hence the two
                // strides; the frame's alpha is ignored.
                int a = f.rgba[(static_cast<size_t>(y) * w + x) * 4 + c];
                int e = ref[(static_cast<size_t>(y) * w + x) * 3 + c];
                int d = std::abs(a - e);
                if (d > worst) worst = d;
                // The count is of channels, so one pixel wrong in red, green and blue adds 3. Its
                // old value is 0 only at the first mismatch, whose place is kept for the message.
                if (d > tolerance && bad++ == 0) {
                    first_x = x;
                    first_y = y;
                }
            }
    if (bad == 0) return ::testing::AssertionSuccess();
    // For a path without a slash, npos + 1 wraps to 0 and the whole path is the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string actual = std::string(ZOR_BUILD_DIR) + "/" + name + ".actual.png";
    render::write_png(actual, f);
    return ::testing::AssertionFailure()
           << bad << " channel values differ by more than " << tolerance << " (worst " << worst
           << ", first at " << first_x << ", " << first_y << "); frame written to " << actual;
}

}  // namespace zor::test
