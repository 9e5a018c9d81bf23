// The commands that connect a script to its host: the OS name, environment variables,
// the application-data folder, arguments, files and directories, EXEC, LAUNCH_BROWSER,
// QUIT, the version number and the error-message commands.
#include "core/system.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "core/errors.h"
#include "core/flow.h"
#include "core/reader.h"
#include "core/state.h"
#include "core/vars.h"
#include "platform/disk_names.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"

namespace zor::core {

namespace {

// Kept outside State, so assigning a fresh State{} does not touch it; core reset() therefore calls
// reset_system() as well. The text commands share it through system_state(), where they note the
// STRING slot being filled.
SystemState g_system;

Reader& rd() {
    return state().rd;
}

// A name text: the parameter-text reader in raw mode, resolved into the parameter text.
std::string name_text() {
    resolve_into_param_text(param_text(kModeRaw));
    // Returned as a copy, because the next parameter resolved into the parameter text overwrites
    // ptext.
    return rd().ptext;
}

// A raw text: the raw parameter reader, then string resolution (may hold commas).
std::string raw_text() {
    return resolve_string(raw_param());
}

// The STRING variable that a name must denote; other kinds report message.
Slot& string_variable(std::string name, const char* message) {
    // The lookup covers the namespace shared by INT, FLOAT, MATRIX and STRING, so a name held by a
    // number is found too and has to be refused by its kind.
    Found f = numeric_lookup(name);
    if (f.kind != kString) fatal("%s", message);
    return var(kString, f.index);
}

constexpr char kParameterMustBeString[] = "Error: The parameter must be a STRING variable.\n";
constexpr char kFirstMustBeString[] = "Error: First parameter must be a STRING variable.\n";

void store(Slot& s, std::string text) {
    s.text = std::move(text);
    // Set even when the text is empty: the variable then counts as holding a text, which is what
    // require_text() in the text commands tests.
    s.has_text = true;
}

void cmd_get_os_type() {
    count_check(1);
    Slot& s = string_variable(name_text(), kParameterMustBeString);
    store(s, platform::os_type());
}

void cmd_get_env() {
    count_check(2);
    // Each read continues where the previous one stopped in the source, so the target must be read
    // before the name.
    Slot& s = string_variable(raw_text(), kParameterMustBeString);
    std::string name = raw_text();
    // An unset variable gives the four letters NULL, which a script cannot tell from a variable
    // whose value is that text.
    store(s, platform::get_env(name).value_or("NULL"));
}

void cmd_set_env() {
    count_check(2);
    std::string name = raw_text();
    std::string value = raw_text();
    if (name.empty())
        fatal("Error: Invalid name of variable '%s'. It must be at least one character long.\n",
              name.c_str());
    // The environment stores entries as name=value, so a '=' inside the name would move the split
    // between the two.
    if (name.find('=') != std::string::npos)
        fatal(
            "Error: Invalid name of variable '%s'. The '=' character must not be present in "
            "the variable name.\n",
            name.c_str());
    if (value.empty())
        fatal("Error: Invalid value of variable '%s'. It must be at least one character long.\n",
              name.c_str());
    if (value.find('=') != std::string::npos)
        fatal("Error: Invalid value of variable '%s'. The '=' character must not be included.\n",
              name.c_str());
    if (platform::set_env(name, value) == ENOMEM)
        fatal("Error: Couldn't set environment variable '%s': Out of memory.\n", name.c_str());
}

void cmd_get_home_dir() {
    count_check(1);
    Slot& s = string_variable(name_text(), kParameterMustBeString);
    std::optional<std::string> dir = platform::app_data_dir();
    // HOME is asked only when there is no application-data folder at all; a folder reported as an
    // empty text goes straight to the "NULL" answer below.
    if (!dir) dir = platform::get_env("HOME");
    if (!dir || dir->empty()) {
        store(s, "NULL");
        return;
    }
    // Scripts can append a file name directly: "/home/u" is stored as "/home/u/", while "/" stays
    // as it is. The emptiness test above is what makes back() valid here.
    if (dir->back() != '/') *dir += '/';
    store(s, *dir);
}

void cmd_get_error_message() {
    count_check(1);
    Slot& s = string_variable(name_text(), kParameterMustBeString);
    std::string text = state().run.error;
    // "NO ERROR\n" reaches the script as "NO ERROR". The test is needed because pop_back() on an
    // empty string is undefined.
    if (!text.empty()) text.pop_back();  // the final line feed
    // Comes after the target has been checked, so a call with a wrong variable does not count as
    // having read the error.
    error_was_read();
    store(s, text);
}

void cmd_reset_error_message() {
    count_check(0);
    // Must precede the assignment: a warning the script never read is dealt with before its
    // message is replaced.
    tell_unread_warning();
    state().run.error = "NO ERROR\n";
}

void cmd_enable_error_catching() {
    count_check(0);
    // The stored message is left alone, so an error text from before this command can still be
    // read.
    state().run.catching = true;
}

void cmd_disable_error_catching() {
    count_check(0);
    state().run.catching = false;
    tell_unread_warning();
    state().run.error = "NO ERROR\n";
}

// The parameter count is not verified.
void cmd_exec() {
    resolve_into_param_text(raw_param());
    std::string command_line = rd().ptext;
    // Only -1 is treated as a failure to run; any other result is dropped, and the script does not
    // learn it.
    if (platform::run_command(command_line) == -1)
        fatal("Error: Can't execute '%s' file\n", command_line.c_str());
}

// The parameter count is not verified.
void cmd_quit() {
    quit_sequence();
}

void cmd_use_zor_version() {
    count_check(1);
    value_params(1);
    // Parameter slots are numbered from 1, as in the script.
    g_system.version = rd().params[1];
}

void cmd_get_zor_version() {
    count_check(1);
    // Reads the parameter as a place to write to, which result_write(1, ...) then fills.
    result_value_params(1, 1);
    result_write(1, g_system.version);
}

void cmd_get_number_of_arguments() {
    count_check(1);
    result_value_params(1, 1);
    result_write(1, static_cast<double>(state().run.args.size()));
}

void cmd_get_argument() {
    count_check(2);
    Slot& s = string_variable(name_text(), kFirstMustBeString);
    value_params(1);
    double n = rd().params[1];
    const std::vector<std::string>& args = state().run.args;
    // Written as a negated test so that NaN is refused too. It runs before truncation, so -0.5 is
    // an error rather than argument 0.
    if (!(n >= 0)) fatal("Error: You can't use a negative argument\n");
    // Fractions are cut off: 1.9 asks for argument 1.
    long index = trunc_to_long(n);
    // Arguments count from 0: with three of them, index 3 fails and the message gives 2 as the
    // last valid one. With none, every index fails and the message gives -1.
    if (index >= static_cast<long>(args.size()))
        fatal("Error: You can't get the argument %ld because the last valid parameter is %d\n",
              index, static_cast<int>(args.size()) - 1);
    store(s, args[static_cast<size_t>(index)]);
}

void cmd_if_file_exists() {
    count_check(1);
    // The answer goes to add_test() instead of a variable, which is why the command takes the path
    // as its single parameter.
    add_test(platform::open_resolved(raw_text(), platform::file_readable));
}

void cmd_mkdir() {
    count_check(1);
    std::string path = name_text();
    // Reported as recoverable, like the two delete commands, whereas a failed CHDIR is fatal.
    if (!platform::make_dir(path)) recoverable("Error: Can't create directory %s\n", path.c_str());
}

void cmd_chdir() {
    count_check(1);
    std::string path = name_text();
    // In archive mode only the folder inside the archive changes; the return keeps the process's
    // own working directory as it was.
    if (archive::archive_mode()) {
        if (!archive::change_archive_dir(path))
            fatal("Error: Can't find path in archive %s\n", path.c_str());
        return;
    }
    if (!platform::change_dir(path)) fatal("Error: Can't find path %s\n", path.c_str());
}

void cmd_delete_file() {
    count_check(1);
    // Read as a raw text, so the path may contain commas, unlike the one MKDIR takes.
    std::string path = raw_text();
    if (!platform::delete_file(path)) recoverable("Error: Can't delete file %s\n", path.c_str());
}

void cmd_delete_dir() {
    count_check(1);
    std::string path = raw_text();
    if (!platform::delete_dir(path))
        recoverable("Error: Can't delete directory %s\n", path.c_str());
}

void cmd_launch_browser() {
    count_check(1);
    std::string text = raw_text();
    if (!platform::open_document(text)) fatal("Error: Can't open browser for %s\n", text.c_str());
}

// Binds each script-visible name to its handler. Handlers take no arguments and return nothing:
// they read their own parameters from the shared reader, so a new command needs an entry here and
// its own count check.
const CommandDef kDefs[] = {
    {"GET_OS_TYPE", cmd_get_os_type},
    {"GET_ENV", cmd_get_env},
    {"SET_ENV", cmd_set_env},
    {"GET_HOME_DIR", cmd_get_home_dir},
    {"GET_ERROR_MESSAGE", cmd_get_error_message},
    {"RESET_ERROR_MESSAGE", cmd_reset_error_message},
    {"ENABLE_ERROR_CATCHING", cmd_enable_error_catching},
    {"DISABLE_ERROR_CATCHING", cmd_disable_error_catching},
    {"EXEC", cmd_exec},
    {"QUIT", cmd_quit},
    {"USE_ZOR_VERSION", cmd_use_zor_version},
    {"GET_ZOR_VERSION", cmd_get_zor_version},
    {"GET_NUMBER_OF_ARGUMENTS", cmd_get_number_of_arguments},
    {"GET_ARGUMENT", cmd_get_argument},
    {"IF_FILE_EXISTS", cmd_if_file_exists},
    {"MKDIR", cmd_mkdir},
    {"CHDIR", cmd_chdir},
    {"DELETE_FILE", cmd_delete_file},
    {"DELETE_DIR", cmd_delete_dir},
    {"LAUNCH_BROWSER", cmd_launch_browser},
};

}  // namespace

// Hands out the live object, so writes through the reference are seen by the commands here.
SystemState& system_state() {
    return g_system;
}
void reset_system() {
    g_system = SystemState{};
}

// The extern declaration in system.h gives this constant external linkage; a namespace-scope const
// without one would be private to this source file.
const CommandTable kSystemCommands = table_of(kDefs);

}  // namespace zor::core
