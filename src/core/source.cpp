// Script sources. A shipped program carries its script after a marker at the end of
// its own file; script files are brought into the same loaded form on the way in.
#include "core/source.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/flow.h"
#include "core/payload.h"
#include "core/reader.h"
#include "core/state.h"
#include "platform/disk_names.h"
#include "platform/files.h"

namespace zor::core {

namespace {

// Counts INCLUDE tags over the whole expansion, not their depth. Inserted text is scanned again
// for tags, so a file that includes itself would otherwise go on until the source buffer is full.
constexpr int kMaxIncludeExpansions = 1024;

// Tried in this order by load_script_file, and the first readable one wins: with both data.zor and
// game.dat present, data.zor is loaded.
const char* const kDefaultNames[] = {
    "game.zor",  "data.zor",  "program.zor", "source.zor", "test.zor",  "start.zor",
    "index.zor", "begin.zor", "first.zor",   "game.dat",   "data.dat",  "program.dat",
    "source.dat", "test.dat", "start.dat",   "index.dat",  "begin.dat", "first.dat"};

// Callers test with a strict "greater than", so a script of exactly kSourceCapacity characters
// still fits.
[[noreturn]] void too_big() {
    fatal("Error: The script doesn't fit in the source buffer (%d characters)\n",
          kSourceCapacity);
}

bool is_tag_blank(char c) { return c == ' ' || c == '\n' || c == '\t'; }

}  // namespace

// The size is tested once per block, so out can pass limit by up to a block before it is cut back.
// Callers that must detect an oversized file pass their maximum plus one and look at the size.
bool read_text_file(const std::string& path, std::string& out, size_t limit) {
    FILE* f =
        platform::open_resolved(path, [](const std::string& p) { return fopen(p.c_str(), "rb"); });
    if (!f) return false;
    out.clear();
    std::vector<char> buf(65536);
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            // Looking at the end of out instead of the previous byte of buf catches a "\r\n" split
            // between two blocks. One '\r' is dropped per line feed, so "\r\r\n" becomes "\r\n".
            if (buf[i] == '\n' && !out.empty() && out.back() == '\r') out.pop_back();
            out.push_back(buf[i]);
        }
        if (out.size() > limit) {
            out.resize(limit);
            break;
        }
    }
    fclose(f);
    return true;
}

bool read_include_from_disk(const std::string& name, std::string& out) {
    // The extra character lets read_included tell a file that is too big from one that fits
    // exactly.
    return read_text_file(name, out, static_cast<size_t>(kSourceCapacity) + 1);
}

// Makes one pass over the bytes, with the end of out serving as the look-back. A comment is
// recognised at its second character, when the '/' before it is already in out and has to be taken
// off again. Tag names are upper-cased in the same pass.
std::string transform_script(const std::string& bytes, bool include_file) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0, n = bytes.size();
    // The byte value 255 ends a script as the end of the file does.
    auto next = [&](int& c) {
        if (i >= n) return false;
        c = static_cast<unsigned char>(bytes[i++]);
        return c != 255;
    };
    // Keeps the line feed that ends the comment, so the following text stays on its own line and
    // later line numbers do not shift.
    auto skip_line = [&] {
        int c;
        while (next(c)) {
            if (c == '\n') {
                out.push_back('\n');
                return;
            }
        }
    };
    // Inside a block comment only line feeds are kept, so line numbers stay right. In a
    // script file a '*' is taken together with the next character ("**/" does not end
    // the comment); in an included file the next character is looked at again.
    auto skip_block = [&](bool keep_newlines) {
        int c;
        while (next(c)) {
            if (c == '\n') {
                if (keep_newlines) out.push_back('\n');
            } else if (c == '*') {
                if (include_file) {
                    if (i < n && bytes[i] == '/') {
                        ++i;
                        return;
                    }
                    continue;
                }
                // The character after '*' is consumed here, so a line feed in that place never
                // reaches the test at the top of the loop and has to be kept from here.
                int d;
                if (!next(d) || d == '/') return;
                if (d == '\n' && keep_newlines) out.push_back('\n');
            }
        }
    };
    bool upcasing = false, named = false;
    int c;
    bool first = true;
    while (next(c)) {
        if (first) {
            first = false;
            if (c == '/' && i < n) {
                char d = bytes[i];
                if (d == '/') {
                    ++i;
                    skip_line();
                    continue;
                }
                if (d == '*') {
                    ++i;
                    skip_block(!include_file);
                    continue;
                }
            }
        }
        // For "a//b\n", out is "a/" when the second slash arrives; the first slash is removed, the
        // rest of the line is skipped and "a\n" remains.
        if (c == '/' && out.size() >= 2 && out.back() == '/') {
            out.pop_back();
            skip_line();
            continue;
        }
        if (c == '*' && !out.empty() && out.back() == '/') {
            out.pop_back();
            skip_block(true);
            continue;
        }
        char ch = static_cast<char>(c);
        // A '<' straight after '#' does not open a tag.
        if (ch == '<' && (out.empty() || out.back() != '#')) {
            upcasing = true;
            named = false;
        }
        if (upcasing) {
            // Blanks before the name do not stop the upper-casing, because named is still false:
            // "< print x" becomes "< PRINT x". After the name, a script file stops at a space,
            // line feed or tab, an included file only at a space.
            bool stops = include_file ? ch == ' ' : is_tag_blank(ch);
            if (stops && named) {
                upcasing = false;
            } else {
                if (!is_tag_blank(ch) && ch != '<') named = true;
                ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            }
        }
        out.push_back(ch);
        if (out.size() > static_cast<size_t>(kSourceCapacity)) too_big();
    }
    return out;
}

