// TrueType text: the FONT slots with their 256 pre-rendered glyph textures, the text
// settings (font size, alignments), measuring and drawing text in 2D and in the scene,
// and the typed text field.
#pragma once

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <deque>
#include <string>
#include <vector>

#include "core/commands.h"

namespace zor::render {

// A glyph texture side above this is refused: 256 of them must stay affordable.
constexpr int kMaxGlyphSide = 1024;
// Font sizes beyond this (either sign) are refused before the font is opened.
constexpr int kMaxFontPoints = 4096;
// INPUT_TEXT takes at most this many letters.
constexpr int kMaxInputLetters = 254;

struct Glyph {
    GLuint texture = 0;  // 0 when the glyph could not be made (drawn as nothing)
    float left = 0, top = 0, right = 0, bottom = 0;  // texture coordinates of the glyph
    float aspect = 0;                                // width / height of the rendered glyph
};

struct FontSlot {
    int state = 0;              // 0 empty, 1 loaded
    std::vector<Glyph> glyphs;  // 256 while loaded, by character code
};

// The text run-time state; member initializers are the start-up values.
struct TextState {
    std::deque<FontSlot> slots;  // by resource number, grown as numbers are used
    int font_size = 32;
    int align_h = -1;  // -1 LEFT, 0 CENTER, 1 RIGHT
    int align_v = -1;  // -1 TOP, 0 CENTER, 1 BOTTOM
};

TextState& text_state();
void reset_text();
// SET_DISPLAY: both alignments back to LEFT / TOP.
void text_display_opened();

FontSlot& font_slot(int n);
// Deletes the glyph textures of a loaded slot and empties it.
void release_font(int n);

// Opens a font (rw when given, which is closed, else the file name) at size points and
// renders the 256 glyphs. Reports failures; false leaves glyphs empty.
bool make_glyph_set(const std::string& name, SDL_RWops* rw, int size, std::vector<Glyph>& glyphs);

// The width of text at size s: the sum of s x aspect over its characters, in floats.
float text_width(const std::vector<Glyph>& glyphs, float s, const std::string& text);

// Draws text in the 2D drawing mode with its anchor at (x, y), aligned by the text
// settings (the frame-drawn flag is the caller's business).
void draw_text_2d(const std::vector<Glyph>& glyphs, double x, double y, double s,
                  const std::string& text);

extern const core::CommandTable kTextCommands;

}  // namespace zor::render
