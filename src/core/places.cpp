// Places in the loaded source: the file (script or included) and the line and column
// a position had there before INCLUDE expansion moved it.
#include "core/places.h"

#include <algorithm>
#include <cstring>

namespace zor::core {

// Maps positions in the expanded source back to file, line and column. The constructor cuts the
// source into segments, each lying in one file and storing the place of its first byte, and at()
// finds the segment by binary search and counts on from there. Both rely on the sorted newline
// positions. Columns count bytes, starting at 1.
PlaceFinder::PlaceFinder(const std::string& src, const std::vector<Inclusion>& inclusions,
                         const std::string& main_file) {
    for (size_t i = 0; i < src.size(); ++i) {
        const void* hit = memchr(src.data() + i, '\n', src.size() - i);
        if (!hit) break;
        i = static_cast<size_t>(static_cast<const char*>(hit) - src.data());
        newlines_.push_back(i);
    }
    std::vector<const Inclusion*> order;
    for (const Inclusion& inc : inclusions)
        if (inc.length > 0 && inc.start < src.size()) order.push_back(&inc);
    // At equal starts the longer inclusion goes first, so that an enclosing file is opened before
    // the one nested at its beginning.
    std::stable_sort(order.begin(), order.end(), [](const Inclusion* a, const Inclusion* b) {
        return a->start != b->start ? a->start < b->start : a->length > b->length;
    });
    struct Context {
        size_t file;
        int line;
        int column;
        size_t end;
    };
    files_.push_back(main_file);
    // The innermost open file is on top. Files below keep their line and column while an inclusion
    // runs, so included text does not shift the numbering after it.
    std::vector<Context> stack{{0, 1, 1, src.size()}};
    size_t p = 0;
    // Emits the segment [p, to) of the innermost file and moves that file's line and
    // column past it.
    auto advance = [&](size_t to) {
        Context& c = stack.back();
        if (to <= p) return;
        segments_.push_back({p, c.file, c.line, c.column});
        auto first = std::lower_bound(newlines_.begin(), newlines_.end(), p);
        auto last = std::lower_bound(newlines_.begin(), newlines_.end(), to);
        if (first == last) {
            c.column += static_cast<int>(to - p);
        } else {
            c.line += static_cast<int>(last - first);
            c.column = static_cast<int>(to - *(last - 1));
        }
        p = to;
    };
    for (const Inclusion* inc : order) {
        // Files that end before this inclusion are finished first, innermost outwards, so that the
        // text up to it is credited to the file that holds it.
        while (stack.size() > 1 && stack.back().end <= inc->start) {
            advance(stack.back().end);
            stack.pop_back();
        }
        // Clamped to the enclosing file's end, which keeps the ends on the stack nested.
        size_t end = std::min(inc->start + inc->length, stack.back().end);
        if (end <= inc->start) continue;
        advance(inc->start);
        files_.push_back(inc->name);
        stack.push_back({files_.size() - 1, 1, 1, end});
    }
    while (!stack.empty()) {
        advance(stack.back().end);
        stack.pop_back();
    }
    // An empty source yields no segment, but at() needs one to fall back on.
    if (segments_.empty()) segments_.push_back({0, 0, 1, 1});
}

Place PlaceFinder::at(size_t pos) const {
    // Segments are in rising order of start, so the one before the first later start contains pos.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), pos,
                               [](size_t v, const Segment& s) { return v < s.start; });
    const Segment& s = it == segments_.begin() ? segments_.front() : *(it - 1);
    Place place;
    place.file = files_[s.file];
    if (pos < s.start) pos = s.start;
    auto first = std::lower_bound(newlines_.begin(), newlines_.end(), s.start);
    // A newline at pos itself is not counted: it belongs to the line it ends.
    auto last = std::lower_bound(newlines_.begin(), newlines_.end(), pos);
    if (first == last) {
        place.line = s.line;
        place.column = s.column + static_cast<int>(pos - s.start);
    } else {
        place.line = s.line + static_cast<int>(last - first);
        place.column = static_cast<int>(pos - *(last - 1));
    }
    return place;
}

Place place_of(const std::string& src, const std::vector<Inclusion>& inclusions,
               const std::string& main_file, size_t pos) {
    return PlaceFinder(src, inclusions, main_file).at(pos);
}

std::string one_line(const std::string& message) {
    size_t b = message.find_first_not_of('\n');
    if (b == std::string::npos) return std::string();
    size_t e = message.find_last_not_of('\n');
    std::string out = message.substr(b, e - b + 1);
    for (char& c : out)
        if (c == '\n') c = ' ';
    // "... 'X'. \nDefault=3" reads "... 'X'.  Default=3": one space is enough.
    size_t dbl;
    while ((dbl = out.find("  ")) != std::string::npos) out.erase(dbl, 1);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace zor::core
