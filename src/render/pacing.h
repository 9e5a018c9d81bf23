// Frame pacing (target rate, frame skipping, the reported rate) and the script's
// clocks. The pacing step is plain arithmetic over a clock that tests can replace.
// Other code may read frame_drawn through display.h's frame_drawn().
#pragma once

#include <cstdint>

#include "core/commands.h"

namespace zor::render {

// The 32-bit millisecond clock and a way to wait on it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t now() = 0;
    virtual void sleep(uint32_t ms) = 0;
};

// The media library's clock (SDL_GetTicks, SDL_Delay).
Clock& system_clock();

struct Pacing {
    double target_rate = 0;
    double period = 0;  // ms
    bool skipping = false;
    double reported_rate = 0;
    int update_rate = 1;
    int report_counter = 0;
    uint32_t report_mark = 0;
    double work_time = 0;
    uint32_t work_mark = 0;
    double work_rate = 0;
    uint32_t frame_start = 0;
    double wait_carry = 0;
    double skip_debt = 0;
    bool frame_drawn = true;
};

struct Clocks {
    uint32_t working_origin = 0;
    double counting_base = 0;
    uint32_t counting_origin = 0;
};

// The pacing start-up step: everything to its start-up value, both marks := now.
void reset_pacing(Pacing& p, uint32_t now);

// Run once at the end of every RENDER: refreshes the reported rate, measures the
// frame's work, waits for the rest of the frame period (sleeping while more than
// kSpinMs remain, polling the clock for the last stretch) or decides to skip the
// next frame. Time that a sleep overslept is taken off the following waits (through
// the wait carry, at most one period), so the mean period holds on a busy machine.
// Sets p.frame_drawn.
constexpr uint32_t kSpinMs = 2;
void pacing_step(Pacing& p, Clock& clock);

// SET_FPS's rule: a rate <= 0 (or NaN) turns pacing off.
void set_target_rate(Pacing& p, double rate);

// DELAY's duration in ms: seconds * 1000 truncated; negative, NaN or infinite gives
// 0, and the count stops at the largest 32-bit value.
uint32_t delay_ms(double seconds);

extern const core::CommandTable kTimingCommands;

}  // namespace zor::render