namespace {

// Reads an included file, from its own folder when its name has one.
std::string read_included(const std::string& name, const IncludeReader& reader) {
    // For "lib/b.zor" the reader is asked for "b.zor" while the process is inside "lib". The old
    // directory is restored before the text is returned, so an INCLUDE found inside that text is
    // looked up from the starting directory, not from "lib".
    std::string text;
    size_t slash = name.rfind('/');
    bool ok;
    // A name such as "/b.zor" has its only slash at 0, which would leave an empty folder name, so
    // it is asked for whole.
    if (slash != std::string::npos && slash > 0) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) fatal("\nError : Can't find the file '%s'\n", name.c_str());
        std::string dir = name.substr(0, slash);
        if (platform::change_dir(dir)) {
            ok = reader(name.substr(slash + 1), text);
            // Staying in the wrong folder would make later relative names resolve there, so a
            // failed return ends the load.
            if (chdir(cwd) != 0) fatal("\nError : Can't find the file '%s'\n", name.c_str());
        } else {
            // A folder that cannot be entered: the whole name is asked for, which the
            // disk cannot give either; a reader that notes missing files sees it too.
            ok = reader(name, text);
        }
    } else {
        ok = reader(name, text);
    }
    if (!ok) fatal("\nError : Can't find the file '%s'\n", name.c_str());
    // Measured before transform_script removes comments, so they count towards the limit.
    if (text.size() > static_cast<size_t>(kSourceCapacity)) too_big();
    return transform_script(text, true);
}

// Starts at 1 because each '<' is checked against the character before it. Unlike the pass in
// transform_script, it stops at '>' as well as at a blank.
void upcase_tag_names(std::string& s) {
    for (size_t p = 1; p < s.size(); ++p) {
        if (s[p] != '<' || s[p - 1] == '#') continue;
        for (size_t q = p; q < s.size() && !is_tag_blank(s[q]) && s[q] != '>'; ++q)
            s[q] = static_cast<char>(toupper(static_cast<unsigned char>(s[q])));
    }
}

}  // namespace

