// The script's commands on Wii remotes: enabling and disabling them, their count, name,
// buttons, acceleration, orientation and pointer, smoothing, LEDs, rumble and the
// transport.
#include "input/remote_commands.h"

#include <array>
#include <string>

#include "core/errors.h"
#include "core/flow.h"
#include "core/reader.h"
#include "core/vars.h"
#include "input/remotes.h"

namespace zor::input {

namespace {

// Maps the script's Wii remote commands onto the functions of remotes.h. Each handler checks its
// parameter count, reads its parameters in script order, and then asks for or changes the state of
// one remote or of all of them. Conditions go to core::add_test and results into script variables.
// The handlers keep no state of their own, and the table at the end gives them their command
// names.
struct ButtonName {
    const char* name;
    int mask;
};
// The masks are the same bits that take_buttons tracks in remote_protocol.cpp, so the two lists
// have to agree.
constexpr ButtonName kButtonNames[] = {
    {"REMOTE_2", 1},       {"REMOTE_1", 2},      {"REMOTE_B", 4},       {"REMOTE_A", 8},
    {"REMOTE_MINUS", 16},  {"REMOTE_HOME", 128}, {"REMOTE_LEFT", 256},  {"REMOTE_RIGHT", 512},
    {"REMOTE_DOWN", 1024}, {"REMOTE_UP", 2048},  {"REMOTE_PLUS", 4096},
};

// A remote button name: its mask; any other name is a fatal error.
int button_param() {
    core::keyword_param();
    // The entry is found by comparing the keyword just read with each name in turn, so
    // keyword_param must come first.
    for (const ButtonName& b : kButtonNames)
        if (core::keyword_is(b.name)) return b.mask;
    core::fatal("Error: invalid remote button\n");
}

long number_param() { return core::trunc_to_long(core::number_param().value); }

// The remote number after count results.
long number_after_results(int results) {
    // The result variables come first and the remote number last. With 3 results this reads 4
    // parameters and takes the number from params[4]; the results are written later as 1 to 3.
    core::result_value_params(results + 1, results);
    return core::trunc_to_long(core::state().rd.params[static_cast<size_t>(results) + 1]);
}

void cmd_enable_remotes() {
    core::count_check(0);
    enable_remotes();
}

void cmd_disable_remotes() {
    core::count_check(0);
    remote_shutdown();
}

void cmd_get_remotes_number() {
    core::count_check(1);
    core::result_value_params(1, 1);
    core::result_write(1, remotes_number());
}

void cmd_get_remote_name() {
    core::count_check(2);
    core::resolve_into_param_text(core::param_text(core::kModeRaw));
    std::string var = core::first_word(core::state().rd.ptext);
    core::Found f = core::numeric_find(var);
    // The index is used as a string slot below, so a variable of another kind must not get past
    // this point.
    if (f.kind != core::kString)
        core::fatal("Error: The first parameter must be a STRING variable.\n");
    long n = number_param();
    std::string name;
    // A failed lookup is not an error for the script; it stores the text "unknown".
    if (!remote_name(n, name)) name = "unknown";
    core::Slot& s = core::var(core::kString, f.index);
    s.text = name;
    s.has_text = true;
}

void cmd_if_is_pressed_remote() {
    core::count_check(2);
    // Kept in a variable so that the button is read before the remote number. C++ does not fix the
    // order in which call arguments are evaluated, so reading both inside the call could swap
    // them.
    int mask = button_param();
    core::add_test(remote_button(number_param(), mask));
}

void cmd_if_is_not_pressed_remote() {
    core::count_check(2);
    int mask = button_param();
    core::add_test(!remote_button(number_param(), mask));
}

void cmd_release_remote_button() {
    core::count_check(2);
    int mask = button_param();
    release_remote_button(number_param(), mask);
}

void cmd_if_is_remote_connected() {
    core::count_check(1);
    core::add_test(remote_connected(number_param()));
}

// Without a remote the motion and pointer queries store zeros.
void cmd_get_remote_acceleration() {
    core::count_check(4);
    long n = number_after_results(3);
    std::array<float, 3> a{}, o{};
    remote_motion(n, a, o);
    // The script's axes differ from the record's: the results are the first value negated, then
    // the third, then the second. A record value of (0.5, 0.25, 1) is stored as -0.5, 1, 0.25.
    core::result_write(1, -static_cast<double>(a[0]));
    core::result_write(2, a[2]);
    core::result_write(3, a[1]);
}

void cmd_get_remote_orientation() {
    core::count_check(4);
    long n = number_after_results(3);
    std::array<float, 3> a{}, o{};
    remote_motion(n, a, o);
    // Same change of order as for the acceleration, but with no sign change.
    core::result_write(1, o[0]);
    core::result_write(2, o[2]);
    core::result_write(3, o[1]);
}

void cmd_get_remote_cursor_position() {
    core::count_check(3);
    long n = number_after_results(2);
    // The zeros are what the script gets when remote_cursor leaves them untouched.
    int x = 0, y = 0;
    remote_cursor(n, x, y);
    core::result_write(1, x);
    core::result_write(2, y);
}

void cmd_enable_remote_smooth() {
    core::count_check(2);
    long window = number_param();
    long n = number_param();
    // The range is applied while the value is still a long, so the later cast to int cannot lose
    // anything. 0 becomes 1 and 250 becomes 100, the size of the ring; a window of 0 is thus left
    // to DISABLE_REMOTE_SMOOTH.
    if (window < 1) window = 1;
    if (window > kRingSize) window = kRingSize;
    set_remote_smoothing(n, static_cast<int>(window));
}

void cmd_disable_remote_smooth() {
    core::count_check(1);
    // A window of 0 makes take_acceleration skip the ring and use each sample as it comes.
    set_remote_smoothing(number_param(), 0);
}

template <bool On>
void cmd_remote_led() {
    core::count_check(2);
    // The LED comes before the remote number in the script, the reverse of the order in the call
    // below, so it is read first.
    long led = number_param();
    set_remote_led(number_param(), led, On);
}

template <bool On>
void cmd_remote_rumble() {
    core::count_check(1);
    set_remote_rumble(number_param(), On);
}

// Only the two listed words are accepted; with any other the type is not set and the command ends
// in a fatal error.
void cmd_set_remote_communication_type() {
    core::count_check(1);
    core::keyword_param();
    if (core::keyword_is("STANDARD"))
        set_communication_type(kStandard);
    else if (core::keyword_is("HID"))
        set_communication_type(kHid);
    else
        core::fatal("Error: invalid remote communication type\n");
}

// The LED and rumble pairs share one template each, and the bool argument in the row is what makes
// a command switch on or off.
const core::CommandDef kDefs[] = {
    {"ENABLE_REMOTES", cmd_enable_remotes},
    {"DISABLE_REMOTES", cmd_disable_remotes},
    {"GET_REMOTES_NUMBER", cmd_get_remotes_number},
    {"GET_REMOTE_NAME", cmd_get_remote_name},
    {"IF_IS_PRESSED_REMOTE", cmd_if_is_pressed_remote},
    {"IF_IS_NOT_PRESSED_REMOTE", cmd_if_is_not_pressed_remote},
    {"RELEASE_REMOTE_BUTTON", cmd_release_remote_button},
    {"IF_IS_REMOTE_CONNECTED", cmd_if_is_remote_connected},
    {"GET_REMOTE_ACCELERATION", cmd_get_remote_acceleration},
    {"GET_REMOTE_ORIENTATION", cmd_get_remote_orientation},
    {"GET_REMOTE_CURSOR_POSITION", cmd_get_remote_cursor_position},
    {"ENABLE_REMOTE_SMOOTH", cmd_enable_remote_smooth},
    {"DISABLE_REMOTE_SMOOTH", cmd_disable_remote_smooth},
    {"ENABLE_REMOTE_LED", cmd_remote_led<true>},
    {"DISABLE_REMOTE_LED", cmd_remote_led<false>},
    {"ENABLE_REMOTE_RUMBLE", cmd_remote_rumble<true>},
    {"DISABLE_REMOTE_RUMBLE", cmd_remote_rumble<false>},
    {"SET_REMOTE_COMMUNICATION_TYPE", cmd_set_remote_communication_type},
};

}  // namespace

// The header's extern declaration gives this const external linkage; without it the table would be
// local to this file.
const core::CommandTable kRemoteCommands = core::table_of(kDefs);

}  // namespace zor::input
