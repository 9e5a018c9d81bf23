// A scripted event source for the pump: batches of events, one batch per pump, each
// event with the mouse button mask and window position SDL would report while it is
// handled. Installed in SDL's place while the object lives.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>
#include <vector>

#include "input/input.h"

namespace zor::test {

struct FakeEvent {
    SDL_Event event;
    uint8_t buttons = 0;
    int x = 0, y = 0;
};

inline SDL_Event key_event(Uint8 type, int sym) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    // Any number, also outside SDL's key enumeration, stored as an event source would.
    std::underlying_type_t<SDLKey> raw = static_cast<std::underlying_type_t<SDLKey>>(sym);
    std::memcpy(&e.key.keysym.sym, &raw, sizeof raw);
    return e;
}
inline SDL_Event motion_event(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
    return e;
}
inline SDL_Event plain_event(Uint8 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

class FakeEvents {
   public:
    FakeEvents() {
        current() = this;
        input::use_event_source(&kSource);
    }
    ~FakeEvents() {
        input::use_event_source(nullptr);
        current() = nullptr;
    }
    // Events for the next pump that finds none queued before them.
    FakeEvents& batch(std::vector<FakeEvent> events) {
        batches_.push_back(std::move(events));
        return *this;
    }
    // Events with the mouse held as it was at the end of the previous batch.
    FakeEvents& keys(std::vector<SDL_Event> events) {
        std::vector<FakeEvent> b;
        for (const SDL_Event& e : events) b.push_back(FakeEvent{e, held_, hx_, hy_});
        return batch(std::move(b));
    }
    // One event of no interest with the buttons and pointer in this state.
    FakeEvents& mouse(uint8_t buttons, int x = 0, int y = 0) {
        held_ = buttons;
        hx_ = x;
        hy_ = y;
        return batch({FakeEvent{plain_event(SDL_ACTIVEEVENT), buttons, x, y}});
    }
    size_t pending() const { return batches_.size(); }
    int pumps() const { return pumps_; }

   private:
    static FakeEvents*& current() {
        static FakeEvents* c = nullptr;
        return c;
    }
    static int poll(SDL_Event* e) {
        FakeEvents& f = *current();
        if (f.batches_.empty()) {
            ++f.pumps_;
            return 0;
        }
        auto& b = f.batches_.front();
        if (f.index_ >= b.size()) {
            f.batches_.pop_front();
            f.index_ = 0;
            ++f.pumps_;
            return 0;
        }
        f.last_ = b[f.index_++];
        *e = f.last_.event;
        return 1;
    }
    static uint8_t mouse_state(int* x, int* y) {
        FakeEvents& f = *current();
        *x = f.last_.x;
        *y = f.last_.y;
        return f.last_.buttons;
    }
    static constexpr input::EventSource kSource{poll, mouse_state};

    std::deque<std::vector<FakeEvent>> batches_;
    size_t index_ = 0;
    FakeEvent last_{};
    uint8_t held_ = 0;
    int hx_ = 0, hy_ = 0;
    int pumps_ = 0;
};

}  // namespace zor::test
