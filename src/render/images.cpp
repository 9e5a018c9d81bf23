// The IMG slots and the image loader: a picture file (from the disk or the open
// archive) decoded, checked for power-of-two sides, turned into RGBA rows bottom first
// and uploaded as a texture; LOAD_IMG and DELETE_IMG.
#include "render/images.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "archive/archive.h"
#include "archive/resource_load.h"
#include "core/errors.h"
#include "core/reader.h"
#include "core/vars.h"
#include "platform/disk_names.h"
#include "platform/media_libs.h"
#include "render/lists.h"
#include "render/picture_formats.h"

namespace zor::render {

namespace {

// Two script commands, other render code and a picture decoder share this one block of state. A
// load runs one way: the file's bytes are gathered, their format picks a reader, the surface is
// checked and made RGBA with the bottom row first, and the pixels go to a GL texture whose name
// lands in a slot. Replacing or deleting an image goes through release_image, so a texture's
// waiting upload is dropped together with its name. Functions that can fail return null, 0 or
// false, and load_image is where a failed load gets reported.
ImageState g_images;

struct SurfaceFree {
    void operator()(SDL_Surface* s) const {
        if (s) SDL_FreeSurface(s);
    }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// On a little-endian machine these masks put red first in memory and alpha last, the byte order
// that upload_rgba hands to GL as GL_RGBA bytes.
constexpr Uint32 kRed = 0x000000FF, kGreen = 0x0000FF00, kBlue = 0x00FF0000, kAlpha = 0xFF000000;

// Doubles p until it reaches side, so only an exact hit passes: 256 stops at 256 and is accepted,
// 300 stops at 512 and is refused. A side of 1 passes; zero and negative sides do not.
bool power_of_two(int side) {
    if (side <= 0) return false;
    long p = 1;
    while (p < side) p *= 2;
    return p == side;
}

// The whole file: an archive entry through its stream (closed here), or the disk file
// by its resolved name. False with the message when the disk file cannot be opened;
// std::bad_alloc when the file cannot be held, with everything closed.
bool read_picture_file(const std::string& name, SDL_RWops* rw, std::vector<unsigned char>& bytes,
                       std::string* message) {
    unsigned char chunk[65536];
    if (rw) {
        struct Close {
            void operator()(SDL_RWops* r) const { SDL_RWclose(r); }
        };
        // The guard closes the stream even when the insert below throws for lack of memory. The
        // caller must not touch rw after this call.
        std::unique_ptr<SDL_RWops, Close> closing(rw);
        int got;
        // With an item size of 1 the result is a byte count. Both 0 and a negative result end the
        // loop, so a read error counts as the end and the bytes gathered so far go on to the
        // format check.
        while ((got = SDL_RWread(rw, chunk, 1, sizeof chunk)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        return true;
    }
    FILE* f = platform::open_resolved(name, [](const std::string& p) { return fopen(p.c_str(), "rb"); });
    if (!f) {
        *message = "Error: Couldn't open " + name + "\n";
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> closing(f, fclose);
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return true;
}

std::string damaged(PictureFormat format, const std::string& name) {
    return std::string("Error: Couldn't read ") + picture_format_name(format) + " image " + name +
           ": the file is damaged or unsupported\n";
}

void cmd_load_img() {
    core::count_check(2);
    std::string var_name = core::param_text(core::kModeRaw);
    core::Slot& var = core::var(core::kImg, core::resource_lookup(core::kImg, var_name));
    int number = var.resource;
    // The old texture goes before the new file is tried, so a failed load leaves the slot empty
    // instead of showing the previous picture.
    release_image(number);
    if (var.rstate == 1) var.rstate = 0;
    std::string file = core::resolve_string(core::raw_param());

    SDL_RWops* rw = nullptr;
    if (archive::archive_mode()) {
        archive::Resource res = archive::load_resource(file, archive::ResourceKind::Image);
        rw = res.rwops.release();  // null when missing: the loader tries the disk itself
    }
    GLuint texture = load_image(file, rw);
    // The slot is looked up after the load because image_slot may grow the vector, which would
    // leave an earlier reference dangling.
    ImageSlot& slot = image_slot(number);
    slot.texture = texture;
    if (texture) {
        slot.state = 1;
        // An rstate of 2 is kept through both loading and deleting; only 0 and 1 follow whether a
        // picture is present.
        if (var.rstate != 2) var.rstate = 1;
    }
}

void cmd_delete_img() {
    core::count_check(1);
    std::string var_name = core::param_text(core::kModeRaw);
    core::Slot& var = core::var(core::kImg, core::resource_lookup(core::kImg, var_name));
    release_image(var.resource);
    if (var.rstate == 1) var.rstate = 0;
}

const core::CommandDef kDefs[] = {
    {"LOAD_IMG", cmd_load_img},
    {"DELETE_IMG", cmd_delete_img},
};

}  // namespace

const core::CommandTable kImageCommands = core::table_of(kDefs);

ImageState& image_state() {
    return g_images;
}

// Puts every field back to its start-up value, the byte limit included, so a limit set earlier has
// to be set again. No GL call is made here.
void reset_images() {
    g_images = ImageState();
}

size_t picture_byte_limit() {
    return g_images.picture_byte_limit;
}
void set_picture_byte_limit(size_t bytes) {
    g_images.picture_byte_limit = bytes;
}

// The sides are bounded first, then the product is formed in 64 bits so it cannot wrap where
// unsigned long is 32 bits. A 1024 x 1024 picture at 4 bytes a pixel needs 4194304 bytes and
// passes if the limit is at least that. An empty picture fits under every limit.
bool picture_fits(unsigned long width, unsigned long height, unsigned bytes_per_pixel) {
    if (width == 0 || height == 0) return true;
    if (width > kMaxPictureSide || height > kMaxPictureSide) return false;
    unsigned long long bytes = static_cast<unsigned long long>(width) * height * bytes_per_pixel;
    return bytes <= g_images.picture_byte_limit;
}

// Growing the vector may move all slots, so a reference from here holds only until the next call
// with a larger number. Negative numbers share slot 0.
ImageSlot& image_slot(int n) {
    std::vector<ImageSlot>& slots = g_images.slots;
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= slots.size()) slots.resize(static_cast<size_t>(n) + 1);
    return slots[static_cast<size_t>(n)];
}

void release_image(int n) {
    if (n < 0 || static_cast<size_t>(n) >= g_images.slots.size()) return;
    ImageSlot& slot = g_images.slots[static_cast<size_t>(n)];
    if (slot.state == 1 && slot.texture) {
        // This must come before the delete: an upload still waiting for END_LIST would otherwise
        // bind the deleted name later and fill a texture that no slot owns, or one that has since
        // been given the same name.
        forget_upload(slot.texture);
        glDeleteTextures(1, &slot.texture);
    }
    slot = ImageSlot();
}

SDL_Surface* to_rgba(SDL_Surface* picture, bool* bottom_first) {
    if (bottom_first) *bottom_first = false;
    const SDL_PixelFormat* f = picture->format;
    // Keyed pictures skip the direct path below, since it gives every pixel full alpha and the key
    // colour would come out opaque.
    bool keyed = (picture->flags & SDL_SRCCOLORKEY) != 0;
    // The readers' 24-bit RGB rows widen to RGBA directly, as the general conversion
    // would give them, without its per-pixel format arithmetic.
    if (!keyed && f->BitsPerPixel == 24 && f->Rmask == kRed && f->Gmask == kGreen &&
        f->Bmask == kBlue) {
        SDL_Surface* out = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 32, kRed,
                                                kGreen, kBlue, kAlpha);
        if (!out) return nullptr;
        const bool flip = bottom_first != nullptr;
        for (int y = 0; y < picture->h; ++y) {
            // Rows are found by pitch, not by width: SDL pads them to 4 bytes, so a 24-bit row 2
            // pixels wide uses 6 bytes but starts 8 after the previous one.
            const Uint8* in = static_cast<const Uint8*>(picture->pixels) +
                              static_cast<size_t>(y) * picture->pitch;
            // With a height of 4, source row 0 lands in row 3 and row 3 in row 0. This spares the
            // caller a flip_rows pass.
            const int to = flip ? picture->h - 1 - y : y;
            Uint8* o = static_cast<Uint8*>(out->pixels) + static_cast<size_t>(to) * out->pitch;
            for (int x = 0; x < picture->w; ++x) {
                o[0] = in[0];
                o[1] = in[1];
                o[2] = in[2];
                o[3] = 0xFF;
                in += 3;
                o += 4;
            }
        }
        if (bottom_first) *bottom_first = true;
        return out;
    }
    // A pixel may index past the colours its file declared, and the conversion's colour
    // map holds only that many entries: the palette (an 8-bit surface always has room for
    // 256) is widened with black, so that every index maps inside it.
    if (SDL_Palette* palette = f->palette; palette && f->BitsPerPixel == 8 && palette->ncolors < 256) {
        // A palette declaring 16 colours gets entries 16 to 255 set to black here. This changes
        // the source surface itself, not a copy.
        for (int i = palette->ncolors < 0 ? 0 : palette->ncolors; i < 256; ++i)
            palette->colors[i] = SDL_Color{0, 0, 0, 0};
        palette->ncolors = 256;
    }
    // The 2 x 2 surface exists only to supply a pixel format for the conversion; its pixels are
    // not used, and it is freed once the result is made.
    SDL_Surface* model = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 32, kRed, kGreen, kBlue, kAlpha);
    if (!model) return nullptr;
    SDL_Surface* out = SDL_ConvertSurface(picture, model->format, 0);
    SDL_FreeSurface(model);
    // May be null if the conversion failed. *bottom_first is still false on this path, so the
    // caller has to flip the rows.
    return out;
}

bool flip_rows(SDL_Surface* s) {
    size_t pitch = s->pitch;
    std::unique_ptr<Uint8[]> row(new (std::nothrow) Uint8[pitch ? pitch : 1]);
    if (!row) return false;
    auto* px = static_cast<Uint8*>(s->pixels);
    // Stopping at half the height keeps rows from being swapped back. With 5 rows, 0 trades with 4
    // and 1 with 3, while row 2 stays put.
    for (int i = 0; i < s->h / 2; ++i) {
        Uint8* a = px + static_cast<size_t>(i) * pitch;
        Uint8* b = px + static_cast<size_t>(s->h - 1 - i) * pitch;
        memcpy(row.get(), a, pitch);
        memcpy(a, b, pitch);
        memcpy(b, row.get(), pitch);
    }
    return true;
}

SDL_Surface* decode_picture(const std::string& name, SDL_RWops* rw, std::string* message) {
    std::vector<unsigned char> bytes;
    try {
        if (!read_picture_file(name, rw, bytes, message)) return nullptr;
    } catch (const std::bad_alloc&) {
        *message = "Error: Out of memory\n";
        return nullptr;
    }
    PictureFormat format = identify_picture(bytes.data(), bytes.size(), name);
    // Starting from kUnreadable means a format refused below, where no reader sets a reason, is
    // reported as damaged or unsupported.
    PictureFailure why = PictureFailure::kUnreadable;
    SDL_Surface* picture = nullptr;
    // The source only points into bytes, so that vector has to stay alive and unchanged until the
    // reader returns.
    const PictureSource src = PictureSource::memory(bytes.data(), bytes.size());
    platform::LibraryFormat loader;
    switch (format) {
        case PictureFormat::kPng: picture = read_png(src, &why); break;
        case PictureFormat::kJpeg: picture = read_jpeg(src, &why); break;
        case PictureFormat::kGif: picture = read_gif(src, &why); break;
        case PictureFormat::kUnknown: *message = "Error: Unsupported image format\n"; return nullptr;
        default:
            if (!library_reads(format, &loader)) break;  // refused
            // The library's streams count in int.
            bool too_large = bytes.size() > static_cast<size_t>(INT_MAX);
            // The size test comes first and short-circuits, so an oversized file never reaches the
            // check and the cast to int below cannot overflow. Either way too_large decides
            // between the memory message and the damaged one.
            if (too_large || !check_library_picture(format, bytes.data(), bytes.size(), &too_large)) {
                if (too_large) why = PictureFailure::kOutOfMemory;
                break;
            }
            picture = platform::library_picture(
                SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), loader);
            // Returns at once so that SDL's own error text is not overwritten by the general
            // message below.
            if (!picture) {
                *message = std::string("Error: ") + SDL_GetError() + "\n";
                return nullptr;
            }
    }
    if (!picture)
        *message = why == PictureFailure::kOutOfMemory ? "Error: Out of memory\n" : damaged(format, name);
    return picture;
}

GLuint load_image(const std::string& name, SDL_RWops* rw) {
    std::string message;
    SurfacePtr picture(decode_picture(name, rw, &message));
    if (!picture) {
        core::recoverable("%s", message.c_str());
        return 0;
    }
    // Tested before the conversion, so a refused picture costs no second surface; 512 x 256
    // passes, 300 x 256 does not.
    if (!power_of_two(picture->w) || !power_of_two(picture->h)) {
        core::recoverable(
            "Error: Couldn't load image '%s'. The image must have power of two "
            "dimensions, like 512x256, 128x128 etc.\n",
            name.c_str());
        return 0;
    }
    const SDL_PixelFormat* f = picture->format;
    SurfacePtr rgba;
    bool bottom_first = false;  // the conversion wrote the rows bottom first already
    // All four masks must match and no colour key may be set; a keyed surface needs the conversion
    // to turn its key into alpha.
    if (f->BitsPerPixel == 32 && f->Rmask == kRed && f->Gmask == kGreen && f->Bmask == kBlue &&
        f->Amask == kAlpha && !(picture->flags & SDL_SRCCOLORKEY)) {
        rgba = std::move(picture);  // already texture storage
    } else {
        rgba.reset(to_rgba(picture.get(), &bottom_first));
        // Frees the source before the upload so both surfaces are not held longer than needed. f
        // points into that surface and must not be used after this.
        picture.reset();
        if (!rgba) {
            core::recoverable("Error: Out of memory\n");
            return 0;
        }
    }
    // GL takes the first row in memory as the bottom of the texture, while decoded pictures start
    // at the top.
    if (!bottom_first && !flip_rows(rgba.get())) {
        core::recoverable("Error: Out of memory\n");
        return 0;
    }
    GLuint texture = 0;
    // GL runs this at once even while a list is being recorded, so the name is valid on return.
    // upload_rgba then delays only the upload and keeps its own copy of the pixels, which lets
    // rgba be freed here.
    glGenTextures(1, &texture);
    // Rows are pitch bytes apart; RGBA rows of a power-of-two width have no padding.
    upload_rgba(texture, 4, rgba->w, rgba->h, rgba->pixels);
    return texture;
}

GLuint empty_texture(int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Negative sides have become 0 by now, so they cannot turn into huge sizes in the cast. With
    // either side 0 the buffer is empty and null is passed on.
    std::vector<unsigned char> zeros(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    upload_rgba(texture, 4, width, height, zeros.empty() ? nullptr : zeros.data());
    return texture;
}

void texture_matrix(float h, float v, bool store) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // GL applies the last call first, so coordinates are scaled and then shifted, and the roll is
    // not multiplied by the repeat. With h = 2 and a roll of 0.25, s = 0.5 becomes 1.25.
    glTranslatef(g_images.roll[0], g_images.roll[1], 0.0f);
    glScalef(h, v, 1.0f);
    // Leaves the modelview matrix selected, so matrix calls that follow do not change the texture
    // matrix.
    glMatrixMode(GL_MODELVIEW);
    // Without store the scales last only until the matrix is next loaded, and the saved repeat
    // factors stay as they were.
    if (store) {
        g_images.repeat[0] = h;
        g_images.repeat[1] = v;
    }
}

}  // namespace zor::render
