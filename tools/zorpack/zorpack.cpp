// zorpack: makes a standalone program from a script. The output is the bare runtime
// image, the script marker and the script in its loaded form, scrambled. With --runner
// the marker marks the output as the development runner, which takes its first argument
// as the script to run (the build makes build/runzor this way from loader.zor).
// `zorpack film ...` is the film maker instead (film.cpp).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/payload.h"
#include "core/source.h"
#include "core/state.h"
#include "film.h"

extern "C" const unsigned char zor_bare_image_start[];
extern "C" const unsigned char zor_bare_image_end[];

namespace {

int usage() {
    fputs(
        "usage: zorpack [--runner] SCRIPT -o OUTPUT\n"
        "       zorpack film -o OUT.film [--rate N] [--size WxH] [--music FILE]\n"
        "                    PICTURE_OR_FOLDER...\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "film") == 0) return zorpack::film_main(argc - 1, argv + 1);
    std::string script, output;
    bool runner = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (strcmp(argv[i], "--runner") == 0)
            runner = true;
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
