// TrueType text. LOAD_FONT renders each of the 256 character codes once into a texture
// of its own and keeps where the glyph lies in it and its width-to-height ratio; text
// is then drawn as one textured quad per character, in 2D (DRAW_TEXT, SHOW_VALUE,
// SHOW_VALUEF, INPUT_TEXT's field) or as a flat object in the scene (TEXT_PLANE).
#include "render/text.h"

#include <SDL/SDL_ttf.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "archive/archive.h"
#include "archive/resource_load.h"
#include "core/errors.h"
#include "core/reader.h"
#include "core/vars.h"
#include "platform/disk_names.h"
#include "render/camera.h"
#include "render/colour.h"
#include "render/display.h"
#include "render/images.h"
#include "render/links.h"
#include "render/lists.h"
#include "render/mesh.h"
#include "render/primitives.h"

namespace zor::render {

namespace {

TextState g_text;

struct FontClose {
    void operator()(TTF_Font* f) const {
        if (f) TTF_CloseFont(f);
    }
};
using FontPtr = std::unique_ptr<TTF_Font, FontClose>;

struct SurfaceFree {
    void operator()(SDL_Surface* s) const {
        if (s) SDL_FreeSurface(s);
    }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

int power_of_two_above(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// Texel storage of one glyph texture: W x H RGBA, top row first, transparent black
// around the glyph.
struct GlyphPixels {
    std::vector<Uint32> texels;
    int width = 0, height = 0;
};

// The rendered glyph (32-bit, alpha in the top byte) copied one texel in from the
// top-left corner of W x H RGBA texels; its alpha is taken unchanged, not blended.
bool copy_glyph(const SDL_Surface* glyph, int width, int height, GlyphPixels& out) {
    out.width = width;
    out.height = height;
    out.texels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    const SDL_PixelFormat* f = glyph->format;
    if (f->BytesPerPixel != 4) return false;
    for (int y = 0; y < glyph->h; ++y) {
        const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(glyph->pixels) +
                                                         static_cast<size_t>(y) * glyph->pitch);
        Uint32* row = out.texels.data() + static_cast<size_t>(y + 1) * width + 1;
        for (int x = 0; x < glyph->w; ++x) {
            Uint32 p = in[x];
            Uint32 r = (p & f->Rmask) >> f->Rshift, g = (p & f->Gmask) >> f->Gshift,
                   b = (p & f->Bmask) >> f->Bshift;
            Uint32 a = f->Amask ? (p & f->Amask) >> f->Ashift : 255u;
            // Bytes in memory R, G, B, A on this little-endian layout.
            row[x] = r | (g << 8) | (b << 16) | (a << 24);
        }
    }
    return true;
}

// The most a sound font's line or glyph measures at a size of `points`: real fonts keep
// a line within about twice their size and a glyph within about three times it, so
// anything beyond four times comes from damaged metrics (an ascender or an advance of
// tens of thousands of units), and would cost hundreds of megabytes of glyph textures.
// Sizes reach here within +-kMaxFontPoints.
int plausible_extent(int points) {
    return 4 * (points < 0 ? -points : points) + 16;
}

// One glyph from a text of one character (code 0: the empty text, shown as a space).
Glyph make_glyph(TTF_Font* font, int points, unsigned char code) {
    Glyph g;
    char text[2] = {static_cast<char>(code), 0};
    const char* shown = code == 0 ? " " : text;
    static const SDL_Color kWhite = {255, 255, 255, 0};
    // A glyph too big for its texture is refused before the library draws it at full
    // size (a damaged font can claim any advance).
    int sw = 0, sh = 0;
    if (TTF_SizeText(font, shown, &sw, &sh) == 0) {
        if (sw < 0 || sh < 0) {
            core::recoverable("Error: Couldn't render text %s:%s\n", text,
                              "the font gives the glyph a negative size");
            return g;
        }
        if (sw + 2 > kMaxGlyphSide || sh + 2 > kMaxGlyphSide) {
            core::recoverable("Error: Couldn't render text %s:%s\n", text,
                              "the glyph is too big for a texture");
            return g;
        }
        if (sw > plausible_extent(points) || sh > plausible_extent(points)) {
            core::recoverable("Error: Couldn't render text %s:%s\n", text,
                              "the font gives the glyph an impossible size");
            return g;
        }
    }
    SurfacePtr rendered(TTF_RenderText_Blended(font, shown, kWhite));
    if (!rendered) {
        core::recoverable("Error: Couldn't render text %s:%s\n", text, SDL_GetError());
        return g;
    }
    int w = rendered->w, h = rendered->h;
    int tw = power_of_two_above(w + 2), th = power_of_two_above(h + 2);
    if (tw > kMaxGlyphSide || th > kMaxGlyphSide) {
        core::recoverable("Error: Couldn't render text %s:%s\n", text,
                          "the glyph is too big for a texture");
        return g;
    }
    GlyphPixels px;
    if (!copy_glyph(rendered.get(), tw, th, px)) {
        fprintf(stderr, "Couldn't create a memory surface for text '%s': %s\n", text,
                "unexpected pixel format");
        return g;
    }
    glGenTextures(1, &g.texture);
    upload_rgba(g.texture, GL_RGBA, tw, th, px.texels.data());
    g.left = 1.0f / static_cast<float>(tw);
    g.top = 1.0f / static_cast<float>(th);
    g.right = static_cast<float>(w + 1) / static_cast<float>(tw);
    g.bottom = static_cast<float>(h + 1) / static_cast<float>(th);
    g.aspect = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 0.0f;
    return g;
}

void delete_glyphs(std::vector<Glyph>& glyphs) {
    for (Glyph& g : glyphs)
        if (g.texture) {
            forget_upload(g.texture);
            glDeleteTextures(1, &g.texture);
        }
    glyphs.clear();
    glyphs.shrink_to_fit();
}

// What a FONT parameter names.
struct FontVar {
    core::Slot* var;
    int number;
    std::string name;
};

FontVar font_param() {
    std::string name = core::param_text(core::kModeRaw);
    core::Slot& s = core::var(core::kFont, core::resource_lookup(core::kFont, name));
    return FontVar{&s, s.resource, name};
}

// The glyphs of a loaded font; an empty slot is fatal.
const std::vector<Glyph>& loaded_glyphs(const FontVar& f) {
    FontSlot& slot = font_slot(f.number);
    if (slot.state != 1) core::fatal("Error: FONT variable %s is empty\n", f.name.c_str());
    return slot.glyphs;
}

// A text parameter: a quoted text or a $-named STRING, any length.
std::string text_param(bool allow_empty = false) {
    return core::resolve_string(core::raw_param(), allow_empty);
}

void cmd_load_font() {
    core::count_check(2);
    FontVar f = font_param();
    release_font(f.number);
    if (f.var->rstate == 1) f.var->rstate = 0;
    std::string file = text_param();

    SDL_RWops* rw = nullptr;
    if (archive::archive_mode()) {
        archive::Resource res = archive::load_resource(file, archive::ResourceKind::Font);
        rw = res.rwops.release();  // null when missing: the disk is tried by name
    } else {
        FILE* probe = platform::open_resolved(
            file, [](const std::string& p) { return fopen(p.c_str(), "rb"); });
        if (!probe) {
            core::recoverable("Error: File \"%s\" does not exist\n", file.c_str());
            core::recoverable("Error: Couldn't find the file '%s'\n", file.c_str());
            return;
        }
        fclose(probe);
    }
    std::vector<Glyph> glyphs;
    if (!make_glyph_set(file, rw, g_text.font_size, glyphs)) return;
    FontSlot& slot = font_slot(f.number);
    slot.glyphs = std::move(glyphs);
    slot.state = 1;
    if (f.var->rstate != 2) f.var->rstate = 1;
}

void cmd_delete_font() {
    core::count_check(1);
    FontVar f = font_param();
    release_font(f.number);
    if (f.var->rstate == 1) f.var->rstate = 0;
}

void cmd_set_font_dpi() {
    core::count_check(1);
    double v = core::number_param().value;
    long n = core::trunc_to_long(v);
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
    g_text.font_size = static_cast<int>(n);
}

// The anchor offsets and drawing of DRAW_TEXT and its kin.
void draw_text_command(const FontVar& f, double x, double y, double s, const std::string& text) {
    const std::vector<Glyph>& glyphs = loaded_glyphs(f);
    if (!frame_drawn()) return;
    draw_text_2d(glyphs, x, y, s, text);
}

void cmd_draw_text() {
    FontVar f = font_param();
    double x = core::number_param().value;
    double y = core::number_param().value;
    double s = core::number_param().value;
    std::string text = text_param();
    draw_text_command(f, x, y, s, text);
}

void show_value(bool as_float) {
    core::count_check(5);
    FontVar f = font_param();
    double x = core::number_param().value;
    double y = core::number_param().value;
    double s = core::number_param().value;
    double v = core::number_param().value;
    std::string text;
    if (as_float) {
        text = core::format_float(v);
    } else {
        long n = core::trunc_to_long(v);
        if (n > INT_MAX) n = INT_MAX;
        if (n < INT_MIN) n = INT_MIN;
        text = core::format_int(static_cast<int>(n));
    }
    draw_text_command(f, x, y, s, text);
}

void cmd_show_value() {
    show_value(false);
}
void cmd_show_valuef() {
    show_value(true);
}

void cmd_get_text_width() {
    core::count_check(4);
    core::ResultDesc result = core::result_param();
    FontVar f = font_param();
    double s = core::number_param().value;
    std::string text = text_param(true);
    const std::vector<Glyph>& glyphs = loaded_glyphs(f);
    core::write_result(result, text_width(glyphs, static_cast<float>(s), text));
}

void cmd_input_text() {
    core::count_check(6);
    std::string var_name = core::param_text(core::kModeRaw);
    core::resolve_into_param_text(var_name);
    var_name = core::first_word(core::state().rd.ptext);
    core::Found found = core::numeric_find(var_name);
    if (found.kind != core::kString)
        core::fatal("Error: First parameter must be a STRING variable.\n");
    FontVar f = font_param();
    double x = core::number_param().value;
    double y = core::number_param().value;
    double s = core::number_param().value;
    long max = core::trunc_to_long(core::number_param().value);
    const std::vector<Glyph>& glyphs = loaded_glyphs(f);

    core::Slot& var = core::var(core::kString, found.index);
    std::string working;
    if (var.has_text) {
        if (max > kMaxInputLetters)
            core::fatal("Error: The maximum number of letters in <INPUT_TEXT> command is %d\n",
                        kMaxInputLetters);
        if (static_cast<long>(var.text.size()) > max)
            core::fatal(
                "Error: The default text has a bigger number of letters than you "
                "specified.\n");
        working = var.text;
    }
    long position = static_cast<long>(working.size());

    const Links& l = links();
    int k = l.last_typed_key ? l.last_typed_key() : -1;
    auto down = [&l](int code) { return l.key_down && l.key_down(code); };
    constexpr int kBackspace = 8;
    if (k >= 0 && position < max && down(k) && !down(kBackspace)) {
        int c = l.typed_character ? l.typed_character(k) : -1;
        if (c >= 0) {
            working.push_back(static_cast<char>(c));
            ++position;
        }
    }
    if (k == kBackspace && down(kBackspace) && position > 0) {
        working.pop_back();
        --position;
    }
    if (l.use_typed_key) l.use_typed_key();
    var.text = working;
    var.has_text = true;
    if (frame_drawn()) draw_text_2d(glyphs, x, y, s, working + "_");
}

// The glyph quads of a text from pen 0 in the current model-view frame, s high, from
// y = -s up to 0, each with the given normal (none when n is 0).
void glyph_quads(const std::vector<Glyph>& glyphs, float s, const std::string& text, float n) {
    float pen = 0.0f;
    for (unsigned char c : text) {
        const Glyph& g = glyphs[c];
        float w = s * g.aspect;
        glBindTexture(GL_TEXTURE_2D, g.texture);
        glBegin(GL_QUADS);
        if (n != 0.0f) glNormal3f(0.0f, 0.0f, n);
        glTexCoord2f(g.left, g.bottom);
        glVertex2f(pen, -s);
        glTexCoord2f(g.right, g.bottom);
        glVertex2f(pen + w, -s);
        glTexCoord2f(g.right, g.top);
        glVertex2f(pen + w, 0.0f);
        glTexCoord2f(g.left, g.top);
        glVertex2f(pen, 0.0f);
        glEnd();
        pen += w;
    }
}

struct PlaneText {
    const std::vector<Glyph>* glyphs;
    float s;
    const std::string* text;
};

void cmd_text_plane() {
    core::count_check(3);
    FontVar f = font_param();
    double size = core::number_param().value;
    std::string text = text_param();
    const std::vector<Glyph>& glyphs = loaded_glyphs(f);
    if (!frame_drawn() || !display().window_open) {
        reset_object_transform();
        return;
    }
    auto s = static_cast<float>(size);
    glPushMatrix();
    apply_object_transform();
    glEnable(GL_TEXTURE_2D);
    float width = text_width(glyphs, s, text);
    float dx = g_text.align_h == 0 ? -width / 2.0f : g_text.align_h == 1 ? -width : 0.0f;
    float dy = g_text.align_v == 0 ? s / 2.0f : g_text.align_v == 1 ? s : 0.0f;
    glTranslatef(dx, dy, 0.0f);
    PlaneText pt{&glyphs, s, &text};
    if (picking())
        pick_part(
            [](const void* c) {
                const auto* p = static_cast<const PlaneText*>(c);
                glyph_quads(*p->glyphs, p->s, *p->text, 0.0f);
            },
            &pt);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    if (colour().two_sided) {
        glFrontFace(GL_CW);
        glyph_quads(glyphs, s, text, -1.0f);
        glFrontFace(GL_CCW);
        glyph_quads(glyphs, s, text, 1.0f);
    } else if (!mesh_state().face_outside) {
        glFrontFace(GL_CW);
        glyph_quads(glyphs, s, text, -1.0f);
    } else {
        glFrontFace(GL_CCW);
        glyph_quads(glyphs, s, text, 1.0f);
    }
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (!display().saved_texturing)
        glDisable(GL_TEXTURE_2D);
    else
        bind_current_texture();
    glPopMatrix();
    reset_object_transform();
}

// SET_TEXT_HORIZONTAL_ALIGNMENT and SET_TEXT_VERTICAL_ALIGNMENT.
void set_alignment(int& target, const char* low, const char* high) {
    core::count_check(1);
    core::keyword_param();
    if (core::keyword_is(low))
        target = -1;
    else if (core::keyword_is("CENTER"))
        target = 0;
    else if (core::keyword_is(high))
        target = 1;
    else
        core::fatal("Error: Invalid ALIGN MODE\n");
}

void cmd_set_text_horizontal_alignment() {
    set_alignment(g_text.align_h, "LEFT", "RIGHT");
}
void cmd_set_text_vertical_alignment() {
    set_alignment(g_text.align_v, "TOP", "BOTTOM");
}

const core::CommandDef kDefs[] = {
    {"LOAD_FONT", cmd_load_font},
    {"DELETE_FONT", cmd_delete_font},
    {"SET_FONT_DPI", cmd_set_font_dpi},
    {"DRAW_TEXT", cmd_draw_text},
    {"SHOW_VALUE", cmd_show_value},
    {"SHOW_VALUEF", cmd_show_valuef},
    {"INPUT_TEXT", cmd_input_text},
    {"GET_TEXT_WIDTH", cmd_get_text_width},
    {"TEXT_PLANE", cmd_text_plane},
    {"SET_TEXT_HORIZONTAL_ALIGNMENT", cmd_set_text_horizontal_alignment},
    {"SET_TEXT_VERTICAL_ALIGNMENT", cmd_set_text_vertical_alignment},
};

}  // namespace

const core::CommandTable kTextCommands = core::table_of(kDefs);

TextState& text_state() {
    return g_text;
}

void reset_text() {
    g_text = TextState();
}

void text_display_opened() {
    g_text.align_h = -1;
    g_text.align_v = -1;
}

FontSlot& font_slot(int n) {
    std::deque<FontSlot>& slots = g_text.slots;
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= slots.size()) slots.resize(static_cast<size_t>(n) + 1);
    return slots[static_cast<size_t>(n)];
}

void release_font(int n) {
    if (n < 0 || static_cast<size_t>(n) >= g_text.slots.size()) return;
    FontSlot& slot = g_text.slots[static_cast<size_t>(n)];
    if (slot.state == 1) delete_glyphs(slot.glyphs);
    slot = FontSlot();
}

bool make_glyph_set(const std::string& name, SDL_RWops* rw, int size, std::vector<Glyph>& glyphs) {
    if (size > kMaxFontPoints || size < -kMaxFontPoints) {
        if (rw) SDL_RWclose(rw);
        core::recoverable("Error: Couldn't load font: size %d is too big\n", size);
        return false;
    }
    FontPtr font;
    if (!TTF_WasInit()) {
        // Without the font library nothing opens (and the library would keep the stream).
        if (rw) SDL_RWclose(rw);
    } else if (rw) {
        font.reset(TTF_OpenFontRW(rw, 1, size));
    } else {
        font.reset(platform::open_resolved(
            name, [size](const std::string& p) { return TTF_OpenFont(p.c_str(), size); }));
    }
    if (!font) {
        core::recoverable("Error: Couldn't load font: incorrect file format\n");
        return false;
    }
    // A line many times taller than the size comes from damaged metrics, which no size
    // would mend; a plausible line too tall for a glyph texture is the size's fault.
    const int height = TTF_FontHeight(font.get());
    if (height > plausible_extent(size)) {
        core::recoverable("Error: Couldn't load font: incorrect file format\n");
        return false;
    }
    if (height + 2 > kMaxGlyphSide) {
        core::recoverable("Error: Couldn't load font: size %d is too big\n", size);
        return false;
    }
    glyphs.assign(256, Glyph());
    // A recoverable failure of one glyph ends the run unless errors are caught; the
    // textures made so far go with the glyph set then.
    struct Guard {
        std::vector<Glyph>& g;
        bool done = false;
        ~Guard() {
            if (!done) delete_glyphs(g);
        }
    } guard{glyphs};
    for (int c = 0; c < 256; ++c)
        glyphs[static_cast<size_t>(c)] = make_glyph(font.get(), size, static_cast<unsigned char>(c));
    guard.done = true;
    return true;
}

float text_width(const std::vector<Glyph>& glyphs, float s, const std::string& text) {
    float width = 0.0f;
    for (unsigned char c : text) width += s * glyphs[c].aspect;
    return width;
}

void draw_text_2d(const std::vector<Glyph>& glyphs, double x, double y, double s,
                  const std::string& text) {
    if (display().pixel_snapping) {
        x = std::trunc(x);
        y = std::trunc(y);
        s = std::trunc(s);
    }
    enter_2d();
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    auto fs = static_cast<float>(s);
    double width = text_width(glyphs, fs, text);
    double ax = g_text.align_h == 0 ? x - width / 2.0 : g_text.align_h == 1 ? x - width : x;
    double wh = display().working_height;
    double ay = g_text.align_v == 0 ? wh - y + s / 2.0 : g_text.align_v == 1 ? wh - y + s : wh - y;
    glTranslated(ax, ay, 0.0);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glyph_quads(glyphs, fs, text, 0.0f);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    bind_current_texture();
    glPopMatrix();
}

}  // namespace zor::render
