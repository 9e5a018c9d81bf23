// The host's name, its environment variables and the user's application-data folder,
// as the system commands see them.
#pragma once

#include <optional>
#include <string>

namespace zor::platform {

// The operating system's name as scripts receive it.
const char* os_type();

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> get_env(const std::string& name);

// Sets an environment variable of the process. Returns 0 or the errno of the failure.
int set_env(const std::string& name, const std::string& value);

// The user's application-data folder: $XDG_DATA_HOME when it holds an absolute path,
// else $HOME/.local/share; nothing when neither is known.
std::optional<std::string> app_data_dir();

}  // namespace zor::platform
