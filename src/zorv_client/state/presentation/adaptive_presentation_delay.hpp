// The adaptive presentation delay of remote aircraft: follows the 99th
// percentile of the gaps between update frames, rising at once and falling
// slowly.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "zorv_client/state/basics/session_time.hpp"

namespace zorv_client::presentation {

using state::Instant;

class AdaptivePresentationDelay {
public:
    static constexpr std::uint32_t kFloorMs = 33;
    static constexpr std::uint32_t kCeilingMs = 116;
    static constexpr std::uint32_t kHeadroomMs = 17;
    static constexpr std::uint32_t kFallStepMs = 17;
    static constexpr std::size_t kMinimumGaps = 30;

    // Both delays start at `initial_delay_ms` clamped to the floor and ceiling.
    explicit AdaptivePresentationDelay(std::uint32_t initial_delay_ms);

    // The arrival of one update frame, in arrival order.
    void observe_update_arrival(Instant now);
    // The delay for the frame that starts at `now`, in milliseconds.
    std::uint32_t delay_ms_for_frame(Instant now);

    // The start-up line of the frame loop that creates one, with the
    // unclamped initial delay: "presentation_delay adaptive=1 initial_ms=..."
    static std::string echo_line(std::uint32_t initial_delay_ms);

    std::deque<std::pair<Instant, std::uint32_t>> arrival_gaps;
    std::optional<Instant> last_arrival;
    std::optional<Instant> last_evaluation;
    std::optional<Instant> last_change;
    std::uint32_t current_delay_ms = 0;
    std::uint32_t target_delay_ms = 0;
};

}  // namespace zorv_client::presentation
