// Frame pacing (target rate, frame skipping, the reported rate) and the script's
// clocks. The pacing step is plain arithmetic over a clock that tests can replace.
// Other code may read frame_drawn through display.h's frame_drawn().
#pragma once

#include <cstdint>

#include "core/commands.h"

namespace zor::render {

// The 32-bit millisecond clock and ways to wait on it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t now() = 0;
    virtual void sleep(uint32_t ms) = 0;
    // Sleeps until now() reaches deadline (compared modulo 2^32; a deadline up to 2^31 ms
    // behind counts as passed). The default sleeps for the difference read from now().
    virtual void sleep_until(uint32_t deadline);
};

// The system's monotonic clock in milliseconds since the process first read it; its
// sleep_until is an absolute-time sleep to the deadline's exact millisecond.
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
    // Milliseconds of each wait left to polling: 0 (the whole wait sleeps) unless every
    // sleep of the last kLateWindow woke late; it is then the least of those lateness
    // values, at most kSpinMs. A machine busy with other work wakes sleeps late only now
    // and then, which polling would not mend; a coarse timer wakes every one late.
    uint32_t poll_margin = 0;
    uint32_t late_min = 0xFFFFFFFFu;
    int late_count = 0;
    bool frame_drawn = true;
};

// What the runner's options force over the script's settings: the rate (or none) and
// frame skipping.
void apply_forced_pacing(Pacing& p);

struct Clocks {
    uint32_t working_origin = 0;
    double counting_base = 0;
    uint32_t counting_origin = 0;
};

// The pacing start-up step: everything to its start-up value, both marks := now.
void reset_pacing(Pacing& p, uint32_t now);

// Run once at the end of every RENDER: refreshes the reported rate, measures the
// frame's work, waits for the rest of the frame period (an absolute-time sleep to the
// frame's deadline, with the last poll_margin ms polled once sleeps have been seen to
// overshoot steadily) or decides to skip the next frame. Time that a sleep overslept is taken
// off the following waits (through the wait carry, at most one period), so the mean
// period holds on a busy machine. Sets p.frame_drawn.
constexpr uint32_t kSpinMs = 2;
constexpr int kLateWindow = 16;
void pacing_step(Pacing& p, Clock& clock);

// SET_FPS's rule: a rate <= 0 (or NaN) turns pacing off.
void set_target_rate(Pacing& p, double rate);

// DELAY's duration in ms: seconds * 1000 truncated; negative, NaN or infinite gives
// 0, and the count stops at the largest 32-bit value.
uint32_t delay_ms(double seconds);

extern const core::CommandTable kTimingCommands;

}  // namespace zor::render
