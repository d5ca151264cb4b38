// The wording of the benchmark programs' comparisons, one way round for all
// of them: a figure of ours against a reference (a limit of the machine,
// another library, a budget), saying which side is faster (or how large
// ours is) and by how much, and whether the goal is met. A goal bounds the
// ratio ours / reference from above, as the goals are stated ("at most
// 1.5x the floor's time", "at most 1% of the callback period").
//
// Every program prints its comparisons as lines of one form (time_line,
// size_line, share_line): the label, our figure with its unit, and the
// comparison with the reference named and its figure, e.g.
//   update_decode Movement (23466 bytes), typed decoding: 59.4 us, 1.03x
//   the time of RapidJSON's DOM parse of 57.9 us (goal at most 1.50x its
//   time: met)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorv_bench {

// The unit of a figure. A time is given in seconds and printed in s, ms, us
// or ns, a size is given in bytes and printed in bytes, KiB, MiB or GiB,
// whichever reads with one to three digits before the point; a time per
// pixel is given and printed in nanoseconds.
enum class Unit : std::uint8_t { seconds, bytes, ns_per_pixel };

// The figure with three significant digits and its unit: "812 ns",
// "59.4 us", "3.15 ms", "0.312 ns/pixel", "12.5 MiB"; nothing as "0 s",
// "0 bytes" or "0 ns/pixel"; "not measured" when it is negative or not a
// number.
std::string figure(double value, Unit unit);

// "LABEL: OURS, " and time_against(ours, reference) with the reference read
// as "REFERENCE_NAME of REFERENCE", both figures in `unit`. Ours alone,
// with "REFERENCE_NAME not measured", when only the reference is missing;
// "LABEL: not measured" when ours is.
std::string time_line(std::string_view label, Unit unit, double ours, std::string_view reference_name, double reference,
                      std::optional<double> goal_at_most = std::nullopt);
// The same with size_against.
std::string size_line(std::string_view label, Unit unit, double ours, std::string_view reference_name, double reference,
                      std::optional<double> goal_at_most = std::nullopt);
// The same with share_of: "audio_mix: 10.5 us, 0.05% of the callback
// period of 23.2 ms (goal at most 1%: met)".
std::string share_line(std::string_view label, Unit unit, double ours, std::string_view budget_name, double budget,
                       std::optional<double> goal_at_most_percent = std::nullopt);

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
