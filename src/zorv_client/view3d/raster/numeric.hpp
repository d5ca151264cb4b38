// Conversions between the renderer's floating-point and integer values, with
// the rounding and saturation rules every pass shares: rounding is half away
// from zero, conversions to integers saturate at the type's limits and turn a
// NaN into 0.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorv_client::view3d {

// Saturating conversion (NaN gives 0), truncating toward zero.
inline std::int32_t saturating_i32(double value) {
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

inline std::int32_t saturating_i32(float value) { return saturating_i32(static_cast<double>(value)); }

inline std::uint32_t saturating_u32(std::uint64_t value) {
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// The f32 machine epsilon (2^-23): vectors no longer than this normalise to
// zero, and smaller slopes and denominators count as none.
inline constexpr float f32_epsilon = 1.1920929e-7f;

inline std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    std::uint32_t sum = a + b;
    return sum < a ? 0xFFFFFFFFu : sum;
}

// A statistics counter raised by an amount, held at the u32 maximum.
inline void count_up(std::uint32_t& counter, std::uint64_t amount) {
    counter = saturating_add(counter, saturating_u32(amount));
}

// A channel value rounded half away from zero and clamped to 0..255 (NaN
// gives 0).
inline std::uint32_t channel_from_float(float value) {
    // For 0.5 <= value <= 254.5 the sum is exact or rounds within the same
    // whole number, so truncating it rounds half away from zero.
    // Selected, not branched, so that per-pixel loops vectorise.
    float clamped = value < 254.5f ? value : 254.5f;
    clamped = value >= 0.5f ? clamped : 0.0f;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped + 0.5f));
}

// The four byte channels of a colour, the lowest byte first, as floats.
struct ChannelFloats {
#if defined(__SSE2__)
    __m128 lanes;
#else
    std::array<float, 4> lanes;
#endif
};

inline ChannelFloats channel_floats(std::uint32_t colour) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(colour));
    v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
    return {_mm_cvtepi32_ps(v)};
#else
    return {{static_cast<float>(colour & 0xFF), static_cast<float>((colour >> 8) & 0xFF),
             static_cast<float>((colour >> 16) & 0xFF), static_cast<float>(colour >> 24)}};
#endif
}

// Each channel a + (b - a) * t, with the same float operations as one
// channel at a time.
inline ChannelFloats channel_lerp(const ChannelFloats& a, const ChannelFloats& b, float t) {
#if defined(__SSE2__)
    return {_mm_add_ps(a.lanes, _mm_mul_ps(_mm_sub_ps(b.lanes, a.lanes), _mm_set1_ps(t)))};
#else
    ChannelFloats out;
    for (int i = 0; i < 4; ++i) out.lanes[i] = a.lanes[i] + (b.lanes[i] - a.lanes[i]) * t;
    return out;
#endif
}

inline ChannelFloats channel_scale(const ChannelFloats& a, float k) {
#if defined(__SSE2__)
    return {_mm_mul_ps(a.lanes, _mm_set1_ps(k))};
#else
    ChannelFloats out;
    for (int i = 0; i < 4; ++i) out.lanes[i] = a.lanes[i] * k;
    return out;
#endif
}

// channel_from_float of each channel, packed back into a colour.
inline std::uint32_t colour_from_channel_floats(const ChannelFloats& c) {
#if defined(__SSE2__)
    // As channel_from_float: below 254.5 kept (a NaN gives 254.5, then 0
    // below), from 0.5 on kept, then +0.5 truncated.
    const __m128 clamped = _mm_min_ps(c.lanes, _mm_set1_ps(254.5f));
    const __m128 kept = _mm_and_ps(_mm_cmpge_ps(c.lanes, _mm_set1_ps(0.5f)), clamped);
    const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(kept, _mm_set1_ps(0.5f)));
    const __m128i words = _mm_packs_epi32(whole, whole);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= channel_from_float(c.lanes[i]) << (8 * i);
    return out;
#endif
}

// Each of the four channels moved the fraction t (0..1) of the way from
// `from` toward `to`, rounded half away from zero and clamped to 0..255.
inline std::uint32_t lerp_channels(std::uint32_t from, std::uint32_t to, float t) {
    return colour_from_channel_floats(channel_lerp(channel_floats(from), channel_floats(to), t));
}

// std::round of a float (halves away from zero), inline: std::round is a
// library call even where truncation is an instruction, and screen
// coordinates are rounded once per vertex and line sample. The magnitude
// plus the float just below one half, the sum rounded to the nearest float,
// truncates to the magnitude rounded half up (the same as the truncation
// and comparison with the fraction, for every float).
inline float round_half_away(float v) {
    // From 2^23 on every float is whole; infinities and NaN pass as well.
    if (!(std::fabs(v) < 8388608.0f)) return v;
    return std::copysign(std::trunc(std::fabs(v) + 0.49999997f), v);
}

// std::ceil of a float, except that a value in (-1, 0) gives +0 rather
// than -0: for callers that take the whole number.
inline float ceil_inline(float v) {
    // From 2^23 on every float is whole; infinities and NaN pass as well.
    if (!(std::fabs(v) < 8388608.0f)) return v;
    const float whole = static_cast<float>(static_cast<std::int32_t>(v));  // truncated
    return whole < v ? whole + 1.0f : whole;
}

// std::floor of a float, inline, except that -0 gives +0: for callers that
// take the whole number.
inline float floor_inline(float v) {
    // From 2^23 on every float is whole; infinities and NaN pass as well.
    if (!(std::fabs(v) < 8388608.0f)) return v;
    const float whole = static_cast<float>(static_cast<std::int32_t>(v));  // truncated
    return whole > v ? whole - 1.0f : whole;
}

// Integer screen coordinates lie within [-2^30, 2^30 - 1].
inline constexpr std::int64_t screen_coordinate_min = -1073741824;
inline constexpr std::int64_t screen_coordinate_max = 1073741823;

// Integer screen coordinate: rounded half away from zero and clamped to
// the screen coordinate range.
inline std::int32_t screen_coordinate(float value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(saturating_i32(round_half_away(value)), screen_coordinate_min,
                                                              screen_coordinate_max));
}

// The smaller / larger of two values, a NaN on one side ignored.
inline float min_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}
inline float max_ignoring_nan(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b > a ? b : a;
}

// Clamps to [lo, lo + count - 1]; with count 0 the range is the single
// value lo.
inline std::int32_t clamp_to_range(std::int32_t value, std::int32_t lo, std::uint32_t count) {
    std::int64_t hi = count == 0 ? lo : static_cast<std::int64_t>(lo) + count - 1;
    if (hi > std::numeric_limits<std::int32_t>::max()) hi = std::numeric_limits<std::int32_t>::max();
    if (value < lo) return lo;
    if (value > hi) return static_cast<std::int32_t>(hi);
    return value;
}

}  // namespace zorv_client::view3d
