// zorpack film: packs PNG and JPEG pictures, and a music file when one is given, into a
// packed film ("FILMBIN "): a 64-byte header, one "FRM " record per picture from offset
// 64 in frame order, the "TBL " table of offsets, types and sizes, then the music.
// Pictures are checked by their headers only (PNG IHDR, JPEG SOF), all before anything is
// written, and the film goes to a temporary file beside the output that is renamed only
// once it is complete, so a refused or failed run leaves no half film behind.
#include "film.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/picture_readers.h"

namespace zorpack {

namespace {

constexpr int kDefaultRate = 30;
constexpr int kMaxRate = 1000;
constexpr uint32_t kHeaderSize = 64;
constexpr uint32_t kRecordHeaderSize = 16;
constexpr int kTypePng = 1;
constexpr int kTypeJpeg = 2;
// Every offset and size in a film is a signed 32-bit number.
constexpr uint64_t kMaxFilmSize = INT32_MAX;

const char kUsage[] =
    "usage: zorpack film -o OUT.film [--rate N] [--size WxH] [--music FILE]\n"
    "                    PICTURE_OR_FOLDER...\n"
    "\n"
    "Packs PNG and JPEG pictures, one per frame, into a film that LOAD_MOVIE plays.\n"
    "A folder gives every PNG and JPEG picture in it (known by its contents, whatever its\n"
    "name), in the byte order of the file names: number frames with leading zeros\n"
    "(0001.png, 0002.png, ...). Files and folders are taken in the order given.\n"
    "\n"
    "  -o OUT.film     the film to write; its name must contain .film or .flm, by which\n"
    "                  LOAD_MOVIE knows a film\n"
    "  --rate N        frames per second, 1 to 1000 (default 30)\n"
    "  --size WxH      the frame size; every picture must have it (default: the size of\n"
    "                  the first picture). Pictures are not scaled.\n"
    "  --music FILE    a music file played with the film (any format LOAD_MUSIC takes)\n"
    "  --help          this text\n";

void refuse_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void refuse_line(const char* format, ...) {
    fputs("zorpack film: ", stderr);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
}

// A usage mistake: the message and where to find the usage.
int usage_error(const std::string& message) {
    refuse_line("%s", message.c_str());
    fputs("Try 'zorpack film --help'.\n", stderr);
    return 1;
}

struct Picture {
    std::string path;
    int type = 0;  // kTypePng or kTypeJpeg
    uint32_t width = 0, height = 0;
    uint64_t size = 0;  // bytes of the file
    dev_t device = 0;
    ino_t inode = 0;
};

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool has_picture_extension(const std::string& name) {
    std::string n = lower(name);
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        size_t len = strlen(ext);
        if (n.size() >= len && n.compare(n.size() - len, len, ext) == 0) return true;
    }
    return false;
}

// The first bytes of a file, fewer when it is shorter; false when it cannot be read.
bool read_head(const std::string& path, unsigned char* head, size_t* n, int* err) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *err = errno;
        return false;
    }
    *n = fread(head, 1, *n, f);
    bool ok = !ferror(f);
    *err = ok ? 0 : EIO;
    fclose(f);
    return ok;
}

int picture_type(const unsigned char* head, size_t n) {
    if (zor::render::looks_like_png(head, n)) return kTypePng;
    if (zor::render::looks_like_jpeg(head, n)) return kTypeJpeg;
    return 0;
}

// Reads exactly n bytes at the file's position.
bool read_exact(FILE* f, unsigned char* out, size_t n) {
    return fread(out, 1, n, f) == n;
}

