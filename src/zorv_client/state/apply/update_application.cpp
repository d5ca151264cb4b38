#include "zorv_client/state/apply/update_application.hpp"

#include <algorithm>

#include "zorv_json/release.hpp"

namespace zorv_client::state {

namespace {

std::variant<TickProgress, MovementProgress, SnapshotProgress> progress_of(ClientState& state,
                                                                          zorv_protocol::UpdateDownlinkFrame frame,
                                                                          bool live_effects) {
    using Progress = std::variant<TickProgress, MovementProgress, SnapshotProgress>;
    return std::visit(
        [&](auto& payload) -> Progress {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, zorv_protocol::SessionSnapshot>)
                return Progress(std::in_place_type<SnapshotProgress>, std::move(payload));
            else if constexpr (std::is_same_v<T, zorv_protocol::SessionReplicatedUpdate>)
                return Progress(std::in_place_type<TickProgress>, std::move(payload), live_effects, state);
            else return Progress(std::in_place_type<MovementProgress>, std::move(payload), live_effects, state);
        },
        frame.value);
}

// The look-ups a kind of frame keeps across its slices (a snapshot keeps
// none).
FrameLookups* lookups_of(TickProgress& p) { return &p.working.lookups; }
FrameLookups* lookups_of(MovementProgress& p) { return &p.lookups; }
FrameLookups* lookups_of(SnapshotProgress&) { return nullptr; }

}  // namespace

UpdateApplication::UpdateApplication(ClientState& state, zorv_protocol::UpdateDownlinkFrame frame, bool live_effects)
    : state_(&state), progress_(progress_of(state, std::move(frame), live_effects)) {}

bool UpdateApplication::advance(std::size_t most_units) {
    if (done_) return true;
    SliceBudget budget(most_units);
    ClientState& state = *state_;
    done_ = std::visit(
        [&](auto& progress) {
            using T = std::decay_t<decltype(progress)>;
            bool done = false;
            if constexpr (std::is_same_v<T, TickProgress>) done = state.advance_tick(progress, budget);
            else if constexpr (std::is_same_v<T, MovementProgress>) done = state.advance_movement(progress, budget);
            else done = state.advance_snapshot(progress, budget);
            // What the slice put off is done at its end, while the few it
            // named are quick to find; the look-ups of the roster and the
            // world are kept for the next slice.
            if (FrameLookups* lookups = lookups_of(progress)) lookups->finish();
            return done;
        },
        progress_);
    if (done_) {
        aircraft_at_end_ = static_cast<std::uint32_t>(std::min<std::size_t>(state.aircraft.size(), UINT32_MAX));
    }
    return done_;
}

void UpdateApplication::pause() {
    std::visit(
        [](auto& progress) {
            if (FrameLookups* lookups = lookups_of(progress)) lookups->release();
        },
        progress_);
}

bool UpdateApplication::release(std::size_t elements) {
    if (!done_) return false;
    return std::visit(
        [&](auto& progress) {
            using T = std::decay_t<decltype(progress)>;
            if constexpr (std::is_same_v<T, TickProgress>) {
                return zorv_protocol::json::release_steps(progress.update, elements);
            } else if constexpr (std::is_same_v<T, MovementProgress>) {
                if (!zorv_protocol::json::release_steps(progress.update, elements)) return false;
                std::vector<zorv_protocol::AircraftSnapshot>().swap(progress.changed);
                return true;
            } else {
                return zorv_protocol::json::release_steps(progress.snapshot, elements);
            }
        },
        progress_);
}

const PresentationUpdateReport& UpdateApplication::report() const {
    return std::visit([](const auto& progress) -> const PresentationUpdateReport& { return progress.report; },
                      progress_);
}

PresentationUpdateReport UpdateApplication::frame_report() const {
    PresentationUpdateReport report = this->report();
    report.client_aircraft_state_count = aircraft_at_end_;
    return report;
}

}  // namespace zorv_client::state
