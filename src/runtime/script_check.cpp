// The script check: the runtime's own command table, count checks, label prescan and
// readers applied to every tag of a script without executing any of it.
#include "runtime/script_check.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>

#include "archive/archive.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/flow.h"
#include "core/hooks.h"
#include "core/reader.h"
#include "core/source.h"
#include "core/state.h"
#include "core/vars.h"
#include "platform/disk_names.h"
#include "runtime/occurrences.h"
#include "runtime/runtime.h"

namespace zor::runtime {

namespace {

using core::Reader;

// The jump and call commands whose first parameter names a label.
const char* const kLabelCommands[] = {"JP",   "JPE",   "JPNE",   "JPB",   "JPS",
                                      "JPBE", "JPSE",  "CALL",   "CALLE", "CALLNE",
                                      "CALLB", "CALLS", "CALLBE", "CALLSE"};

// Where the INCLUDE tag that inserted a text stood: its '<' became a backquote just
// before the name.
size_t include_tag(const std::string& src, const core::Inclusion& inc) {
    size_t at = inc.start;
    size_t floor = at > 600 ? at - 600 : 0;
    while (at > floor && src[at - 1] != '`') --at;
    return at > 0 ? at - 1 : 0;
}

// What the check does with a command's tags, looked up once per tag.
struct CommandInfo {
    int count;        // parameter count, -1 when not checked
    bool label;       // its first parameter names a label
    bool source_file; // its first parameter names a script file
    const std::vector<int>* roles = nullptr;  // see parameter_roles
    int declares = 0;      // the kind its tags declare (the PROC parameter type words)
    bool control = false;  // a jump, call, return, label, loop or source change
};

// The kind a PROC parameter type word declares, 0 for other words.
int declared_kind(const std::string& word) {
    core::RefuseErrors refuse;
    try {
        return core::kind_of_type(word);
    } catch (...) {
        return 0;
    }
}

const std::unordered_map<std::string, CommandInfo>& command_infos() {
    static const std::unordered_map<std::string, CommandInfo> infos = [] {
        std::unordered_map<std::string, CommandInfo> out;
        for (const auto& entry : parameter_counts())
            out.emplace(entry.first, CommandInfo{entry.second, false, false});
        for (const char* name : kLabelCommands) {
            auto it = out.find(name);
            if (it != out.end()) it->second.label = true;
        }
        for (const char* name : {"CHANGE_SOURCE", "JP_IN_SOURCE"}) {
            auto it = out.find(name);
            if (it != out.end()) it->second.source_file = true;
        }
        for (const core::CommandTable* table : {&core::kFlowCommands, &core::kLoopCommands})
            for (size_t i = 0; i < table->count; ++i) {
                auto it = out.find(table->defs[i].name);
                if (it != out.end()) it->second.control = true;
            }
        for (const char* name : {"CHANGE_SOURCE", "JP_IN_SOURCE", "QUIT"}) {
            auto it = out.find(name);
            if (it != out.end()) it->second.control = true;
        }
        for (auto& entry : out) entry.second.declares = declared_kind(entry.first);
        for (const auto& entry : parameter_roles()) {
            auto it = out.find(entry.first);
            if (it != out.end()) it->second.roles = &entry.second;
        }
        return out;
    }();
    return infos;
}

// The characters the scan between tags stops at.
struct StopTable {
    bool stop[256] = {};
    StopTable() {
        for (char c : std::string("#\"{[(!}])%<")) stop[static_cast<unsigned char>(c)] = true;
    }
};
const StopTable kStops;

size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
            diag = up;
        }
    }
    return row[b.size()];
}

// Runs a runtime reader or check on the loaded source; false when it reported an error
// (whose message is then in the error buffer).
template <typename F>
bool accepted(F&& work) {
    core::RefuseErrors refuse;
    try {
        work();
        return true;
    } catch (const core::Refused&) {
        return false;
    } catch (const core::Quit&) {
        return false;
    }
}

class Checker {
public:
    Checker(const std::string& src, const std::vector<core::Inclusion>& inclusions,
            const std::string& main_file)
        : src_(src), inclusions_(inclusions), places_(src, inclusions, main_file) {}

    std::vector<Finding> run() {
        core::reset();
        core::state().run.quit_delay_ms = 0;
        Reader& r = core::state().rd;
        r.src = src_;
        changes_folder_ = mentions_chdir();
        labels_known_ = prescan();
        scan();
        undeclared();
        loaded_files();
        included_names();
        keywords();  // last: each decision runs on a state of its own
        core::reset();
        std::stable_sort(findings_.begin(), findings_.end(), [](const auto& a, const auto& b) {
            return a.first < b.first;
        });
        std::vector<Finding> out;
        for (auto& f : findings_) out.push_back({f.first, places_.at(f.first), f.second});
        return out;
    }

private:
    void report(size_t pos, const std::string& message) { findings_.emplace_back(pos, message); }

    // The runtime's label prescan, as at start-up. Its first refusal is reported where
    // it stood; the labels are then not known for sure.
    bool prescan() {
        Reader& r = core::state().rd;
        if (accepted([] { core::label_prescan(); })) return true;
        std::string message = core::one_line(core::error_text());
        size_t at = static_cast<size_t>(r.tag_start);
        if (message.find("Missing closed") != std::string::npos) at = unbalanced_opening();
        report(at, message);
        return false;
    }

