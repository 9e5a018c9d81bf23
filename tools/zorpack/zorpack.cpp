// zorpack: makes a standalone program from a script. The output is the bare runtime
// image, the script marker and the script in its loaded form, scrambled. With --runner
// the marker marks the output as the development runner, which takes its first argument
// as the script to run (the build makes build/runzor this way from loader.zor).
// `zorpack film ...` is the film maker instead (film.cpp).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/payload.h"
#include "core/source.h"
#include "core/state.h"
#include "film.h"
#include "runtime/script_check.h"
#include "zor_version.h"

extern "C" const unsigned char zor_bare_image_start[];
extern "C" const unsigned char zor_bare_image_end[];

namespace {

const char kUsage[] =
    "usage: zorpack [--runner] [--no-check] SCRIPT -o OUTPUT\n"
    "       zorpack check SCRIPT...\n"
    "       zorpack film -o OUT.film [--rate N] [--size WxH] [--music FILE]\n"
    "                    PICTURE_OR_FOLDER...\n"
    "       zorpack --version | --help\n";

int usage() {
    fputs(kUsage, stderr);
    return 2;
}

struct Found {
    size_t all = 0;
    size_t errors = 0;  // the findings that stop a run; the others are warnings
};

// Checks one script from its own folder, as the runner runs it; prints each finding.
Found check_one(const std::string& script) {
    std::string folder, file = script;
    size_t slash = script.rfind('/');
    if (slash != std::string::npos) {
        folder = script.substr(0, slash + 1);
        file = script.substr(slash + 1);
    }
    char* here = getcwd(nullptr, 0);
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        fprintf(stdout, "%s:1:1: Error : Can't find the file '%s'\n", script.c_str(), script.c_str());
        free(here);
        return Found{1, 1};
    }
    std::vector<zor::runtime::Finding> found = zor::runtime::check_script_file(file, file);
    if (here) {
        if (chdir(here) != 0) {
        }
        free(here);
    }
    Found counts;
    for (zor::runtime::Finding& f : found) {
        if (!f.place.file.empty() && f.place.file[0] != '/') f.place.file = folder + f.place.file;
        puts(zor::runtime::format_finding(f).c_str());
        ++counts.all;
        if (f.message.rfind("Warning", 0) != 0) ++counts.errors;
    }
    fflush(stdout);
    return counts;
}

// Prints the count after the findings; the status is 1 when there were any.
int report_count(size_t count, size_t scripts) {
    if (count == 0)
        printf("no mistakes found in %zu script%s\n", scripts, scripts == 1 ? "" : "s");
    else
        printf("%zu mistake%s found in %zu script%s\n", count, count == 1 ? "" : "s", scripts,
               scripts == 1 ? "" : "s");
    fflush(stdout);
    return count == 0 ? 0 : 1;
}

int check_main(int argc, char** argv) {
    if (argc < 2) return usage();
    size_t count = 0;
    for (int i = 1; i < argc; ++i) count += check_one(argv[i]).all;
    return report_count(count, static_cast<size_t>(argc - 1));
}

void help() {
    fputs(kUsage, stdout);
    fputs("\n"
          "zorpack SCRIPT -o OUTPUT packs the script in its loaded form (comments removed,\n"
          "tag names upper-cased, INCLUDE expanded) into OUTPUT, a standalone program.\n"
          "The script is checked first (as zorpack check does) and packed only when the\n"
          "check finds no mistake; --no-check packs it unchecked.\n"
          "zorpack check SCRIPT... reports each mistake as FILE:LINE:COLUMN: message,\n"
          "then a count; the status is 1 when it found any.\n"
          "zorpack film makes a film from pictures (see the README).\n",
          stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "film") == 0) return zorpack::film_main(argc - 1, argv + 1);
    if (argc >= 2 && strcmp(argv[1], "check") == 0) return check_main(argc - 1, argv + 1);
    if (argc == 2 && (strcmp(argv[1], "--version") == 0 || strcmp(argv[1], "-v") == 0)) {
        printf("zorpack %s\n", ZOR_VERSION);
        return 0;
    }
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-?") == 0)) {
        help();
        return 0;
    }
    std::string script, output;
    bool runner = false, no_check = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (strcmp(argv[i], "--runner") == 0)
            runner = true;
        else if (strcmp(argv[i], "--no-check") == 0)
            no_check = true;
        else if (script.empty())
            script = argv[i];
        else
            return usage();
    }
    if (script.empty() || output.empty()) return usage();

    std::string loaded;
    try {
        zor::core::reset();
        zor::core::state().run.first_load = false;
        loaded = zor::core::loaded_form(script);
    } catch (const zor::core::Quit&) {
        std::string msg = zor::core::error_text();
        while (!msg.empty() && msg[0] == '\n') msg.erase(0, 1);
        fprintf(stderr, "zorpack: %s", msg.c_str());
        if (msg.empty() || msg.back() != '\n') fputc('\n', stderr);
        return 1;
    }

    // A script with mistakes the check finds for sure is not packed; warnings (names the
    // run finds only by ignoring case or reading "\" as "/") are shown but do not stop it.
    if (!no_check && check_one(script).errors > 0) {
        fprintf(stderr,
                "zorpack: '%s' not packed: mend the mistakes above, or pack it with --no-check\n",
                script.c_str());
        return 1;
    }

    zor::core::payload::scramble(reinterpret_cast<unsigned char*>(&loaded[0]), loaded.size());
    std::string tmp = output + ".zorpack-tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "zorpack: cannot write '%s': %s\n", output.c_str(), strerror(errno));
        return 1;
    }
    size_t image = static_cast<size_t>(zor_bare_image_end - zor_bare_image_start);
    std::string marker = zor::core::payload::marker_bytes(runner);
    bool ok = fwrite(zor_bare_image_start, 1, image, f) == image &&
              fwrite(marker.data(), 1, marker.size(), f) == marker.size() &&
              fwrite(loaded.data(), 1, loaded.size(), f) == loaded.size();
    ok = (fclose(f) == 0) && ok;
    if (!ok || chmod(tmp.c_str(), 0755) != 0 || rename(tmp.c_str(), output.c_str()) != 0) {
        fprintf(stderr, "zorpack: cannot write '%s': %s\n", output.c_str(), strerror(errno));
        remove(tmp.c_str());
        return 1;
    }
    return 0;
}
