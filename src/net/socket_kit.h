// The socket kit: TCP sockets over SDL_net watched by a thread of its own, which
// queues what arrives per socket, sends on what a peer has not yet taken, and reports
// accepts, data and closes as SDL user events. The sessions above it only call these
// operations, none of which blocks.
#pragma once

#include <SDL/SDL.h>

#include <cstddef>
#include <string>

namespace zor::net::kit {

// Socket numbers run from 0 to kMaxSockets - 1. Listening and connecting take the
// lowest free number; accepted connections take the lowest free number from 1 on, so
// a client's connection to its server is socket 0.
constexpr int kMaxSockets = 128;

// Bytes a connection may hold that its peer has not taken yet. A peer that reads
// slowly gets them in order once it reads; one that does not read at all makes sends
// fail once the bound is reached, instead of stopping the program. 4 MiB is about four
// seconds of the heaviest exchange (a full 16 KiB buffer every frame at 60 frames a
// second), and only a peer that keeps writing without reading fills it, since the
// sessions send only in answer to what arrives.
constexpr size_t kSendQueueLimit = 4 * 1024 * 1024;

// What an event reports (the event's `code`).
enum EventKind { kErrorEvent = 0, kAcceptEvent = 1, kDataEvent = 2, kCloseEvent = 3 };

// Starts the kit's thread (after SDLNet_Init). 0, or -1 with error_text() set.
int initialise();
// The kit's last error as text.
std::string error_text();
// Starts accepting connections on the port: the listening socket's number, or -1.
int listen(int port);
// The system descriptor of this process's socket listening on the port, or -1.
int listening_descriptor(int port);
// Opens a connection to host:port: its socket number, or -1.
int connect(const char* host, int port);
// Moves up to max bytes received on the socket into buf; 0 when nothing is queued.
// Never blocks.
int read(int socket, char* buf, int max);
// Sends len bytes on the socket without blocking: what the system does not take at
// once waits in the socket's queue and the kit's thread sends it on, in order. -1,
// with nothing of the bytes sent, when the connection has failed or the queue and
// these bytes would pass kSendQueueLimit.
int send(int socket, const void* data, int len);
// Closes the socket; its number is free again once the kit's thread has let it go.
// Bytes still queued for it are dropped.
void close(int socket);
// Stops the thread and closes every socket, dropping what is queued. initialise() may
// follow.
void shut_down();

// A kit event is an SDL_USEREVENT; these read it.
bool is_kit_event(const SDL_Event& e);
int event_kind(const SDL_Event& e);
int event_socket(const SDL_Event& e);
std::string event_error(const SDL_Event& e);
// False for an event about a socket that has been closed (and perhaps reused) since.
// For a data event, true also re-arms the socket: data arriving from now on posts a
// new event.
bool take_event(const SDL_Event& e);

// Statistics for tests and benchmarks.
struct Stats {
    long wakeups = 0;       // returns from the socket-set check
    long posted = 0;        // events posted
    long post_retries = 0;  // events held back because the SDL queue was full
    int open_sockets = 0;
};
Stats stats();

}  // namespace zor::net::kit