    // The last block opening that no closing answers (or the first surplus closing).
    size_t unbalanced_opening() const {
        const char open[] = "{[(!", close[] = "}])%";
        std::vector<size_t> stack[4];
        size_t n = src_.size();
        for (size_t p = 0; p < n; ++p) {
            char c = src_[p];
            if (c == '#') {
                ++p;
                continue;
            }
            if (c == '"') {
                size_t q = p + 1;
                while (q < n && src_[q] != '"') q += src_[q] == '#' ? 2 : 1;
                p = q;
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                if (c == open[k]) stack[k].push_back(p);
                if (c == close[k]) {
                    if (stack[k].empty()) return p;
                    stack[k].pop_back();
                }
            }
        }
        for (auto& s : stack)
            if (!s.empty()) return s.back();
        return 0;
    }

    // Every tag in the order the text holds them. Tags after an EXIT that stands
    // outside every block are never reached (the prescan collects no label after the
    // first EXIT, so nothing jumps past it) and are left alone.
    void scan() {
        size_t n = src_.size();
        int depth = 0;
        size_t p = 0;
        const char* text = src_.data();
        while (p < n) {
            if (!kStops.stop[static_cast<unsigned char>(text[p])]) {
                ++p;
                continue;
            }
            char c = text[p];
            if (c == '#') {
                p += 2;
            } else if (c == '"') {
                p = after_quote(p);
            } else if (c == '{' || c == '[' || c == '(' || c == '!') {
                ++depth;
                ++p;
            } else if (c == '}' || c == ']' || c == ')' || c == '%') {
                if (depth > 0) --depth;
                ++p;
            } else if (c == '<') {
                size_t end = tag(p, depth);
                if (end == std::string::npos) return;  // past a top-level EXIT
                p = end;
            } else {
                ++p;
            }
        }
    }

    size_t after_quote(size_t p) const {
        size_t n = src_.size();
        size_t q = p + 1;
        while (q < n && src_[q] != '"') q += src_[q] == '#' ? 2 : 1;
        return q + 1;
    }

    // Checks the tag at lt; returns the position after its closing '>' (npos once the
    // rest of the source cannot be reached).
    size_t tag(size_t lt, int depth) {
        size_t n = src_.size();
        size_t p = lt + 1;
        while (p < n && core::is_blank(src_[p])) ++p;
        size_t name_start = p;
        while (p < n && !core::is_blank(src_[p]) && src_[p] != '>') ++p;
        std::string name = src_.substr(name_start, p - name_start);
        size_t name_end = p;
        commas_ = 0;
        size_t close =
            static_cast<size_t>(core::scan_to(static_cast<int>(name_end), '>', &commas_));
        size_t next = close < n ? close + 1 : n;
        if (p >= n) return next;  // the source ends inside the name: the prescan's case
        if (name == "EXIT") return depth == 0 ? std::string::npos : next;
        if (name.size() > static_cast<size_t>(core::kMaxCommandName)) {
            report(lt, "Error: Command too big (MAX_COMMAND_NAME=50)");
            return next;
        }
        const auto& infos = command_infos();
        auto known = infos.find(name);
        if (known != infos.end()) {
            const CommandInfo& info = known->second;
            if (info.control) straight_.clear();
            if (info.declares || name == "PROC") {
                declarations(lt, name_end, close, info.declares, depth);
            } else if (info.roles && src_[name_end] != '>') {
                uses(lt, known->first, name_end, close, *info.roles);
            }
            command(lt, name, name_end, info, close);
            return next;
        }
        straight_.clear();
        if (!labels_known_) return next;
        int entry = core::find_label(name, true);
        if (entry >= 0) {
            procedure_call(lt, name_end, entry);
            return next;
        }
        std::string message = "Error: Command " + name + " not found";
        std::string hint = nearest(name);
        if (!hint.empty()) message += " (did you mean " + hint + "?)";
        report(lt, message);
        return next;
    }

    void command(size_t lt, const std::string& name, size_t name_end, const CommandInfo& info,
                 size_t close) {
        int n = info.count;
        Reader& r = core::state().rd;
        auto at_name = [&] {
            r.pos = static_cast<int>(name_end);
            r.tag_start = static_cast<int>(lt);
            r.cmd = name;
            r.read_mode = core::kModeRaw;
        };
        size_t len = src_.size();
        bool empty = src_[name_end] == '>';
        if (n >= 0) {
            // The count as the runtime's count check takes it: none when '>' follows the
            // name at once, else one more than the commas up to the closing '>'. Only a
            // tag that fails here goes through that check itself, for its message.
            bool fits = empty ? n == 0 : (n > 0 && 1 + commas_ == n && close < len);
            if (!fits) {
                at_name();
                if (!accepted([n] { core::count_check(n); })) {
                    std::string message = core::one_line(core::error_text());
                    at_name();
                    int found = core::count_parameters();
                    if (n > 0 && message.find("parameters for command") != std::string::npos)
                        message += " (found " + std::to_string(found) + ")";
                    report(lt, message);
                    return;
                }
            }
        }
        if (empty) return;
        if (name == "ENABLE_RPK") {
            archive_name(lt, name_end);
            return;
        }
        if (info.source_file) {
            at_name();
            source_file_name(name_end, lt);
            return;
        }
        if (labels_known_ && info.label) {
            // Only a plain name is checked: a '$' name, an expression or anything the
            // parameter reader would change or refuse is left to the run.
            size_t p = name_end;
            while (p < len && core::is_blank_cr(src_[p])) ++p;
            size_t start = p;
            while (p < len && src_[p] != ',' && src_[p] != '>') {
                char c = src_[p];
                if (core::is_blank_cr(c) || core::is_operator(c) || c == '$' || c == '"' ||
                    c == '#' || c == '<')
                    return;
                ++p;
            }
            if (p >= len || p == start) return;
            std::string label = src_.substr(start, p - start);
            if (core::find_label(label, false) < 0)
                report(lt, "Error: LABEL " + label + " does not exist");
        }
    }

