// The fused multiply-add of the per-pixel loops: a * b + c rounded once, as
// std::fma. Targets with the instruction use it; elsewhere (x86-64 without
// FMA) it is emulated with plain double arithmetic instead of a library
// call, so that the loops around it stay inline and vectorise.
#pragma once

#include <cmath>
#include <cstdint>

namespace zorv_client::view3d {

// a * b + c with one rounding, equal to std::fma for every input whose
// result does not overflow (a sum halfway to 2^128 becomes infinite). The
// product of two floats is exact in double and the double sum is off by an
// error e that two-sum finds exactly. Rounding the sum to float is then
// already right unless the sum lies exactly halfway between two floats: then
// the exact value lies on the side of e, and a zero e is a true tie that the
// conversion breaks to even. Only selects, no branches, so that the loops
// around it vectorise.
inline float fused_multiply_add(float a, float b, float c) {
#if defined(__aarch64__) || defined(__FMA__)
    return std::fma(a, b, c);  // one instruction on these targets
#else
    const double p = static_cast<double>(a) * static_cast<double>(b);
    const double cd = static_cast<double>(c);
    const double s = p + cd;
    const double bv = s - p;
    const double e = (p - (s - bv)) + (cd - bv);
    const float f = static_cast<float>(s);
    // s - f is exact; when s is halfway, the float on its other side is
    // f + 2 (s - f), also exact.
    const double h = s - static_cast<double>(f);
    const double other = static_cast<double>(f) + 2.0 * h;
    const bool halfway = (h != 0.0) & (static_cast<double>(static_cast<float>(other)) == other);
    const bool toward_other = (e > 0.0) == (h > 0.0);
    const bool use_other = halfway & (e != 0.0) & toward_other;
    return use_other ? static_cast<float>(other) : f;
#endif
}

}  // namespace zorv_client::view3d