uint32_t big_endian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// PNG: the size from the IHDR chunk, which must come first; then the chunks are walked
// (their lengths only, nothing is inflated) to IEND, so a file cut short is found here
// and not when the film plays. An empty string means the picture is good.
std::string check_png(FILE* f, uint64_t file_size, uint32_t* w, uint32_t* h) {
    unsigned char chunk[8 + 13];
    if (fseek(f, 8, SEEK_SET) != 0 || !read_exact(f, chunk, sizeof chunk) ||
        big_endian32(chunk) != 13 || memcmp(chunk + 4, "IHDR", 4) != 0)
        return "its header chunk (IHDR) is missing";
    *w = big_endian32(chunk + 8);
    *h = big_endian32(chunk + 12);
    if (*w == 0 || *h == 0 || *w > INT32_MAX || *h > INT32_MAX)
        return "its header gives a size of " + std::to_string(*w) + "x" + std::to_string(*h);
    uint64_t pos = 8;
    for (;;) {
        unsigned char head[8];
        if (pos + 12 > file_size || fseek(f, static_cast<long>(pos), SEEK_SET) != 0 ||
            !read_exact(f, head, 8))
            return "it is cut short (it ends before its IEND chunk)";
        pos += 12 + uint64_t{big_endian32(head)};
        if (memcmp(head + 4, "IEND", 4) == 0) {
            if (pos > file_size) return "it is cut short (it ends before its IEND chunk)";
            return "";
        }
    }
}

// JPEG: the size from the first frame header (SOF0 to SOF15), found by walking the
// marker segments from the start; APP segments such as EXIF thumbnails are skipped over.
std::string check_jpeg(FILE* f, uint32_t* w, uint32_t* h) {
    if (fseek(f, 2, SEEK_SET) != 0) return "it cannot be read";
    for (;;) {
        int c = fgetc(f);
        if (c != 0xFF) return "it has no frame header (SOF) before its image data";
        int marker;
        do marker = fgetc(f);
        while (marker == 0xFF);  // fill bytes
        if (marker == EOF || marker == 0xD9 || marker == 0xDA)
            return "it has no frame header (SOF) before its image data";
        // Markers without a segment.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        unsigned char len[2];
        if (!read_exact(f, len, 2)) return "it has no frame header (SOF) before its image data";
        unsigned length = (unsigned{len[0]} << 8) | len[1];
        if (length < 2) return "a marker segment has a length below 2";
        bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            unsigned char sof_head[5];
            if (length < 2 + 5 || !read_exact(f, sof_head, 5))
                return "its frame header (SOF) is cut short";
            *h = (uint32_t{sof_head[1]} << 8) | sof_head[2];
            *w = (uint32_t{sof_head[3]} << 8) | sof_head[4];
            if (*w == 0 || *h == 0)
                return "its frame header gives a size of " + std::to_string(*w) + "x" +
                       std::to_string(*h);
            return "";
        }
        if (fseek(f, static_cast<long>(length) - 2, SEEK_CUR) != 0)
            return "it has no frame header (SOF) before its image data";
    }
}

// Opens a picture, finds its type, size and file size. An empty string means it is good;
// otherwise the message says what is wrong with it.
std::string inspect(Picture* p) {
    struct stat st;
    if (stat(p->path.c_str(), &st) != 0) return "cannot read '" + p->path + "': " + strerror(errno);
    if (S_ISDIR(st.st_mode)) return "cannot read '" + p->path + "': Is a directory";
    if (!S_ISREG(st.st_mode)) return "'" + p->path + "' is not a PNG or JPEG picture";
    FILE* f = fopen(p->path.c_str(), "rb");
    if (!f) return "cannot read '" + p->path + "': " + strerror(errno);
    p->size = static_cast<uint64_t>(st.st_size);
    p->device = st.st_dev;
    p->inode = st.st_ino;
    unsigned char head[8];
    size_t n = fread(head, 1, sizeof head, f);
    if (ferror(f)) {
        int err = errno;
        fclose(f);
        return "cannot read '" + p->path + "': " + strerror(err ? err : EIO);
    }
    p->type = picture_type(head, n);
    std::string why;
    if (p->type == kTypePng)
        why = check_png(f, p->size, &p->width, &p->height);
    else if (p->type == kTypeJpeg)
        why = check_jpeg(f, &p->width, &p->height);
    bool read_error = ferror(f) != 0;
    int err = errno;
    fclose(f);
    if (read_error) return "cannot read '" + p->path + "': " + strerror(err ? err : EIO);
    if (p->type == 0) return "'" + p->path + "' is not a PNG or JPEG picture";
    if (!why.empty())
        return "'" + p->path + "' is a damaged " + (p->type == kTypePng ? "PNG" : "JPEG") +
               " picture: " + why;
    if (p->width > zor::render::kMaxPictureSide || p->height > zor::render::kMaxPictureSide)
        return "'" + p->path + "' is " + std::to_string(p->width) + "x" +
               std::to_string(p->height) + ": frames may be at most " +
               std::to_string(zor::render::kMaxPictureSide) + " pixels a side";
    return "";
}

