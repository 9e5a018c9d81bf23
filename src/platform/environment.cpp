// Environment and host queries over the C library (getenv, setenv).
#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>

namespace zor::platform {

const char* os_type() {
    return "LINUX";
}

std::optional<std::string> get_env(const std::string& name) {
    const char* v = getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

int set_env(const std::string& name, const std::string& value) {
    if (setenv(name.c_str(), value.c_str(), 1) != 0) return errno;
    return 0;
}

std::optional<std::string> app_data_dir() {
    // The base directory rules: an empty or relative XDG_DATA_HOME is ignored.
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg);
    const char* home = getenv("HOME");
    if (home && *home) {
        std::string dir = home;
        if (dir.back() != '/') dir += '/';
        return dir + ".local/share";
    }
    return std::nullopt;
}

}  // namespace zor::platform
