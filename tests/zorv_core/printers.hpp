// GoogleTest printers for the simulation's value types, so that failures show
// numbers instead of bytes.
#pragma once

#include <ostream>

#include "zorv_core/basis.hpp"
#include "zorv_core/fixed_math.hpp"

namespace zorv_core {

inline void PrintTo(const Vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const Attitude& a, std::ostream* os) {
    *os << "(pitch " << a.pitch << ", roll " << a.roll << ", yaw " << a.yaw << ")";
}
inline void PrintTo(const AircraftBasis& b, std::ostream* os) {
    *os << "{right ";
    PrintTo(b.right, os);
    *os << ", forward ";
    PrintTo(b.forward, os);
    *os << ", up ";
    PrintTo(b.up, os);
    *os << "}";
}

}  // namespace zorv_core