// Scans forward once. Each file's text goes in after the '<' being handled, so the same scan later
// meets the INCLUDE tags inside it and nested files need no recursion.
void expand_includes(std::string& s, const IncludeReader& reader, std::vector<Inclusion>* inclusions) {
    int expansions = 0;
    for (size_t lt = 0; lt < s.size(); ++lt) {
        if (s[lt] != '<') continue;
        size_t p = lt + 1;
        while (p < s.size() && is_tag_blank(s[p])) ++p;
        // The comparison is with capitals only, so it relies on transform_script having
        // upper-cased the tag names. When p has reached the end of s, nothing is left to compare
        // and the tag does not match.
        if (s.compare(p, 7, "INCLUDE") != 0) continue;
        if (++expansions > kMaxIncludeExpansions)
            fatal("Error: Too many INCLUDE tags (more than %d)\n", kMaxIncludeExpansions);
        p += 7;
        while (p < s.size() && is_tag_blank(s[p])) ++p;
        if (p < s.size() && s[p] == '"') {
            // Quotes are overwritten with spaces, not erased, so no offset moves. The name then
            // ends at the first blank or '>', even inside the quotes.
            s[p] = ' ';
            size_t close = s.find('"', p + 1);
            if (close != std::string::npos) s[close] = ' ';
            while (p < s.size() && is_tag_blank(s[p])) ++p;
        }
        size_t name_end = p;
        while (name_end < s.size() && !is_tag_blank(s[name_end]) && s[name_end] != '>')
            ++name_end;
        if (name_end - p > 255) fatal("\nError: Option too big\n");
        std::string name = s.substr(p, name_end - p);
        std::string text;
        if (state().run.placing_includes) {
            // The error routine names the place of a failure from the reader's state:
            // the text so far and its inclusions, with this INCLUDE as the tag.
            Reader& r = state().rd;
            // Stands in when the caller wants no inclusions, so that the swaps below always have a
            // partner.
            std::vector<Inclusion> none;
            std::vector<Inclusion>& so_far = inclusions ? *inclusions : none;
            std::swap(r.src, s);
            std::swap(r.inclusions, so_far);
            r.tag_start = static_cast<int>(lt);
            text = read_included(name, reader);
            // Until this swap s holds the reader's former text. The tag rewriting below edits s,
            // so both swaps must be undone first.
            std::swap(r.src, s);
            std::swap(r.inclusions, so_far);
            r.tag_start = 0;
        } else {
            text = read_included(name, reader);
        }
        // From here on load_script_file takes the name it is given and no longer looks for a first
        // script or a default name.
        state().run.first_load = false;

        // Turn the tag into inert text: `<length>xxx name<text>@ ... `
        s[lt] = '`';
        std::string digits = std::to_string(text.size());
        size_t w = lt + 1;
        for (char d : digits)
            if (w < s.size()) s[w++] = d;
        while (w < s.size() && !is_tag_blank(s[w])) s[w++] = 'x';
        // Searched before the insertion, so that a '>' inside the included text cannot be taken
        // for the end of this tag.
        size_t gt = s.find('>', w);
        if (gt != std::string::npos) s[gt] = '`';
        if (s.size() + text.size() > static_cast<size_t>(kSourceCapacity)) too_big();
        s.insert(name_end, text);
        if (inclusions) {
            // Texts after the insertion move up; those holding it grow.
            for (Inclusion& inc : *inclusions) {
                // For example, 20 characters inserted at 40 turn an inclusion at 10 of length 100
                // into one of length 120, while one that starts at 50 moves to 70.
                if (inc.start >= name_end)
                    inc.start += text.size();
                else if (inc.start + inc.length > name_end)
                    inc.length += text.size();
            }
            inclusions->push_back({name_end, text.size(), name});
        }
        size_t after = name_end + text.size();
        if (after < s.size()) s[after] = '@';
    }
    upcase_tag_names(s);
}

// Comments are removed before INCLUDE tags are looked for, so a commented-out INCLUDE reads no
// file.
std::string loaded_form(const std::string& name, std::vector<Inclusion>* inclusions,
                        const IncludeReader& reader) {
    std::string bytes;
    if (!read_text_file(name, bytes, static_cast<size_t>(kSourceCapacity) + 1))
        fatal("\nError : Can't find the file '%s'\n", name.c_str());
    if (bytes.size() > static_cast<size_t>(kSourceCapacity)) too_big();
    std::string s = transform_script(bytes, false);
    expand_includes(s, reader, inclusions);
    return s;
}

void print_usage() {
    static const char* const kLines[] = {
        "\n\nRUNZOR - ZOR Script parser\n",
        "USAGE runzor [OPTIONS] file_script\n\n",
        "File_script must be a file with ZOR sintax\n\n\n",
        "OPTIONS:\n\n",
        "-v, --version                  Show current version of ZOR\n",
        "-?, --help                     Show this help message\n",
        "-dfps, --disable-fps           Disable the fps control\n",
        "-fps x                         Force the program to run at x fps\n",
        "-efskip, --enable-frame-skip   Force the program to skip frames\n",
        "-dfskip, --disable-frame-skip  Force the program not to skip frames\n",
        "-ds, --disable-sound           Disable the sound support\n",
        "-dn, --disable-network         Disable the network support\n",
        "-fs, --fullscreen              Force the program to run in FULLSCREEN mode\n",
        "-win, --window                 Force the program to run in WINDOW mode\n",
        "-w x, --width x                Force the video mode initialization with x width\n",
        "-h x, --height x               Force the video mode initialization with x height\n",
        "\n"};
    for (const char* line : kLines) fputs(line, stdout);
    fflush(stdout);
}

