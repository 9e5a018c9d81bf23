// Picture formats: identification by signature (and the TGA extension), and the checks
// a file must pass before the picture library's loader of its format is given it.
#include "render/picture_formats.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "render/picture_readers.h"

namespace zor::render {

namespace {

bool starts_with(const unsigned char* data, size_t size, const char* text, size_t at = 0) {
    size_t n = strlen(text);
    return size >= at + n && memcmp(data + at, text, n) == 0;
}

bool ends_with_tga(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext == ".tga";
}

}  // namespace

PictureFormat identify_picture(const unsigned char* d, size_t n, const std::string& name) {
    if (looks_like_png(d, n)) return PictureFormat::kPng;
    if (looks_like_jpeg(d, n)) return PictureFormat::kJpeg;
    if (looks_like_gif(d, n)) return PictureFormat::kGif;
    // A TGA file can begin as an icon does (0 0 1 0 is a colour-mapped TGA without an
    // identifier): the name decides, as it did for the picture library.
    if (ends_with_tga(name)) return PictureFormat::kTga;
    if (starts_with(d, n, "BM")) return PictureFormat::kBmp;
    if (n >= 4 && d[0] == 0 && d[1] == 0 && d[3] == 0 && (d[2] == 1 || d[2] == 2))
        return d[2] == 1 ? PictureFormat::kIco : PictureFormat::kCur;
    if (n >= 3 && d[0] == 0x0A && d[2] == 1) return PictureFormat::kPcx;
    if (starts_with(d, n, "P7 332")) return PictureFormat::kXv;
    if (n >= 2 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6') return PictureFormat::kPnm;
    if (starts_with(d, n, "II*\0") || starts_with(d, n, std::string("MM\0*", 4).c_str()))
        return PictureFormat::kTiff;
    if (starts_with(d, n, "RIFF") && starts_with(d, n, "WEBP", 8)) return PictureFormat::kWebp;
    if (starts_with(d, n, "/* XPM */")) return PictureFormat::kXpm;
    if (starts_with(d, n, "gimp xcf")) return PictureFormat::kXcf;
    if (starts_with(d, n, "FORM") && (starts_with(d, n, "ILBM", 8) || starts_with(d, n, "PBM ", 8)))
        return PictureFormat::kLbm;
    return PictureFormat::kUnknown;
}

const char* picture_format_name(PictureFormat format) {
    switch (format) {
        case PictureFormat::kPng: return "PNG";
        case PictureFormat::kJpeg: return "JPEG";
        case PictureFormat::kGif: return "GIF";
        case PictureFormat::kBmp: return "BMP";
        case PictureFormat::kIco: return "ICO";
        case PictureFormat::kCur: return "CUR";
        case PictureFormat::kPcx: return "PCX";
        case PictureFormat::kPnm: return "PNM";
        case PictureFormat::kTga: return "TGA";
        case PictureFormat::kTiff: return "TIFF";
        case PictureFormat::kWebp: return "WebP";
        case PictureFormat::kXpm: return "XPM";
        case PictureFormat::kXv: return "XV";
        case PictureFormat::kXcf: return "XCF";
        case PictureFormat::kLbm: return "LBM";
        case PictureFormat::kUnknown: break;
    }
    return "unknown";
}

bool library_reads(PictureFormat format, platform::LibraryFormat* loader) {
    using L = platform::LibraryFormat;
    switch (format) {
        case PictureFormat::kBmp: *loader = L::kBmp; return true;
        case PictureFormat::kIco: *loader = L::kIco; return true;
        case PictureFormat::kCur: *loader = L::kCur; return true;
        case PictureFormat::kPcx: *loader = L::kPcx; return true;
        case PictureFormat::kPnm: *loader = L::kPnm; return true;
        case PictureFormat::kTga: *loader = L::kTga; return true;
        case PictureFormat::kTiff: *loader = L::kTif; return true;
        case PictureFormat::kWebp: *loader = L::kWebp; return true;
        case PictureFormat::kXv: *loader = L::kXv; return true;
        default: return false;
    }
}

namespace {

// Little- and big-endian fields read from a file already known to hold them.
unsigned u16le(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
unsigned long u32le(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
}
long s32le(const unsigned char* p) {
    return static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(u32le(p))));
}

// The sides of a picture: not 0, and a picture of them fits the byte limit (which also
// keeps each side at most kMaxPictureSide).
bool sides_fit(long width, long height, bool* too_large) {
    if (width <= 0 || height <= 0) return false;
    if (!picture_fits(static_cast<unsigned long>(width), static_cast<unsigned long>(height), 4)) {
        *too_large = true;
        return false;
    }
    return true;
}

// n bytes from offset at lie inside the file.
bool inside(size_t size, unsigned long long at, unsigned long long n) {
    return at <= size && n <= size - at;
}

// BMP as SDL reads it: a core (12-byte) or Windows (40 to 124-byte) header, 1 plane,
// 1/4/8/24-bit or 16/32-bit pixels, uncompressed or bit fields, no more palette entries
// than the depth has, every row in the file.
bool check_bmp(const unsigned char* d, size_t n, bool* too_large) {
    if (n < 26) return false;
    unsigned long info = u32le(d + 14);
    long width, height;
    unsigned planes, bits;
    unsigned long compression = 0, colours = 0;
    if (info == 12) {
        width = u16le(d + 18);
        height = u16le(d + 20);
        planes = u16le(d + 22);
        bits = u16le(d + 24);
    } else if (info >= 40 && info <= 124) {
        if (n < 14 + info) return false;
        width = s32le(d + 18);
        height = s32le(d + 22);
        planes = u16le(d + 26);
        bits = u16le(d + 28);
        compression = u32le(d + 30);
        colours = u32le(d + 46);
    } else {
        return false;
    }
    if (planes != 1) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (compression == 3) {
        // Bit fields: three masks after a 40-byte header.
        if ((bits != 16 && bits != 32) || (info == 40 && n < 14 + 40 + 12)) return false;
    } else if (compression != 0) {
        return false;
    }
    if (bits <= 8 && colours > (1ul << bits)) return false;
    if (height < 0) height = -height;  // rows top first
    if (!sides_fit(width, height, too_large)) return false;
    unsigned long long row = (static_cast<unsigned long long>(width) * bits + 31) / 32 * 4;
    return inside(n, u32le(d + 10), row * static_cast<unsigned long long>(height)) &&
           u32le(d + 10) >= 14 + info;
}

// ICO and CUR: a directory of images, each a Windows bitmap header with its colour and
// mask rows inside the file; the library may take any of them.
bool check_icon(const unsigned char* d, size_t n, bool* too_large) {
    if (n < 6) return false;
    unsigned count = u16le(d + 4);
    if (count == 0 || !inside(n, 6, 16ull * count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* e = d + 6 + 16 * i;
        unsigned long length = u32le(e + 8), at = u32le(e + 12);
        if (at < 6 + 16ul * count || length < 40 || !inside(n, at, length)) return false;
        const unsigned char* b = d + at;
        if (u32le(b) != 40) return false;
        long width = s32le(b + 4), height = s32le(b + 8) / 2;
        unsigned planes = u16le(b + 12), bits = u16le(b + 14);
        unsigned long compression = u32le(b + 16), colours = u32le(b + 32);
        if (planes > 1 || compression != 0) return false;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
        if (bits <= 8 && colours > (1ul << bits)) return false;
        if (!sides_fit(width, height, too_large)) return false;
        unsigned long long palette = bits <= 8 ? 4ull * (colours ? colours : 1ul << bits) : 0;
        unsigned long long rows = (static_cast<unsigned long long>(width) * bits + 31) / 32 * 4;
        unsigned long long mask = (static_cast<unsigned long long>(width) + 31) / 32 * 4;
        if (40 + palette + (rows + mask) * static_cast<unsigned long long>(height) > length)
            return false;
    }
    return true;
}

// PCX: run-length coded, 1 bit in 1 or 4 planes or 8 bits in 1 or 3; each plane's line
// holds the width (padded to an even count at most); an 8-bit single-plane picture has
// its palette at the end.
bool check_pcx(const unsigned char* d, size_t n, bool* too_large) {
    if (n < 128) return false;
    unsigned version = d[1], bits = d[3], planes = d[65];
    if (version > 5 || version == 1 || d[2] != 1) return false;
    if (!((bits == 1 && (planes == 1 || planes == 4)) || (bits == 8 && (planes == 1 || planes == 3))))
        return false;
    long x0 = u16le(d + 4), y0 = u16le(d + 6), x1 = u16le(d + 8), y1 = u16le(d + 10);
    long width = x1 - x0 + 1, height = y1 - y0 + 1;
    if (!sides_fit(width, height, too_large)) return false;
    unsigned long need = (static_cast<unsigned long>(width) * bits + 7) / 8;
    unsigned long line = u16le(d + 66);
    if (line < need || line > need + 1) return false;
    if (bits == 8 && planes == 1 && n < 128 + 769) return false;
    return true;
}

// Skips blanks and "#" comments of a PNM header, then reads a decimal number.
bool pnm_number(const unsigned char* d, size_t n, size_t* at, unsigned long* value) {
    for (;;) {
        while (*at < n && isspace(d[*at])) ++*at;
        if (*at < n && d[*at] == '#') {
            while (*at < n && d[*at] != '\n' && d[*at] != '\r') ++*at;
            continue;
        }
        break;
    }
    size_t digits = 0;
    *value = 0;
    while (*at < n && isdigit(d[*at]) && digits < 9) {
        *value = *value * 10 + (d[*at] - '0');
        ++*at;
        ++digits;
    }
    return digits > 0 && (*at >= n || !isdigit(d[*at]));
}

// PNM: width, height and (but for bitmaps) a maximum value of 1 to 255; a binary
// picture's pixels all in the file, a text picture's as many numbers as it has pixels.
bool check_pnm(const unsigned char* d, size_t n, bool* too_large) {
    char kind = static_cast<char>(d[1]);
    size_t at = 2;
    unsigned long width = 0, height = 0, top = 1;
    if (!pnm_number(d, n, &at, &width) || !pnm_number(d, n, &at, &height)) return false;
    bool bitmap = kind == '1' || kind == '4';
    if (!bitmap && (!pnm_number(d, n, &at, &top) || top == 0 || top > 255)) return false;
    if (!sides_fit(static_cast<long>(width), static_cast<long>(height), too_large)) return false;
    if (at >= n || !isspace(d[at])) return false;
    ++at;
    unsigned long long pixels = static_cast<unsigned long long>(width) * height;
    switch (kind) {
        case '4': return inside(n, at, (width + 7) / 8 * static_cast<unsigned long long>(height));
        case '5': return inside(n, at, pixels);
        case '6': return inside(n, at, pixels * 3);
        default: break;
    }
    unsigned long long values = kind == '3' ? pixels * 3 : pixels, found = 0;
    for (size_t i = at; i < n && found < values;) {
        while (i < n && !isdigit(d[i])) {
            if (!isspace(d[i])) return false;
            ++i;
        }
        if (i == n) break;
        // A bitmap's digits may be written together.
        if (kind == '1') {
            ++i;
        } else {
            while (i < n && isdigit(d[i])) ++i;
        }
        ++found;
    }
    return found == values;
}

// TGA: colour-mapped (8-bit indices into a map of 15 to 32-bit entries), true colour
// (15 to 32 bits) or grey (8 bits), plain or run-length coded; the header, identifier
// and colour map in the file, and a plain picture's pixels too.
bool check_tga(const unsigned char* d, size_t n, bool* too_large) {
    if (n < 18) return false;
    unsigned id = d[0], map_type = d[1], type = d[2] & ~8u;
    unsigned map_first = u16le(d + 3), map_length = u16le(d + 5), map_bits = d[7];
    unsigned bits = d[16];
    if (map_type > 1 || type < 1 || type > 3 || (d[2] & ~0xBu) != 0) return false;
    if (map_type == 1 && map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32)
        return false;
    if (type == 1 && (map_type != 1 || bits != 8 || map_length == 0 || map_first + map_length > 256))
        return false;
    if (type == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
    if (type == 3 && bits != 8) return false;
    if (!sides_fit(u16le(d + 12), u16le(d + 14), too_large)) return false;
    unsigned long long at = 18ull + id + (map_type ? map_length * ((map_bits + 7) / 8ull) : 0);
    unsigned long long pixels = (d[2] & 8) ? 0 : 1ull * u16le(d + 12) * u16le(d + 14) * ((bits + 7) / 8);
    return inside(n, at, pixels ? pixels : 1);
}

// TIFF: the first directory in the file, with its width and height.
bool check_tiff(const unsigned char* d, size_t n, bool* too_large) {
    bool big = d[0] == 'M';
    auto u16 = [&](size_t at) { return big ? (d[at] << 8) | d[at + 1] : u16le(d + at); };
    auto u32 = [&](size_t at) {
        return big ? (static_cast<unsigned long>(d[at]) << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) |
                         d[at + 3]
                   : u32le(d + at);
    };
    if (n < 8) return false;
    unsigned long ifd = u32(4);
    if (!inside(n, ifd, 2)) return false;
    unsigned entries = u16(ifd);
    if (entries == 0 || !inside(n, ifd + 2, 12ull * entries)) return false;
    long width = 0, height = 0;
    for (unsigned i = 0; i < entries; ++i) {
        size_t e = ifd + 2 + 12 * i;
        unsigned tag = u16(e), type = u16(e + 2);
        if ((tag != 256 && tag != 257) || u32(e + 4) != 1) continue;
        long value = type == 3 ? static_cast<long>(u16(e + 8)) : type == 4 ? static_cast<long>(u32(e + 8)) : 0;
        (tag == 256 ? width : height) = value;
    }
    return sides_fit(width, height, too_large);
}

// WebP: a simple lossy or lossless picture, or the extended form, with its size.
bool check_webp(const unsigned char* d, size_t n, bool* too_large) {
    if (n < 30) return false;
    long width = 0, height = 0;
    if (starts_with(d, n, "VP8 ", 12)) {
        if (d[23] != 0x9D || d[24] != 0x01 || d[25] != 0x2A) return false;
        width = u16le(d + 26) & 0x3FFF;
        height = u16le(d + 28) & 0x3FFF;
    } else if (starts_with(d, n, "VP8L", 12)) {
        if (d[20] != 0x2F) return false;
        unsigned long bits = u32le(d + 21);
        width = static_cast<long>(bits & 0x3FFF) + 1;
        height = static_cast<long>((bits >> 14) & 0x3FFF) + 1;
    } else if (starts_with(d, n, "VP8X", 12)) {
        width = static_cast<long>(d[24] | (d[25] << 8) | (d[26] << 16)) + 1;
        height = static_cast<long>(d[27] | (d[28] << 8) | (d[29] << 16)) + 1;
    } else {
        return false;
    }
    return sides_fit(width, height, too_large);
}

// XV thumbnails: comment lines, then "width height 255", then one byte a pixel.
bool check_xv(const unsigned char* d, size_t n, bool* too_large) {
    size_t at = 6;
    for (;;) {
        while (at < n && d[at] != '\n') ++at;
        ++at;
        if (at >= n || d[at] != '#') break;
    }
    unsigned long width = 0, height = 0, top = 0;
    if (!pnm_number(d, n, &at, &width) || !pnm_number(d, n, &at, &height) ||
        !pnm_number(d, n, &at, &top) || top != 255)
        return false;
    if (!sides_fit(static_cast<long>(width), static_cast<long>(height), too_large)) return false;
    while (at < n && d[at] != '\n') ++at;
    return inside(n, at + 1, static_cast<unsigned long long>(width) * height);
}

}  // namespace

bool check_library_picture(PictureFormat format, const unsigned char* d, size_t n,
                           bool* too_large) {
    *too_large = false;
    switch (format) {
        case PictureFormat::kBmp: return check_bmp(d, n, too_large);
        case PictureFormat::kIco:
        case PictureFormat::kCur: return check_icon(d, n, too_large);
        case PictureFormat::kPcx: return check_pcx(d, n, too_large);
        case PictureFormat::kPnm: return check_pnm(d, n, too_large);
        case PictureFormat::kTga: return check_tga(d, n, too_large);
        case PictureFormat::kTiff: return check_tiff(d, n, too_large);
        case PictureFormat::kWebp: return check_webp(d, n, too_large);
        case PictureFormat::kXv: return check_xv(d, n, too_large);
        default: return false;
    }
}

}  // namespace zor::render
