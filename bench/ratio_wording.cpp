#include "bench/ratio_wording.hpp"

#include <cmath>
#include <cstdio>

namespace zorv_bench {

namespace {

bool measured(double value) { return std::isfinite(value) && value > 0; }

// A figure with three significant digits or more, and its unit: 1.32x,
// 15.0x, 223x; 0.45%, 15.2%, 150%.
std::string three_digits(double value, const char* unit) {
    char text[32];
    std::snprintf(text, sizeof text, value < 9.995 ? "%.2f%s" : value < 99.95 ? "%.1f%s" : "%.0f%s", value, unit);
    return text;
}

std::string verdict(bool met) { return met ? "met" : "missed"; }

}  // namespace

std::string time_against(double ours_seconds, double reference_seconds, std::string_view reference,
                         std::optional<double> goal_at_most) {
    if (!measured(ours_seconds) || !measured(reference_seconds)) return "not measured";
    const double ratio = ours_seconds / reference_seconds;
    std::string text;
    // The same when the factor either way round prints as 1.00.
    if (ratio < 1.005 && 1 / ratio < 1.005)
        text = "1.00x, the same time as " + std::string(reference);
    else if (ratio > 1)
        text = three_digits(ratio, "x") + " the time of " + std::string(reference);
    else
        text = three_digits(1 / ratio, "x") + " faster than " + std::string(reference);
    if (goal_at_most) {
        const double goal = *goal_at_most;
        text += goal >= 1 ? " (goal at most " + three_digits(goal, "x") + " its time: "
                          : " (goal at least " + three_digits(1 / goal, "x") + " faster: ";
        text += verdict(ratio <= goal) + ")";
    }
    return text;
}

std::string size_against(double ours, double reference, std::string_view reference_name,
                         std::optional<double> goal_at_most) {
    if (!measured(ours) || !measured(reference)) return "not measured";
    const double ratio = ours / reference;
    std::string text = three_digits(ratio, "x") + " the size of " + std::string(reference_name);
    if (goal_at_most)
        text += " (goal at most " + three_digits(*goal_at_most, "x") + " its size: " + verdict(ratio <= *goal_at_most) + ")";
    return text;
}

std::string share_of(double ours, double budget, std::string_view budget_name,
                     std::optional<double> goal_at_most_percent) {
    if (!measured(ours) || !measured(budget)) return "not measured";
    const double percent = 100 * ours / budget;
    std::string text = three_digits(percent, "%") + " of " + std::string(budget_name);
    if (goal_at_most_percent) {
        char goal[32];
        std::snprintf(goal, sizeof goal, "%g%%", *goal_at_most_percent);
        text += std::string(" (goal at most ") + goal + ": " + verdict(percent <= *goal_at_most_percent) + ")";
    }
    return text;
}

}  // namespace zorv_bench