    // A PROC tag's header as the runtime reads it when a call with arguments enters it:
    // its name and how many parameter declarations it has; ok is false when the runtime
    // would refuse a declaration's type first.
    struct ProcHeader {
        bool ok = false;
        std::string name;
        int declared = 0;
    };

    const ProcHeader& proc_header(int entry) {
        auto known = procs_.find(entry);
        if (known != procs_.end()) return known->second;
        ProcHeader h;
        Reader& r = core::state().rd;
        size_t lt = static_cast<size_t>(core::state().flow.labels[static_cast<size_t>(entry)].position);
        size_t p = lt + 1;
        size_t n = src_.size();
        while (p < n && core::is_blank(src_[p])) ++p;
        if (src_.compare(p, 4, "PROC") == 0 && p + 4 < n && core::is_blank(src_[p + 4])) {
            r.pos = static_cast<int>(p + 4);
            h.ok = accepted([&] {
                h.name = core::raw_param();
                for (char& c : h.name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                while (!r.raw_last) {
                    std::string decl = core::raw_param();
                    size_t b = decl.find_first_not_of(" \t\n");
                    if (b == std::string::npos) b = decl.size();
                    size_t e = decl.find_first_of(" \t\n", b);
                    std::string type = decl.substr(b, e == std::string::npos ? e : e - b);
                    for (char& c : type) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                    core::kind_of_type(type);
                    ++h.declared;
                }
            });
        }
        return procs_.emplace(entry, h).first->second;
    }

    // A call of a procedure by name with arguments: the runtime refuses more or fewer
    // arguments than the PROC tag declares. A call without arguments runs the body
    // without parameters and is never refused for its count.
    void procedure_call(size_t lt, size_t name_end, int entry) {
        size_t n = src_.size();
        size_t p = name_end;
        while (p < n && core::is_blank(src_[p])) ++p;
        if (p >= n || src_[p] == '>') return;
        const ProcHeader& h = proc_header(entry);
        if (!h.ok) return;
        // The commas the count check counted give the argument count of every usual call
        // at no cost; only a call they do not match is read as the runtime reads it.
        if (1 + commas_ == h.declared) return;
        Reader& r = core::state().rd;
        r.pos = static_cast<int>(name_end);
        int given = 0;
        bool read = accepted([&] {
            for (;;) {
                core::raw_param();
                ++given;
                if (r.raw_last) break;
            }
        });
        if (!read || given == h.declared || given >= core::kMaxProcArguments - 1 ||
            h.declared >= core::kMaxProcArguments - 1)
            return;
        report(lt, std::string("Error: Too ") + (given > h.declared ? "many" : "few") +
                       " parameters for PROC '" + h.name + "' (default=" +
                       std::to_string(h.declared) + ") (found " + std::to_string(given) + ")");
    }

    // The parameters of a tag as written, split at the commas the count check counts,
    // blanks around each removed.
    std::vector<std::string> written_params(size_t name_end, size_t close) const {
        std::vector<std::string> out;
        size_t n = std::min(close, src_.size());
        size_t p = name_end;
        std::string cur;
        while (p < n) {
            char c = src_[p];
            if (c == '#') {
                cur.append(src_, p, 2);
                p += 2;
            } else if (c == '"') {
                size_t q = after_quote(p);
                cur.append(src_, p, std::min(q, n) - p);
                p = q;
            } else if (c == ',') {
                out.push_back(cur);
                cur.clear();
                ++p;
            } else {
                cur.push_back(c);
                ++p;
            }
        }
        out.push_back(cur);
        for (std::string& t : out) {
            size_t b = 0, e = t.size();
            while (b < e && core::is_blank_cr(t[b])) ++b;
            while (e > b && core::is_blank_cr(t[e - 1])) --e;
            t = t.substr(b, e - b);
        }
        return out;
    }

    // A parameter written as a plain variable name: no '$', quote, escape, blank or
    // operator after its first character, and not a number. Anything else is decided
    // by the run (texts, expressions, indirection) and left alone.
    static bool plain_name(const std::string& t) {
        if (t.empty() || core::looks_numeric(t)) return false;
        for (size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (c == '$' || c == '"' || c == '#' || c == '<' || c == '>' || core::is_blank_cr(c))
                return false;
            if (core::is_operator(c) && !(i == 0 && c == '-')) return false;
        }
        return true;
    }

    // The names a declaration tag (or a PROC tag's parameter list) declares, as the
    // runtime reads them; a name given through '$' is known only at run time.
    void declarations(size_t lt, size_t name_end, size_t close, int kind, int depth) {
        if (src_[name_end] == '>') return;
        bool proc = kind == 0;
        std::vector<std::string> params = written_params(name_end, close);
        for (size_t i = proc ? 1 : 0; i < params.size(); ++i) {
            std::string name = params[i];
            int k = kind;
            if (proc) {
                size_t e = name.find_first_of(" \t\n");
                std::string type = name.substr(0, e);
                for (char& c : type) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                k = declared_kind(type);
                name = e == std::string::npos ? std::string() : name.substr(e + 1);
            } else if (!name.empty() && name[0] == '"') {
                name = core::resolve_string(name);
            } else if (!name.empty() && name[0] == '$') {
                computed_names_ = true;  // a name the run computes: any name may exist
                continue;
            }
            if (kind == core::kMatrix) {
                size_t open = name.find('[', 1);
                name = open == std::string::npos ? std::string() : name.substr(0, open);
            }
            if (!k || name.empty()) continue;
            declared_[k].insert(name);
            if (!proc && depth == 0 && plain_name(name)) declared_again(lt, name, k);
        }
    }

    // The namespace a kind's names live in: INT, FLOAT, MATRIX and STRING share one.
    static int name_space(int kind) { return kind <= core::kString ? core::kInt : kind; }

    // A second declaration of a name in the same scope, met straight after the first
    // (no label, jump, call, loop or other tag in between that could move the run
    // elsewhere, both outside every block): the runtime refuses it.
    void declared_again(size_t lt, const std::string& name, int kind) {
        std::string key = std::to_string(name_space(kind)) + ":" + name;
        auto earlier = straight_.find(key);
        if (earlier == straight_.end()) {
            straight_.emplace(key, kind);
            return;
        }
        core::state().run.display_set = true;
        std::string message;
        if (!accepted([&] {
                core::declare(name, earlier->second);
                core::declare(name, kind);
            }))
            message = core::one_line(core::error_text());
        core::close_scope();  // the outermost scope: the check declares nothing else
        core::state().run.display_set = false;
        if (message.find("already exists") != std::string::npos) report(lt, message);
    }

    // Plain names written where the command looks up a variable. A name declared by an
    // earlier tag is settled at once; the others wait until every declaration is known.
    void uses(size_t lt, const std::string& command, size_t name_end, size_t close,
              const std::vector<int>& roles) {
        size_t n = std::min(close, src_.size());
        size_t p = name_end;
        bool special_before = false;
        for (size_t k = 1; k < roles.size(); ++k) {
            if (roles[k] == kRoleKeyword) {
                keyword_use(lt, command, k, p, close, special_before, roles.size() - 1);
                break;  // the handler decides on the word before it reads further
            }
            // Parameter k runs from p to the next comma outside quotes and escapes.
            size_t q = p;
            bool special = false;
            while (q < n && src_[q] != ',') {
                char c = src_[q];
                if (c == '#') {
                    special = true;
                    q += 2;
                } else if (c == '"') {
                    special = true;
                    q = after_quote(q);
                } else {
                    ++q;
                }
            }
            q = std::min(q, n);
            if (roles[k] == kRoleFile) {
                std::string written = src_.substr(p, q - p);
                size_t b = 0, e = written.size();
                while (b < e && core::is_blank_cr(written[b])) ++b;
                while (e > b && core::is_blank_cr(written[e - 1])) --e;
                loaded_file(lt, written.substr(b, e - b));
            } else if (roles[k] && !special) {
                size_t b = p, e = q;
                while (b < e && core::is_blank_cr(src_[b])) ++b;
                while (e > b && core::is_blank_cr(src_[e - 1])) --e;
                if (b < e) {
                    std::string name = src_.substr(b, e - b);
                    if (plain_name(name) && !declared_so_far(name, roles[k]))
                        uses_.push_back({lt, std::move(name), roles[k]});
                }
            }
            special_before = special_before || special;
            if (q >= n) break;
            p = q + 1;
        }
    }

    // A keyword parameter k starting at p: a word written in the text (not through '$')
    // is kept to be decided by its handler at the end. The parameters before it are
    // given stand-ins, so they must split at the same commas for every reader (no quote
    // or escape), and the tag must have its full count (else the count is what fails).
    void keyword_use(size_t lt, const std::string& command, size_t k, size_t p, size_t close,
                     bool special_before, size_t count) {
        if (special_before || close >= src_.size() || static_cast<size_t>(1 + commas_) != count)
            return;
        size_t b = p;
        while (b < close && core::is_blank_cr(src_[b])) ++b;
        if (b >= close || src_[b] == '$') return;
        keyword_uses_.push_back({lt, &command, k, src_.substr(p, close - p)});
    }

    // The keyword words, each decided by its command's handler (the same word of the
    // same command once).
    void keywords() {
        std::unordered_map<std::string, std::string> decided;
        for (const KeywordUse& u : keyword_uses_) {
            std::string key = *u.command + '\n' + std::to_string(u.k) + '\n' + u.written;
            auto known = decided.find(key);
            if (known == decided.end())
                known = decided.emplace(key, keyword_refusal(*u.command, u.k, u.written)).first;
            if (!known->second.empty()) report(u.at, known->second);
        }
    }

    bool declared_so_far(const std::string& name, int role) const {
        if (is_declared(name, role)) return true;
        return name[0] == '-' && is_declared(name.substr(1), role);
    }

    // A file name a loader opens, written literally (quoted or plain; a '$' name or an
    // escape is left to the run).
    void loaded_file(size_t lt, const std::string& written) {
        if (written.empty() || written.find_first_of("$#") != std::string::npos) return;
        std::string name = written;
        if (name[0] == '"') {
            if (name.size() < 2 || name.back() != '"') return;
            name = name.substr(1, name.size() - 2);
            if (name.find('"') != std::string::npos) return;
        } else if (name.find('"') != std::string::npos) {
            return;
        }
        if (!name.empty()) files_.push_back({lt, name});
    }

    // The archive an ENABLE_RPK tag opens: a name written in the text is opened by the
    // archive readers (a '$' name is known only at run time: then no loader file is told,
    // for the archive could hold any).
    void archive_name(size_t lt, size_t name_end) {
        Reader& r = core::state().rd;
        r.pos = static_cast<int>(name_end);
        std::string raw;
        if (!accepted([&] { raw = core::raw_param(); })) return;
        if (raw.empty() || raw[0] == '$') {
            computed_archive_ = true;
            return;
        }
        archive_tags_.push_back({lt, raw});
    }

    // The archives the script enables by name, opened as ENABLE_RPK opens them. One that
    // cannot be opened ends the run there, with the message ENABLE_RPK gives, unless the
    // run may make it first or find it elsewhere (as for loader files: a change of
    // folder, another program run, the name written elsewhere in the script).
    void enabled_archives() {
        bool may_appear = changes_folder_ || has_tag("EXEC");
        std::vector<int> mentions = mention_counts(archive_tags_);
        for (size_t i = 0; i < archive_tags_.size(); ++i) {
            const auto& tag = archive_tags_[i];
            std::unique_ptr<archive::Archive> opened = archive::open_archive(tag.second);
            if (opened) {
                archives_.push_back(std::move(opened));
                continue;
            }
            if (may_appear || mentions[i] > 1) continue;
            std::string message;
            if (!accepted([&] { archive::enable_archive(tag.second); }))
                message = core::one_line(core::error_text());
            archive::reset();
            if (!message.empty()) report(tag.first, message);
        }
    }

    // Whether an archive the script enables holds the file a loader names (looked up as
    // archive mode looks it up, from the archive's root: a script that changes folder
    // is not told of missing files anyway).
    bool in_archive(const std::string& name) const {
        std::string key = archive::entry_key(archive::lookup_name(name));
        for (const auto& a : archives_)
            if (a->find(key)) return true;
        return false;
    }

    // The files the loaders name. Not told when the run may find them elsewhere: the
    // script opens an archive whose name it computes, or runs other programs (EXEC), or
    // the name stands in the script more than once (a SAVE_ command may write it first).
    // A file in an archive the script enables by name is found there. A script that
    // changes folder (CHDIR) or catches errors gets only the spelling warning.
    void loaded_files() {
        enabled_archives();
        if (files_.empty() || computed_archive_) return;
        if (has_tag("EXEC")) return;
        // A load that fails is a recoverable error: with error catching on, the script
        // may well expect it (and read the message).
        bool catches = has_tag("ENABLE_ERROR_CATCHING");
        std::unordered_map<std::string, int> loads;
        for (const auto& f : files_) ++loads[f.second];
        std::vector<int> mentions = mention_counts(files_);
        for (size_t i = 0; i < files_.size(); ++i) {
            const auto& f = files_[i];
            // A name several loaders name, or written elsewhere too: the run may make it.
            if (loads[f.second] > 1 || mentions[i] > 1) continue;
            if (!archives_.empty() && access(f.second.c_str(), F_OK) != 0 && in_archive(f.second))
                continue;
            file_name(f.first, f.second, !changes_folder_ && !catches);
        }
    }

    bool is_declared(const std::string& name, int role) const {
        auto in = [&](int kind) { return declared_[kind].count(name) > 0; };
        if (role == kRoleNumeric)
            return in(core::kInt) || in(core::kFloat) || in(core::kMatrix) || in(core::kString);
        if (role == kRoleImgOrMovie) return in(core::kImg) || in(core::kMovie);
        return in(role);
    }

    // Names no tag of the script declares, with the message of the lookup that
    // refuses them. A script that declares a name through '$' may declare any.
    void undeclared() {
        if (computed_names_) return;
        for (const Use& u : uses_) {
            if (declared_so_far(u.name, u.role)) continue;
            std::string name = u.name[0] == '-' && u.role == kRoleNumeric ? u.name.substr(1) : u.name;
            std::string message;
            if (!accepted([&] {
                    if (u.role == kRoleNumeric)
                        core::numeric_lookup(name);
                    else if (u.role == kRoleImgOrMovie)
                        core::img_or_movie_lookup(name);
                    else
                        core::resource_lookup(u.role, name);
                }))
                message = core::one_line(core::error_text());
            if (message.find("is not defined") != std::string::npos) report(u.at, message);
        }
    }

    std::string nearest(const std::string& name) {
        auto cached = hints_.find(name);
        if (cached != hints_.end()) return cached->second;
        std::string best;
        size_t best_d = name.size() / 3 + 1;
        if (best_d > 3) best_d = 3;
        auto consider = [&](const std::string& candidate) {
            size_t gap = candidate.size() > name.size() ? candidate.size() - name.size()
                                                        : name.size() - candidate.size();
            if (gap > best_d) return;
            size_t d = edit_distance(name, candidate);
            if (d < best_d || (d == best_d && (best.empty() || candidate < best))) {
                best = candidate;
                best_d = d;
            }
        };
        for (const auto& entry : parameter_counts()) consider(entry.first);
        for (const auto& label : core::state().flow.labels) consider(label.name);
        hints_[name] = best;
        return best;
    }

    // A file name written literally that the disk holds only under another spelling
    // (other case, "\" separators): the run finds it here, a stricter disk would not.
    // A name that exists in no spelling is reported with the loader's message.
    void file_name(size_t at, const std::string& name, bool must_exist) {
        if (name.empty() || access(name.c_str(), F_OK) == 0) return;
        if (std::optional<std::string> found = platform::resolve_existing(name)) {
            report(at, "Warning: the file '" + name + "' exists only as '" + *found +
                           "' (found at run time, but not on a disk that tells case apart)");
        } else if (must_exist) {
            report(at, "Error : Can't find the file '" + name + "'");
        }
    }

    // The files INCLUDE inserted: each name as the tag wrote it. The tag's '<' became a
    // backquote just before the name.
    void included_names() {
        for (const core::Inclusion& inc : inclusions_) file_name(include_tag(src_, inc), inc.name, false);
    }

    // CHANGE_SOURCE and JP_IN_SOURCE with a file name written literally. A script that
    // changes folder (CHDIR) may name a file of another folder: only its spelling is
    // checked then, not whether it exists.
    void source_file_name(size_t name_end, size_t lt) {
        Reader& r = core::state().rd;
        r.pos = static_cast<int>(name_end);
        std::string raw;
        if (!accepted([&] { raw = core::raw_param(); })) return;
        // A '$' name (quoted or not) is a variable's text, decided at run time.
        if (raw.empty() || raw[0] == '$') return;
        file_name(lt, raw, !changes_folder_);
    }

    // How often each name stands anywhere in the source, counted up to 2. A few names are
    // searched for one by one; many (a generated script may load a hundred thousand
    // files) are counted together in one pass, so the check stays linear in the text.
    template <typename Named>
    std::vector<int> mention_counts(const std::vector<Named>& named) const {
        std::vector<int> counts;
        if (named.size() <= 32) {
            for (const auto& n : named) {
                size_t first = src_.find(n.second);
                counts.push_back(first == std::string::npos ? 0
                                 : src_.find(n.second, first + 1) == std::string::npos ? 1 : 2);
            }
            return counts;
        }
        std::vector<std::string> names;
        names.reserve(named.size());
        for (const auto& n : named) names.push_back(n.second);
        return count_occurrences(src_, names, 2);
    }

    bool mentions_chdir() const { return has_tag("CHDIR"); }

    // Whether a tag of that name stands anywhere in the source.
    bool has_tag(const std::string& name) const {
        for (size_t p = src_.find(name); p != std::string::npos; p = src_.find(name, p + 1)) {
            size_t q = p;
            while (q > 0 && core::is_blank(src_[q - 1])) --q;
            size_t e = p + name.size();
            if (q > 0 && src_[q - 1] == '<' && (e >= src_.size() || core::is_blank(src_[e]) || src_[e] == '>'))
                return true;
        }
        return false;
    }

    const std::string& src_;
    int commas_ = 0;
    bool changes_folder_ = false;
    const std::vector<core::Inclusion>& inclusions_;
    core::PlaceFinder places_;
    bool labels_known_ = false;
    std::vector<std::pair<size_t, std::string>> findings_;
    std::unordered_map<std::string, std::string> hints_;
    std::unordered_map<int, ProcHeader> procs_;
    struct Use {
        size_t at;
        std::string name;
        int role;
    };
    std::vector<Use> uses_;
    struct KeywordUse {
        size_t at;
        const std::string* command;  // the name in the command table
        size_t k;
        std::string written;  // from the start of parameter k to the closing '>'
    };
    std::vector<KeywordUse> keyword_uses_;
    std::vector<std::pair<size_t, std::string>> files_;
    std::vector<std::pair<size_t, std::string>> archive_tags_;  // ENABLE_RPK names written
    std::vector<std::unique_ptr<archive::Archive>> archives_;   // those that open
    bool computed_archive_ = false;
    std::unordered_set<std::string> declared_[core::kKindCount];
    bool computed_names_ = false;
    std::unordered_map<std::string, int> straight_;  // namespace:name -> kind
};

}  // namespace

