// The script check against loading the same script for a run: a 10,000,000-character
// script (the loader's limit) of varied tags, with labels, procedures, blocks, keywords
// and an INCLUDE. "Loading for a run" is what start-up does before the first tag: the loaded
// form (comments, tag names, INCLUDE) and the label prescan. The check is measured on the
// file too: it loads the script the same way and then checks every tag. Rows:
// "workload | ours | reference | ratio | target", best of five rounds each, side by side.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/flow.h"
#include "core/source.h"
#include "core/state.h"
#include "runtime/runtime.h"
#include "runtime/script_check.h"

using namespace zor;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string make_script(size_t size) {
    std::string s = "// a long script\n<INT i, n, total><FLOAT x><STRING text><MATRIX m[10]>\n"
                    "<INCLUDE \"part.zor\">\n<JP start>\n"
                    "<PROC ADD2, INT a, INT b><LD total, a+b><END_PROC>\n<LABEL start>\n";
    const char* lines[] = {
        "<LD x, (i+2)*m[3]/7.5>  /* a comment */\n",
        "<FOR i, 0, i+1><IFS i, 10>{ <ADD total, i> <ADD2 i, 2> }\n",
        "<IFE n, 3>{ <LD text, \"three, or <so>\"> }<ELSE>{ <INC n> }\n",
        "<CP total, 100>[ <SUB total, 1> ]( <CALL sub> )\n",
        "<STRCAT text, \"x\"><GET_STRING_LENGTH n, text>   // the length\n",
        "<sin x, 0.5><SET_FPS 60><DELAY 0>\n",
        "<SET_BLEND_MODE alpha><IF_IS_PRESSED \"KEY_UP\">{ <INC n> }<SET_FOG_TYPE Linear>\n",
    };
    const size_t kinds = sizeof lines / sizeof lines[0];
    int label = 0;
    size_t k = 0;
    while (s.size() < size - 200) {
        s += lines[k++ % kinds];
        if (k % 1000 == 0) s += "<LABEL l" + std::to_string(label++) + ">\n";
    }
    s += "<LABEL sub><RET>\n<EXIT>\n";
    while (s.size() < size) s += ' ';
    return s;
}

}  // namespace

int main() {
    runtime::connect();
    const size_t kSize = 10000000;
    {
        FILE* f = fopen("bench_check_script.zor", "wb");
        std::string script = make_script(kSize);
        fwrite(script.data(), 1, script.size(), f);
        fclose(f);
        f = fopen("part.zor", "wb");
        fputs("<INC n>\n", f);
        fclose(f);
    }
    runtime::parameter_counts();  // learnt once per process, as zorpack check does
    double best_load = 1e9, best_check = 1e9;
    size_t findings = 0;
    for (int round = 0; round < 5; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        core::reset();
        core::state().run.quit_delay_ms = 0;
        core::state().run.first_load = false;
        core::load_script_file("bench_check_script.zor");
        core::label_prescan();
        best_load = std::min(best_load, seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        findings = runtime::check_script_file("bench_check_script.zor", "bench.zor").size();
        best_check = std::min(best_check, seconds_since(t0));
    }
    remove("bench_check_script.zor");
    remove("part.zor");
    if (findings != 0) {
        fprintf(stderr, "bench_check: the script has %zu findings\n", findings);
        return 1;
    }
    printf("%-58s | %9.1f ms | %9.1f ms | %6.2f | %s\n",
           "zorpack check of a 10,000,000-char script vs its load", best_check * 1e3,
           best_load * 1e3, best_check / best_load, "<= 2");
    return best_check / best_load <= 2.0 ? 0 : 1;
}
