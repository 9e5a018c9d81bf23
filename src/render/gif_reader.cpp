// The GIF reader: the first image of a GIF file as an 8-bit palettised surface of the
// image's own size, its transparent index as the colour key. Every read is checked
// against the end of the data and the LZW decoder is bounded by the codes it is given,
// so a damaged or hostile file fails or gives what it holds, and never reads on.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "render/picture_readers.h"

namespace zor::render {

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

// A cursor over the file's bytes; a read past the end fails and leaves it at the end.
class Bytes {
   public:
    Bytes(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    size_t left() const { return size_ - pos_; }
    bool byte(unsigned* out) {
        if (pos_ >= size_) return false;
        *out = data_[pos_++];
        return true;
    }
    bool u16(unsigned* out) {
        if (left() < 2) return false;
        *out = data_[pos_] | (data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    const unsigned char* take(size_t n) {
        if (left() < n) return nullptr;
        const unsigned char* p = data_ + pos_;
        pos_ += n;
        return p;
    }

   private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Skips a chain of data sub-blocks up to and including its zero-length terminator.
bool skip_sub_blocks(Bytes& in) {
    for (;;) {
        unsigned n = 0;
        if (!in.byte(&n)) return false;
        if (n == 0) return true;
        if (!in.take(n)) return false;
    }
}

// The image's compressed data: its sub-blocks joined. A chain cut off by the end of the
// file gives the whole sub-blocks before the cut and what is left of the last one.
std::vector<unsigned char> gather_sub_blocks(Bytes& in) {
    std::vector<unsigned char> out;
    for (;;) {
        unsigned n = 0;
        if (!in.byte(&n) || n == 0) break;
        size_t have = n <= in.left() ? n : in.left();
        const unsigned char* p = in.take(have);
        out.insert(out.end(), p, p + have);
        if (have < n) break;
    }
    return out;
}

// Where decoded pixels go: row by row, in the four passes of an interlaced image.
class PixelSink {
   public:
    PixelSink(SDL_Surface* s, bool interlaced) : s_(s), interlaced_(interlaced) {}
    bool full() const { return y_ >= s_->h; }
    void put(Uint8 index) {
        static_cast<Uint8*>(s_->pixels)[static_cast<size_t>(y_) * s_->pitch + x_] = index;
        if (++x_ < s_->w) return;
        x_ = 0;
        if (!interlaced_) {
            ++y_;
            return;
        }
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        y_ += kStep[pass_];
        while (y_ >= s_->h && pass_ < 3) {
            ++pass_;
            y_ = kStart[pass_];
        }
    }
    bool started() const { return x_ != 0 || y_ != 0 || pass_ != 0; }

   private:
    SDL_Surface* s_;
    bool interlaced_;
    int x_ = 0, y_ = 0, pass_ = 0;
};

// Decodes LZW codes into the sink until the end code, a code that cannot be, the end
// of the data or a full picture. Each step consumes at least one code of the data, and
// each table entry refers only to an earlier one, so the work is bounded by the data.
void decode_lzw(const std::vector<unsigned char>& data, int min_code_size, PixelSink& out) {
    const int clear = 1 << min_code_size, end = clear + 1;
    static_assert(kTableSize <= 65536, "prefixes are 16-bit");
    std::vector<Uint16> prefix(kTableSize);
    std::vector<Uint8> suffix(kTableSize), first(kTableSize);
    std::vector<Uint8> stack(kTableSize);
    for (int i = 0; i < clear; ++i) {
        suffix[i] = first[i] = static_cast<Uint8>(i);
        prefix[i] = 0;
    }
    int size = min_code_size + 1;
    int next = end + 1;
    int previous = -1;
    size_t bit = 0;
    const size_t total_bits = data.size() * 8;

    while (!out.full() && bit + size <= total_bits) {
        int code = 0;
        for (int i = 0; i < size; ++i, ++bit)
            code |= ((data[bit >> 3] >> (bit & 7)) & 1) << i;
        if (code == clear) {
            size = min_code_size + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end) return;
        if (previous < 0) {
            if (code >= clear) return;  // the first code after a clear is a pixel
            out.put(static_cast<Uint8>(code));
            previous = code;
            continue;
        }
        int string = code;
        Uint8 lead;
        if (code < next) {
            lead = first[code];
        } else if (code == next && next < kTableSize) {
            lead = first[previous];  // the entry being defined: previous + its own first
            string = previous;
        } else {
            return;
        }
        // The string comes out last pixel first; the stack holds at most one entry's
        // worth, as every chain ends below the first entry code.
        size_t depth = 0;
        if (code == next) stack[depth++] = lead;
        for (int c = string; depth < stack.size(); c = prefix[c]) {
            stack[depth++] = suffix[c];
            if (c < clear) break;
        }
        while (depth > 0 && !out.full()) out.put(stack[--depth]);
        if (next < kTableSize) {
            prefix[next] = static_cast<Uint16>(previous);
            suffix[next] = lead;
            first[next] = first[previous];
            ++next;
            if (next == (1 << size) && size < kMaxCodeBits) ++size;
        }
        previous = code;
    }
}

// The whole file in memory: the memory source as it is, a file or stream read to its end.
bool read_all(const PictureSource& src, std::vector<unsigned char>& owned,
              const unsigned char** data, size_t* size) {
    if (src.kind == PictureSource::kMemory) {
        if (!src.data && src.size) return false;
        *data = src.data;
        *size = src.size;
        return true;
    }
    FILE* f = nullptr;
    if (src.kind == PictureSource::kFileName) {
        if (!src.file_name || !(f = fopen(src.file_name, "rb"))) return false;
    } else {
        if (!src.stream) return false;
        f = src.stream;
    }
    unsigned char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) owned.insert(owned.end(), chunk, chunk + got);
    if (src.kind == PictureSource::kFileName) fclose(f);
    *data = owned.data();
    *size = owned.size();
    return true;
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const {
        if (s) SDL_FreeSurface(s);
    }
};

SDL_Surface* fail(PictureFailure* why, PictureFailure failure) {
    printf(failure == PictureFailure::kOutOfMemory ? "SDL_AllocSurface fail\n"
                                                   : "Load gif fail\n");
    if (why) *why = failure;
    return nullptr;
}

}  // namespace

bool looks_like_gif(const unsigned char* head, size_t n) {
    return n >= 6 && memcmp(head, "GIF8", 4) == 0 && (head[4] == '7' || head[4] == '9') &&
           head[5] == 'a';
}

SDL_Surface* read_gif(const PictureSource& src, PictureFailure* why) {
    if (why) *why = PictureFailure::kUnreadable;
    std::vector<unsigned char> owned;
    const unsigned char* data = nullptr;
    size_t size = 0;
    try {
        if (!read_all(src, owned, &data, &size)) return nullptr;
    } catch (const std::bad_alloc&) {
        return fail(why, PictureFailure::kOutOfMemory);
    }
    if (!looks_like_gif(data, size)) return fail(why, PictureFailure::kUnreadable);
    Bytes in(data, size);
    in.take(6);

    unsigned screen_w = 0, screen_h = 0, packed = 0, background = 0, aspect = 0;
    if (!in.u16(&screen_w) || !in.u16(&screen_h) || !in.byte(&packed) || !in.byte(&background) ||
        !in.byte(&aspect))
        return fail(why, PictureFailure::kUnreadable);
    const unsigned char* global = nullptr;
    unsigned global_count = 0;
    if (packed & 0x80) {
        global_count = 2u << (packed & 7);
        if (!(global = in.take(global_count * 3))) return fail(why, PictureFailure::kUnreadable);
    }

    int transparent = -1;
    for (;;) {
        unsigned kind = 0;
        if (!in.byte(&kind)) return fail(why, PictureFailure::kUnreadable);
        if (kind == 0x21) {
            unsigned label = 0;
            if (!in.byte(&label)) return fail(why, PictureFailure::kUnreadable);
            if (label == 0xF9) {
                // Graphic control: flags, delay (2 bytes), transparent index.
                unsigned n = 0;
                if (!in.byte(&n)) return fail(why, PictureFailure::kUnreadable);
                const unsigned char* block = in.take(n);
                if (!block) return fail(why, PictureFailure::kUnreadable);
                if (n >= 4) transparent = (block[0] & 1) ? block[3] : -1;
                if (n == 0) continue;
            }
            if (!skip_sub_blocks(in)) return fail(why, PictureFailure::kUnreadable);
            continue;
        }
        if (kind != 0x2C) return fail(why, PictureFailure::kUnreadable);  // trailer or junk
        break;
    }

    unsigned left = 0, top = 0, width = 0, height = 0, flags = 0;
    if (!in.u16(&left) || !in.u16(&top) || !in.u16(&width) || !in.u16(&height) ||
        !in.byte(&flags))
        return fail(why, PictureFailure::kUnreadable);
    const unsigned char* table = global;
    unsigned table_count = global_count;
    if (flags & 0x80) {
        table_count = 2u << (flags & 7);
        if (!(table = in.take(table_count * 3))) return fail(why, PictureFailure::kUnreadable);
    }
    unsigned min_code_size = 0;
    if (!in.byte(&min_code_size) || min_code_size < 2 || min_code_size > 8)
        return fail(why, PictureFailure::kUnreadable);
    if (width == 0 || height == 0) return fail(why, PictureFailure::kUnreadable);
    // The loader turns the picture into 4 bytes a pixel: that must fit before anything
    // is allocated.
    if (!picture_fits(width, height, 4)) return fail(why, PictureFailure::kOutOfMemory);

    std::unique_ptr<SDL_Surface, SurfaceFree> surface(SDL_CreateRGBSurface(
        SDL_SWSURFACE, static_cast<int>(width), static_cast<int>(height), 8, 0, 0, 0, 0));
    if (!surface || !surface->format->palette) return fail(why, PictureFailure::kOutOfMemory);
    memset(surface->pixels, 0, static_cast<size_t>(surface->pitch) * surface->h);

    // The colour table, black beyond its end. Without any table, black and white.
    SDL_Palette* palette = surface->format->palette;
    palette->ncolors = 256;
    for (int i = 0; i < 256; ++i) palette->colors[i] = SDL_Color{0, 0, 0, 0};
    if (table) {
        for (unsigned i = 0; i < table_count && i < 256; ++i)
            palette->colors[i] = SDL_Color{table[i * 3], table[i * 3 + 1], table[i * 3 + 2], 0};
    } else {
        palette->colors[1] = SDL_Color{255, 255, 255, 0};
    }

    std::vector<unsigned char> codes;
    try {
        codes = gather_sub_blocks(in);
    } catch (const std::bad_alloc&) {
        return fail(why, PictureFailure::kOutOfMemory);
    }
    PixelSink sink(surface.get(), (flags & 0x40) != 0);
    decode_lzw(codes, static_cast<int>(min_code_size), sink);
    // An image cut short keeps what it holds; one with no pixel at all is not a picture.
    if (!sink.started()) return fail(why, PictureFailure::kUnreadable);

    if (transparent >= 0) SDL_SetColorKey(surface.get(), SDL_SRCCOLORKEY, static_cast<Uint32>(transparent));
    if (why) *why = PictureFailure::kNone;
    return surface.release();
}

}  // namespace zor::render
