// The gunsight's lead assist: every other aircraft judged as a target
// (range, cone and a time-of-flight solution for a fixed muzzle speed), the
// choice of one target with stickiness, and the cue that shows where to aim
// at it: an exact pip inside the sight glass, an edge marker when the pip
// lies outside the glass, a merged diamond for a very close target, or
// none. What the frame loop keeps between frames is the LeadAssistState.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

enum class ReticleCue : std::uint8_t { Exact = 0, Edge = 1, Merged = 2, None = 3 };
enum class ScreenEdge : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3, None = 4 };

std::string_view reticle_cue_name(ReticleCue cue);
std::string_view screen_edge_name(ScreenEdge edge);

// Owned by the frame loop for the whole run, lent to every frame.
struct LeadAssistState {
    std::optional<std::string> sticky_target_id;
    std::optional<std::string> last_logged_target_id;
    std::optional<std::uint32_t> last_log_tick;  // set once a cue line was written
    bool close_target = false;                   // the last target was in the merged band
    bool edge_active = false;                    // the last cue was an edge marker
    ReticleCue last_logged_cue = ReticleCue::None;
    ScreenEdge last_logged_edge = ScreenEdge::None;

    void clear() { *this = LeadAssistState{}; }
    friend bool operator==(const LeadAssistState&, const LeadAssistState&) = default;
};

// The muzzle speed of the guns relative to the shooter, mm/s.
inline constexpr float reticle_muzzle_speed = 500000.0f;
// Within this range the sticky target stays chosen and needs no score.
inline constexpr float reticle_sticky_hold_mm = 55000.0f;
// Sentinel pixel distance of a lead point behind the camera.
inline constexpr std::int64_t reticle_unprojected_distance = 2147483647;

struct ReticleTargetSelection {
    std::string aircraft_id;
    bool scored = false;
    std::int32_t angle_score = 0;            // round((1 - cos) x 1e6)
    std::int64_t screen_distance_sq = 0;     // lead point to gunsight point, pixels squared
    float score_distance = 0;                // mm
    Vec3 lead_point;                         // mm
    float distance_mm = 0;
    friend bool operator==(const ReticleTargetSelection&, const ReticleTargetSelection&) = default;
};

struct ReticleShooter {
    Vec3 position;
    Vec3 forward;
    Vec3 velocity;  // mm/s
};

struct ReticleRangeLimits {
    float normal = 324000.0f;
    float sticky = 360000.0f;
};

// The score of a target without a projected lead point: its angle off
// the forward axis, the unprojected pixel distance, and the range.
struct ReticleScore {
    std::int32_t angle_score = 0;
    std::int64_t screen_distance_sq = 0;
    float distance = 0;
    friend bool operator==(const ReticleScore&, const ReticleScore&) = default;
};
ReticleScore reticle_target_score_without_projection(Vec3 offset, Vec3 forward, float distance);

// The smallest positive time (s) at which a round fired now at the muzzle
// speed meets a target at `offset` moving at `relative_velocity`; none
// without a positive solution.
std::optional<float> reticle_intercept_time(Vec3 offset, Vec3 relative_velocity);

// One aircraft judged as a target, or none when it fails a gate.
std::optional<ReticleTargetSelection> evaluate_reticle_target(const zorv_protocol::AircraftSnapshot& target,
                                                              const ReticleShooter& shooter,
                                                              const std::optional<std::string>& sticky_id,
                                                              const ReticleRangeLimits& limits, const Camera& camera);

// Every spawned, living aircraft of the map other than the shooter that
// passes the gates, in map order (`out` emptied first).
void collect_reticle_candidates(std::vector<ReticleTargetSelection>& out, const state::ClientState& client,
                                const zorv_protocol::AircraftSnapshot& shooter_record, const ReticleShooter& shooter,
                                const std::optional<std::string>& sticky_id, const ReticleRangeLimits& limits,
                                const Camera& camera);

// The target: the sticky one while within 55 m, or unless a challenger is
// more than 4000 better in angle; else the best challenger.
const ReticleTargetSelection* choose_reticle_target(std::span<const ReticleTargetSelection> candidates,
                                                    const std::optional<std::string>& sticky_id);

struct ScreenRect {
    std::int32_t x = 0, y = 0, width = 1, height = 1;
    std::int32_t right() const { return x + width - 1; }
    std::int32_t bottom() const { return y + height - 1; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The sight glass's inner rectangle: the glass (0.425 W, 0.35 H; 0.15 W by
// 0.28125 H) less the inset.
ScreenRect reticle_inner_glass(const ViewportRect& viewport, std::int32_t inset);

struct ReticleCueResult {
    ReticleCue cue = ReticleCue::None;
    ScreenEdge edge = ScreenEdge::None;
    std::int32_t marker_x = 0, marker_y = 0;  // the pip clamped into the glass
};

// The cue for a pip on screen given last frame's edge state.
ReticleCueResult classify_reticle_pip(std::int32_t pip_x, std::int32_t pip_y, const ScreenRect& inner,
                                      std::int32_t band, bool edge_was_active);

}  // namespace zorv_client::view3d