const std::unordered_map<std::string, int>& parameter_counts() {
    static const std::unordered_map<std::string, int> counts = [] {
        connect();
        std::unordered_map<std::string, int> out;
        core::reset();
        core::state().run.quit_delay_ms = 0;
        for (const auto& entry : core::hooks().commands) {
            Reader& r = core::state().rd;
            // The tag has no closing '>': a handler that reads before its count check
            // meets the end of the source and is refused, so nothing it would do with a
            // parameter (EXEC's command, a file name) ever runs.
            r.src = "<" + entry.first;
            r.pos = static_cast<int>(r.src.size());
            r.tag_start = 0;
            r.cmd = entry.first;
            r.probing_counts = true;
            int count = -1;
            {
                core::RefuseErrors refuse;
                try {
                    entry.second();
                } catch (const core::CountProbe& probe) {
                    count = probe.count;
                } catch (...) {
                }
            }
            r.probing_counts = false;
            out.emplace(entry.first, count);
        }
        core::reset();
        return out;
    }();
    return counts;
}

namespace {

// The made-up name the probe writes as parameter k, and the variables it declares to
// stand in for parameters already known to name a variable.
std::string probe_name(size_t k) { return "zzprobe" + std::to_string(k) + "q"; }

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

struct StandIn {
    const char* name;
    int kind;
};
const StandIn kStandIns[] = {{"zzint", core::kInt},   {"zzstring", core::kString},
                             {"zzimg", core::kImg},   {"zzmesh", core::kMesh},
                             {"zzsound", core::kSound}, {"zzmusic", core::kMusic},
                             {"zzfont", core::kFont}, {"zzmovie", core::kMovie}};

// A probe runs one handler on a tag of its own. probe_state readies a fresh state for it
// (no quit delay; the display taken as set, for the IMG, MOVIE and FONT stand-ins) with
// the tag as the source; enter_probe, under the caller's RefuseErrors, declares the
// stand-ins and puts the reader on the tag's first parameter.
std::string probe_tag(const std::string& command, const std::vector<std::string>& args) {
    std::string tag = "<" + command;
    for (size_t i = 0; i < args.size(); ++i) tag += (i ? ", " : " ") + args[i];
    return tag + ">";
}

core::Reader& probe_state(const std::string& tag) {
    core::reset();
    core::state().run.quit_delay_ms = 0;
    core::state().run.display_set = true;
    core::Reader& r = core::state().rd;
    r.src = tag;
    return r;
}

void enter_probe(core::Reader& r, const std::string& command) {
    for (const StandIn& s : kStandIns) core::declare(s.name, s.kind);
    r.pos = static_cast<int>(command.size() + 1);
    r.tag_start = 0;
    r.cmd = command;
}

// The role a lookup's "not defined" message gives the name it could not find.
int role_of_message(const std::string& message) {
    static const struct {
        const char* prefix;
        int role;
    } kMessages[] = {{"Error[3]: Variable ", kRoleNumeric},
                     {"Error: MATRIX variable ", kRoleNumeric},
                     {"Error: IMG or MOVIE variable ", kRoleImgOrMovie},
                     {"Error: IMG variable ", core::kImg},
                     {"Error: MOVIE variable ", core::kMovie},
                     {"Error: MESH variable ", core::kMesh},
                     {"Error: SND variable ", core::kSound},
                     {"Error: MUSIC variable ", core::kMusic},
                     {"Error: FONT variable ", core::kFont}};
    if (message.find(" is not defined") == std::string::npos) return 0;
    for (const auto& m : kMessages)
        if (message.compare(0, strlen(m.prefix), m.prefix) == 0) return m.role;
    return 0;
}

// The stand-ins a parameter of a role may be given to go on.
std::vector<std::string> stand_ins(int role) {
    std::vector<std::string> out;
    for (const StandIn& s : kStandIns) {
        bool fits = role == kRoleNumeric ? (s.kind == core::kInt || s.kind == core::kString)
                    : role == kRoleImgOrMovie ? (s.kind == core::kImg || s.kind == core::kMovie)
                                              : s.kind == role;
        if (fits) out.push_back(s.name);
    }
    return out;
}

// Learns one command's parameter roles by running its handler on a tag of made-up
// names: a name the handler looks up as a variable is refused with its lookup's "not
// defined" message, which tells the parameter and the kind. That parameter is then
// given a declared stand-in of each kind the lookup accepts and the handler is run
// again for the parameters after it. A parameter keeps a role only when every run that
// reached it looked it up as the same kind; a parameter read as a text, a keyword or
// anything the runs disagree on gets none. Every run ends before the handler's work: at
// a lookup of a made-up name, at another refusal, or when the handler resolves its
// last parameter as a text (NameProbeDone).
class RoleProbe {
public:
    RoleProbe(const std::string& name, const core::Handler& handler, int count)
        : name_(name), handler_(handler), seen_(static_cast<size_t>(count) + 1) {}

