/*
 * Holds the arithmetic of correction smoothing: how much of a blend is left, where a record would
 * be after a short time, and how long a blend should last. The functions keep no state and work on
 * the values passed in.
 */
#include "zorv_client/state/presentation/correction.hpp"

#include <algorithm>
#include <cstdlib>

#include "zorv_client/state/basics/pose_math.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;

std::optional<std::pair<Duration, Duration>> remaining_blend(const CorrectionBlend& blend, Duration now) {
    const Duration elapsed = now > blend.started_at ? now - blend.started_at : Duration{0};
    // A blend of zero length ends here too, so a returned total is always above zero and can be
    // divided by. A 100 ms blend returns (70 ms, 100 ms) 30 ms after its start.
    if (elapsed >= blend.duration) return std::nullopt;
    return std::pair{blend.duration - elapsed, blend.duration};
}

AircraftSnapshot extrapolate_local_prediction_target(const AircraftSnapshot& target, Duration age) {
    const std::int64_t micros = age.count() > 0 ? age.count() / 1000 : 0;
    const auto moved = [&](std::int32_t value, std::int32_t rate) {
        // Rate 50,000 over 16 ms adds 50,000 * 16,000 / 1,000,000 = 800. Angles are not wrapped:
        // yaw 179,500 plus 1,000 gives 180,500.
        return saturate_i32(static_cast<__int128>(value) + static_cast<__int128>(rate) * micros / 1'000'000);
    };
    AircraftSnapshot out = target;
    out.position = {moved(target.position.x, target.linear_velocity.x), moved(target.position.y, target.linear_velocity.y),
                    moved(target.position.z, target.linear_velocity.z)};
    out.attitude = {moved(target.attitude.pitch, target.angular_velocity.pitch),
                    moved(target.attitude.roll, target.angular_velocity.roll),
                    moved(target.attitude.yaw, target.angular_velocity.yaw)};
    return out;
}

Duration correction_blend_length(const LocalPredictionCorrectionConfig& config, std::uint32_t error_mm,
                                 std::int32_t error_attitude_mdeg) {
    using namespace std::chrono_literals;
    const std::int64_t attitude = std::abs(static_cast<std::int64_t>(error_attitude_mdeg));
    // The larger tier is tested first, and either error alone is enough: 500 mm with 2,000 mdeg
    // gives at least 100 ms.
    if (error_mm > 2999 || attitude >= 3000) return std::max<Duration>(config.blend, 150ms);
    if (error_mm > 1499 || attitude >= 1500) return std::max<Duration>(config.blend, 100ms);
    return config.blend;
}

}  // namespace zorv_client::state
