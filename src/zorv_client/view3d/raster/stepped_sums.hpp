// Running sums of a constant float step, computed without the serial chain.
//
// The rasterisers step a value along a span one float addition per pixel:
// q, q + s, (q + s) + s, ... with every sum rounded to float. Done as
// written, each addition waits for the one before (a few cycles each), so
// the loop cannot work on several pixels at once. stepped_sums gives
// exactly the same floats without the chain:
//
// While the sums stay inside one binade [2^(e-1), 2^e) of q, every float
// there is a multiple of its spacing u = 2^(e-24), q is one, and adding s
// to a multiple of u and rounding to nearest is the same as adding s
// rounded to a multiple of u (d, below): the rounding only looks at s's
// remainder modulo u, which is the same for every pixel. So the n-th sum
// is q + n d exactly. Both q + n d and n d (less than the binade's width)
// are multiples of u with fewer than 24 significant bits, floats
// themselves, so float arithmetic gives them without error, several to an
// instruction. The one exception is a remainder of exactly u / 2, a tie
// broken toward the even neighbour, which depends on the sum; such steps,
// sums that leave the binade and values that are not normal floats are
// added one by one as written. Rounding to nearest is symmetric (the sum of
// the negated operands is the negated sum), so a negative q steps as -q
// does with the negated step.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace zorv_client::view3d {

// What the stepping works out from the step and from the binade and sign
// of the value alone: the rounded step d and the bounds the run must stay
// within. A caller that steps one value through many short spans (the
// rows of a triangle, all with the same step) keeps one and passes it to
// every call, so that only a span that starts in another binade works
// them out again.
struct SteppedSumBinade {
    std::uint32_t step_bits = 0;
    // The biased exponent of the value, plus 256 when it is negative; none
    // yet when above that.
    std::uint32_t key = 0xFFFFFFFFu;
    bool runs = false;  // whether values of this binade step in runs at all
    double d = 0, low = 0, high = 0;

    // Makes the entry fit q and step.
    void fit(float q, float step) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(q);
        const std::uint32_t biased = (bits >> 23) & 0xFFu;
        const bool negative = q < 0.0f;
        const std::uint32_t wanted_key = biased + (negative ? 256u : 0u);
        const std::uint32_t wanted_step = std::bit_cast<std::uint32_t>(step);
        if (wanted_key == key && wanted_step == step_bits) return;
        key = wanted_key;
        step_bits = wanted_step;
        runs = false;
        // Exponents are read from the bits and powers of two built from
        // them: the library's frexp and ldexp are calls.
        // The biased exponent b: a normal |q| lies in [2^(b-127), 2^(b-126)).
        if (biased == 0 || biased == 0xFFu) return;
        const auto power = [](std::int32_t exponent) {
            return std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52);
        };
        const std::int32_t b = static_cast<std::int32_t>(biased);
        const double u = power(b - 150);
        const float step_up = negative ? -step : step;
        // step / u, exact: a power-of-two scale, done as a product.
        const double units = static_cast<double>(step_up) * power(150 - b);
        // Steps of 2^24 spacings or more leave the binade at once (and
        // catch infinities and NaN).
        if (!(std::fabs(units) < 0x1p24)) return;
        const double truncated = static_cast<double>(static_cast<std::int32_t>(units));
        const double fraction = units - truncated;  // exact
        if (std::fabs(fraction) == 0.5) return;
        const double whole = fraction > 0.5 ? truncated + 1 : fraction < -0.5 ? truncated - 1 : truncated;
        runs = true;
        d = whole * u;
        low = power(b - 127) + u;
        high = power(b - 126) - u;
    }
};

// Spans of at most this many values are stepped as written: for them the
// serial chain is shorter than working out their run (most terrain spans
// far away are a few pixels long).
inline constexpr std::int32_t short_stepped_span = 8;

// The longest run q + n d (n = 0..run, at most `wanted`) that stays at
// least one spacing inside q's binade, or 0 where that does not hold: the
// values q + n d of a run are the sums after n additions of `step`, exact,
// with d = stepped_run_step(q, binade) (see above).
[[gnu::always_inline]] inline std::int32_t stepped_run(float q, float step, std::int32_t wanted,
                                                        SteppedSumBinade& binade) {
    binade.fit(q, step);
    const double qd = std::fabs(static_cast<double>(q));
    const double d = binade.d, low = binade.low, high = binade.high;
    if (!binade.runs || !(qd >= low && qd <= high)) return 0;
    // Usually the whole rest of the span stays inside: no division.
    const double end = qd + wanted * d;
    if (end <= high && end >= low) return wanted;
    // Not negative once q is inside the bounds: truncating is flooring.
    const double steps = d > 0 ? (high - qd) / d : (qd - low) / -d;
    std::int32_t run = steps < wanted ? static_cast<std::int32_t>(steps) : wanted;
    // The division may round up onto a whole number; the bound itself is
    // checked exactly.
    while (run > 0 && (qd + run * d > high || qd + run * d < low)) --run;
    return run;
}

// The step d of a run starting at q (after stepped_run has fitted the
// binade to q): the rounded step, negated for a negative q.
inline float stepped_run_step(float q, const SteppedSumBinade& binade) {
    return static_cast<float>(q < 0.0f ? -binade.d : binade.d);
}

// Calls body(i, value) with the value after i additions of `step` to `q`
// (i = 0: q itself), for i < count, in order; returns the value after
// `count` additions. Bit for bit the values of
// `for (i = 0; i < count; ++i) { body(i, q); q += step; }`, without the
// chain: a run of values is one loop of independent pixels that the
// compiler can vectorise, body inlined. Always inlined, so that the body is
// inlined too where the caller is compiled for a wider instruction set
// (the fill's kernels). `binade` keeps what one binade's runs need between
// calls; any entry will do, one that last served the same step saves the
// working out.
template <typename Body>
[[gnu::always_inline]] inline float for_each_stepped_sum(float q, float step, std::int32_t count, Body&& body,
                                                         SteppedSumBinade& binade) {
    std::int32_t i = 0;
    if (count <= short_stepped_span) {
        for (; i < count; ++i) {
            body(i, q);
            q += step;
        }
        return q;
    }
    while (i < count) {
        const std::int32_t run = stepped_run(q, step, count - i - 1, binade);
        if (run == 0) {
            body(i++, q);
            q += step;
            continue;
        }
        // d, n d and q + n d are floats (see above): neither the product nor
        // the sum rounds.
        const float step_float = stepped_run_step(q, binade);
        for (std::int32_t n = 0; n <= run; ++n) body(i + n, q + static_cast<float>(n) * step_float);
        q = (q + static_cast<float>(run) * step_float) + step;
        i += run + 1;
    }
    return q;
}

template <typename Body>
[[gnu::always_inline]] inline float for_each_stepped_sum(float q, float step, std::int32_t count, Body&& body) {
    SteppedSumBinade binade;
    return for_each_stepped_sum(q, step, count, static_cast<Body&&>(body), binade);
}

// out[i] = the value after i additions of `step` to `q` (out[0] = q), for
// i < count; returns the value after `count` additions. Bit for bit the
// result of `for (i = 0; i < count; ++i) { out[i] = q; q += step; }`.
inline float stepped_sums(float q, float step, std::int32_t count, float* out) {
    return for_each_stepped_sum(q, step, count, [out](std::int32_t i, float value) { out[i] = value; });
}

}  // namespace zorv_client::view3d
