// Properties of the remote presentation over generated update streams,
// replayed through the recorded-sequence player with the presentation
// settings of a run: jitter, loss, stalls, duplicates, reordering and
// aircraft updated less often.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "sequence_player.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client::state {
namespace {

using sequence::FrameLine;
using sequence::SequenceStep;

constexpr double kTickMs = 1000.0 / 60.0;

// A remote aircraft flying +x at 60 m/s: 1,000 mm a tick.
zorv_protocol::AircraftMovementSnapshot movement_of(const std::string& id, std::uint32_t tick) {
    zorv_protocol::AircraftMovementSnapshot m;
    m.aircraft_id = id;
    m.position = {static_cast<std::int32_t>(tick) * 1'000, 0, 200'000};
    m.linear_velocity = {60'000, 0, 0};
    m.height_above_ground_mm = 200'000;
    return m;
}

zorv_protocol::AircraftSnapshot record_of(const std::string& id, std::uint32_t tick) {
    zorv_protocol::AircraftSnapshot a;
    a.aircraft_id = id;
    a.is_spawned = true;
    a.position = {static_cast<std::int32_t>(tick) * 1'000, 0, 200'000};
    a.linear_velocity = {60'000, 0, 0};
    a.height_above_ground_mm = 200'000;
    return a;
}

// One server update as it arrives: its arrival time and what it carries.
struct Arrival {
    std::uint64_t at_ms = 0;
    std::uint32_t tick = 0;
    std::vector<std::string> aircraft;
};

// Builds the steps: the presentation settings, a snapshot at tick 0 with the
// player "p1" (no aircraft) and every remote aircraft named, the arrivals in
// arrival order, and a frame every 1/60 s up to `duration_ms`.
std::vector<SequenceStep> stream(std::vector<Arrival> arrivals, std::uint64_t duration_ms,
                                 const std::vector<std::string>& remote, const std::string& traced,
                                 std::map<std::string, std::string, std::less<>> settings = {}) {
    std::vector<std::pair<std::uint64_t, SequenceStep>> timed;
    SequenceStep s;
    settings["ZORV_PRESENTATION_TRACE_AIRCRAFT"] = traced;
    s.settings = std::move(settings);
    timed.emplace_back(0, std::move(s));

    zorv_protocol::SessionSnapshot snapshot;
    snapshot.session_id = "s1";
    snapshot.members.push_back(testing::member("p1", "PILOT"));
    for (const auto& id : remote) snapshot.aircraft.push_back(record_of(id, 0));
    SequenceStep first;
    first.update = zorv_protocol::UpdateDownlinkFrame{std::move(snapshot)};
    timed.emplace_back(0, std::move(first));

    for (const Arrival& a : arrivals) {
        zorv_protocol::SessionMovementUpdate u;
        u.session_id = "s1";
        u.tick = a.tick;
        for (const auto& id : a.aircraft) u.aircraft.push_back(movement_of(id, a.tick));
        SequenceStep step;
        step.at_ms = a.at_ms;
        step.update = zorv_protocol::UpdateDownlinkFrame{std::move(u)};
        timed.emplace_back(a.at_ms, std::move(step));
    }
    for (std::uint64_t f = 1;; ++f) {
        const auto at = static_cast<std::uint64_t>(std::llround(static_cast<double>(f) * kTickMs));
        if (at > duration_ms) break;
        SequenceStep step;
        step.at_ms = at;
        step.frame = sequence::FrameStep{};
        timed.emplace_back(at, std::move(step));
    }
    // Arrival order; at one instant the updates come before the frame.
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.update.has_value() && !b.second.update.has_value();
    });
    std::vector<SequenceStep> steps;
    for (auto& [at, step] : timed) {
        step.at_ms = at;
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<FrameLine> play(std::vector<SequenceStep> steps) {
    sequence::SequencePlayer player(testing::make_state());
    return player.play(std::move(steps));
}

// Server ticks 1..n at 60 Hz, each arriving `jitter(k)` ms off its time.
std::vector<Arrival> sixty_hertz(std::uint32_t n, int (*jitter)(std::uint32_t), const std::string& id = "r1") {
    std::vector<Arrival> out;
    for (std::uint32_t k = 1; k <= n; ++k) {
        const auto at = static_cast<std::int64_t>(std::llround(k * kTickMs)) + jitter(k);
        out.push_back({static_cast<std::uint64_t>(at), k, {id}});
    }
    return out;
}

// A fixed pattern of -4..+4 ms, so that every ten seconds hold the same gaps.
int patterned_jitter(std::uint32_t k) {
    static constexpr int pattern[12] = {0, 3, -4, 1, 4, -2, -3, 2, 0, -1, 4, -4};
    return pattern[k % 12];
}

// Pseudo-random -4..+4 ms.
int random_jitter(std::uint32_t k) { return static_cast<int>((k * 2'654'435'761u >> 16) % 9) - 4; }

// The delay the adaptive delay settles at for these arrivals: the 99th
// percentile of the whole-millisecond gaps of the last ten seconds, plus 17,
// within 33..116.
std::uint32_t settled_delay(const std::vector<Arrival>& arrivals) {
    std::vector<std::uint64_t> gaps;
    const std::uint64_t end = arrivals.back().at_ms;
    for (std::size_t k = 1; k < arrivals.size(); ++k) {
        const std::uint64_t gap = arrivals[k].at_ms - arrivals[k - 1].at_ms;
        if (gap <= 1'000 && end - arrivals[k].at_ms <= 10'000) gaps.push_back(gap);
    }
    std::sort(gaps.begin(), gaps.end());
    const std::size_t index = std::min((99 * gaps.size() + 99) / 100 - 1, gaps.size() - 1);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(gaps[index] + 17, 33, 116));
}

TEST(StreamProperties, A60HzStreamWithJitterInterpolatesAlmostAlways) {
    for (auto jitter : {patterned_jitter, random_jitter}) {
        const auto lines = play(stream(sixty_hertz(1'200, jitter), 20'000, {"r1"}, "r1"));
        std::size_t frames = 0;
        std::size_t interpolating = 0;
        for (const FrameLine& line : lines) {
            if (line.at_ms < 1'000) continue;  // the first second settles the delay
            ++frames;
            ASSERT_TRUE(line.trace);
            if (line.trace->mode == "interpolating") ++interpolating;
        }
        EXPECT_GT(frames, 1'000u);
        EXPECT_GE(interpolating * 100, frames * 99) << interpolating << " of " << frames;
    }
}

TEST(StreamProperties, TheDelaySettlesAtThe99thPercentilePlusHeadroom) {
    const auto steady = sixty_hertz(1'500, patterned_jitter);
    auto lines = play(stream(steady, 25'000, {"r1"}, "r1"));
    EXPECT_EQ(lines.front().delay_ms, 83u);
    EXPECT_EQ(settled_delay(steady), 39u);
    EXPECT_EQ(lines.back().delay_ms, 39u);

    // Updates every 100 ms: the ceiling.
    std::vector<Arrival> slow;
    for (std::uint32_t k = 6; k <= 1'500; k += 6) slow.push_back({static_cast<std::uint64_t>(k) * 50 / 3, k, {"r1"}});
    lines = play(stream(slow, 25'000, {"r1"}, "r1"));
    EXPECT_EQ(settled_delay(slow), 116u);
    EXPECT_EQ(lines.back().delay_ms, 116u);

    // A fixed delay is never adapted.
    lines = play(stream(steady, 25'000, {"r1"}, "r1", {{"ZORV_PRESENTATION_DELAY_MS", "100"}}));
    EXPECT_EQ(lines.back().delay_ms, 100u);
}

// 60 Hz with losses, a stall of 1.5 s, duplicates and pairs that arrive in
// the wrong order.
struct RoughStream {
    std::vector<Arrival> arrivals;
    std::uint32_t late_or_repeated = 0;
};

RoughStream rough_stream() {
    constexpr std::uint32_t kLast = 1'200;
    const auto sent = [](std::uint32_t k) {
        return k <= kLast && k % 10 != 3     // lost
               && !(k > 300 && k <= 390);  // stalled for 1.5 s
    };
    RoughStream r;
    for (std::uint32_t k = 1; k <= kLast; ++k) {
        const auto at = static_cast<std::uint64_t>(std::llround(k * kTickMs));
        if (!sent(k)) continue;
        if (k % 25 == 0 && sent(k + 1)) {  // arrives after the next one
            r.arrivals.push_back({at + 20, k, {"r1"}});
            ++r.late_or_repeated;
            continue;
        }
        r.arrivals.push_back({at, k, {"r1"}});
        if (k % 40 == 7) {  // sent twice
            r.arrivals.push_back({at + 2, k, {"r1"}});
            ++r.late_or_repeated;
        }
    }
    std::stable_sort(r.arrivals.begin(), r.arrivals.end(),
                     [](const Arrival& a, const Arrival& b) { return a.at_ms < b.at_ms; });
    return r;
}

TEST(StreamProperties, LossStallsDuplicatesAndReordering) {
    const RoughStream rough = rough_stream();
    const auto lines = play(stream(rough.arrivals, 20'000, {"r1"}, "r1"));
    std::uint32_t dropped = 0;
    std::uint32_t previous_tick = 0;
    bool held = false;
    for (const FrameLine& line : lines) {
        for (const auto& report : line.reports) dropped += report.dropped_stale;
        // The session tick never goes back.
        EXPECT_GE(line.tick, previous_tick) << line.at_ms;
        previous_tick = line.tick;
        // A stall longer than a second is not taken as a gap: the delay
        // never reaches the ceiling.
        EXPECT_LT(*line.delay_ms, 116u) << line.at_ms;
        ASSERT_TRUE(line.trace);
        ASSERT_TRUE(line.remote && !line.remote->empty());
        const std::uint32_t newest = *line.trace->newest_tick;
        const std::int32_t x = line.remote->front().pos.x;
        // Never drawn more than three ticks past the newest sample...
        EXPECT_LE(x, static_cast<std::int32_t>(newest + 3) * 1'000) << line.at_ms;
        // ...and held at it beyond that.
        if (line.trace->mode == "holding" && *line.trace->target_tick > newest) {
            EXPECT_EQ(x, static_cast<std::int32_t>(newest) * 1'000) << line.at_ms;
            held = true;
        }
        if (line.trace->mode == "extrapolating") {
            EXPECT_LE(*line.trace->target_tick, newest + 3) << line.at_ms;
        }
    }
    EXPECT_TRUE(held);  // the stall was long enough to run out of extrapolation
    EXPECT_EQ(dropped, rough.late_or_repeated);
}

TEST(StreamProperties, TheTargetTickOnlyRisesApartFromJumps) {
    for (const auto& arrivals : {sixty_hertz(1'200, random_jitter), rough_stream().arrivals}) {
        const auto lines = play(stream(arrivals, 20'000, {"r1"}, "r1"));
        std::optional<std::uint32_t> previous;
        for (const FrameLine& line : lines) {
            ASSERT_TRUE(line.trace && line.trace->target_tick);
            const std::uint32_t target = *line.trace->target_tick;
            if (previous && target < *previous) {
                EXPECT_GT(*previous - target, 30u) << line.at_ms;
            }
            previous = target;
        }
    }
}

TEST(StreamProperties, AnAircraftUpdatedEveryTenTicksIsFar) {
    std::vector<Arrival> arrivals;
    for (std::uint32_t k = 1; k <= 600; ++k) {
        Arrival a{static_cast<std::uint64_t>(std::llround(k * kTickMs)), k, {"near"}};
        if (k % 10 == 0) a.aircraft.push_back("sparse");
        arrivals.push_back(std::move(a));
    }
    const auto lines = play(stream(arrivals, 10'000, {"near", "sparse"}, "sparse"));
    const FrameLine& last = lines.back();
    ASSERT_TRUE(last.trace);
    EXPECT_EQ(last.trace->aircraft, "sparse");
    EXPECT_EQ(last.trace->tier, "far");
    EXPECT_EQ(last.trace->delay_ticks, 20u);
    EXPECT_EQ(last.trace->mode, "interpolating");
    ASSERT_TRUE(last.remote);
    EXPECT_EQ(last.remote->size(), 2u);
}

}  // namespace
}  // namespace zorv_client::state
