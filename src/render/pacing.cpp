// Frame pacing with frame skipping and the reported rate, and the script's clocks
// (DELAY, the working time, the counting timer). Clock differences are taken modulo
// 2^32, as the 32-bit millisecond counter wraps.
#include "render/pacing.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cmath>

#include "core/reader.h"
#include "core/state.h"
#include "render/state.h"

namespace zor::render {

namespace {

int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleep_to_ns(int64_t when) {
    timespec t{};
    t.tv_sec = when / 1000000000;
    t.tv_nsec = when % 1000000000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// Milliseconds counted from the first reading. Deadlines map back to the exact
// nanosecond at which their millisecond starts, so sleeping to one never drifts.
class MonotonicClock : public Clock {
public:
    uint32_t now() override { return static_cast<uint32_t>((monotonic_ns() - origin_) / 1000000); }
    void sleep(uint32_t ms) override { sleep_to_ns(monotonic_ns() + int64_t(ms) * 1000000); }
    void sleep_until(uint32_t deadline) override {
        int64_t t = monotonic_ns();
        uint32_t current = static_cast<uint32_t>((t - origin_) / 1000000);
        int32_t ahead = static_cast<int32_t>(deadline - current);
        if (ahead <= 0) return;
        // The deadline's millisecond, in the clock's own time line (the 32-bit count wraps).
        int64_t start_of_current = origin_ + (t - origin_) / 1000000 * 1000000;
        sleep_to_ns(start_of_current + int64_t(ahead) * 1000000);
    }

private:
    int64_t origin_ = monotonic_ns();
};

core::Reader& rd() { return core::state().rd; }
Pacing& pacing() { return rstate().pacing; }
Clocks& clocks() { return rstate().clocks; }

void cmd_delay() {
    core::count_check(1);
    core::value_params(1);
    system_clock().sleep(delay_ms(rd().params[1]));
}

void cmd_get_working_time() {
    core::count_check(1);
    core::result_value_params(1, 1);
    uint32_t elapsed = system_clock().now() - clocks().working_origin;
    core::result_write(1, elapsed / 1000.0);
}

void cmd_reset_working_time() {
    core::count_check(0);
    clocks().working_origin = system_clock().now();
}

void cmd_start_counting() {
    core::count_check(1);
    core::value_params(1);
    clocks().counting_base = rd().params[1];
    clocks().counting_origin = system_clock().now();
}

void cmd_get_elapsed_time() {
    core::count_check(1);
    core::result_value_params(1, 1);
    uint32_t elapsed = system_clock().now() - clocks().counting_origin;
    core::result_write(1, clocks().counting_base + elapsed / 1000.0);
}

void cmd_set_fps() {
    core::count_check(1);
    core::value_params(1);
    set_target_rate(pacing(), rd().params[1]);
    apply_forced_pacing(pacing());
}

void cmd_get_fps() {
    core::count_check(1);
    core::result_value_params(1, 1);
    core::result_write(1, pacing().reported_rate);
}

void cmd_set_fps_update_rate() {
    core::count_check(1);
    core::value_params(1);
    long n = core::trunc_to_long(rd().params[1]);
    pacing().update_rate = n <= 0 ? 1 : (n > 2147483647L ? 2147483647 : static_cast<int>(n));
}

void cmd_enable_frame_skip() {
    core::count_check(0);
    pacing().skipping = true;
    apply_forced_pacing(pacing());
}

void cmd_disable_frame_skip() {
    core::count_check(0);
    pacing().skipping = false;
    apply_forced_pacing(pacing());
}

const core::CommandDef kDefs[] = {
    {"DELAY", cmd_delay},
    {"GET_WORKING_TIME", cmd_get_working_time},
    {"RESET_WORKING_TIME", cmd_reset_working_time},
    {"START_COUNTING", cmd_start_counting},
    {"GET_ELAPSED_TIME", cmd_get_elapsed_time},
    {"SET_FPS", cmd_set_fps},
    {"GET_FPS", cmd_get_fps},
    {"SET_FPS_UPDATE_RATE", cmd_set_fps_update_rate},
    {"ENABLE_FRAME_SKIP", cmd_enable_frame_skip},
    {"DISABLE_FRAME_SKIP", cmd_disable_frame_skip},
};

}  // namespace

const core::CommandTable kTimingCommands = core::table_of(kDefs);

void Clock::sleep_until(uint32_t deadline) {
    int32_t ahead = static_cast<int32_t>(deadline - now());
    if (ahead > 0) sleep(static_cast<uint32_t>(ahead));
}

Clock& system_clock() {
    static MonotonicClock clock;  // holds only its fixed origin
    return clock;
}

void reset_pacing(Pacing& p, uint32_t now) {
    p = Pacing{};
    p.report_mark = now;
    p.work_mark = now;
    apply_forced_pacing(p);
}

void apply_forced_pacing(Pacing& p) {
    const core::Forced& f = core::state().run.forced;
    if (f.fps_off)
        set_target_rate(p, 0);
    else if (f.fps > 0)
        set_target_rate(p, f.fps);
    if (f.frame_skip >= 0) p.skipping = f.frame_skip == 1;
}

void set_target_rate(Pacing& p, double rate) {
    if (!(rate > 0)) {
        p.target_rate = 0;
        p.period = 0;
        return;
    }
    p.target_rate = rate;
    p.period = 1000.0 / rate;
}

uint32_t delay_ms(double seconds) {
    double ms = std::trunc(seconds * 1000.0);
    if (!(ms > 0) || std::isinf(ms)) return 0;  // negative, zero, NaN or infinite
    if (ms >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(ms);
}

void pacing_step(Pacing& p, Clock& clock) {
    // The reported rate, refreshed every update_rate frames.
    if (++p.report_counter >= p.update_rate) {
        uint32_t now = clock.now();
        uint32_t elapsed = now - p.report_mark;
        if (elapsed >= 1) {
            p.reported_rate = p.report_counter * 1000.0 / elapsed;
            p.report_counter = 0;
            p.report_mark = now;
        }
    }
    // The frame's work, measured without the previous wait.
    uint32_t now = clock.now();
    uint32_t work = now - p.work_mark;
    p.work_time = work;
    if (work != 0) {
        p.work_rate = 1000.0 / work;
        p.work_mark = now;
    }
    p.frame_start = clock.now();
    if (p.target_rate == 0 || p.work_rate == 0) {
        p.frame_drawn = true;
        return;
    }
    if (!(p.skip_debt > 0) && !(p.period < p.work_time)) {
        double wait = p.period - p.work_time;
        p.wait_carry += wait - std::trunc(wait);
        // Whole milliseconds of the carry join this wait: the fractions the waits left
        // out, less what earlier sleeps overslept (a wait never goes below 0 ms).
        double n = std::trunc(p.wait_carry);
        if (n <= -1 && wait + n < 0) n = -std::trunc(wait);
        if (n >= 1 || n <= -1) {
            wait += n;
            p.wait_carry -= n;
        }
        p.frame_drawn = true;
        // Sleep to the deadline itself; only when sleeps have been seen to wake late
        // steadily is the last poll_margin ms polled, to keep the wait's precision.
        uint32_t target = wait < 4294967295.0 ? static_cast<uint32_t>(wait) : 4294967295u;
        uint32_t elapsed = clock.now() - p.frame_start;
        if (elapsed + p.poll_margin < target) {
            uint32_t wake = target - p.poll_margin;
            clock.sleep_until(p.frame_start + wake);
            elapsed = clock.now() - p.frame_start;
            uint32_t late = elapsed > wake ? elapsed - wake : 0;
            p.late_min = std::min(p.late_min, late);
            if (++p.late_count >= kLateWindow) {
                p.poll_margin = std::min(kSpinMs, p.late_min);
                p.late_min = 0xFFFFFFFFu;
                p.late_count = 0;
            }
        }
        while (elapsed < target) elapsed = clock.now() - p.frame_start;
        p.work_mark += elapsed;
        // A sleep that woke late made this frame long: the next waits give the time back,
        // at most one period of it, so the mean period stays on the target.
        if (elapsed > target) p.wait_carry -= std::min<double>(elapsed - target, p.period);
        return;
    }
    if (!p.skipping) {
        p.frame_drawn = true;
        return;
    }
    p.frame_drawn = false;
    p.skip_debt += p.work_time / p.period - 1;
    if (p.skip_debt > 25) {
        p.frame_drawn = true;
        p.skip_debt = 0;
    } else {
        p.reported_rate = p.target_rate;
    }
}

}  // namespace zor::render
