// RAIN: the drops kept between calls advance by the speed and the wind at every call,
// start again at the top (or bottom) of the volume when they leave it, and are drawn as
// quads of the raindrop size with an image's or a movie frame's texture.
#include "render/rain.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/reader.h"
#include "core/state.h"
#include "core/vars.h"
#include "render/camera.h"
#include "render/display.h"
#include "render/geometry.h"
#include "render/images.h"
#include "render/links.h"
#include "render/state.h"

namespace zor::render {

namespace {

const auto& params() {
    return core::state().rd.params;
}

// rand() mod floor(b) plus (rand() mod 100) / 100: a coordinate below the bound b >= 1.
// The modulus is kept within the generator's range, where larger bounds make no
// difference, so a huge bound cannot overflow.
double random_below(double b) {
    double m = std::min(std::floor(b), static_cast<double>(RAND_MAX) + 1.0);
    long long whole = rand() % static_cast<long long>(m);
    return static_cast<double>(whole) + (rand() % 100) / 100.0;
}

// The drop count where it indexes the drop table.
int drop_count() {
    return std::clamp(rain().count, 0, kMaxRaindrops);
}

void respawn(std::array<double, 3>& d, double w, double depth) {
    d[1] = 0;
    d[0] = random_below(w);
    d[2] = random_below(depth);
}

// Sets every counted drop up for the direction. A height below 1 has no whole part
// to take a remainder by: it counts as 0 here.
void set_up(bool falling, double w, double depth, double h) {
    if (h < 1) h = 0;
    for (int i = 0; i < drop_count(); ++i) {
        auto& d = rain().drops[i];
        d[0] = random_below(w);
        d[2] = random_below(depth);
        if (falling)
            d[1] = h == 0 ? (rand() % 100) / 100.0 : random_below(h);
        else
            d[1] = h == 0 ? -(rand() % 100) / 100.0
                          : (rand() % 100) / 100.0 - static_cast<double>(
                                                          rand() % static_cast<long long>(std::min(
                                                                       std::floor(h),
                                                                       RAND_MAX + 1.0)));
    }
    rain().direction = falling ? RainDirection::Falling : RainDirection::Rising;
}

// One drop: turned about Y from the drop's approximate scene position towards the
// camera, less the object's own turn about Y.
void draw_drop(const std::array<double, 3>& d) {
    const Rain& r = rain();
    const ObjectTransform& o = object();
    double heading = look_at_2d(d[0] - r.width / 2 + o.position.x, d[2] - r.depth / 2 + o.position.z,
                                camera().position.x, camera().position.z);
    double w = r.size[0] / 2, h = r.size[1] / 2;
    glPushMatrix();
    glTranslated(d[0], d[1], d[2]);
    glRotated(heading - o.rotation.y, 0, 1, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3d(-w, -h, 0);
    glTexCoord2f(1, 0);
    glVertex3d(w, -h, 0);
    glTexCoord2f(1, 1);
    glVertex3d(w, h, 0);
    glTexCoord2f(0, 1);
    glVertex3d(-w, h, 0);
    glEnd();
    glPopMatrix();
}

// The texture RAIN draws with: an IMG's, or a movie's current frame texture when the
// movie shows one (0: nothing to draw); -1 after reporting an empty variable.
long rain_texture() {
    std::string name = core::param_text(core::kModeRaw);
    core::Found f = core::img_or_movie_lookup(name);
    const core::Slot& s = core::var(f.kind, f.index);
    if (f.kind == core::kImg) {
        ImageSlot& slot = image_slot(s.resource);
        if (slot.state != 1) {
            core::recoverable("Error: IMG variable %s is empty\n", name.c_str());
            return -1;
        }
        return slot.texture;
    }
    if (s.rstate == 0) {
        core::recoverable("Error: movie variable %s is empty\n", name.c_str());
        return -1;
    }
    MovieFrame frame;
    if (!links().movie_frame || !links().movie_frame(s.resource, frame)) return 0;
    // Playing, paused, stopped or finished, with a frame texture.
    bool shown = frame.texture >= 0 && (frame.status == 2 || frame.status == 3 ||
                                        frame.status == 4 || frame.status == 6);
    return shown ? frame.texture : 0;
}

void cmd_rain() {
    core::count_check(5);
    long texture = rain_texture();
    core::value_params(4);
    const auto& p = params();
    double W = p[1], D = p[2], H = p[3], s = p[4];
    if (texture <= 0 || !frame_drawn() || !display().window_open) return;
    // A bound or speed that is not a finite number gives no volume to rain in: nothing
    // is drawn and the drops stay as they were.
    if (!std::isfinite(W) || !std::isfinite(D) || !std::isfinite(H) || !std::isfinite(s)) return;

    Rain& r = rain();
    r.width = W;
    r.depth = D;
    bool lighting = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    bool texturing = glIsEnabled(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));

    glPushMatrix();
    apply_object_transform();
    glTranslated(-W / 2, 0, -D / 2);
    double w = std::max(W, 1.0), d = std::max(D, 1.0), h = std::max(H, 0.0);
    const int n = drop_count();
    if (s > 0) {
        if (r.direction != RainDirection::Falling) set_up(true, w, d, h);
        for (int i = 0; i < n; ++i) {
            auto& drop = r.drops[i];
            if (drop[1] < -h) respawn(drop, w, d);
            if (drop[1] <= 0) draw_drop(drop);
            drop[1] -= s;
            drop[0] += r.wind[0];
            drop[2] += r.wind[1];
        }
    } else {
        if (r.direction != RainDirection::Rising) set_up(false, w, d, h);
        for (int i = 0; i < n; ++i) {
            auto& drop = r.drops[i];
            if (drop[1] > h) respawn(drop, w, d);
            if (drop[1] >= 0) draw_drop(drop);
            drop[1] -= s;
            drop[0] += r.wind[0];
            drop[2] += r.wind[1];
        }
    }
    for (int i = n; i < kMaxRaindrops; ++i) respawn(r.drops[i], w, d);
    glPopMatrix();
    reset_object_transform();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    if (!texturing) glDisable(GL_TEXTURE_2D);
    if (lighting) glEnable(GL_LIGHTING);
}

// A setting that is not a finite number counts as 0.
double finite_or_0(double v) {
    return std::isfinite(v) ? v : 0.0;
}

void cmd_set_raindrop_size() {
    core::count_check(2);
    core::value_params(2);
    rain().size[0] = finite_or_0(params()[1]);
    rain().size[1] = finite_or_0(params()[2]);
}

void cmd_set_raindrops_number() {
    core::count_check(1);
    core::value_params(1);
    long n = core::trunc_to_long(params()[1]);
    rain().count = static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
}

void cmd_set_wind_force() {
    core::count_check(2);
    core::value_params(2);
    rain().wind[0] = finite_or_0(params()[1]);
    rain().wind[1] = finite_or_0(params()[2]);
}

const core::CommandDef kDefs[] = {
    {"RAIN", cmd_rain},
    {"SET_RAINDROP_SIZE", cmd_set_raindrop_size},
    {"SET_RAINDROPS_NUMBER", cmd_set_raindrops_number},
    {"SET_WIND_FORCE", cmd_set_wind_force},
};

}  // namespace

const core::CommandTable kRainCommands = core::table_of(kDefs);

}  // namespace zor::render
