// Client/server sessions: the network's state, its start and stop, and the handling
// of the socket kit's events that the event pump hands over.
#pragma once

#include <SDL/SDL.h>

#include <array>
#include <string>

#include "core/commands.h"
#include "net/socket_kit.h"

namespace zor::net {

constexpr int kMaxClients = 100;  // client numbers 1..100; 0 is the server
constexpr int kTableSize = kMaxClients + 1;
constexpr int kBufferSize = 16384;  // every buffer and slot, terminator included
constexpr int kDefaultPort = 4135;

struct Net {
    // Set by start() when SDL_net and the kit came up; kept across reset().
    bool available = false;
    int port = kDefaultPort;
    bool server_mode = false;
    bool link_active = false;
    int own_number = -1;  // -1 until the server sent it, -2 after the wait timed out
    bool number_received = false;
    int status = 0;
    Uint32 connect_time = 0;
    int link_socket = 0;                          // the kit socket of the connection to the server
    std::array<int, kTableSize> connected{};      // per client number
    std::array<int, kTableSize> client_socket{};  // per client number: kit socket
    // Per kit socket number (the kit bounds them): the client number using it.
    std::array<int, kit::kMaxSockets> socket_owner{};
    int clients = 1;
    int biggest = 0;
    std::array<std::string, kTableSize> slots;  // slot 0: the server's outgoing messages
    std::string relay;
    std::string send_buffer;
    std::string receive_buffer;
    bool flushed = false;

    Net() { reset_client_state(); }
    // The client state that CONNECT_TO starts from.
    void reset_client_state();
};

Net& net();

// Start-up values of everything but the available flag.
void reset();

// SDL_net and the kit: a failure is a warning on standard error, and the network
// stays unavailable. stop() shuts down what start() brought up.
void start();
void stop();

// One kit event (an SDL_USEREVENT) from the event pump, in queue order.
void handle_kit_event(const SDL_Event& e);
// The step after the pump has emptied the queue.
void end_of_pump();
// A pump of the network's own: hands every user event in the SDL queue to
// handle_kit_event and ends with end_of_pump. Other events are dropped.
void pump_network();

extern const core::CommandTable kNetCommands;

}  // namespace zor::net
