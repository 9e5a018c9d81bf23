// The window and the frame: SET_DISPLAY opens the OpenGL window, CLEAR and RENDER begin
// and end each frame, the 2D drawing mode, the global viewport and its border, blend
// modes, depth test, window title and icon, and the capture of the presented frame.
#include "render/display.h"

#include <GL/glu.h>
#include <SDL/SDL.h>
#include <png.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/archive.h"
#include "archive/resource_load.h"
#include "core/errors.h"
#include "core/reader.h"
#include "core/state.h"
#include "render/camera.h"
#include "render/colour.h"
#include "render/hooks.h"
#include "render/pacing.h"
#include "render/state.h"

namespace zor::render {

namespace {

// Runs the window and the frame cycle. SET_DISPLAY opens the window once, gives GL its starting
// state and then calls the display_opened hooks. CLEAR prepares a frame, the script draws, and
// RENDER presents it and runs the pacing step, whose frame-drawn flag decides whether CLEAR draws
// and RENDER swaps. Between them, enter_2d and leave_2d switch to window coordinates and back.
// These parts share the Display record, where the lighting and texturing switches are saved before
// being changed and from which they are restored.
core::Reader& rd() { return core::state().rd; }

// A size parameter truncated to an int within [lo, hi].
int side(double v, int lo, int hi) {
    long n = core::trunc_to_long(v);
    // Callers pass 1 as lo, so the working sizes set through here can be used as divisors: a
    // parameter of 0 or -5 becomes 1.
    return n < lo ? lo : (n > hi ? hi : static_cast<int>(n));
}

// A coordinate truncated to an int, saturating at the int range.
int coordinate(double v) {
    long n = core::trunc_to_long(v);
    if (n < -2147483647L) return -2147483647;
    if (n > 2147483647L) return 2147483647;
    return static_cast<int>(n);
}

void enable_if(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

void bind_current_texture() {
    // The texture code supplies this through a hook; while none is set, the GL binding stays as it
    // is.
    if (auto bind = hooks().bind_current_texture) bind();
}

// Maps one unit to one window pixel with the origin at the bottom left. It ends in GL_MODELVIEW
// mode with an identity matrix, which lets enter_2d add its scale straight afterwards.
void ortho_window() {
    const Display& d = display();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, d.window_width, 0, d.window_height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// With y pointing up these corners run clockwise, which GL by default treats as a back face, so
// culling must be off when this is called.
void fill_rect(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x0, y1);
    glVertex2f(x1, y1);
    glVertex2f(x1, y0);
    glEnd();
}

const float* clear_colour() {
    const Colours& c = colour();
    // Fog takes precedence, so distant shapes fade into a background of the same colour.
    return c.fog_enabled ? c.fog_colour : display().background_colour;
}

// CLEAR's background pass: the border and the background image.
void background_pass() {
    Display& d = display();
    Hooks& h = hooks();
    glEnable(GL_CULL_FACE);
    if (d.saved_lighting) glEnable(GL_LIGHTING);
    d.saved_lighting = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    d.saved_texturing = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if (d.border) {
        // The viewport is widened to the whole window so the border colour can reach outside the
        // global viewport; the viewport's own area is then painted over with the clear colour.
        glViewport(0, 0, d.window_width, d.window_height);
        ortho_window();
        // Texturing would mix the bound texture into these flat fills.
        glDisable(GL_TEXTURE_2D);
        glColor4f(d.border_colour[0], d.border_colour[1], d.border_colour[2], 1);
        fill_rect(0, 0, d.window_width, d.window_height);
        const float* c = clear_colour();
        glColor4f(c[0], c[1], c[2], 1);
        const Viewport& v = d.viewport;
        // The viewport's y counts down from the top of the window while GL counts up from the
        // bottom, so both edges are subtracted from the window height.
        fill_rect(v.x, d.window_height - v.y - v.height, v.x + v.width, d.window_height - v.y);
    }
    if (h.background_image_on && h.background_image_on() && h.draw_background_image) {
        // The image is confined to the global viewport, so a border painted above stays visible
        // around it.
        apply_global_viewport();
        ortho_window();
        glEnable(GL_TEXTURE_2D);
        h.draw_background_image(d.background_colour[0], d.background_colour[1],
                                d.background_colour[2], colour().opacity);
    }
    // Depth testing and culling come back on whatever they were before; only texturing and
    // lighting follow their saved values.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    if (!d.saved_texturing) glDisable(GL_TEXTURE_2D);
    if (d.saved_lighting) glEnable(GL_LIGHTING);
}

void capture_frame() {
    Display& d = display();
    CapturedFrame& f = d.last_frame;
    f.width = d.window_width;
    f.height = d.window_height;
    std::vector<unsigned char> rows(static_cast<size_t>(f.width) * f.height * 4);
    // Rows must be packed without padding, because the copy below steps by exactly width * 4
    // bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL gives the bottom row first; the captured frame is top row first.
    f.rgba.resize(rows.size());
    size_t stride = static_cast<size_t>(f.width) * 4;
    // For a height of 3, output rows 0, 1 and 2 come from GL rows 2, 1 and 0.
    for (int y = 0; y < f.height; ++y)
        std::copy(rows.begin() + static_cast<long>(stride * (f.height - 1 - y)),
                  rows.begin() + static_cast<long>(stride * (f.height - y)),
                  f.rgba.begin() + static_cast<long>(stride * y));
}

// Ends the process when no video mode can be had. The SDL error is printed before SDL_Quit, and
// both flags are cleared so that the state no longer claims a video subsystem or a window.
[[noreturn]] void video_failure(const char* what) {
    fprintf(stderr, "%s: %s\n", what, SDL_GetError());
    SDL_Quit();
    core::state().run.video_up = false;
    display().window_open = false;
    core::end_process(0);
}

void open_window(int w, int h, bool fullscreen) {
    Display& d = display();
    // The working size and viewport defaults come first because the projection and the aspect
    // below are computed from them. Without SET_WORKING_RESOLUTION the working size equals the
    // window size.
    if (!d.working_set) {
        d.working_width = w;
        d.working_height = h;
    }
    if (!d.viewport_set) d.viewport = Viewport{0, 0, w, h};
    // The in-process test harness runs without the start-up's library initialisation.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) core::state().run.video_up = true;
    }
    const SDL_VideoInfo* info = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetVideoInfo() : nullptr;
    if (!info) video_failure("Video query failed");
    // Asked before a mode is set, SDL reports the desktop's format, so the window takes the
    // desktop's depth. With 0, SDL picks the current depth itself.
    d.colour_depth = info->vfmt ? info->vfmt->BitsPerPixel : 0;
    // GL attributes count only if set before SDL_SetVideoMode, which creates the context. The
    // sizes are minimums, not exact requests.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Swaps are not tied to the screen's refresh; RENDER calls pacing_step for timing instead.
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
    // SDL_OPENGL: the blit variant is deprecated and nothing here blits to the screen.
    Uint32 flags = SDL_OPENGL | (fullscreen ? SDL_FULLSCREEN : 0);
    if (!SDL_SetVideoMode(w, h, d.colour_depth, flags)) video_failure("Video mode set failed");
    // Set only now that a GL context exists, because command handlers use this flag to decide
    // whether they may call GL.
    d.window_open = true;
    SDL_WM_SetCaption(" ", "");

    glShadeModel(GL_SMOOTH);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The cast keeps the division from being done in integers: 800 by 600 gives 1.333, not 1.
    gluPerspective(60, static_cast<double>(d.working_width) / d.working_height, 1, 1024);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);