    std::vector<int> learn() {
        std::vector<std::string> args;
        for (size_t k = 1; k < seen_.size(); ++k) args.push_back(probe_name(k));
        explore(args, 1);
        std::vector<int> roles(seen_.size(), 0);
        if (runs_ > kMaxRuns) return roles;
        for (size_t k = 1; k < seen_.size(); ++k)
            if (seen_[k].size() == 1 && *seen_[k].begin() > 0) roles[k] = *seen_[k].begin();
        return roles;
    }

private:
    static constexpr int kMaxRuns = 64;
    static constexpr int kText = -1;

    void explore(const std::vector<std::string>& args, size_t from) {
        if (++runs_ > kMaxRuns) return;
        std::string message;
        int outcome = run(args, message);
        if (outcome == kKeyword) {
            if (keyword_ < from) return;
            for (size_t i = from; i < keyword_; ++i) seen_[i].insert(kText);
            seen_[keyword_].insert(kRoleKeyword);
            return;
        }
        if (outcome == kRefused) {
            int role = role_of_message(message);
            size_t k = 0;
            for (size_t i = from; i <= args.size() && role; ++i)
                if (message.find(" " + probe_name(i) + " ") != std::string::npos) k = i;
            if (!k) return;  // another refusal: this run tells nothing more
            for (size_t i = from; i < k; ++i) seen_[i].insert(kText);
            seen_[k].insert(role);
            for (const std::string& stand_in : stand_ins(role)) {
                std::vector<std::string> next = args;
                next[k - 1] = stand_in;
                explore(next, k + 1);
            }
            return;
        }
        // The handler took every remaining parameter without a lookup.
        for (size_t i = from; i <= args.size(); ++i) seen_[i].insert(kText);
    }

