// The wording of the benchmark programs' comparisons, one way round for all
// of them: a figure of ours against a reference (a limit of the machine,
// another library, a budget), saying which side is faster (or how large
// ours is) and by how much, and whether the goal is met. A goal bounds the
// ratio ours / reference from above, as the goals are stated ("at most
// 1.5x the floor's time", "at most 1% of the callback period").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorv_bench {

// Ours against the reference's time, e.g. "1.32x the time of the memory
// floor", "3.20x faster than llvmpipe", "1.00x, the same time as the
// limit", followed by the goal when there is one: "(goal at most 1.50x
// its time: met)" for a goal of 1 or more, "(goal at least 1.25x faster:
// missed)" for a goal below 1. `reference` names the other side as it reads
// after "the time of" ("the memory floor of 0.814 ms"). A figure that is
// not positive gives "not measured" (so do the other two).
std::string time_against(double ours_seconds, double reference_seconds, std::string_view reference,
                         std::optional<double> goal_at_most = std::nullopt);

// Ours against the reference's size (memory), e.g. "0.62x the size of the
// chunks' JSON (goal at most 1.00x its size: met)".
std::string size_against(double ours, double reference, std::string_view reference_name,
                         std::optional<double> goal_at_most = std::nullopt);

// The share of a budget that ours takes, e.g. "0.45% of the 23.220 ms
// callback period (goal at most 1%: met)"; the goal is in percent.
std::string share_of(double ours, double budget, std::string_view budget_name,
                     std::optional<double> goal_at_most_percent = std::nullopt);

}  // namespace zorv_bench
