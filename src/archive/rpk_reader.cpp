// The RPK format: a plain sequence of entries, each "[[NEW_ENTRY:" name ":" size "]"
// up to a line feed, then size bytes of content and one separator byte. Reading the
// directory stops quietly at the first thing that is not a whole entry.
#include <cstring>

#include "archive/archive.h"

namespace zor::archive {

namespace {

constexpr char kMarker[] = "[[NEW_ENTRY:";
constexpr size_t kMarkerLength = 12;
constexpr size_t kFieldMax = 256;
// Entries this large are read in place through a handle of their own, not loaded.
constexpr int64_t kInPlaceSize = 26214400;  // 25 MiB

// Reads a header field ended by `end` (consumed), a byte 255 or the end of the file.
// The first byte always belongs to the field; after kFieldMax stored bytes one more
// byte is consumed and dropped.
std::string read_field(FILE* f, int end) {
    std::string field;
    int c = getc(f);
    if (c == EOF) return field;
    field += static_cast<char>(c);
    while (true) {
        c = getc(f);
        if (c == EOF || c == 255 || c == end) break;
        if (field.size() == kFieldMax) break;
        field += static_cast<char>(c);
    }
    return field;
}

// C atoi: leading blanks, an optional sign, digits up to the first non-digit. Saturates
// instead of overflowing; the caller rejects anything outside the file.
int64_t parse_size(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

bool detect(const std::string& lower_name) {
    return lower_name.find(".rpk") != std::string::npos;
}

bool read_directory(Archive& archive) {
    FILE* f = archive.file->raw();
    const int64_t length = archive.file->length();
    if (fseeko(f, 0, SEEK_SET) != 0) return false;
    while (true) {
        int64_t at = ftello(f);
        if (at < 0 || length - at < static_cast<int64_t>(kMarkerLength)) break;
        char marker[kMarkerLength];
        if (fread(marker, 1, kMarkerLength, f) != kMarkerLength) break;
        if (memcmp(marker, kMarker, kMarkerLength) != 0) break;

        Entry entry;
        entry.name = read_field(f, ':');
        entry.size = parse_size(read_field(f, ']'));
        int c;
        do {
            c = getc(f);
        } while (c != EOF && c != '\n');

        entry.offset = ftello(f);
        // A negative size or one past the end of the file is a damaged entry: stop
        // here as at any other break in the sequence.
        if (entry.offset < 0 || entry.size < 0 || entry.size > length - entry.offset) break;
        if (fseeko(f, entry.offset + entry.size, SEEK_SET) != 0) break;
        archive.entries.push_back(std::move(entry));
        getc(f);  // the separator, whatever it is
    }
    return true;
}

bool open_entry(const Archive& archive, const Entry& entry, Stream& s, size_t keep) {
    // A reader that wants only the start of the entry reads it in place.
    if (static_cast<uint64_t>(entry.size) > keep) return true;
    if (entry.size >= kInPlaceSize) {
        // A handle of its own: readers of this entry never wait for the shared file.
        // A file that changed on disk since it was opened is not the same archive.
        auto own = SharedFile::open(archive.path);
        if (own && own->length() == archive.file->length()) s.file = std::move(own);
        return true;
    }
    try {
        auto buffer = std::make_shared<Bytes>(static_cast<size_t>(entry.size));
        if (archive.file->read_at(entry.offset, buffer->data(), buffer->size()) == buffer->size()) {
            s.buffer = std::move(buffer);
            s.file.reset();
            s.offset = 0;
        }
    } catch (const std::bad_alloc&) {
        // Keep reading from the shared file.
    }
    return true;
}

}  // namespace

const Loader kRpkLoader = {"Tarsel RPK loader, v0.1", detect, read_directory, open_entry};

}  // namespace zor::archive
