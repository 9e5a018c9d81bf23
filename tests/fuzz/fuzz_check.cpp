// Fuzzes the script check: any input is loaded and checked (never a crash or a hang),
// then walked as the script fuzz target walks it, each library tag getting its count
// check too. When that walk reaches EXIT without an error, no tag it executed may have
// been reported as an unknown command or a wrong parameter count (of a command or of a
// procedure call), and no interpreter tag it executed (which looks its variables up and
// declares its names for real) as using an undeclared name or declaring one twice. The
// walk also lets each library tag with a keyword parameter decide on its word for real
// (the handler stops at its decision, see KeywordAccepted): a tag whose word the walk saw
// accepted may carry no finding at all.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "fuzz_script_common.h"
#include "runtime/script_check.h"

using namespace zor::core;

namespace {

bool is_count_or_name_finding(const std::string& message) {
    return message.find("not found") != std::string::npos ||
           message.find("parameters") != std::string::npos;
}

bool is_variable_finding(const std::string& message) {
    return message.find("is not defined") != std::string::npos ||
           message.find("already exists as") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    zor::runtime::connect();
    static const std::unordered_set<std::string> kInternal = fuzz::interpreter_commands();
    const auto& counts = zor::runtime::parameter_counts();
    const auto& roles = zor::runtime::parameter_roles();
    std::string src;
    std::vector<Inclusion> inclusions;
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    try {
        RefuseErrors refuse;
        src = transform_script(std::string(reinterpret_cast<const char*>(data), size), false);
        expand_includes(src, fuzz::fake_include, &inclusions);
    } catch (...) {
        return 0;  // the loader refused it: nothing to check
    }
    std::vector<zor::runtime::Finding> findings =
        zor::runtime::check_source(src, inclusions, "fuzz.zor");

    // The walk, recording where each executed tag stood.
    std::unordered_set<int> executed;
    std::unordered_set<int> executed_internal;  // run for real, not only read
    std::unordered_set<int> words_accepted;     // keyword tags whose word was accepted
    bool clean_end = false;
    reset();
    state().run.quit_delay_ms = 0;
    state().run.first_load = false;
    try {
        state().rd.src = src;
        prepare_run();
        Reader& r = state().rd;
        for (int step = 0; step < fuzz::kMaxSteps && r.pos < static_cast<int>(r.src.size());
             ++step) {
            statement_advance();
            r.read_mode = kModeRaw;
            executed.insert(r.tag_start);
            bool internal = kInternal.count(r.cmd.str()) > 0;
            if (r.cmd == "EXIT" || internal || find_label(r.cmd, true) >= 0) {
                if (internal && r.cmd == "MATRIX") break;  // sizes the script chooses
                if (internal) executed_internal.insert(r.tag_start);
                execute();
                continue;
            }
            auto it = counts.find(r.cmd.str());
            if (it == counts.end()) fatal("Error: Command %s not found\n", r.cmd.c_str());
            if (it->second >= 0) count_check(it->second);
            auto keyword = roles.find(r.cmd.str());
            if (keyword != roles.end() && std::count(keyword->second.begin(), keyword->second.end(),
                                                     zor::runtime::kRoleKeyword) > 0) {
                int at = r.pos;
                r.probing_keywords = true;
                r.probing_names = true;
                r.keyword_reads = 0;
                try {
                    hooks().commands.at(r.cmd.str())();
                } catch (const KeywordAccepted&) {
                    if (r.keyword_reads == 1) words_accepted.insert(r.tag_start);
                } catch (const NameProbeDone&) {
                }
                r.probing_keywords = false;
                r.probing_names = false;
                r.pos = at;
            }
            fuzz::read_all_parameters();
        }
    } catch (const Quit&) {
        clean_end = state().run.error == "NO ERROR\n";
    }
    reset();
    if (!clean_end) return 0;
    for (const auto& f : findings)
        if ((is_count_or_name_finding(f.message) && executed.count(static_cast<int>(f.pos))) ||
            (is_variable_finding(f.message) && executed_internal.count(static_cast<int>(f.pos))) ||
            words_accepted.count(static_cast<int>(f.pos)))
            __builtin_trap();
    return 0;
}
