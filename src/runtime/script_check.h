// The script check: reads a script as the loader does and reports, without running it,
// the mistakes that would certainly stop a run that reaches them: a tag that names no
// command or procedure, a wrong parameter count, a jump or call to a label that does not
// exist, what the label prescan refuses at start (blocks that do not balance, a label or
// procedure defined twice, a missing EXIT or END_PROC), a variable no tag declares or one
// declared twice in a row, a keyword written as a word its command refuses, and a file
// named literally that is missing or spelt otherwise on the disk. Anything decided only
// at run time ($ names, texts built by the script) is left alone.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/places.h"

namespace zor::runtime {

struct Finding {
    size_t pos = 0;  // in the loaded source
    core::Place place;
    std::string message;  // one line
};

// Each command's parameter count, learnt from its own handler's count check; -1 for
// the commands whose handler counts for itself or checks no count. Built once.
const std::unordered_map<std::string, int>& parameter_counts();

// What a command's parameter k names when it is a plain name, learnt from its handler:
// 0 nothing the check looks at, kRoleNumeric an INT, FLOAT, MATRIX or STRING variable,
// a resource kind (core::kImg ... core::kMovie) a variable of that kind, kRoleImgOrMovie
// an IMG or a MOVIE variable, kRoleFile the file a LOAD_ command opens, kRoleKeyword a
// keyword whose word the handler decides on at once. Index 0 unused; only commands with
// a role are listed.
constexpr int kRoleNumeric = 1;
constexpr int kRoleImgOrMovie = 11;
constexpr int kRoleFile = 12;
constexpr int kRoleKeyword = 13;
const std::unordered_map<std::string, std::vector<int>>& parameter_roles();

// The message a command's handler gives the keyword parameter k written as text (the
// tag's other parameters stand-ins of their roles), or "" when the handler accepts the
// word. Only the handler's decision on the word runs; nothing is done with it.
std::string keyword_refusal(const std::string& command, size_t k, const std::string& written);

// Checks a loaded source; places name main_file and the files INCLUDE inserted.
std::vector<Finding> check_source(const std::string& src,
                                  const std::vector<core::Inclusion>& inclusions,
                                  const std::string& main_file);

// Loads the script at path (its INCLUDE names relative to the current folder) and
// checks it; a script that cannot be loaded gives the loader's message as its finding.
std::vector<Finding> check_script_file(const std::string& path, const std::string& shown_name);

// "FILE:LINE:COLUMN: message"
std::string format_finding(const Finding& f);

}  // namespace zor::runtime
