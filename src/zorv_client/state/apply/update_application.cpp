/*
 * Wraps one update frame in the application type of its kind and works it off against the client
 * state in bounded slices. Overloads chosen by the held type supply the step list, the effect
 * mode, the frame and the leftovers, so the class methods only visit the variant and keep the
 * counts. A caller runs advance until it returns true, may pause between two slices, and then runs
 * release until that returns true as well. The state is held by pointer and has to outlive the
 * application.
 */
#include "zorv_client/state/apply/update_application.hpp"

#include <algorithm>

#include "zorv_client/state/apply/update_steps.hpp"

namespace zorv_client::state {

namespace {

using Application = std::variant<TickApplication, MovementApplication, SnapshotApplication>;

// The frame is taken by value, so the visitor sees its own copy and can move the payload out
// without touching the caller's. A snapshot drops live_effects, since its application has no such
// field.
Application application_of(zorv_protocol::UpdateDownlinkFrame frame, bool live_effects) {
    return std::visit(
        [&](auto& payload) -> Application {
            using T = std::decay_t<decltype(payload)>;
            // The closing else takes whatever is neither snapshot nor replicated update, and
            // compiles only while that payload can construct a MovementApplication.
            if constexpr (std::is_same_v<T, zorv_protocol::SessionSnapshot>)
                return Application(std::in_place_type<SnapshotApplication>, std::move(payload));
            else if constexpr (std::is_same_v<T, zorv_protocol::SessionReplicatedUpdate>)
                return Application(std::in_place_type<TickApplication>, std::move(payload), live_effects);
            else return Application(std::in_place_type<MovementApplication>, std::move(payload), live_effects);
        },
        frame.value);
}

bool steps_of(ClientState& state, TickApplication& a, FrameLookups& lookups, SliceBudget& budget) {
    return UpdateSteps::run(UpdateSteps::tick, state, a, lookups, budget);
}
bool steps_of(ClientState& state, MovementApplication& a, FrameLookups& lookups, SliceBudget& budget) {
    return UpdateSteps::run(UpdateSteps::movement, state, a, lookups, budget);
}
bool steps_of(ClientState& state, SnapshotApplication& a, FrameLookups& lookups, SliceBudget& budget) {
    return UpdateSteps::run(UpdateSteps::snapshot, state, a, lookups, budget);
}

// A snapshot is applied with its effects whatever the frame says: it starts
// them afresh.
bool live(const TickApplication& a) { return a.live_effects; }
bool live(const MovementApplication& a) { return a.live_effects; }
bool live(const SnapshotApplication&) { return true; }

// What an application holds beside its frame's records once done: the
// collections it replaced, and its own lists.
using zorv_protocol::json::PageDiscard;
using zorv_protocol::json::release_steps;

bool release_leftovers(TickApplication& a, std::size_t& elements, PageDiscard) {
    return release_steps(a.arrival.aircraft, elements) && release_steps(a.arrival.update_ticks, elements);
}
// The ids are views into `changed`, so they go first and none is left pointing at a freed record.
// Swapping with an empty vector gives the storage back too, and is not charged to the element
// allowance.
bool release_leftovers(MovementApplication& a, std::size_t& elements, PageDiscard discard) {
    std::vector<std::string_view>().swap(a.changed_ids);
    return release_steps(a.changed, elements, discard);
}
bool release_leftovers(SnapshotApplication& a, std::size_t& elements, PageDiscard) {
    return release_steps(a.arrival.aircraft, elements) && release_steps(a.arrival.update_ticks, elements) &&
           release_steps(a.members, elements) && release_steps(a.member_stats, elements);
}

// For a borrowed frame this is the application's own copy, so releasing it leaves the source
// records alone.
zorv_protocol::SessionReplicatedUpdate& frame_of(TickApplication& a) { return a.update; }
zorv_protocol::SessionMovementUpdate& frame_of(MovementApplication& a) { return a.update; }
zorv_protocol::SessionSnapshot& frame_of(SnapshotApplication& a) { return a.snapshot; }

}  // namespace

UpdateApplication::UpdateApplication(ClientState& state, zorv_protocol::UpdateDownlinkFrame frame, bool live_effects)
    : state_(&state), lookups_(state), application_(application_of(std::move(frame), live_effects)) {}

UpdateApplication::UpdateApplication(ClientState& state, BorrowedTick tick, bool live_effects)
    : state_(&state),
      lookups_(state),
      application_(std::in_place_type<TickApplication>, std::move(tick), live_effects) {}

UpdateApplication::UpdateApplication(ClientState& state, const zorv_protocol::SessionSnapshot& snapshot)
    : state_(&state), lookups_(state), application_(std::in_place_type<SnapshotApplication>, &snapshot) {}

bool UpdateApplication::copying() const {
    if (const auto* tick = std::get_if<TickApplication>(&application_)) return tick->borrowed.has_value();
    if (const auto* snapshot = std::get_if<SnapshotApplication>(&application_)) return snapshot->borrowed != nullptr;
    return false;
}

bool UpdateApplication::advance(std::size_t most_units) {
    if (done_) return true;
    SliceBudget budget(most_units);
    // Matches the one unit a slice takes at least: asked for 0 with nothing left over, the count
    // grows by 1 - 0 = 1 instead of staying put.
    const std::size_t given = std::max<std::size_t>(most_units, 1);
    ClientState& state = *state_;
    done_ = std::visit(
        [&](auto& application) {
            // Opened anew for each slice and still in force during finish below, so work that was
            // put off runs under the same quiet setting as the steps that queued it.
            const QuietScope quiet(state.quiet_, !live(application));
            const bool done = steps_of(state, application, lookups_, budget);
            // What the slice put off is done at its end, while the few it
            // named are quick to find; the other look-ups are kept for the
            // next slice.
            lookups_.finish();
            return done;
        },
        application_);
    units_taken_ += given - budget.left();
    // The count is taken here because later passes may add or remove aircraft before the report is
    // read.
    if (done_) {
        aircraft_at_end_ = static_cast<std::uint32_t>(std::min<std::size_t>(state.aircraft.size(), UINT32_MAX));
        lookups_.release();
    }
    return done_;
}

// The step and record positions stay in the application, so the next advance resumes where the
// last one stopped.
void UpdateApplication::pause() { lookups_.release(); }

bool UpdateApplication::release(std::size_t elements, PageDiscard discard) {
    // Returns false without freeing anything, so a loop on release alone would never end for a
    // frame that is not fully applied.
    if (!done_) return false;
    const std::size_t given = elements;
    const bool released = std::visit(
        [&](auto& application) {
            // The allowance is shared and spent in order: with 1000 elements allowed and 700 in
            // the frame, up to 300 remain for the leftovers, which are not touched before the
            // frame is empty.
            return release_steps(frame_of(application), elements, discard) &&
                   release_leftovers(application, elements, discard);
        },
        application_);
    elements_released_ += given - elements;
    return released;
}

const PresentationUpdateReport& UpdateApplication::report() const {
    return std::visit([](const auto& application) -> const PresentationUpdateReport& { return application.report; },
                      application_);
}

// Works on a copy, so the stored report keeps its own aircraft count. Before the frame is done the
// count filled in is 0.
PresentationUpdateReport UpdateApplication::frame_report() const {
    PresentationUpdateReport report = this->report();
    report.client_aircraft_state_count = aircraft_at_end_;
    return report;
}

}  // namespace zorv_client::state
