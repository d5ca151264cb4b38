// Cost of the client's ownship prediction: one frame's re-simulation of a
// full queue of 180 sent, unacknowledged inputs over the authoritative
// record, as a share of the 16,666,667 ns frame budget (goal: at most 3%).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/console_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace {

using zorv_client::state::ClientState;

// One second over 60, rounded to a whole nanosecond. Kept in nanoseconds, so it is divided by 1e9
// where seconds are wanted.
constexpr double kFrameBudgetNs = 16'666'667.0;

// Builds one airborne aircraft and its input queue without a server. The ids have to agree:
// local_player_id names the member "p1", whose aircraft_id names the entry "a1" in the aircraft
// map, and the inputs are recorded for that same "a1". Change one and the others must follow.
ClientState state_with_full_queue() {
    ClientState s("PILOT", "bundled", "/b",
                  zorv_client::state::StateDiagnostics{zorv_client::Environment::from_map({}), [](std::string_view) {}});
    s.local_player_id = "p1";
    zorv_protocol::SessionMemberSnapshot member;
    member.player_id = "p1";
    member.callsign = "PILOT";
    member.aircraft_id = "a1";
    s.members["p1"] = member;
    zorv_protocol::AircraftSnapshot a;
    a.aircraft_id = "a1";
    a.is_spawned = true;
    a.aircraft_type = zorv_protocol::AircraftType::family_b;
    a.position = {0, 0, 400'000};
    a.attitude = {2'000, 0, 30'000};
    a.linear_velocity = {95'000, 0, 0};
    a.angular_velocity = {1'500, -800, 300};
    a.height_above_ground_mm = 400'000;
    a.ignition_on = true;
    a.engine_spool_power_milli = 80'000;
    a.fuel_remaining_milli = 800'000;
    a.primary_ammo_remaining = 500;
    s.aircraft["a1"] = a;
    s.world.flight_tuning_mode = zorv_protocol::FlightTuningMode::zorv_tuned_v1;
    for (std::uint32_t seq = 1; seq <= 180; ++seq) {
        zorv_protocol::FlightControlInput c;
        // The remainder is made signed before 1,000 is taken off; in unsigned arithmetic a small
        // remainder would wrap. Input 1 gives 97 - 1,000 = -903 and input 180 gives 1,460 - 1,000
        // = 460, within -1,000 to 999. Roll works the same way within -800 to 799, so the controls
        // change from one input to the next.
        c.pitch = static_cast<std::int16_t>((seq * 97) % 2'000) - 1'000;
        c.roll = static_cast<std::int16_t>((seq * 53) % 1'600) - 800;
        c.throttle = 220;
        c.fire_primary = seq % 6 == 0;
        s.record_local_control_sent(seq, "a1", c);
    }
    return s;
}

// The state is built once, outside the timed loop, and the loop itself neither adds nor
// acknowledges inputs. The checks on both sides guard the figure: a short queue, or a prediction
// that produced nothing, would otherwise pass for a fast result.
void BM_PredictFullQueue(benchmark::State& bench) {
    ClientState s = state_with_full_queue();
    if (s.pending_local_inputs.size() != 180) bench.SkipWithError("queue not full");
    for (auto _ : bench) {
        s.update_local_predicted_aircraft_for_render();
        benchmark::DoNotOptimize(s.presented_ownship);
    }
    if (!s.presented_ownship) bench.SkipWithError("nothing predicted");
}
BENCHMARK(BM_PredictFullQueue);

class PredictionFigures final : public zorv_bench::FigureReporter {
public:
    using FigureReporter::FigureReporter;

protected:
    // Turns the time of one iteration, which is one full re-simulation, into a share of the frame.
    // Both times go in as seconds, to match the unit named. At 250,000 ns the share is 1.5%; the
    // 3% goal lies at about 500,000 ns.
    void print_figures(const Run& run) override {
        const double ns = seconds_per_iteration(run) * 1e9;
        std::puts(zorv_bench::share_line("prediction 180 queued inputs", zorv_bench::Unit::seconds, ns / 1e9,
                                         "the 60 Hz frame", kFrameBudgetNs / 1e9, 3)
                      .c_str());
    }
};

}  // namespace

int main(int argc, char** argv) { return zorv_bench::run_with_console_reporter<PredictionFigures>(argc, argv); }
