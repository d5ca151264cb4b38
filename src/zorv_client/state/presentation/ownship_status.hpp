// What drives the drawn ownship this frame, refreshed by every ownship
// operation and printed by the frame-phase log.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::state {

enum class LocalOwnshipPresentationSource : std::uint8_t {
    authoritative_no_prediction = 0,
    predicted_sent_inputs = 1,
    predicted_current_input_tail = 2,
    correction_smoothing = 3,
    fallback_authoritative = 4,
    tail_capped = 5,
};

// The label the logs print: "authoritative_no_prediction", ...
std::string_view source_label(LocalOwnshipPresentationSource source);

struct LocalOwnshipPresentationStatus {
    bool free_running_ownship = false;
    LocalOwnshipPresentationSource pose_source = LocalOwnshipPresentationSource::authoritative_no_prediction;
    std::uint32_t pending_sent_inputs = 0;
    std::optional<std::uint32_t> latest_sent_seq;
    std::optional<std::uint32_t> latest_acked_seq;
    std::uint32_t tail_lead_ms = 0;
    std::uint32_t tail_steps = 0;
    bool tail_capped = false;
    std::optional<std::uint32_t> authoritative_pose_age_ms;
    std::optional<std::uint32_t> visual_pose_age_ms;
    std::uint32_t frames_since_pose_changed = 0;
    std::uint32_t visual_delta_pos_mm = 0;
    std::int32_t visual_delta_attitude_mdeg = 0;
    std::uint32_t visual_delta_rotation_mdeg = 0;
    bool orientation_basis = false;
    std::uint32_t subtick_eff_age_us = 0;
    bool subtick_reanchored = false;
    std::uint32_t subtick_residual_mdeg = 0;
    std::uint32_t subtick_residual_mm = 0;

    // The drawn ownship of the previous refresh, against which the deltas
    // are measured.
    std::optional<zorv_protocol::AircraftSnapshot> previous_drawn_ownship;

    friend bool operator==(const LocalOwnshipPresentationStatus&, const LocalOwnshipPresentationStatus&) = default;
};

}  // namespace zorv_client::state