    enum Outcome { kRefused, kDone, kKeyword };

    int run(const std::vector<std::string>& args, std::string& message) {
        core::Reader& r = probe_state(probe_tag(name_, args));
        int outcome = kDone;
        {
            core::RefuseErrors refuse;
            try {
                enter_probe(r, name_);
                r.probing_names = true;
                r.probing_keywords = true;
                r.keyword_reads = 0;
                handler_();
            } catch (const core::Refused&) {
                outcome = kRefused;
                message = core::one_line(core::error_text());
            } catch (...) {
                // NameProbeDone, the end of a run: the parameters were all read.
            }
        }
        r.probing_names = false;
        r.probing_keywords = false;
        // A made-up word read as a keyword and refused: that parameter is a keyword.
        if (outcome == kRefused && r.keyword_reads == 1)
            for (size_t k = 1; k <= args.size(); ++k)
                if (r.ptext == upper(args[k - 1])) {
                    keyword_ = k;
                    return kKeyword;
                }
        return outcome;
    }

    std::string name_;
    core::Handler handler_;
    std::vector<std::set<int>> seen_;
    int runs_ = 0;
    size_t keyword_ = 0;  // the keyword parameter the last run refused
};

// Parameter k of a probe that follows the learnt roles: a declared stand-in where the
// handler takes a variable, else the made-up name.
std::string probe_arg(const std::vector<int>& roles, size_t k) {
    std::vector<std::string> fits = stand_ins(roles[k]);
    return roles[k] && !fits.empty() ? fits.front() : probe_name(k);
}

// The parameter a LOAD_ command opens as its file: its handler is run on made-up names
// (declared stand-ins where it takes variables) in archive mode, where every loader
// asks the archive resource loading for its file, which throws the name instead of
// opening it.

void learn_file(const std::string& name, core::Handler handler, std::vector<int>& roles) {
    std::vector<std::string> args;
    for (size_t k = 1; k < roles.size(); ++k) args.push_back(probe_arg(roles, k));
    core::Reader& r = probe_state(probe_tag(name, args));
    archive::state().mode = 1;
    std::string opened;
    {
        core::RefuseErrors refuse;
        try {
            enter_probe(r, name);
            r.probing_files = true;
            handler();
        } catch (const core::FileProbe& probe) {
            opened = probe.name;
        } catch (...) {
        }
    }
    r.probing_files = false;
    archive::state().mode = 0;
    for (size_t k = 1; k < roles.size(); ++k)
        if (!roles[k] && opened == probe_name(k)) roles[k] = kRoleFile;
}

}  // namespace

