/*
 * Rounds to nanoseconds in integer arithmetic, and splits the count in two on the way back to
 * double.
 */
#include "zorv_client/state/basics/duration_math.hpp"

#include <cmath>
#include <limits>

namespace zorv_client::state {

std::int64_t seconds_to_nanoseconds(double seconds) {
    // Written as a negation so that NaN also gives 0.
    if (!(seconds > 0.0)) return 0;
    // 9.2e9 s is 9.2e18 ns, just under the 64-bit limit of about 9.22e18.
    if (seconds >= 9.2e9) return std::numeric_limits<std::int64_t>::max();
    int exponent = 0;
    const double fraction = std::frexp(seconds, &exponent);
    // seconds = mantissa x 2^(exponent - 53), the mantissa a 53-bit integer.
    const auto mantissa = static_cast<__int128>(std::ldexp(fraction, 53));
    const __int128 scaled = mantissa * 1'000'000'000;
    const int shift = 53 - exponent;
    if (shift <= 0) return static_cast<std::int64_t>(scaled << -shift);
    if (shift >= 127) return 0;
    const __int128 whole = scaled >> shift;
    const __int128 rest = scaled - (whole << shift);
    const __int128 half = static_cast<__int128>(1) << (shift - 1);
    // 2^-10 s is 976562.5 ns and stays at the even 976562; 3 x 2^-10 s is 2929687.5 ns and goes up
    // to 2929688.
    const bool up = rest > half || (rest == half && (whole & 1) != 0);
    return static_cast<std::int64_t>(up ? whole + 1 : whole);
}

double duration_seconds(Duration d) {
    const std::int64_t ns = d.count();
    // Converting the parts separately keeps each exact before the division, even when the full
    // count exceeds 2^53.
    return static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
}

}  // namespace zorv_client::state
