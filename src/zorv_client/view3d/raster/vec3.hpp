// Single-precision vectors of the 3D view: world millimetres, z up.
#pragma once

#include <cmath>

#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_protocol/vectors.hpp"

namespace zorv_client::view3d {

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }

// x*x + y*y + z*z, summed left to right.
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }


inline Vec3 normalize_or_zero(Vec3 v) {
    float len = length(v);
    if (!(len > f32_epsilon)) return {};
    return {v.x / len, v.y / len, v.z / len};
}

// A world point of an aircraft record (integer millimetres) as floats.
inline Vec3 world_point(const zorv_protocol::FixedVec3& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

}  // namespace zorv_client::view3d