// The name comes from one of three places: the command line's script on the first load, else the
// first readable default name, else the name requested.
void load_script_file(const std::string& requested) {
    Run& run = state().run;
    std::string name = requested;
    if (run.first_load && !run.first_script.empty()) {
        // The development runner's first load is the script named on its command line.
        // A failure to load it (an INCLUDE it names is missing) is told as the script's,
        // not as a place in the runner's own loader.
        name = run.first_script;
        // Cleared before the test below, which would otherwise replace the chosen name with a
        // default one.
        run.first_load = false;
        Reader& r = state().rd;
        r.source_file = name;
        r.inclusions.clear();
        r.tag_start = 0;
        run.placing_includes = true;
    }
    if (run.first_load) {
        name.clear();
        for (const char* candidate : kDefaultNames) {
            auto readable = [](const std::string& p) { return access(p.c_str(), R_OK) == 0; };
            if (platform::open_resolved(candidate, readable)) {
                name = candidate;
                break;
            }
        }
        if (name.empty()) {
            print_usage();
            end_process(0);
        }
        // Once a script file has been chosen, later loads use the names they ask for.
        run.first_load = false;
    }
    // The new script is built completely in locals, and the reader's text, position and inclusions
    // are replaced together only once that has succeeded.
    std::vector<Inclusion> inclusions;
    Reader& r = state().rd;
    std::string loaded = loaded_form(name, &inclusions);
    run.placing_includes = false;
    r.src = std::move(loaded);
    r.pos = 0;
    r.inclusions = std::move(inclusions);
    r.source_file = name;
}

// Everything after the marker is the script, up to the end of the file. A file that cannot be
// opened leaves bytes empty and goes through the same search.
bool load_appended_script(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f) {
        std::vector<char> buf(1 << 16);
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) bytes.append(buf.data(), n);
        fclose(f);
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t at = payload::find_marker(data, bytes.size());
    if (at == std::string::npos) {
        fputs("\nEroare: Nu am gasit 163840\n", stdout);
        fflush(stdout);
        end_process(0);
    }
    std::string script = bytes.substr(at + payload::kMarkerSize);
    if (script.size() > static_cast<size_t>(kSourceCapacity)) {
        fprintf(stderr, "Error: The appended script is bigger than %d characters\n",
                kSourceCapacity);
        end_process(0);
    }
    payload::unscramble(reinterpret_cast<unsigned char*>(&script[0]), script.size());
    Reader& r = state().rd;
    r.src = std::move(script);
    r.pos = 0;
    // The script was copied out of bytes, so unscrambling it left the marker that data points at
    // unchanged.
    return payload::is_runner_marker(data + at);
}

namespace {

std::string source_name_param() {
    std::string text = raw_param();
    return resolve_string(text);
}

// Labels are scanned again because their positions belong to the text just replaced. The read
// position is set after the scan, as in prepare_run, but the variable and loop tables are not
// emptied here.
void cmd_change_source() {
    count_check(1);
    std::string name = source_name_param();
    load_script_file(name);
    label_prescan();
    state().rd.pos = 0;
}

void cmd_jp_in_source() {
    count_check(2);
    // Both parameters must be taken before load_script_file replaces the source text they are read
    // from.
    std::string name = source_name_param();
    std::string label = source_name_param();
    load_script_file(name);
    label_prescan();
    // Looked up only after the new prescan, so the label is found in the loaded script and not in
    // the one that ran the command.
    state().rd.pos = label_position(label);
    reset_conditions();
}

const CommandDef kDefs[] = {
    {"CHANGE_SOURCE", cmd_change_source},
    {"JP_IN_SOURCE", cmd_jp_in_source},
};

}  // namespace

const CommandTable kSourceCommands = table_of(kDefs);

}  // namespace zor::core
