// The live drain against the heaviest frame of each kind a server may send:
// a tick update of 16 MiB (the frame limit) holding as many records of one
// kind as fit in the most compact form the reader takes (the test game
// server's hostile frames), applied by the frame loop's network step on the
// system clock, pass after pass, until the whole frame is applied and let
// go (and a tick update and a movement update of as many aircraft as fit).
// Each pass against the 60 Hz frame:
//     drain_pass 883008 aircraft_crashed signals, longest pass: 19.0 ms,
//     114% of the 60 Hz frame of 16.7 ms
//     drain_frame 883008 aircraft_crashed signals: 30 passes, 0.472 s in all
// The session is a live one: the player flying among 64 aircraft of 64
// members, remote presentation on. And a tick of a crowd of 4,096 firing
// aircraft, beside the ones before it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "bench/console_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "tests/zorv_client/shell/fake_link.hpp"
#include "tools/test_game_server/hostile_frames.hpp"
#include "zorv_client/shell/network_step.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace {

namespace proto = zorv_protocol;
using zorv_client::state::ClientState;

constexpr double kFrameSeconds = 1.0 / 60.0;

std::string numbered(const char* prefix, std::size_t i) { return prefix + std::to_string(i); }

proto::SessionMemberSnapshot member(std::string player_id, std::optional<std::string> aircraft_id) {
    proto::SessionMemberSnapshot m;
    m.player_id = std::move(player_id);
    m.callsign = "PILOT";
    m.aircraft_id = std::move(aircraft_id);
    m.side_id = "side_a";
    return m;
}

