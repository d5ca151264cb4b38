// The horizon as a plane over the screen: plane(x, y) = k + gx (x - x0) +
// gy (y - y0), with the horizon line where it is 0 and the ground where it
// is at most 0.
#pragma once

namespace zorv_client::view3d {

struct HorizonPlane {
    float x0 = 0;
    float y0 = 0;
    float gx = 0;
    float gy = 0;
    float k = 0;

    float value_at(float x, float y) const { return k + gx * (x - x0) + gy * (y - y0); }
    friend bool operator==(const HorizonPlane&, const HorizonPlane&) = default;
};

}  // namespace zorv_client::view3d
