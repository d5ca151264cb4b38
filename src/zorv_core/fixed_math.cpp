/*
 * Computes angles, integer square roots and vector lengths in whole numbers. The vector functions
 * build on one another: squared length, then its floor root, then scaling to 1,000,000. The angle
 * search instead bisects over the approximate sine and cosine, so its answers agree with them and
 * not with the true tangent.
 */
#include "zorv_core/fixed_math.hpp"

#include <cmath>

namespace zorv_core {

std::int32_t atan2_mdeg(std::int32_t y, std::int32_t x) {
    if (x == 0) return y > 0 ? 90'000 : (y < 0 ? -90'000 : 0);
    // The negative x axis is -180,000, since the normalised range stops at 179,999.
    if (y == 0) return x > 0 ? 0 : -180'000;

    const auto ay = static_cast<std::int64_t>(unsigned_abs(y));
    const auto ax = static_cast<std::int64_t>(unsigned_abs(x));
    // Largest g in 0 .. 90,000 with cos(g) x |y| >= sin(g) x |x|. Both products
    // are below 2^52, so i64 holds them exactly.
    std::int32_t lo = 0;
    std::int32_t hi = 90'000;
    while (lo < hi) {
        // Rounding up keeps mid above lo; without the added 1, lo = 5 and hi = 6 could give mid =
        // 5 for ever.
        const std::int32_t mid = (lo + hi + 1) / 2;
        const std::int64_t c = cos_mdeg(mid);
        const std::int64_t s = sin_mdeg(mid);
        if (c * ay < s * ax) {
            hi = mid - 1;
        } else {
            lo = mid;
        }
    }
    const std::int32_t g = lo;
    std::int32_t angle = 0;
    if (x > 0) {
        angle = y > 0 ? g : -g;
    } else {
        angle = y > 0 ? 180'000 - g : g - 180'000;
    }
    // Turns 180,000 into -180,000, which arises when y = 1 and x = -1,000,000 give g = 0.
    return normalize_mdeg(angle);
}

std::uint64_t isqrt_u64(std::uint64_t n) {
    if (n == 0) return 0;
    // A double estimate, then exact correction to the floor.
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    // A double rounds 2^64 - 1 up to 2^64, whose root is 2^32. Squared in 64 bits that wraps to 0,
    // so the correction below would accept it.
    if (r > 0xFFFF'FFFFULL) r = 0xFFFF'FFFFULL;
    while (r * r > n) --r;
    while (r < 0xFFFF'FFFFULL && (r + 1) * (r + 1) <= n) ++r;
    return r;
}

std::int64_t isqrt_i64(std::int64_t n) {
    if (n < 1) return 0;
    return static_cast<std::int64_t>(isqrt_u64(static_cast<std::uint64_t>(n)));
}

std::int32_t vector_length(const Vec3& v) {
    const std::uint64_t q = squared_length(v);
    if (q == 0) return 0;
    const std::uint64_t len = isqrt_u64(q);
    return len > static_cast<std::uint64_t>(kI32Max) ? kI32Max : static_cast<std::int32_t>(len);
}

std::optional<Vec3> normalize_unit_vector(const Vec3& v) {
    const std::uint64_t q = squared_length(v);
    if (q == 0) return std::nullopt;
    // q is at least 1 here, so len is too and the division is defined. (3, 4, 0) has length 5 and
    // becomes (600,000, 800,000, 0).
    const std::int64_t len = vector_length(v);
    auto scale = [len](std::int32_t c) { return clamp_i32(static_cast<std::int64_t>(c) * kUnit / len); };
    return Vec3{scale(v.x), scale(v.y), scale(v.z)};
}

}  // namespace zorv_core