// Aircraft a<i> of the session, spread along x.
proto::AircraftSnapshot session_aircraft(std::size_t i) {
    proto::AircraftSnapshot a;
    a.aircraft_id = numbered("a", i);
    a.is_spawned = true;
    a.position = {static_cast<std::int32_t>(i * 50'000), 0, 1'000'000};
    a.fuel_remaining_milli = 1000;
    return a;
}

// A live session: the player p0 in a0 among 64 aircraft.
ClientState live_session() {
    const zorv_client::state::StateDiagnostics quiet{zorv_client::Environment::from_map({}), [](std::string_view) {}};
    ClientState s("PILOT", "bundled", "/b", quiet);
    s.local_player_id = "p0";
    proto::SessionSnapshot snapshot;
    snapshot.session_id = "s1";
    snapshot.tick = 100;
    for (std::size_t i = 0; i < 64; ++i) {
        snapshot.members.push_back(member(numbered("p", i), numbered("a", i)));
        snapshot.aircraft.push_back(session_aircraft(i));
    }
    s.set_remote_aircraft_presentation_config(zorv_client::state::RemoteAircraftPresentationConfig{});
    s.apply_snapshot(std::move(snapshot));
    return s;
}

enum class Kind { crashes, joins, kills, feed_lines, resets, despawns, aircraft, movement, crowd };

// The test game server's crowd at its largest: 4,096 aircraft at one point
// beside the player's, each firing 5 rounds and 5 bombs a tick, in a tick
// update that carries every one of them.
constexpr std::size_t kCrowd = 4096;
proto::SessionReplicatedUpdate crowd_tick(std::uint32_t tick) {
    proto::SessionReplicatedUpdate u;
    u.session_id = "s1";
    u.tick = tick;
    for (std::size_t i = 0; i < 64; ++i) u.aircraft.push_back(session_aircraft(i));
    for (std::size_t i = 0; i < kCrowd; ++i) {
        proto::AircraftSnapshot a;
        a.aircraft_id = numbered("crowd-", i);
        a.is_spawned = true;
        a.position = {80'000 + static_cast<std::int32_t>(tick) * 1'000, 0, 1'000'000};
        a.linear_velocity = {60'000, 0, 0};
        a.fuel_remaining_milli = 1000;
        a.primary_fire_count = 5 * tick;
        a.secondary_release_count = 5 * tick;
        a.status.smoke_present = i % 8 == 0;
        u.aircraft.push_back(std::move(a));
    }
    return u;
}

struct HeaviestFrame {
    std::string label;
    proto::UpdateDownlinkFrame frame;
};

// A frame of 16 MiB of one kind: the test game server's hostile frames for
// the signals, events and feed lines (as many as fit in the most compact
// form the reader takes), read as the client reads them; as many aircraft
// records or movement entries as fit.
HeaviestFrame heaviest(Kind kind) {
    const auto hostile = [](test_game_server::HostileLoad load, const char* what) -> HeaviestFrame {
        test_game_server::HostileFrame frame(load, "s1");
        const std::string bytes = frame.next(101);
        auto read = proto::decode_length_prefixed_json_frame<proto::UpdateDownlinkFrame>(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        if (!read) {
            std::fprintf(stderr, "bench_drain: the hostile frame does not read: %s\n", read.error().message().c_str());
            std::exit(1);
        }
        return {std::to_string(frame.items()) + " " + what, std::move(*read)};
    };
    using test_game_server::HostileLoad;
    proto::SessionReplicatedUpdate u;
    u.session_id = "s1";
    u.tick = 101;
    switch (kind) {
        case Kind::crashes:
            return hostile(HostileLoad::crashes, "aircraft_crashed signals");
        case Kind::joins:
            return hostile(HostileLoad::joins, "member_joined signals");
        case Kind::kills:
            return hostile(HostileLoad::kills, "kill_confirmed signals");
        case Kind::feed_lines:
            return hostile(HostileLoad::feed_lines, "one-byte feed lines");
        case Kind::resets:
            return hostile(HostileLoad::resets, "session_reset events");
        case Kind::despawns:
            return hostile(HostileLoad::despawns, "aircraft_despawned events");
        case Kind::aircraft:
            // An aircraft record takes some 80 bytes at the least.
            for (std::size_t i = 0; i < 200'000; ++i) {
                proto::AircraftSnapshot a;
                a.aircraft_id = numbered("n", i);
                a.is_spawned = true;
                u.aircraft.push_back(std::move(a));
            }
            return {"200000 aircraft records", {std::move(u)}};
        case Kind::crowd:
            return {"4096 aircraft of a crowd, firing", {crowd_tick(110)}};
        case Kind::movement: {
            // A movement entry some 50.
            proto::SessionMovementUpdate m{"s1", 101, {}, {}};
            for (std::size_t i = 0; i < 330'000; ++i) {
                proto::AircraftMovementSnapshot entry;
                entry.aircraft_id = numbered("n", i);
                m.aircraft.push_back(std::move(entry));
            }
            return {"330000 movement entries", {std::move(m)}};
        }
    }
    return {"", {std::move(u)}};
}

struct Measured {
    std::string label;
    double longest_pass = 0;
    double whole = 0;
    std::size_t passes = 0;
};
Measured g_last;

void BM_DrainPassHeaviestFrame(benchmark::State& bench) {
    const Kind kind = static_cast<Kind>(bench.range(0));
    const HeaviestFrame frame = heaviest(kind);
    ClientState session = live_session();
    // The crowd has been there a while: its histories hold samples, its
    // fire counts their baselines.
    if (kind == Kind::crowd)
        for (std::uint32_t tick = 101; tick < 110; ++tick) session.apply_update_frame_with_terrain({crowd_tick(tick)});
    const auto clock = zorv_client::FrameClock::system();
    Measured measured{frame.label};
    for (auto _ : bench) {
        bench.PauseTiming();
        ClientState state = session;
        // The link of one frame: the network side has delivered it and
        // nothing more.
        auto link_owner = std::make_unique<zorv_client::testing::FakeLink>();
        link_owner->events.push_back({zorv_client::net::NetworkEvent::Update{
            {std::make_unique<proto::UpdateDownlinkFrame>(frame.frame),
             std::chrono::steady_clock::now(), std::chrono::system_clock::now()}}});
        std::unique_ptr<zorv_client::NetworkLink> link = std::move(link_owner);
        zorv_client::NetworkStepState step(std::chrono::steady_clock::now());
        zorv_client::PassNetwork pass;
        zorv_client::ReliableDownlinkLog downlink_log;
        std::ostringstream err;
        bench.ResumeTiming();

        double longest = 0, whole = 0;
        std::size_t passes = 0;
        bool applied = false;
        do {
            pass.update_reports.clear();
            const auto began = std::chrono::steady_clock::now();
            if (!zorv_client::run_network_step(state, link, step, pass, nullptr, clock, downlink_log, err)) {
                bench.SkipWithError("the network step failed");
                return;
            }
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            longest = std::max(longest, took);
            applied = applied || !pass.update_reports.empty();
            whole += took;
            ++passes;
            // Once the frame is applied, the passes that let it go.
        } while (!applied || step.holds_work());
        bench.SetIterationTime(longest);
        measured.longest_pass = std::max(measured.longest_pass, longest);
        measured.whole = whole;
        measured.passes = passes;

        bench.PauseTiming();
        // The state and the frame's remains go outside the timing.
        state = ClientState(session);
        bench.ResumeTiming();
    }
    g_last = measured;
    bench.counters["passes"] = static_cast<double>(measured.passes);
}
BENCHMARK(BM_DrainPassHeaviestFrame)
    ->DenseRange(0, 8)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// After each run, its figures against the 60 Hz frame.
class DrainFigures final : public zorv_bench::FigureReporter {
public:
    using FigureReporter::FigureReporter;

protected:
    void print_figures(const Run&) override {
        const Measured& m = g_last;
        std::puts(zorv_bench::share_line("drain_pass " + m.label + ", longest pass", zorv_bench::Unit::seconds,
                                         m.longest_pass, "the 60 Hz frame", kFrameSeconds)
                      .c_str());
        std::printf("drain_frame %s: %zu passes, %.3g s in all\n", m.label.c_str(), m.passes, m.whole);
    }
};

}  // namespace

int main(int argc, char** argv) { return zorv_bench::run_with_console_reporter<DrainFigures>(argc, argv); }
