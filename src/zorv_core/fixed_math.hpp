// Integer fixed-point arithmetic of the flight model: saturating and wrapping
// helpers, the approximate sine and cosine, the inverse tangent, square roots
// and unit vectors. Every result is bit-exact on every machine: no floating
// point, divisions truncate toward zero, and nothing relies on signed overflow.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "zorv_core/description.hpp"

namespace zorv_core {

inline constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// Unit vectors, sines and cosines are scaled by this.
inline constexpr std::int64_t kUnit = 1'000'000;

// Three i32 components: millimetres, millimetres per second or millionths.
struct Vec3 {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

// ---- clamping, saturation and wrapping -------------------------------------

constexpr std::int32_t clamp_i32(std::int64_t v) {
    return v < kI32Min ? kI32Min : (v > kI32Max ? kI32Max : static_cast<std::int32_t>(v));
}
constexpr std::int32_t clamp_i32(__int128 v) {
    return v < kI32Min ? kI32Min : (v > kI32Max ? kI32Max : static_cast<std::int32_t>(v));
}
constexpr std::int64_t clamp_i64(__int128 v) {
    return v < kI64Min ? kI64Min : (v > kI64Max ? kI64Max : static_cast<std::int64_t>(v));
}

constexpr std::int32_t sat_add(std::int32_t a, std::int32_t b) {
    return clamp_i32(static_cast<std::int64_t>(a) + b);
}
constexpr std::int32_t sat_sub(std::int32_t a, std::int32_t b) {
    return clamp_i32(static_cast<std::int64_t>(a) - b);
}
constexpr std::int32_t sat_neg(std::int32_t a) { return a == kI32Min ? kI32Max : -a; }
constexpr std::int32_t sat_abs(std::int32_t a) { return a < 0 ? sat_neg(a) : a; }

constexpr std::int64_t sat_add64(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return b < 0 ? kI64Min : kI64Max;
    return r;
}
constexpr std::int64_t sat_sub64(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kI64Max : kI64Min;
    return r;
}
constexpr std::int64_t sat_mul64(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kI64Min : kI64Max;
    return r;
}

// Two's-complement wrapping (computed on the unsigned representation).
constexpr std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
constexpr std::int64_t wrap_add64(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrap_sub64(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrap_mul64(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrap_neg64(std::int64_t a) { return wrap_sub64(0, a); }
// Truncating division that cannot trap: the single overflowing quotient
// (minimum / -1) wraps back to the minimum; a zero divisor gives 0.
constexpr std::int64_t wrap_div64(std::int64_t a, std::int64_t b) {
    if (b == 0) return 0;
    if (b == -1) return wrap_neg64(a);
    return a / b;
}
constexpr std::int64_t wrap_abs64(std::int64_t a) { return a < 0 ? wrap_neg64(a) : a; }
// Truncation of a 64-bit value to its low 32 bits.
constexpr std::int32_t low_i32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// |v| as an unsigned magnitude (the minimum gives 2^31).
constexpr std::uint32_t unsigned_abs(std::int32_t v) {
    return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}
constexpr std::uint64_t unsigned_abs(std::int64_t v) {
    return v < 0 ? 0u - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// ---- angles -----------------------------------------------------------------

// a reduced modulo 360,000 into -180,000 .. 179,999.
constexpr std::int32_t normalize_mdeg(std::int32_t a) {
    std::int32_t r = a % 360'000;
    if (r < -180'000) r += 360'000;
    if (r > 179'999) r -= 360'000;
    return r;
}

// Bhaskara I's rational sine, in millidegrees, scaled by 1,000,000.
constexpr std::int32_t sin_mdeg(std::int32_t a) {
    const std::int32_t r = normalize_mdeg(a);
    const std::uint64_t s = static_cast<std::uint64_t>(r < 0 ? -r : r);
    const std::uint64_t p = s * (180'000 - s);
    std::uint64_t v = p * 4'000'000 / (40'500'000'000ULL - p);
    if (v > static_cast<std::uint64_t>(kI32Max)) v = static_cast<std::uint64_t>(kI32Max);
    const auto sv = static_cast<std::int32_t>(v);
    return r >= 0 ? sv : -sv;
}
constexpr std::int32_t cos_mdeg(std::int32_t a) { return sin_mdeg(wrap_add(a, 90'000)); }

// Angle of the point (x, y) in normalised millidegrees: the largest angle whose
// approximate tangent does not exceed |y| / |x|, so it inverts sin_mdeg and
// cos_mdeg exactly.
std::int32_t atan2_mdeg(std::int32_t y, std::int32_t x);

// ---- unit scale -------------------------------------------------------------

// (a x b) / 1,000,000 clamped to i32.
constexpr std::int32_t mul_unit(std::int64_t a, std::int64_t b) {
    std::int64_t p = 0;
    if (!__builtin_mul_overflow(a, b, &p)) return clamp_i32(p / kUnit);
    return clamp_i32(static_cast<__int128>(a) * b / kUnit);
}

// Floor of the square root.
std::uint64_t isqrt_u64(std::uint64_t n);
// Floor of the square root of n >= 1 (0 for n below 1).
std::int64_t isqrt_i64(std::int64_t n);

// Sum of the squares of three i32 values. It is formed in unsigned 64-bit
// arithmetic, which holds it for every input (at most 3 x 2^62).
constexpr std::uint64_t squared_length(std::int32_t x, std::int32_t y, std::int32_t z) {
    const std::uint64_t ax = unsigned_abs(x);
    const std::uint64_t ay = unsigned_abs(y);
    const std::uint64_t az = unsigned_abs(z);
    return ax * ax + ay * ay + az * az;
}
constexpr std::uint64_t squared_length(const Vec3& v) { return squared_length(v.x, v.y, v.z); }

// isqrt of the squared length, 0 for a zero vector, capped at the i32 maximum.
std::int32_t vector_length(const Vec3& v);

// Per-axis saturating difference a - b.
constexpr Vec3 sat_sub(const Vec3& a, const Vec3& b) {
    return {sat_sub(a.x, b.x), sat_sub(a.y, b.y), sat_sub(a.z, b.z)};
}
constexpr Vec3 sat_add(const Vec3& a, const Vec3& b) {
    return {sat_add(a.x, b.x), sat_add(a.y, b.y), sat_add(a.z, b.z)};
}

// The vector rescaled to length 1,000,000, or nothing when it is zero.
std::optional<Vec3> normalize_unit_vector(const Vec3& v);

// Raw dot product: the sum of the three i64 products, not yet divided. A sum
// beyond the i64 range (only reachable with components far outside unit
// scale) saturates, which leaves every use of it unchanged: all of them
// compare it with thresholds near 1,000,000 or divide it by 1,000,000 and
// clamp to i32.
constexpr std::int64_t raw_dot(const Vec3& a, const Vec3& b) {
    const std::int64_t px = static_cast<std::int64_t>(a.x) * b.x;
    const std::int64_t py = static_cast<std::int64_t>(a.y) * b.y;
    const std::int64_t pz = static_cast<std::int64_t>(a.z) * b.z;
    std::int64_t s = 0;
    if (!__builtin_add_overflow(px, py, &s) && !__builtin_add_overflow(s, pz, &s)) return s;
    return clamp_i64(static_cast<__int128>(px) + py + pz);
}

// Dot product in unit scale: raw dot / 1,000,000 clamped to i32.
constexpr std::int32_t dot_unit(const Vec3& a, const Vec3& b) { return clamp_i32(raw_dot(a, b) / kUnit); }

// Cross product a x b in unit scale, each component (p x q - r x s) / 1,000,000
// clamped. The difference of two i32 products always fits i64.
constexpr Vec3 cross_unit(const Vec3& a, const Vec3& b) {
    auto comp = [](std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t s) {
        return clamp_i32((static_cast<std::int64_t>(p) * q - static_cast<std::int64_t>(r) * s) / kUnit);
    };
    return {comp(a.y, b.z, a.z, b.y), comp(a.z, b.x, a.x, b.z), comp(a.x, b.y, a.y, b.x)};
}

// ------------------------------------------------------------ descriptions

constexpr auto describe(json::Type<Vec3>) {
    using R = Vec3;
    return json::record("Vec3", json::field("x", &R::x), json::field("y", &R::y), json::field("z", &R::z));
}

}  // namespace zorv_core
