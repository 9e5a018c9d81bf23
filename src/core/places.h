// Where a position of the loaded source came from: the script file or one of the files
// its INCLUDE tags inserted, with the line and column there. Errors shown to the author
// and the script check name places this way (FILE:LINE:COLUMN).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zor::core {

// Text that an INCLUDE inserted into the loaded source: where it lies now and the file
// name as the INCLUDE tag gave it. Inclusions nest; each keeps its place as later ones
// are inserted.
struct Inclusion {
    size_t start = 0;
    size_t length = 0;
    std::string name;
};

struct Place {
    std::string file;
    int line = 1;
    int column = 1;
};

// Answers place queries over one loaded source in logarithmic time.
class PlaceFinder {
public:
    PlaceFinder(const std::string& src, const std::vector<Inclusion>& inclusions,
                const std::string& main_file);
    Place at(size_t pos) const;

private:
    struct Segment {
        size_t start;
        size_t file;  // index into files_
        int line;
        int column;
    };
    std::vector<std::string> files_;
    std::vector<Segment> segments_;
    std::vector<size_t> newlines_;
};

// The place of one position (builds a finder: for a single query).
Place place_of(const std::string& src, const std::vector<Inclusion>& inclusions,
               const std::string& main_file, size_t pos);

// A message as one line: leading line feeds dropped, inner ones turned into spaces,
// the final one removed.
std::string one_line(const std::string& message);

}  // namespace zor::core
