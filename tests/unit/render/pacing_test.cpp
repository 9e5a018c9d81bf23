// Frame pacing over a simulated clock (no window, no real waiting), and the clock
// commands through scripts.
#include "render/pacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/harness.h"
#include "render/state.h"

namespace zor::test {
namespace {

// A clock that moves only when asked: each reading costs a little time, as a real
// reading would, so the polling part of a wait ends.
class FakeClock : public render::Clock {
   public:
    uint32_t now() override {
        ++readings;
        us += reading_us;
        return static_cast<uint32_t>(us / 1000);
    }
    void sleep(uint32_t ms) override {
        ++sleeps;
        slept_ms += ms;
        us += static_cast<uint64_t>(ms) * 1000 + oversleep_us;
    }
    // As the system clock's absolute sleep: wakes at the start of the deadline's
    // millisecond (plus the oversleep), or at once for a deadline passed.
    void sleep_until(uint32_t deadline) override {
        ++sleeps;
        uint64_t target = (us / 1000 + static_cast<int32_t>(deadline - now())) * 1000;
        if (target > us) {
            slept_ms += (target - us) / 1000;
            us = target + oversleep_us;
        }
    }
    void work(double ms) { us += static_cast<uint64_t>(ms * 1000); }
    double ms() const { return us / 1000.0; }

