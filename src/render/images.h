// Images and textures: the IMG slots, the image loader (file to texture), the texture
// state (repeat, roll, current texture), the background image, and the services other
// parts draw with (empty texture, image quad, texture matrix rule).
#pragma once

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/commands.h"
#include "render/picture_readers.h"

namespace zor::render {

constexpr int kImgCapacity = 16384;

struct ImageSlot {
    int state = 0;       // 0 empty, 1 loaded
    GLuint texture = 0;  // meaningful only while loaded
};

// The images' run-time state; member initializers are the start-up values.
struct ImageState {
    std::vector<ImageSlot> slots;    // by resource number, grown as numbers are used
    float repeat[2] = {1.0f, 1.0f};  // texture matrix scale; negative mirrors the axis
    float roll[2] = {0.0f, 0.0f};    // texture matrix shift
    GLuint current_texture = 0;      // last bound by SET_TEXTURE and its forms
    bool background_on = false;
    GLuint background_texture = 0;
    int background_mirror = 0;  // 0 none, 1 left-right, 2 top-bottom, 3 both
    size_t picture_byte_limit = kDefaultPictureByteLimit;
};

ImageState& image_state();
void reset_images();

// The slot of resource number n (grown on demand; n must be 0 ... capacity - 1).
ImageSlot& image_slot(int n);
// Deletes the texture of a loaded slot and empties it; an empty slot is left alone.
void release_image(int n);

// The image loader's decoding: the picture in name (or in rw, which it closes, when
// given) by the reader of its format, or null with the loader's failure message in
// *message. Nothing is reported.
SDL_Surface* decode_picture(const std::string& name, SDL_RWops* rw, std::string* message);

// The image loader: decodes name (or rw, which it closes, when given), checks the
// power-of-two rule, converts to RGBA with the rows bottom first and uploads it.
// Returns the texture name, 0 when nothing was loaded after reporting why.
GLuint load_image(const std::string& name, SDL_RWops* rw = nullptr);

// A decoded picture as texture storage: a 32-bit RGBA surface (red in the low byte),
// colour-keyed pixels transparent, pixels that index past a palette's colours opaque
// black (the source's palette is widened to 256 entries for that). Null when it cannot
// be made. The source is kept.
// Given bottom_first, the conversion may write the rows bottom first as textures take
// them, in the same pass, and says whether it did.
SDL_Surface* to_rgba(SDL_Surface* picture, bool* bottom_first = nullptr);
// Swaps row i with row height - 1 - i in place. False when the row buffer cannot be had.
bool flip_rows(SDL_Surface* surface);

// A texture of width x height transparent black texels, linear filters.
GLuint empty_texture(int width, int height);

// Loads the GL texture matrix with the roll offsets and the scales (h, v); with store
// on, the scales become the repeat factors.
void texture_matrix(float h, float v, bool store);

// The image quad: texture drawn in the 2D drawing mode (entered here) with its top-left
// corner at (x, y) in working units, w x h, turned clockwise by angle degrees about its
// centre, mirrored by negative signs, under the repeat and roll of the texture matrix.
// The pointer image is drawn with it at every RENDER.
void image_quad(GLuint texture, double x, double y, double w, double h, double angle, int sh,
                int sv);
// The same limited to texture coordinates 0 ... s_max and 0 ... -t_max (a movie frame
// in the lower-left part of its texture).
void image_quad_part(GLuint texture, double x, double y, double w, double h, double angle, int sh,
                     int sv, double s_max, double t_max);

// For the frame (CLEAR's background pass, RENDER, leaving 2D mode, shapes): whether the
// background image is on; painting it over the window's ortho projection in the given
// colour; binding the current texture again; loading the texture matrix by the rule.
bool background_image_on();
void draw_background_image(float r, float g, float b, float a);
void bind_current_texture();
void load_texture_matrix();

extern const core::CommandTable kImageCommands;
extern const core::CommandTable kTextureCommands;

}  // namespace zor::render