std::string keyword_refusal(const std::string& command, size_t k, const std::string& written) {
    const auto& all = parameter_roles();
    auto roles = all.find(command);
    auto handler = core::hooks().commands.find(command);
    if (roles == all.end() || handler == core::hooks().commands.end() || k == 0 ||
        k >= roles->second.size() || roles->second[k] != kRoleKeyword)
        return "";
    std::string tag = "<" + command;
    for (size_t i = 1; i < k; ++i) tag += (i > 1 ? ", " : " ") + probe_arg(roles->second, i);
    tag += (k > 1 ? "," : "") + written + ">";
    core::Reader& r = probe_state(tag);
    std::string message;
    {
        core::RefuseErrors refuse;
        try {
            enter_probe(r, command);
            // The handler stops at its decision on the word; should it read a text as
            // its last parameter first, it stops there (no work either way).
            r.probing_names = true;
            r.probing_keywords = true;
            r.keyword_reads = 0;
            handler->second();
        } catch (const core::Refused&) {
            if (r.keyword_reads == 1) message = core::one_line(core::error_text());
        } catch (...) {
            // KeywordAccepted, or a stop before the word was decided.
        }
    }
    r.probing_names = false;
    r.probing_keywords = false;
    core::reset();
    return message;
}

const std::unordered_map<std::string, std::vector<int>>& parameter_roles() {
    static const std::unordered_map<std::string, std::vector<int>> roles = [] {
        std::unordered_map<std::string, std::vector<int>> out;
        const auto& counts = parameter_counts();
        for (const auto& entry : core::hooks().commands) {
            auto count = counts.find(entry.first);
            if (count == counts.end() || count->second <= 0) continue;
            std::vector<int> learnt = RoleProbe(entry.first, entry.second, count->second).learn();
            if (entry.first.compare(0, 5, "LOAD_") == 0) learn_file(entry.first, entry.second, learnt);
            bool any = false;
            for (int role : learnt) any = any || role != 0;
            if (any) out.emplace(entry.first, std::move(learnt));
        }
        core::reset();
        return out;
    }();
    return roles;
}