    const GLfloat white[] = {1, 1, 1, 1}, black[] = {0, 0, 0, 1};
    const GLfloat light_position[] = {10, 10, 10, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    for (int i = 0; i < 8; ++i) {
        GLenum light = GL_LIGHT0 + i;
        // Set after gluLookAt, because GL transforms the position by the current model-view
        // matrix. The fourth component of 0 makes it a direction, not a point.
        glLightfv(light, GL_POSITION, light_position);
        glLightfv(light, GL_AMBIENT, black);
        glLightfv(light, GL_DIFFUSE, white);
        glLightfv(light, GL_SPECULAR, white);
        // All eight lights get the same settings, but only light 0 starts switched on.
        enable_if(light, i == 0);
    }
    glEnable(GL_LIGHTING);
    // Scaled objects would otherwise have normals of the wrong length and be lit too brightly or
    // too dimly; GL now brings normals back to unit length.
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    d.aspect = static_cast<double>(d.working_width) / d.working_height;
    d.window_width = w;
    d.window_height = h;

    glGenTextures(1, &d.screen_copy);
    glBindTexture(GL_TEXTURE_2D, d.screen_copy);
    // GL's default minifying filter expects mipmaps, and a texture without them counts as
    // incomplete, so a plain linear filter is chosen.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The null pointer only reserves storage; the contents are undefined until something is copied
    // in.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kScreenCopySize, kScreenCopySize, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    if (!d.viewport_set) d.border = d.viewport != Viewport{0, 0, w, h};
    reset_object_transform();
    // Run after the context and its starting state are ready, so a hook may create GL objects of
    // its own.
    for (auto opened : hooks().display_opened) opened();
    // From here on require_display lets commands through and another SET_DISPLAY changes nothing.
    core::state().run.display_set = true;
}

void cmd_set_display() {
    core::count_check(3);
    double w = core::number_param().value;
    double h = core::number_param().value;
    core::keyword_param();
    bool fullscreen = core::keyword_is("FULLSCREEN");
    if (!fullscreen && !core::keyword_is("WINDOW")) {
        core::recoverable("Error: SET_DISPLAY accepts only WINDOW and FULLSCREEN parameters\n");
        return;
    }
    // A repeated SET_DISPLAY still has its parameters checked, then returns without touching the
    // window.
    if (core::state().run.display_set) return;
    // The runner's options choose the window over the script.
    const core::Forced& forced = core::state().run.forced;
    // A forced size of 0 or less means no override. For fullscreen, a negative value leaves the
    // script's choice, 1 forces fullscreen and any other value forces a window. Forced sizes go
    // through the same limits as the script's.
    if (forced.width > 0) w = forced.width;
    if (forced.height > 0) h = forced.height;
    if (forced.fullscreen >= 0) fullscreen = forced.fullscreen == 1;
    open_window(side(w, 1, kMaxWindowSide), side(h, 1, kMaxWindowSide), fullscreen);
}

void cmd_clear() {
    core::count_check(0);
    require_display();
    Display& d = display();
    const Colours& c = colour();
    Hooks& h = hooks();
    // On a skipped frame all GL work is left out, but the network step and the event pump below
    // still run, so input and connections keep going.
    if (frame_drawn()) {
        const float* cc = clear_colour();
        if (c.fog_enabled) switch_fog_on();
        glClearColor(cc[0], cc[1], cc[2], 1);
        // glClear ignores the viewport and fills the whole window, which is why a border needs the
        // separate background pass.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Ends a 2D mode the script left on. The next enter_2d then sets its projection again
        // instead of returning early.
        d.mode_2d = false;
        bool image = h.background_image_on && h.background_image_on();
        if (image || d.border) background_pass();
        // The background pass may have left another texture bound, so the current one is bound
        // again before the script draws.
        if (glIsEnabled(GL_TEXTURE_2D)) bind_current_texture();
        GLfloat diffuse[] = {c.colour[0], c.colour[1], c.colour[2], c.opacity};
        glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
        apply_current_colour();
        if (h.advance_movies) h.advance_movies();
    }
    if (h.network_step) h.network_step();
    if (h.event_pump) h.event_pump();
}

void cmd_render() {
    core::count_check(0);
    require_display();
    Display& d = display();
    // Drawn before anything is restored, so the pointer lies over all the script has drawn in this
    // frame.
    if (auto draw_pointer = hooks().draw_pointer) draw_pointer();
    if (glIsEnabled(GL_TEXTURE_2D)) bind_current_texture();
    // Depth testing and culling return to on, so DISABLE_DEPTH_TEST lasts no longer than the next
    // RENDER.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    if (!d.saved_texturing) glDisable(GL_TEXTURE_2D);
    if (d.saved_lighting) glEnable(GL_LIGHTING);
    d.mode_2d = false;
    // Waits until GL has carried out the frame's commands, so the pacing step below starts after
    // the drawing is done.
    glFinish();
    if (frame_drawn()) {
        // The capture has to come before the swap, after which the back buffer's contents are
        // undefined.
        if (!d.screenshot_path.empty()) capture_frame();
        SDL_GL_SwapBuffers();
    }
    // Runs on skipped frames too, so the pacing state moves on whether or not this frame was
    // shown.
    pacing_step(rstate().pacing, system_clock());
}

void cmd_set_working_resolution() {
    core::count_check(2);
    core::value_params(2);
    Display& d = display();
    d.working_width = side(rd().params[1], 1, kMaxWorkingSide);
    d.working_height = side(rd().params[2], 1, kMaxWorkingSide);
    d.working_set = true;
    // The aspect follows the working size, not the window: 640 by 480 gives 1.333 even in a wide
    // window.
    d.aspect = static_cast<double>(d.working_width) / d.working_height;
}

// SET_GLOBAL_VIEWPORT's work, also the end of SET_ASPECT_RATIO.
void set_global_viewport(const Viewport& v) {
    Display& d = display();
    // Compared before the new viewport is stored; afterwards the two would always be equal.
    bool changed = v != d.viewport;
    d.viewport = v;
    if (camera().mouse_camera && changed && hooks().set_mouse_position)
        hooks().set_mouse_position(d.working_width / 2, d.working_height / 2);
    // Only the first viewport chosen by the script decides the border, switching it on when the
    // window isn't filled exactly. Later calls keep what ENABLE_BORDER or DISABLE_BORDER set.
    if (!d.viewport_set)
        d.border = v.x != 0 || v.y != 0 || v.width != d.window_width ||
                   v.height != d.window_height;
    d.viewport_set = true;
}

void cmd_set_global_viewport() {
    core::count_check(4);
    core::value_params(4);
    const auto& p = rd().params;
    set_global_viewport(
        Viewport{coordinate(p[1]), coordinate(p[2]), coordinate(p[3]), coordinate(p[4])});
}

void cmd_set_aspect_ratio() {
    core::count_check(2);
    core::value_params(2);
    require_display();
    const Display& d = display();
    double a = rd().params[1], b = rd().params[2];
    // A 0 stands for the window's side and a negative value for the working resolution's side, so
    // 0, 0 makes the viewport fill the window.
    if (a == 0) a = d.window_width;
    if (b == 0) b = d.window_height;
    if (a < 0) a = d.working_width;
    if (b < 0) b = d.working_height;
    set_global_viewport(aspect_viewport(a, b, d.window_width, d.window_height));
}

void cmd_enable_border() {
    core::count_check(0);
    display().border = true;
}

void cmd_disable_border() {
    core::count_check(0);
    display().border = false;
}

void read_colour(float out[3]) {
    core::value_params(3);
    for (int i = 0; i < 3; ++i) out[i] = clamp01(rd().params[i + 1]);
}

void cmd_set_border_color() {
    core::count_check(3);
    read_colour(display().border_colour);
}

void cmd_set_background_color() {
    core::count_check(3);
    // Read into a local array first, so the stored colour changes only once require_display has
    // passed.
    float c[3];
    read_colour(c);
    require_display();
    std::copy(c, c + 3, display().background_colour);
}

void cmd_enable_depth_test() {
    core::count_check(0);
    if (display().window_open) glEnable(GL_DEPTH_TEST);
}

void cmd_disable_depth_test() {
    core::count_check(0);
    if (display().window_open) glDisable(GL_DEPTH_TEST);
}

void cmd_set_blend_mode() {
    core::count_check(1);
    core::keyword_param();
    int mode;
    if (core::keyword_is("ALPHA")) {
        mode = kBlendAlpha;
    } else if (core::keyword_is("ADD")) {
        mode = kBlendAdd;
    } else if (core::keyword_is("MULTIPLY")) {
        mode = kBlendMultiply;
    } else {
        // An unknown keyword leaves the previous blend mode in force.
        core::recoverable("Error: Invalid BLEND MODE\n");
        return;
    }
    // Kept even when no window is open, so a later apply_blend_mode can use it.
    display().blend_mode = mode;
    if (display().window_open) apply_blend_mode();
}

void cmd_enable_pixel_snapping() {
    core::count_check(0);
    display().pixel_snapping = true;
}

void cmd_disable_pixel_snapping() {
    core::count_check(0);
    display().pixel_snapping = false;
}

void cmd_set_window_title() {
    core::count_check(1);
    std::string title = core::resolve_string(core::raw_param(), true);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WM_SetCaption(title.c_str(), title.c_str());
}

// The icon is read as LOAD_IMG reads a picture (our readers, or the picture library only
// after a check of ours), so a damaged icon file is refused rather than crashing the
// library.
SDL_Surface* load_icon(const std::string& name) {
    // Returns null when there is no decoder, the resource is not found or decoding fails. The
    // surface returned belongs to the caller, which must free it.
    auto decode = hooks().decode_picture;
    if (!decode) return nullptr;
    std::string why;
    if (archive::state().mode) {
        archive::Resource r = archive::load_resource(name, archive::ResourceKind::Image);
        if (!r.rwops) return nullptr;
        // release() gives up ownership of the stream, so it isn't closed here when r goes out of
        // scope.
        return decode(name, r.rwops.release(), &why);
    }
    return decode(name, nullptr, &why);
}

void cmd_set_window_icon() {
    core::count_check(1);
    std::string name = core::resolve_string(core::raw_param());
    Display& d = display();
    // The old icon is freed before the new one is loaded. Clearing the pointer matters when
    // loading fails: otherwise the next call or reset_display would free the same surface twice.
    if (d.icon) {
        SDL_FreeSurface(static_cast<SDL_Surface*>(d.icon));
        d.icon = nullptr;
    }
    SDL_Surface* icon = load_icon(name);
    if (!icon) {
        core::recoverable("Error: Can't load icon %s\n", name.c_str());
        return;
    }
    d.icon = icon;
    // The image goes to SDL's own window-icon call, which needs the video subsystem.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WM_SetIcon(icon, nullptr);
}

// INIT_OPENGL is a second name for SET_DISPLAY and runs the same handler.
const core::CommandDef kDefs[] = {
    {"SET_DISPLAY", cmd_set_display},
    {"INIT_OPENGL", cmd_set_display},
    {"CLEAR", cmd_clear},
    {"RENDER", cmd_render},
    {"SET_WORKING_RESOLUTION", cmd_set_working_resolution},
    {"SET_GLOBAL_VIEWPORT", cmd_set_global_viewport},
    {"SET_ASPECT_RATIO", cmd_set_aspect_ratio},
    {"ENABLE_BORDER", cmd_enable_border},
    {"DISABLE_BORDER", cmd_disable_border},
    {"SET_BORDER_COLOR", cmd_set_border_color},
    {"SET_BACKGROUND_COLOR", cmd_set_background_color},
    {"ENABLE_DEPTH_TEST", cmd_enable_depth_test},
    {"DISABLE_DEPTH_TEST", cmd_disable_depth_test},
    {"SET_BLEND_MODE", cmd_set_blend_mode},
    {"ENABLE_PIXEL_SNAPPING", cmd_enable_pixel_snapping},
    {"DISABLE_PIXEL_SNAPPING", cmd_disable_pixel_snapping},
    {"SET_WINDOW_TITLE", cmd_set_window_title},
    {"SET_WINDOW_ICON", cmd_set_window_icon},
};

}  // namespace

const core::CommandTable kDisplayCommands = core::table_of(kDefs);

bool frame_drawn() { return rstate().pacing.frame_drawn; }

void apply_blend_mode() {
    switch (display().blend_mode) {
        case kBlendAdd:
            // The result is source * alpha + destination * (1 - source), which cannot pass 1. With
            // alpha 1, a source of 0.5 over 0.8 gives 0.5 + 0.4 = 0.9.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
            break;
        case kBlendMultiply:
            // The result is source * (1 - alpha) + destination * source. With alpha 1 this is a
            // pure product: 0.5 over 0.8 gives 0.4.
            glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR);
            break;
        default:
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// Tests display_set, which becomes true only at the end of open_window, and names the running
// command in the error.
void require_display() {
    if (!core::state().run.display_set)
        core::fatal("Error: You must call <SET_DISPLAY> before the <%s> command\n",
                    rd().cmd.c_str());
}

// Turns the top-left based viewport into GL's bottom-left based one: in a window 600 high, y 20
// and height 500 give a GL y of 600 - 20 - 500 = 80.
void apply_global_viewport() {
    const Display& d = display();
    const Viewport& v = d.viewport;
    // GL refuses negative sizes; they draw nothing instead.
    glViewport(v.x, d.window_height - v.y - v.height, v.width > 0 ? v.width : 0,
               v.height > 0 ? v.height : 0);
}

void enter_2d() {
    Display& d = display();
    // A second call must not go further: lighting is already off by then, so saving it again would
    // lose the state leave_2d has to restore.
    if (d.mode_2d) return;
    apply_global_viewport();
    ortho_window();
    // Lets scripts draw in working units: 640 by 480 in a 1280 by 960 window scales by 2 both
    // ways. It multiplies the model-view matrix that ortho_window left current.
    if (d.working_set)
        glScaled(static_cast<double>(d.window_width) / d.working_width,
                 static_cast<double>(d.window_height) / d.working_height, 1);
    d.saved_lighting = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    d.saved_texturing = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // Needs no saved copy, because leave_2d restores fog from the stored fog_enabled flag.
    glDisable(GL_FOG);
    apply_current_colour();
    d.mode_2d = true;
}

void leave_2d() {
    Display& d = display();
    if (d.saved_lighting) glEnable(GL_LIGHTING);
    // Texturing may have been switched on while drawing in 2D, so it is turned off if it was off
    // on entry.
    if (!d.saved_texturing) glDisable(GL_TEXTURE_2D);
    if (glIsEnabled(GL_TEXTURE_2D)) bind_current_texture();
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    const Colours& c = colour();
    if (c.fog_enabled) {
        switch_fog_on();
        glClearColor(c.fog_colour[0], c.fog_colour[1], c.fog_colour[2], c.fog_colour[3]);
    }
    apply_current_colour();
    d.mode_2d = false;
    // The 2D mode replaced the viewport, projection and model-view matrix, so the camera has to
    // set them up again before any 3D drawing.
    camera_setup();
}

// Rounds to the nearest integer with halves going down: 2.5 gives 2, 2.6 gives 3 and -2.5 gives
// -3. NaN gives 0 and large values stop at the int limits, since casting them directly would be
// undefined.
int round_half_down(double v) {
    if (std::isnan(v)) return 0;
    double r = std::ceil(v - 0.5);
    if (r < -2147483648.0) return -2147483647 - 1;
    if (r > 2147483647.0) return 2147483647;
    return static_cast<int>(r);
}

// Finds the largest centred rectangle of ratio a:b, trying full height first. For 4:3 in 1920 by
// 1080 the width is 1440 and x is 960 - 720 = 240. For 16:9 in 800 by 600 the width would be 1067,
// so it becomes 800, the height 450 and y 300 - 225 = 75.
Viewport aspect_viewport(double a, double b, int window_width, int window_height) {
    int h = round_half_down(window_height);
    int w = round_half_down(a / b * h);
    if (w > window_width) {
        w = round_half_down(window_width);
        h = round_half_down(b / a * w);
    }
    int x = round_half_down(window_width / 2.0 - w / 2.0);
    int y = round_half_down(window_height / 2.0 - h / 2.0);
    return Viewport{x, y, w, h};
}

void reset_display() {
    Display& d = display();
    // The icon is freed first because the assignment below overwrites the only pointer kept to it.
    if (d.icon) SDL_FreeSurface(static_cast<SDL_Surface*>(d.icon));
    d = Display{};
    const char* shot = getenv("ZOR_SCREENSHOT");
    // An unset or empty variable leaves the path empty, and RENDER then captures nothing.
    if (shot && *shot) d.screenshot_path = shot;
}

// Writes the screenshot from the last captured frame, so a run leaves one picture: the final frame
// presented. A failed write only prints a warning.
void shutdown_display() {
    Display& d = display();
    if (!d.screenshot_path.empty() && !d.last_frame.rgba.empty()) {
        if (!write_png(d.screenshot_path, d.last_frame))
            fprintf(stderr, "Warning: Couldn't write the screenshot '%s'\n",
                    d.screenshot_path.c_str());
    }
    d.window_open = false;
}

bool write_png(const std::string& path, const CapturedFrame& frame) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    // The frame has no meaningful alpha: the picture is what the window showed.
    std::vector<unsigned char> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
    for (size_t i = 0, j = 0; i + 3 < frame.rgba.size() + 3 && j < rgb.size(); i += 4, j += 3) {
        rgb[j] = frame.rgba[i];
        rgb[j + 1] = frame.rgba[i + 1];
        rgb[j + 2] = frame.rgba[i + 2];
    }
    // A row stride of 0 tells libpng that the rows are tightly packed, and the call returns
    // nonzero on success.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace zor::render
