#include "zorv_client/state/adaptive_presentation_delay.hpp"

#include <algorithm>

namespace zorv_client::presentation {

AdaptivePresentationDelay::AdaptivePresentationDelay(std::uint32_t initial_delay_ms)
    : current_delay_ms(std::clamp(initial_delay_ms, kFloorMs, kCeilingMs)),
      target_delay_ms(std::clamp(initial_delay_ms, kFloorMs, kCeilingMs)) {}

// Not built yet: the delay stays where it started.

void AdaptivePresentationDelay::observe_update_arrival(Instant) {}

std::uint32_t AdaptivePresentationDelay::delay_ms_for_frame(Instant) { return current_delay_ms; }

}  // namespace zorv_client::presentation
