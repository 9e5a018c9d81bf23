// Script sources: the script appended to the program's own file, script files with
// their loading transformations (comments, upper-cased tag names, INCLUDE), and the
// commands that replace the running source.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/places.h"

namespace zor::core {

// Reads a whole file; false when it cannot be opened. Line ends are read as a text
// file's: "\r\n" becomes "\n". At most limit bytes are kept (the rest is dropped).
bool read_text_file(const std::string& path, std::string& out, size_t limit);

// Reads the file an INCLUDE names; replaceable so a fuzzer can keep the loader off the
// file system.
using IncludeReader = std::function<bool(const std::string& name, std::string& out)>;
bool read_include_from_disk(const std::string& name, std::string& out);

// The loading transformations of a script file's bytes into their loaded form.
std::string transform_script(const std::string& bytes, bool include_file);
// Expands INCLUDE tags in place and upper-cases tag names once more. When inclusions is
// given, it receives where each inserted file's text lies.
void expand_includes(std::string& source, const IncludeReader& reader = read_include_from_disk,
                     std::vector<Inclusion>* inclusions = nullptr);

// Loads a script file into the source buffer (the default names on the first load).
void load_script_file(const std::string& name);
// The loaded form of a script file, without touching the source buffer (zorpack).
// INCLUDE files are read with reader.
std::string loaded_form(const std::string& name, std::vector<Inclusion>* inclusions = nullptr,
                        const IncludeReader& reader = read_include_from_disk);

// Loads the script appended to the file at path; ends the process when there is none.
// Returns whether the program is the development runner (its marker says so).
bool load_appended_script(const std::string& path);

// Prints the usage text to standard output.
void print_usage();

extern const CommandTable kSourceCommands;

}  // namespace zor::core
