/*
 * Turns the arrival times of update frames into a presentation delay. Arrivals fill a sliding
 * window of gaps; each rendered frame may derive a new target from that window and then moves the
 * current delay towards it. The window is only trimmed on arrival, so during a silence the old
 * gaps keep deciding the target.
 */
#include "zorv_client/state/presentation/adaptive_presentation_delay.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include "zorv_client/state/basics/text_join.hpp"

namespace zorv_client::presentation {

namespace {

using namespace std::chrono_literals;
using state::Duration;

constexpr Duration kLongestGap = 1s;
constexpr Duration kWindow = 10s;
constexpr Duration kEvaluationPeriod = 250ms;
constexpr Duration kFallHold = 5s;

// now - then, 0 when then is later.
Duration since(Instant now, Instant then) {
    return now > then ? std::chrono::duration_cast<Duration>(now - then) : Duration{0};
}

std::uint32_t whole_ms(Duration d) {
    const std::int64_t ms = d.count() / 1'000'000;
    return ms > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(ms);
}

}  // namespace

// Target and current delay start equal, so nothing moves until enough gaps have been seen. An
// initial 0 becomes 33 and 200 becomes 116.
AdaptivePresentationDelay::AdaptivePresentationDelay(std::uint32_t initial_delay_ms)
    : current_delay_ms(std::clamp(initial_delay_ms, kFloorMs, kCeilingMs)),
      target_delay_ms(std::clamp(initial_delay_ms, kFloorMs, kCeilingMs)) {}

std::string AdaptivePresentationDelay::echo_line(std::uint32_t initial_delay_ms) {
    return state::cat("presentation_delay adaptive=1 initial_ms=", initial_delay_ms, " floor_ms=", kFloorMs,
                      " ceiling_ms=", kCeilingMs, '\n');
}

void AdaptivePresentationDelay::observe_update_arrival(Instant now) {
    if (last_arrival) {
        const Duration gap = since(now, *last_arrival);
        // A gap over one second is left out as a pause, but the arrival still becomes the start of
        // the next gap.
        if (gap <= kLongestGap) arrival_gaps.emplace_back(now, whole_ms(gap));
    }
    last_arrival = now;
    while (!arrival_gaps.empty() && since(now, arrival_gaps.front().first) > kWindow) arrival_gaps.pop_front();
}

std::uint32_t AdaptivePresentationDelay::delay_ms_for_frame(Instant now) {
    if (!last_evaluation || since(now, *last_evaluation) >= kEvaluationPeriod) {
        // Set even when there are too few gaps, so the next attempt also waits 250 ms and the
        // target stays as it was.
        last_evaluation = now;
        if (arrival_gaps.size() >= kMinimumGaps) {
            std::vector<std::uint32_t> gaps;
            gaps.reserve(arrival_gaps.size());
            for (const auto& entry : arrival_gaps) gaps.push_back(entry.second);
            std::sort(gaps.begin(), gaps.end());
            const std::size_t n = gaps.size();
            // With 30 gaps the rank is 30, the largest gap; with 200 it is 198, so the two largest
            // are ignored.
            const std::size_t rank = (99 * n + 99) / 100;  // ceil(99 n / 100)
            const std::size_t index = std::min(rank == 0 ? 0 : rank - 1, n - 1);
            const std::uint64_t padded = static_cast<std::uint64_t>(gaps[index]) + kHeadroomMs;
            // A gap of 50 ms gives 67, one of 10 gives the floor 33 and one of 120 the ceiling
            // 116.
            target_delay_ms = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(padded, kFloorMs, kCeilingMs));
        }
    }
    if (target_delay_ms > current_delay_ms) {
        current_delay_ms = target_delay_ms;
        last_change = now;
    } else if (target_delay_ms < current_delay_ms) {
        // Any change, up or down, starts the five-second hold. Falling from 116 to 67 goes 99, 82,
        // 67, one step per hold.
        if (last_change && since(now, *last_change) < kFallHold) return current_delay_ms;
        const std::uint32_t stepped = current_delay_ms > kFallStepMs ? current_delay_ms - kFallStepMs : 0;
        current_delay_ms = std::max(target_delay_ms, stepped);
        last_change = now;
    }
    return current_delay_ms;
}

}  // namespace zorv_client::presentation