// The pictures of a folder, in byte order of their names. Hidden files and subfolders
// are passed over, and so are files that are not pictures unless their name says they
// are (x.png that is no PNG is refused, not silently left out of the film).
std::string list_folder(const std::string& folder, std::vector<Picture>* out) {
    DIR* d = opendir(folder.c_str());
    if (!d) return "cannot read the folder '" + folder + "': " + strerror(errno);
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    size_t before = out->size();
    for (const std::string& name : names) {
        std::string path = prefix + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return "cannot read '" + path + "': " + strerror(errno);
        if (!S_ISREG(st.st_mode)) continue;
        unsigned char head[8];
        size_t n = sizeof head;
        int err = 0;
        if (!read_head(path, head, &n, &err)) return "cannot read '" + path + "': " + strerror(err);
        if (picture_type(head, n) == 0) {
            if (has_picture_extension(name)) return "'" + path + "' is not a PNG or JPEG picture";
            continue;
        }
        Picture p;
        p.path = path;
        out->push_back(p);
    }
    if (out->size() == before) return "the folder '" + folder + "' holds no PNG or JPEG pictures";
    return "";
}

// A whole number in [low, high] written with digits only.
bool parse_number(const char* text, long low, long high, long* value) {
    if (!*text) return false;
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    errno = 0;
    long v = strtol(text, nullptr, 10);
    if (errno != 0 || v < low || v > high) return false;
    *value = v;
    return true;
}

bool parse_size(const std::string& text, uint32_t* w, uint32_t* h) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    long wv = 0, hv = 0;
    long most = static_cast<long>(zor::render::kMaxPictureSide);
    if (!parse_number(text.substr(0, x).c_str(), 1, most, &wv) ||
        !parse_number(text.substr(x + 1).c_str(), 1, most, &hv))
        return false;
    *w = static_cast<uint32_t>(wv);
    *h = static_cast<uint32_t>(hv);
    return true;
}

void put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void append32(std::vector<unsigned char>* out, uint32_t v) {
    unsigned char b[4];
    put32(b, v);
    out->insert(out->end(), b, b + 4);
}

// The film being written: the first failed write keeps its reason, and later writes are
// skipped.
struct FilmWriter {
    FILE* f = nullptr;
    int error = 0;
    bool write(const void* data, size_t n) {
        if (error) return false;
        if (fwrite(data, 1, n, f) != n) error = errno ? errno : EIO;
        return !error;
    }
};

// Copies exactly `size` bytes of a file into the film; a file that has changed size since
// it was inspected is refused, so the records never disagree with the data. Yields the
// reason for a read failure; a write failure is left in the writer.
std::string copy_file(const std::string& path, uint64_t size, FilmWriter* out) {
    FILE* in = fopen(path.c_str(), "rb");
    if (!in) return "cannot read '" + path + "': " + strerror(errno);
    std::vector<unsigned char> buffer(1 << 16);
    uint64_t left = size;
    std::string why;
    while (left > 0 && why.empty() && !out->error) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        size_t got = fread(buffer.data(), 1, want, in);
        if (got != want)
            why = ferror(in) ? "cannot read '" + path + "': " + strerror(errno)
                             : "'" + path + "' became shorter while it was packed";
        else
            out->write(buffer.data(), got);
        left -= got;
    }
    if (why.empty() && !out->error && fgetc(in) != EOF)
        why = "'" + path + "' grew while it was packed";
    fclose(in);
    return why;
}

}  // namespace

