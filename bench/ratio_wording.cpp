/*
 * Turns pairs of measured numbers into the sentences the benchmarks print: a figure with its unit,
 * then a ratio or percentage against a reference and, when a goal is given, whether it was met.
 * The three line functions share one template, which formats both figures and hands the
 * reference's wording to a callback that adds the comparison. Nothing is kept between calls.
 * Verdicts use the unrounded ratio, while the text shows about three digits.
 */
#include "bench/ratio_wording.hpp"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace zorv_bench {

namespace {

// Zero is refused along with negatives, NaN and infinity, because each side may end up as a
// divisor: the speed-up is the inverse of the ratio.
bool measured(double value) { return std::isfinite(value) && value > 0; }

// A figure with three significant digits or more, and its unit: 1.32x,
// 15.0x, 223x; 0.45%, 15.2%, 150%.
std::string three_digits(double value, const char* unit) {
    char text[32];
    // The cut-offs sit where rounding would add a digit: 9.996 prints as 10.0, not 10.00. The unit
    // is an argument, not part of the format, so "%" prints as it is.
    std::snprintf(text, sizeof text, value < 9.995 ? "%.2f%s" : value < 99.95 ? "%.1f%s" : "%.0f%s", value, unit);
    return text;
}

std::string verdict(bool met) { return met ? "met" : "missed"; }

// Three significant digits: 0.312, 3.15, 59.4, 812.
std::string significant(double value) {
    char text[32];
    std::snprintf(text, sizeof text,
                  value < 0.9995  ? "%.3f"
                  : value < 9.995 ? "%.2f"
                  : value < 99.95 ? "%.1f"
                                  : "%.0f",
                  value);
    return text;
}

// The value in the first of the units (each `step` times the one before)
// in which it prints below 1000, or in the last one.
std::string scaled(double value, std::initializer_list<const char*> units, double step) {
    const char* const* unit = units.begin();
    // Tests the rounded figure, not the value: 999.7 ns would print as 1000, so it moves on to
    // 1.00 us. With a step of 1024, 1000 bytes become 0.977 KiB.
    while (unit + 1 != units.end() && std::stod(significant(value)) >= 1000) {
        value /= step;
        ++unit;
    }
    return significant(value) + " " + *unit;
}

// "LABEL: OURS, " and what `compare` makes of the reference's wording
// ("REFERENCE_NAME of REFERENCE"), or what of the two was not measured.
template <typename Compare>
std::string compared_line(std::string_view label, Unit unit, double ours, std::string_view reference_name,
                          double reference, Compare&& compare) {
    std::string text = std::string(label) + ": ";
    // A zero stops here too, although figure() could print it, so `compare` runs only with two
    // positive finite values.
    if (!measured(ours)) return text + "not measured";
    text += figure(ours, unit);
    if (!measured(reference)) return text + "; " + std::string(reference_name) + " not measured";
    return text + ", " + compare(std::string(reference_name) + " of " + figure(reference, unit));
}

}  // namespace

// Below a ratio of 1 the wording turns round: 0.25 reads as "4.00x faster than", 1.5 as "1.50x the
// time of".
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
        // The goal is a ratio of times as well, so 0.5 is worded as "at least 2.00x faster"; the
        // test stays ratio <= goal either way.
        const double goal = *goal_at_most;
        text += goal >= 1 ? " (goal at most " + three_digits(goal, "x") + " its time: "
                          : " (goal at least " + three_digits(1 / goal, "x") + " faster: ";
        // Compares before rounding: a ratio of 1.502 against a goal of 1.5 prints 1.50x and still
        // reads "missed".
        text += verdict(ratio <= goal) + ")";
    }
    return text;
}

// Unlike times, a ratio below 1 is not inverted: half the size reads "0.50x the size of".
std::string size_against(double ours, double reference, std::string_view reference_name,
                         std::optional<double> goal_at_most) {
    if (!measured(ours) || !measured(reference)) return "not measured";
    const double ratio = ours / reference;
    std::string text = three_digits(ratio, "x") + " the size of " + std::string(reference_name);
    if (goal_at_most)
        text += " (goal at most " + three_digits(*goal_at_most, "x") + " its size: " + verdict(ratio <= *goal_at_most) + ")";
    return text;
}

// The goal is in percent, not a fraction: 15 means 15%.
std::string share_of(double ours, double budget, std::string_view budget_name,
                     std::optional<double> goal_at_most_percent) {
    if (!measured(ours) || !measured(budget)) return "not measured";
    const double percent = 100 * ours / budget;
    std::string text = three_digits(percent, "%") + " of " + std::string(budget_name);
    if (goal_at_most_percent) {
        char goal[32];
        // %g drops trailing zeros, so the goal prints as given: 15%, 2.5%.
        std::snprintf(goal, sizeof goal, "%g%%", *goal_at_most_percent);
        text += std::string(" (goal at most ") + goal + ": " + verdict(percent <= *goal_at_most_percent) + ")";
    }
    return text;
}

std::string figure(double value, Unit unit) {
    if (!std::isfinite(value) || value < 0) return "not measured";
    switch (unit) {
        case Unit::seconds:
            // From nanoseconds up, so that a time below a nanosecond still
            // reads in them; nothing in seconds.
            if (value == 0) return "0 s";
            // 0.00136 s starts as 1360000 ns and is divided twice, giving 1.36 ms.
            return scaled(value * 1e9, {"ns", "us", "ms", "s"}, 1000);
        case Unit::bytes:
            if (value == 0) return "0 bytes";
            return scaled(value, {"bytes", "KiB", "MiB", "GiB"}, 1024);
        case Unit::ns_per_pixel:
            // Zero is handled apart, as significant() would print it as 0.000.
            return (value == 0 ? "0" : significant(value)) + " ns/pixel";
    }
    return "not measured";
}

std::string time_line(std::string_view label, Unit unit, double ours, std::string_view reference_name, double reference,
                      std::optional<double> goal_at_most) {
    // The callback takes the raw values, not the printed ones. Only their ratio counts, so
    // ns/pixel works as well as seconds. Capturing by reference holds because compared_line calls
    // it before returning.
    return compared_line(label, unit, ours, reference_name, reference, [&](const std::string& wording) {
        return time_against(ours, reference, wording, goal_at_most);
    });
}

std::string size_line(std::string_view label, Unit unit, double ours, std::string_view reference_name, double reference,
                      std::optional<double> goal_at_most) {
    return compared_line(label, unit, ours, reference_name, reference, [&](const std::string& wording) {
        return size_against(ours, reference, wording, goal_at_most);
    });
}

std::string share_line(std::string_view label, Unit unit, double ours, std::string_view budget_name, double budget,
                       std::optional<double> goal_at_most_percent) {
    return compared_line(label, unit, ours, budget_name, budget, [&](const std::string& wording) {
        return share_of(ours, budget, wording, goal_at_most_percent);
    });
}

}  // namespace zorv_bench