    uint64_t us = 1000000;
    uint64_t reading_us = 50;
    uint64_t oversleep_us = 0;
    int readings = 0, sleeps = 0;
    uint64_t slept_ms = 0;
};

struct Frames {
    render::Pacing p;
    FakeClock clock;
    Frames(double rate, bool skipping) {
        render::reset_pacing(p, clock.now());
        render::set_target_rate(p, rate);
        p.skipping = skipping;
    }
    // One frame of the given work, then the pacing step; returns whether the next frame
    // is drawn.
    bool frame(double work_ms) {
        clock.work(work_ms);
        render::pacing_step(p, clock);
        return p.frame_drawn;
    }
};

TEST(Pacing, WithoutATargetEveryFrameIsDrawnAndNothingWaits) {
    for (double rate : {0.0, -30.0, double(NAN)}) {
        Frames f(rate, true);
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(f.frame(40));
        EXPECT_EQ(f.clock.sleeps, 0);
        EXPECT_EQ(f.p.target_rate, 0);
    }
}

// The mean period matches the target rate thanks to the carried fractions, and every
// wait sleeps.
TEST(Pacing, MeanPeriodMatchesTheTargetAndTheWaitSleeps) {
    for (double rate : {60.0, 50.0, 30.0, 144.0}) {
        Frames f(rate, false);
        f.frame(3);  // the first measurement
        double start = f.clock.ms();
        int readings = f.clock.readings;
        const int n = 300;
        for (int i = 0; i < n; ++i) EXPECT_TRUE(f.frame(3 + (i % 5)));
        double period = (f.clock.ms() - start) / n;
        EXPECT_NEAR(period, 1000.0 / rate, 1000.0 / rate * 0.01) << rate;
        if (rate <= 60) {
            EXPECT_GE(f.clock.sleeps, n) << rate;  // every wait is over 2 ms
        }
        // A clock whose sleeps wake on time is never polled.
        EXPECT_LT((f.clock.readings - readings) / n, 8) << rate;
    }
}

// Sleeps that wake late (a busy machine) are paid back by the following waits.
TEST(Pacing, LateWakeUpsDoNotStretchTheMeanPeriod) {
    for (uint64_t late_us : {700u, 1500u, 4000u}) {
        Frames f(60, false);
        f.clock.oversleep_us = late_us;
        f.frame(3);
        double start = f.clock.ms();
        const int n = 300;
        for (int i = 0; i < n; ++i) f.frame(3);
        EXPECT_NEAR((f.clock.ms() - start) / n, 1000.0 / 60, 1000.0 / 60 * 0.01) << late_us;
    }
    // A long stall is not paid back by a burst of frames: at most one period.
    Frames f(60, false);
    f.frame(3);
    f.clock.oversleep_us = 500000;
    f.frame(3);
    f.clock.oversleep_us = 0;
    double start = f.clock.ms();
    for (int i = 0; i < 10; ++i) f.frame(3);
    EXPECT_GT((f.clock.ms() - start) / 10, 1000.0 / 60 * 0.85);
}

// With a clock whose sleeps wake on time, each wait is one sleep to the deadline and
// the clock is not polled. Once every sleep of a window has woken late, the last
// milliseconds are polled (the least lateness seen, at most kSpinMs); sleeps that wake
// late only now and then (a busy machine) do not start the polling, and a window of
// punctual sleeps stops it.
TEST(Pacing, PollsOnlyAfterSleepsHaveWokenLateSteadily) {
    Frames f(60, false);
    f.frame(3);
    int readings = f.clock.readings, sleeps = f.clock.sleeps;
    for (int i = 0; i < 100; ++i) f.frame(3 + (i % 4));
    EXPECT_EQ(f.clock.sleeps - sleeps, 100);
    EXPECT_LE(f.clock.readings - readings, 100 * 8);
    EXPECT_EQ(f.p.poll_margin, 0u);

    // Every other sleep late: no polling.
    for (int i = 0; i < 4 * render::kLateWindow; ++i) {
        f.clock.oversleep_us = i % 2 ? 3000 : 0;
        f.frame(3);
    }
    EXPECT_EQ(f.p.poll_margin, 0u);

    f.clock.oversleep_us = 2500;  // every sleep wakes two milliseconds and more late
    for (int i = 0; i < 2 * render::kLateWindow; ++i) f.frame(3);
    EXPECT_EQ(f.p.poll_margin, render::kSpinMs);
    f.clock.oversleep_us = 0;
    readings = f.clock.readings;
    double start = f.clock.ms();
    for (int i = 0; i < 10; ++i) f.frame(3);
    // The polled stretch costs readings (50 us each) in proportion to the margin.
    EXPECT_GT(f.clock.readings - readings, 10 * 20);
    EXPECT_NEAR((f.clock.ms() - start) / 10, 1000.0 / 60, 1000.0 / 60 * 0.1);
    for (int i = 0; i < 2 * render::kLateWindow; ++i) f.frame(3);
    EXPECT_EQ(f.p.poll_margin, 0u);
}

// The system clock's absolute sleep returns only once its deadline has been reached,
// also for deadlines already passed (at once) and across repeated frames.
TEST(Pacing, SystemClockSleepsToTheDeadline) {
    render::Clock& c = render::system_clock();
    uint32_t start = c.now();
    for (uint32_t ahead : {0u, 1u, 3u, 7u}) {
        uint32_t deadline = c.now() + ahead;
        c.sleep_until(deadline);
        EXPECT_GE(static_cast<int32_t>(c.now() - deadline), 0) << ahead;
    }
    c.sleep_until(c.now() - 1000);  // a deadline in the past
    EXPECT_GE(c.now() - start, 11u);
}

TEST(Pacing, WorkLongerThanThePeriodWithoutSkippingDrawsEveryFrame) {
    Frames f(100, false);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(f.frame(25));
    EXPECT_EQ(f.clock.sleeps, 0);
}

// A frame that took 3.5 periods, then frames of negligible work: the debt goes 2.5,
// 1.5, 0.5, -0.5; the four following frames are skipped and the fifth is drawn, after
// the usual wait. The reported rate shows the target meanwhile.
TEST(Pacing, SkippingPaysTheDebtBackOneFrameAtATime) {
    Frames f(50, true);
    EXPECT_TRUE(f.frame(5));
    f.clock.reading_us = 0;  // exact arithmetic while no waiting happens
    f.p.reported_rate = 0;
    std::vector<bool> drawn{f.frame(70)};
    std::vector<double> debts{f.p.skip_debt};
    for (int i = 0; i < 3; ++i) {
        drawn.push_back(f.frame(0));
        debts.push_back(f.p.skip_debt);
    }
    EXPECT_EQ(drawn, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(debts, (std::vector<double>{2.5, 1.5, 0.5, -0.5}));
    EXPECT_DOUBLE_EQ(f.p.reported_rate, 50);
    f.clock.reading_us = 50;
    int sleeps = f.clock.sleeps;
    EXPECT_TRUE(f.frame(0));
    EXPECT_GT(f.clock.sleeps, sleeps);
}

TEST(Pacing, ADebtAboveTwentyFiveFramesForcesADrawnFrame) {
    Frames f(100, true);
    EXPECT_TRUE(f.frame(5));
    EXPECT_TRUE(f.frame(300));  // 30 periods: debt 29 > 25
    EXPECT_EQ(f.p.skip_debt, 0);
}

TEST(Pacing, ReportedRateCountsRenderCallsOverTheUpdateRate) {
    Frames f(0, false);
    f.p.update_rate = 4;
    for (int i = 0; i < 3; ++i) f.frame(10);
    EXPECT_EQ(f.p.reported_rate, 0);
    f.frame(10);
    // Four frames in 40 ms plus the clock readings: about 100 per second.
    EXPECT_NEAR(f.p.reported_rate, 100, 2);
    EXPECT_EQ(f.p.report_counter, 0);
}

TEST(Pacing, TheClockWrapsAround) {
    Frames f(50, false);
    f.clock.us = (uint64_t{1} << 32) * 1000 - 30000;  // 30 ms before the wrap
    render::reset_pacing(f.p, f.clock.now());
    render::set_target_rate(f.p, 50);
    f.frame(5);
    double start = f.clock.ms();
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(f.frame(5));
    EXPECT_NEAR((f.clock.ms() - start) / 10, 20, 0.5);
}

TEST(Pacing, DelayDurations) {
    struct Case {
        double seconds;
        uint32_t ms;
    };
    for (const Case& c :
         {Case{0.25, 250}, Case{0.0009, 0}, Case{1.5, 1500}, Case{0, 0}, Case{-1, 0},
          Case{-1e300, 0}, Case{double(NAN), 0}, Case{double(INFINITY), 0},
          Case{-double(INFINITY), 0}, Case{1e300, 4294967295u}})
        EXPECT_EQ(render::delay_ms(c.seconds), c.ms) << c.seconds;
}

TEST(Clocks, CommandsThroughAScript) {
    RunResult r = run_script(R"(
        <FLOAT fps, elapsed, working>
        <SET_FPS_UPDATE_RATE 0.9>
        <SET_FPS 30><GET_FPS fps>
        <START_COUNTING 10>
        <DELAY 0.1>
        <DELAY -5>
        <GET_ELAPSED_TIME elapsed>
        <RESET_WORKING_TIME><GET_WORKING_TIME working>
        <ENABLE_FRAME_SKIP><DISABLE_FRAME_SKIP>
        <EXIT>)");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(float_var("fps"), 0);
    EXPECT_GE(float_var("elapsed"), 10.099);
    EXPECT_LT(float_var("elapsed"), 11);
    EXPECT_LT(float_var("working"), 0.5);
}

TEST(Clocks, UpdateRateBelowOneBecomesOne) {
    for (const char* v : {"0", "0.9", "-3"}) {
        run_script(std::string("<SET_FPS_UPDATE_RATE 7><SET_FPS_UPDATE_RATE ") + v + "><EXIT>");
        EXPECT_EQ(render::rstate().pacing.update_rate, 1) << v;
    }
}

}  // namespace
}  // namespace zor::test
