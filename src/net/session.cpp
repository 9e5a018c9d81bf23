// The session's state and the two halves of the kit's event handling. The exchange is
// lock-step: the server answers each client as soon as that client's data arrives
// (with everything the other participants sent during this pump), and a client speaks
// only in answer to the server.
#include "net/session.h"

#include <SDL/SDL_net.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/errors.h"
#include "core/reader.h"
#include "net/receive.h"
#include "net/socket_kit.h"

namespace zor::net {

namespace {

Net g_net;

// What one read takes: the slots are 16,384 bytes and the terminator needs one.
constexpr int kReadMax = kBufferSize - 1;

// The refusal unit: "-1", its zero byte, and one more zero byte.
constexpr char kRefusal[4] = {'-', '1', 0, 0};

// Reads from a socket and keeps the text up to the first zero byte, as a received unit
// is a text with its terminator. 0 when nothing was queued.
int read_text(int socket, std::string& out) {
    char buf[kBufferSize];
    int n = kit::read(socket, buf, kReadMax);
    if (n <= 0) return 0;
    out.assign(buf, strnlen(buf, static_cast<size_t>(n)));
    return n;
}

// A text and its zero byte. The kit never waits for the peer; false when the
// connection failed or the peer has left more than the kit's bound unread.
bool send_unit(int socket, const std::string& text) {
    return kit::send(socket, text.c_str(), static_cast<int>(text.size()) + 1) >= 0;
}

// Reads and drops whatever a socket has queued.
void drain(int socket) {
    char buf[kBufferSize];
    while (kit::read(socket, buf, kReadMax) > 0) {
    }
}

int owner_of(int socket) {
    if (socket < 0 || socket >= kit::kMaxSockets) return -1;
    return g_net.socket_owner[static_cast<size_t>(socket)];
}

// Forgets client n and closes its socket.
void drop_client(int n) {
    Net& s = g_net;
    int socket = s.client_socket[static_cast<size_t>(n)];
    s.connected[static_cast<size_t>(n)] = 0;
    s.slots[static_cast<size_t>(n)].clear();
    if (n == s.biggest)
        while (s.biggest > 0 && !s.connected[static_cast<size_t>(s.biggest)]) --s.biggest;
    --s.clients;
    kit::close(socket);
    if (socket >= 0 && socket < kit::kMaxSockets) s.socket_owner[static_cast<size_t>(socket)] = -1;
    s.client_socket[static_cast<size_t>(n)] = -1;
}

// ---- server half ----

void server_accept(int socket) {
    Net& s = g_net;
    int n = 0;
    if (socket >= 0 && socket < kit::kMaxSockets)
        for (int i = 1; i <= kMaxClients; ++i)
            if (!s.connected[static_cast<size_t>(i)]) {
                n = i;
                break;
            }
    if (n == 0) {
        // One peer too many is refused; the others go on being served.
        kit::send(socket, kRefusal, sizeof kRefusal);
        kit::close(socket);
        core::recoverable("Error: Maximum number of supported clients reached\n");
        return;
    }
    if (s.socket_owner[static_cast<size_t>(socket)] != -1)
        core::fatal("Internal error: interference between clients\n");
    s.socket_owner[static_cast<size_t>(socket)] = n;
    s.client_socket[static_cast<size_t>(n)] = socket;
    if (n > s.biggest) s.biggest = n;
    ++s.clients;
    s.connected[static_cast<size_t>(n)] = 1;
    s.slots[static_cast<size_t>(n)].clear();
    if (!send_unit(socket, core::format_int(n)))
        core::recoverable("Error: Client number send failed\n");
}

void server_data(int socket) {
    Net& s = g_net;
    int n = owner_of(socket);
    if (n < 1 || !s.connected[static_cast<size_t>(n)]) {
        drain(socket);  // not a client of this server
        return;
    }
    std::string& slot = s.slots[static_cast<size_t>(n)];
    while (read_text(socket, slot) > 0) {
        s.relay = s.slots[0];
        for (int i = 1; i <= s.biggest; ++i) {
            std::string& other = s.slots[static_cast<size_t>(i)];
            if (!s.connected[static_cast<size_t>(i)]) {
                other.clear();
                continue;
            }
            if (other == "z") continue;
            if (s.relay.size() + other.size() + 1 >= static_cast<size_t>(kBufferSize)) {
                core::recoverable("Error: Can't Receive variable! Server buffer is full.\n");
                continue;
            }
            s.relay += other;
        }
        while (!s.relay.empty() && s.relay.back() == 'z') s.relay.pop_back();
        apply_messages(s.relay, s.own_number);
        if (s.relay.empty()) s.relay = "x";
        if (!send_unit(socket, s.relay)) s.status = -3;
        s.relay.clear();
        s.slots[0].clear();
        // The client may have gone while its data was applied (an error caught by the
        // script cannot close it, but be sure the socket is still this client's).
        if (!s.connected[static_cast<size_t>(n)] || owner_of(socket) != n) return;
    }
}

void server_close(int socket) {
    int n = owner_of(socket);
    if (n < 1 || !g_net.connected[static_cast<size_t>(n)]) {
        kit::close(socket);
        return;
    }
    drop_client(n);
}

// ---- client half (also a server after DISABLE_SERVER) ----

void client_data(int socket) {
    Net& s = g_net;
    if (socket != s.link_socket || !s.link_active) {
        // A connection that this program accepted: its peer is not the server this
        // program is a client of, so what it sends is read and dropped.
        drain(socket);
        return;
    }
    while (read_text(socket, s.receive_buffer) > 0) {
        const std::string& text = s.receive_buffer;
        if (!s.number_received) {
            s.own_number = core::to_int(text);
            if (s.own_number < 0) {
                core::recoverable("Error: Can't connect to a client\n");
            } else {
                s.send_buffer = "z";
                s.number_received = true;
            }
        } else if (!(!text.empty() && text.back() == 'z') && !(!text.empty() && text[0] == 'x')) {
            apply_messages(text, s.own_number);
        }
        if (!send_unit(socket, s.send_buffer)) {
            kit::close(socket);
            s.link_active = false;
            s.status = -2;
            core::recoverable("Error: Lost connection with the server - communication failed\n");
            return;
        }
        s.send_buffer = "z";
    }
}

void client_close(int socket) {
    Net& s = g_net;
    if (socket != s.link_socket) {
        // One of the connections this program accepted while serving.
        int n = owner_of(socket);
        if (n >= 1 && s.connected[static_cast<size_t>(n)])
            drop_client(n);
        else
            kit::close(socket);
        return;
    }
    if (s.own_number > 0) {
        kit::close(socket);
        s.link_active = false;
        s.status = -1;
        core::recoverable("Error: Lost connection with the server - it has been disabled\n");
    }
}

}  // namespace

void Net::reset_client_state() {
    for (int i = 0; i < kTableSize; ++i) {
        connected[static_cast<size_t>(i)] = 0;
        client_socket[static_cast<size_t>(i)] = -1;
        slots[static_cast<size_t>(i)].clear();
    }
    socket_owner.fill(-1);
    connected[0] = 1;
    status = 0;
    server_mode = false;
    biggest = 0;
    clients = 1;
    flushed = false;
    own_number = -1;
    number_received = false;
    send_buffer.clear();
    receive_buffer.clear();
}

Net& net() {
    return g_net;
}

void reset() {
    bool available = g_net.available;
    g_net = Net{};
    g_net.available = available;
}

void start() {
    if (g_net.available) return;
    if (SDLNet_Init() != 0) {
        fprintf(stderr, "Warning: %s\n", SDLNet_GetError());
        return;
    }
    if (kit::initialise() != 0) {
        fprintf(stderr, "Warning: %s\n", kit::error_text().c_str());
        SDLNet_Quit();
        return;
    }
    g_net.available = true;
}

void stop() {
    if (!g_net.available) return;
    kit::shut_down();
    SDLNet_Quit();
    g_net.available = false;
}

void handle_kit_event(const SDL_Event& e) {
    if (!kit::is_kit_event(e) || !g_net.available) return;
    int kind = kit::event_kind(e);
    if (kind < kit::kErrorEvent || kind > kit::kCloseEvent) return;
    if (!kit::take_event(e)) return;  // about a socket closed since
    int socket = kit::event_socket(e);
    if (g_net.server_mode) {
        switch (kind) {
            case kit::kErrorEvent:
                core::recoverable("Error: %s(%d)\n", kit::event_error(e).c_str(), socket);
                break;
            case kit::kAcceptEvent:
                server_accept(socket);
                break;
            case kit::kDataEvent:
                server_data(socket);
                break;
            case kit::kCloseEvent:
                server_close(socket);
                break;
        }
        return;
    }
    switch (kind) {
        case kit::kErrorEvent:
            core::recoverable("Error: %s\n", kit::event_error(e).c_str());
            break;
        case kit::kAcceptEvent:
            if (kit::send(socket, kRefusal, sizeof kRefusal) < 0)
                core::recoverable("Error: Client number send failed\n");
            break;
        case kit::kDataEvent:
            client_data(socket);
            break;
        case kit::kCloseEvent:
            client_close(socket);
            break;
    }
}

void end_of_pump() {
    g_net.flushed = true;
    for (int i = 1; i <= g_net.biggest; ++i) g_net.slots[static_cast<size_t>(i)].clear();
}

void pump_network() {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_USEREVENT) handle_kit_event(e);
    end_of_pump();
}

}  // namespace zor::net