std::vector<Finding> check_source(const std::string& src,
                                  const std::vector<core::Inclusion>& inclusions,
                                  const std::string& main_file) {
    command_infos();  // learns counts and roles (which resets the state) before the check
    return Checker(src, inclusions, main_file).run();
}

std::vector<Finding> check_script_file(const std::string& path, const std::string& shown_name) {
    connect();
    std::vector<core::Inclusion> inclusions;
    std::string loaded;
    core::reset();
    core::state().run.quit_delay_ms = 0;
    core::state().run.first_load = false;
    bool ok;
    // An INCLUDEd file that cannot be read is noted (the k-th read is the k-th inclusion)
    // and taken as empty, so the loading goes on and the tag that named it is found.
    int reads = 0;
    std::vector<int> missing;
    auto reader = [&](const std::string& name, std::string& out) {
        int k = reads++;
        if (core::read_include_from_disk(name, out)) return true;
        missing.push_back(k);
        out.clear();
        return true;
    };
    {
        core::RefuseErrors refuse;
        try {
            loaded = core::loaded_form(path, &inclusions, reader);
            ok = true;
        } catch (const core::Refused&) {
            ok = false;
        }
    }
    if (ok && !missing.empty()) {
        // The text of a missing file is unknown: its labels, procedures and
        // declarations could answer anything else, so only the missing files are told.
        core::PlaceFinder places(loaded, inclusions, shown_name);
        std::vector<Finding> out;
        for (int k : missing) {
            if (k >= static_cast<int>(inclusions.size())) continue;
            const core::Inclusion& inc = inclusions[static_cast<size_t>(k)];
            size_t at = include_tag(loaded, inc);
            out.push_back({at, places.at(at), "Error : Can't find the file '" + inc.name + "'"});
        }
        core::reset();
        return out;
    }
    if (!ok) {
        Finding f;
        f.place.file = shown_name;
        f.message = core::one_line(core::error_text());
        core::reset();
        return {f};
    }
    return check_source(loaded, inclusions, shown_name);
}

std::string format_finding(const Finding& f) {
    return f.place.file + ":" + std::to_string(f.place.line) + ":" +
           std::to_string(f.place.column) + ": " + f.message;
}

}  // namespace zor::runtime
