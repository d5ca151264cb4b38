#include "zorv_client/state/presentation/ownship_status.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/basics/unit_basis.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

std::string_view source_label(LocalOwnshipPresentationSource source) {
    switch (source) {
        case LocalOwnshipPresentationSource::authoritative_no_prediction: return "authoritative_no_prediction";
        case LocalOwnshipPresentationSource::predicted_sent_inputs: return "predicted_sent_inputs";
        case LocalOwnshipPresentationSource::predicted_current_input_tail: return "predicted_current_input_tail";
        case LocalOwnshipPresentationSource::correction_smoothing: return "correction_smoothing";
        case LocalOwnshipPresentationSource::fallback_authoritative: return "fallback_authoritative";
        case LocalOwnshipPresentationSource::tail_capped: return "tail_capped";
    }
    return "authoritative_no_prediction";
}

namespace {

using zorv_protocol::AircraftSnapshot;

constexpr std::uint32_t kStatusU32Max = std::numeric_limits<std::uint32_t>::max();

std::uint32_t limit_u32(std::uint64_t value) { return value > kStatusU32Max ? kStatusU32Max : static_cast<std::uint32_t>(value); }

}  // namespace

void ClientState::refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource source, bool free_running,
                                                            Duration tail_lead, std::uint32_t tail_steps,
                                                            bool tail_capped) {
    LocalOwnshipPresentationStatus& s = ownship_status;
    const AircraftSnapshot* drawn_now = presented_my_aircraft();
    std::optional<AircraftSnapshot> drawn = drawn_now ? std::optional<AircraftSnapshot>(*drawn_now) : std::nullopt;
    const std::optional<AircraftSnapshot>& previous = s.previous_drawn_ownship;

    if (drawn && previous && drawn->aircraft_id == previous->aircraft_id) {
        s.visual_delta_pos_mm = distance_mm(previous->position, drawn->position);
        s.visual_delta_attitude_mdeg = pose_turn_mdeg(*previous, *drawn);
        s.visual_delta_rotation_mdeg = static_cast<std::uint32_t>(
            std::abs(max_orientation_basis_delta_mdeg(previous->orientation_basis(), drawn->orientation_basis())));
        const bool still = s.visual_delta_pos_mm == 0 && s.visual_delta_attitude_mdeg == 0;
        s.frames_since_pose_changed = still ? saturating_increment(s.frames_since_pose_changed) : 0;
    } else {
        s.visual_delta_pos_mm = 0;
        s.visual_delta_attitude_mdeg = 0;
        s.visual_delta_rotation_mdeg = 0;
        s.frames_since_pose_changed = !drawn && !previous ? saturating_increment(s.frames_since_pose_changed) : 0;
    }

    s.authoritative_pose_age_ms.reset();
    if (const std::string* id = my_aircraft_id(); id != nullptr && aircraft.contains(*id)) {
        const auto updated = aircraft_update_ticks.find(*id);
        const std::uint64_t age_ticks = updated == aircraft_update_ticks.end() ? 0 : tick_age(tick, updated->second);
        s.authoritative_pose_age_ms = limit_u32(age_ticks * 1000 / kTicksPerSecond);
    }
    s.visual_pose_age_ms = presented_ownship ? std::optional<std::uint32_t>(0) : s.authoritative_pose_age_ms;

    s.pending_sent_inputs = limit_u32(pending_local_inputs.size());
    s.latest_sent_seq = last_sent_input_seq;
    s.latest_acked_seq = last_acked_input_seq;
    s.subtick_eff_age_us = ownship_subtick_smoother.eff_age_us;
    s.subtick_reanchored = ownship_subtick_smoother.reanchored;
    s.subtick_residual_mdeg = ownship_subtick_smoother.residual_mdeg;
    s.subtick_residual_mm = ownship_subtick_smoother.residual_mm;
    s.tail_lead_ms = limit_u32(static_cast<std::uint64_t>(std::max<std::int64_t>(tail_lead.count(), 0) / 1'000'000));
    s.tail_steps = tail_steps;
    s.tail_capped = tail_capped;
    s.free_running_ownship = free_running;
    s.pose_source = source;
    s.orientation_basis = drawn && drawn->orientation.has_value();
    s.previous_drawn_ownship = std::move(drawn);
}

}  // namespace zorv_client::state