int film_main(int argc, char** argv) {
    std::string output, music, size_text;
    int rate = kDefaultRate;
    bool size_given = false;
    uint32_t width = 0, height = 0;
    std::vector<std::string> inputs;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            return 0;
        }
        // Options with a value: "--rate 15" or "--rate=15".
        std::string name = arg, value;
        size_t eq = arg.find('=');
        bool inline_value = arg.compare(0, 2, "--") == 0 && eq != std::string::npos;
        if (inline_value) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name != "-o" && name != "--output" && name != "--rate" && name != "--size" &&
            name != "--music")
            return usage_error("unknown option '" + arg + "'");
        if (!inline_value) {
            if (i + 1 >= argc) return usage_error(name + " needs a value");
            value = argv[++i];
        }
        if (name == "-o" || name == "--output") {
            if (value.empty()) return usage_error(name + " needs a file name");
            output = value;
        } else if (name == "--rate") {
            long v = 0;
            if (!parse_number(value.c_str(), 1, kMaxRate, &v))
                return usage_error(
                    "the rate must be a whole number of frames per second from 1 "
                    "to 1000, not '" +
                    value + "'");
            rate = static_cast<int>(v);
        } else if (name == "--size") {
            if (!parse_size(value, &width, &height))
                return usage_error(
                    "--size must be WIDTHxHEIGHT in pixels, such as 320x240 (each "
                    "from 1 to " +
                    std::to_string(zor::render::kMaxPictureSide) + "), not '" + value + "'");
            size_given = true;
            size_text = value;
        } else {
            if (value.empty()) return usage_error(name + " needs a file name");
            music = value;
        }
    }
    if (output.empty()) return usage_error("no output film given (-o OUT.film)");
    std::string out_name = lower(base_name(output));
    if (out_name.find(".film") == std::string::npos && out_name.find(".flm") == std::string::npos)
        return usage_error("the output's name '" + base_name(output) +
                           "' must contain .film or .flm: LOAD_MOVIE knows a film by its name");
    if (inputs.empty()) return usage_error("no pictures given");

    // Every picture, in film order, checked before anything is written.
    std::vector<Picture> pictures;
    for (const std::string& input : inputs) {
        struct stat st;
        if (stat(input.c_str(), &st) != 0) {
            refuse_line("cannot read '%s': %s", input.c_str(), strerror(errno));
            return 1;
        }
        if (S_ISDIR(st.st_mode)) {
            std::string why = list_folder(input, &pictures);
            if (!why.empty()) {
                refuse_line("%s", why.c_str());
                return 1;
            }
        } else {
            Picture p;
            p.path = input;
            pictures.push_back(p);
        }
    }
    if (pictures.size() > static_cast<size_t>(INT32_MAX)) {
        refuse_line("too many pictures");
        return 1;
    }
    std::string size_source = size_given ? "--size " + size_text : "";
    uint64_t film_size = kHeaderSize + 4;
    for (Picture& p : pictures) {
        std::string why = inspect(&p);
        if (!why.empty()) {
            refuse_line("%s", why.c_str());
            return 1;
        }
        if (width == 0) {
            width = p.width;
            height = p.height;
            size_source = "'" + p.path + "', the first picture";
        } else if (p.width != width || p.height != height) {
            refuse_line(
                "'%s' is %ux%u, but the film's frames are %ux%u (the size of %s); "
                "pictures are not scaled: make every frame the same size",
                p.path.c_str(), p.width, p.height, width, height, size_source.c_str());
            return 1;
        }
        film_size += kRecordHeaderSize + p.size + 12;
    }

    Picture track;
    if (!music.empty()) {
        struct stat st;
        if (stat(music.c_str(), &st) != 0) {
            refuse_line("cannot read the music file '%s': %s", music.c_str(), strerror(errno));
            return 1;
        }
        if (!S_ISREG(st.st_mode)) {
            refuse_line("the music file '%s' is not a file", music.c_str());
            return 1;
        }
        FILE* f = fopen(music.c_str(), "rb");
        if (!f) {
            refuse_line("cannot read the music file '%s': %s", music.c_str(), strerror(errno));
            return 1;
        }
        fclose(f);
        if (st.st_size == 0) {
            refuse_line("the music file '%s' is empty", music.c_str());
            return 1;
        }
        track.path = music;
        track.size = static_cast<uint64_t>(st.st_size);
        track.device = st.st_dev;
        track.inode = st.st_ino;
        film_size += track.size;
    }
    if (film_size > kMaxFilmSize) {
        refuse_line("the film would be %llu bytes; a film holds at most %llu",
                    static_cast<unsigned long long>(film_size),
                    static_cast<unsigned long long>(kMaxFilmSize));
        return 1;
    }

    // Writing the film over one of its own inputs would lose that input.
    struct stat out_st;
    if (stat(output.c_str(), &out_st) == 0) {
        auto same = [&](const Picture& p) {
            return !p.path.empty() && p.device == out_st.st_dev && p.inode == out_st.st_ino;
        };
        bool clash = same(track);
        for (const Picture& p : pictures) clash = clash || same(p);
        if (clash) {
            refuse_line("the output '%s' is one of the inputs; choose another name",
                        output.c_str());
            return 1;
        }
    }

    // The layout: records from offset 64 in frame order, the table, then the music.
    uint32_t count = static_cast<uint32_t>(pictures.size());
    std::vector<uint32_t> offsets(count);
    uint64_t pos = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        offsets[i] = static_cast<uint32_t>(pos);
        pos += kRecordHeaderSize + pictures[i].size;
    }
    uint32_t table_offset = static_cast<uint32_t>(pos);
    uint32_t music_offset = static_cast<uint32_t>(pos + 4 + uint64_t{count} * 12);

    unsigned char header[kHeaderSize] = {};
    memcpy(header, "FILMBIN ", 8);
    put32(header + 8, count);
    put32(header + 12, width);
    put32(header + 16, height);
    put32(header + 20, static_cast<uint32_t>(rate));
    put32(header + 24, table_offset);
    put32(header + 28, track.path.empty() ? 0 : music_offset);
    put32(header + 32, static_cast<uint32_t>(track.size));

    std::vector<unsigned char> table;
    table.insert(table.end(), {'T', 'B', 'L', ' '});
    for (uint32_t o : offsets) append32(&table, o);
    for (const Picture& p : pictures) append32(&table, static_cast<uint32_t>(p.type));
    for (const Picture& p : pictures) append32(&table, static_cast<uint32_t>(p.size));

    std::string tmp = output + ".zorpack-tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) {
        refuse_line("cannot write '%s': %s", output.c_str(), strerror(errno));
        return 1;
    }
    FilmWriter film{f};
    std::string why;
    film.write(header, sizeof header);
    for (uint32_t i = 0; why.empty() && !film.error && i < count; ++i) {
        unsigned char record[kRecordHeaderSize] = {};
        put32(record, static_cast<uint32_t>(pictures[i].size));
        memcpy(record + 4, "FRM ", 4);
        record[8] = static_cast<unsigned char>(pictures[i].type);
        if (film.write(record, sizeof record))
            why = copy_file(pictures[i].path, pictures[i].size, &film);
    }
    if (why.empty()) film.write(table.data(), table.size());
    if (why.empty() && !film.error && !track.path.empty())
        why = copy_file(track.path, track.size, &film);
    if (fclose(f) != 0 && !film.error) film.error = errno ? errno : EIO;
    if (film.error) {
        refuse_line("cannot write '%s': %s", output.c_str(), strerror(film.error));
        remove(tmp.c_str());
        return 1;
    }
    if (!why.empty()) {
        refuse_line("%s", why.c_str());
        remove(tmp.c_str());
        return 1;
    }
    if (rename(tmp.c_str(), output.c_str()) != 0) {
        refuse_line("cannot write '%s': %s", output.c_str(), strerror(errno));
        remove(tmp.c_str());
        return 1;
    }

    int png = 0;
    for (const Picture& p : pictures) png += p.type == kTypePng;
    std::string kinds =
        png == static_cast<int>(count) ? "PNG"
        : png == 0                     ? "JPEG"
                   : std::to_string(png) + " PNG, " + std::to_string(count - png) + " JPEG";
    std::string with_music = track.path.empty() ? "no music"
                                                : "music '" + track.path + "' (" +
                                                      std::to_string(track.size) + " bytes)";
    printf(
        "zorpack film: wrote '%s': %u frames (%s) of %ux%u at %d per second, %.2f s, %s; "
        "%llu bytes\n",
        output.c_str(), count, kinds.c_str(), width, height, rate,
        static_cast<double>(count) / rate, with_music.c_str(),
        static_cast<unsigned long long>(film_size));
    return 0;
}

}  // namespace zorpack
