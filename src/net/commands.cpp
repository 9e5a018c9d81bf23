// The network's script commands: the port, serving and connecting, the status queries,
// the wait for this program's client number, and SEND, which appends one variable
// message to the buffer that goes out with the next exchange.
#include <SDL/SDL.h>

#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/reader.h"
#include "core/state.h"
#include "core/vars.h"
#include "net/receive.h"
#include "net/session.h"
#include "net/socket_kit.h"

namespace zor::net {

namespace {

constexpr Uint32 kNumberWaitMs = 10000;

std::string string_param() {
    return core::resolve_string(core::raw_param());
}

void write_int_result(int value) {
    core::result_value_params(1, 1);
    if (!net().available) return;
    core::result_write(1, value);
}

void cmd_set_port() {
    core::count_check(1);
    core::value_params(1);
    if (!net().available) return;
    net().port = static_cast<int>(core::trunc_to_long(core::state().rd.params[1]));
}

void cmd_enable_server() {
    core::count_check(0);
    Net& s = net();
    if (!s.available) return;
    kit::listen(s.port);  // a port already listened on stays as it is
    s.server_mode = true;
    s.link_active = true;
    s.status = 0;
}

void cmd_disable_server() {
    core::count_check(0);
    Net& s = net();
    if (!s.available) return;
    bool was_serving = s.server_mode;
    s.link_active = false;
    s.server_mode = false;
    if (!was_serving) core::recoverable("Error: Server is not enabled\n");
}

void cmd_connect_to() {
    core::count_check(1);
    std::string host = string_param();
    Net& s = net();
    if (!s.available || s.link_active) return;
    s.reset_client_state();
    s.connect_time = SDL_GetTicks();
    int socket = kit::connect(host.c_str(), s.port);
    if (socket < 0) {
        core::recoverable("Error: Connection to server failed\n");
        return;
    }
    s.link_socket = socket;
    s.link_active = true;
}

void cmd_get_network_status() {
    core::count_check(1);
    write_int_result(net().status);
}

void cmd_get_number_of_clients() {
    core::count_check(1);
    write_int_result(net().clients);
}

void cmd_get_biggest_client_number() {
    core::count_check(1);
    write_int_result(net().biggest);
}

void cmd_get_client_status() {
    core::count_check(2);
    core::result_value_params(2, 1);
    // Numbers outside the table have no client: they give 0.
    long n = core::trunc_to_long(core::state().rd.params[2]);
    int status = 0;
    if (n >= 0 && n < kTableSize) status = net().connected[static_cast<size_t>(n)];
    core::result_write(1, status);
}

void cmd_get_client_number() {
    core::count_check(1);
    core::result_value_params(1, 1);
    Net& s = net();
    if (!s.available) return;
    core::ResultDesc target = core::state().rd.results[1];
    if (s.server_mode) s.own_number = 0;
    if (!s.link_active) core::fatal("Error: Not connected to a server\n");
    while (s.own_number == -1) {
        if (auto pump = core::hooks().event_pump)
            pump();
        else
            pump_network();
        if (s.own_number != -1) break;
        if (SDL_GetTicks() - s.connect_time > kNumberWaitMs) {
            fputs("Warning: connection too slow or server is busy.\n", stderr);
            s.own_number = -2;
            break;
        }
        SDL_Delay(1);  // the wait sleeps between pumps instead of spinning
    }
    core::write_result(target, s.own_number);
    if (s.own_number >= kTableSize) core::fatal("Error: Maximum number of clients reached\n");
}

// One variable message for the reference `name`.
bool build_record(const std::string& name, std::string& record) {
    Net& s = net();
    std::string head = core::format_int(s.own_number);
    auto field = [&](char kind, const std::string& value) {
        record = head;
        record += kFieldEnd;
        record += kind;
        record += kFieldEnd;
        record += name;
        record += kFieldEnd;
        record += value;
        record += kRecordEnd;
    };
    if (name.find('[') != std::string::npos) {
        core::ResultDesc d = core::resolve_result_variable(name);
        if (d.kind == core::kMatrix && d.element) {
            field('3', core::format_float(*d.element));
            return true;
        }
    } else {
        std::string word = core::first_word(name);
        core::Found f = core::numeric_find(word);
        if (f.kind == core::kNoKind && core::object_lookup(word).kind == core::kNoKind)
            core::numeric_lookup(word);  // reports the undefined name
        if (f.kind == core::kInt) {
            field('1', core::format_int(core::var(core::kInt, f.index).ival));
            return true;
        }
        if (f.kind == core::kFloat) {
            field('2', core::format_float(core::var(core::kFloat, f.index).fval));
            return true;
        }
        if (f.kind == core::kString) {
            const core::Slot& v = core::var(core::kString, f.index);
            if (!v.has_text)
                core::fatal(s.server_mode ? "\nError: STRING variable %s is empty\n"
                                          : "Error: STRING variable %s is empty\n",
                            name.c_str());
            // The receiver reads a value up to the first byte 31, and a unit up to its
            // first zero byte: the text goes as far as the first of them, so that what
            // follows in it can never be read as further messages.
            field('4', v.text.substr(0, v.text.find_first_of(std::string("\x1f\0", 2))));
            return true;
        }
    }
    core::recoverable(
        "Error: Can't SEND %s! Only INT, FLOAT and STRING variables and MATRIX elements can be "
        "sent\n",
        name.c_str());
    return false;
}

void cmd_send() {
    core::count_check(1);
    std::string name = string_param();
    Net& s = net();
    if (!s.available) return;
    std::string record;
    if (!build_record(name, record)) return;
    std::string& out = s.server_mode ? s.slots[0] : s.send_buffer;
    // A buffer left over from before the last pump is discarded before it is measured.
    if (s.flushed) {
        s.flushed = false;
        out.clear();
    }
    if (out.size() + record.size() + 1 >= static_cast<size_t>(kBufferSize)) {
        out.clear();
        s.flushed = false;
        core::recoverable(s.server_mode
                              ? "Error: Can't SEND variable! Client network buffer is full.\n"
                              : "Error: Can't SEND variable! Client network buffer is full\n");
        return;
    }
    out += record;
}

const core::CommandDef kDefs[] = {
    {"SET_PORT", cmd_set_port},
    {"ENABLE_SERVER", cmd_enable_server},
    {"DISABLE_SERVER", cmd_disable_server},
    {"CONNECT_TO", cmd_connect_to},
    {"GET_NETWORK_STATUS", cmd_get_network_status},
    {"GET_NUMBER_OF_CLIENTS", cmd_get_number_of_clients},
    {"GET_BIGGEST_CLIENT_NUMBER", cmd_get_biggest_client_number},
    {"GET_CLIENT_STATUS", cmd_get_client_status},
    {"GET_CLIENT_NUMBER", cmd_get_client_number},
    {"SEND", cmd_send},
};

}  // namespace

const core::CommandTable kNetCommands = core::table_of(kDefs);

}  // namespace zor::net
