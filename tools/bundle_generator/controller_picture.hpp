// The game controller picture of the in-game control help: 300 x 150 RGBA,
// drawn here from simple shapes (body with two grips, bumpers and triggers,
// two sticks, a direction pad and four face buttons) on a transparent
// ground. The callouts of the help band sit beside it: LT, LB, LS and D-PAD
// on the left from the top; RT, RB, RS, Y, X, B and A on the right.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/bundle_generator/png_writer.hpp"

namespace bundle_generator {

namespace controller_picture_detail {

struct Rgba {
    std::uint8_t r, g, b, a;
};

class Canvas {
public:
    static constexpr int width = 300;
    static constexpr int height = 150;

    // Paints every pixel whose centre lies inside the shape.
    void paint(const std::function<bool(double, double)>& inside, Rgba color) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (inside(x + 0.5, y + 0.5)) {
                    std::uint8_t* p = &pixels_[static_cast<std::size_t>(y * width + x) * 4];
                    p[0] = color.r;
                    p[1] = color.g;
                    p[2] = color.b;
                    p[3] = color.a;
                }
    }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

private:
    std::vector<std::uint8_t> pixels_ = std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0);
};

inline std::function<bool(double, double)> disc(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

inline std::function<bool(double, double)> ellipse(double cx, double cy, double rx, double ry) {
    return [=](double x, double y) {
        double dx = (x - cx) / rx;
        double dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
}

inline std::function<bool(double, double)> rounded_box(double x0, double y0, double x1, double y1, double r) {
    return [=](double x, double y) {
        double cx = std::clamp(x, x0 + r, x1 - r);
        double cy = std::clamp(y, y0 + r, y1 - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
}

// The body: a rounded slab with a grip under each end. `grow` widens it for
// the outline.
inline std::function<bool(double, double)> body(double grow) {
    auto slab = rounded_box(52 - grow, 30 - grow, 248 + grow, 96 + grow, 26 + grow);
    auto left_grip = ellipse(82, 102, 34 + grow, 42 + grow);
    auto right_grip = ellipse(218, 102, 34 + grow, 42 + grow);
    return [=](double x, double y) { return slab(x, y) || left_grip(x, y) || right_grip(x, y); };
}

}  // namespace controller_picture_detail

inline std::vector<std::uint8_t> controller_picture_png() {
    using namespace controller_picture_detail;
    Canvas c;
    const Rgba outline{150, 162, 170, 255}, shell{58, 66, 72, 255}, trigger{96, 106, 114, 255},
        bumper{120, 130, 138, 255}, well{30, 34, 38, 255}, stick{88, 98, 106, 255}, cap{138, 148, 156, 255},
        pad{160, 168, 174, 255}, centre{40, 46, 52, 255};

    // Triggers and bumpers behind the body.
    c.paint(rounded_box(66, 6, 112, 26, 6), trigger);
    c.paint(rounded_box(188, 6, 234, 26, 6), trigger);
    c.paint(rounded_box(56, 22, 126, 36, 7), bumper);
    c.paint(rounded_box(174, 22, 244, 36, 7), bumper);

    c.paint(body(2.0), outline);
    c.paint(body(0.0), shell);

    // Left stick, upper left; right stick, lower right.
    c.paint(disc(92, 64, 17), well);
    c.paint(disc(92, 64, 12), stick);
    c.paint(disc(92, 64, 7), cap);
    c.paint(disc(184, 100, 17), well);
    c.paint(disc(184, 100, 12), stick);
    c.paint(disc(184, 100, 7), cap);

    // Direction pad, lower left.
    c.paint(disc(118, 100, 16), well);
    c.paint(rounded_box(105, 95, 131, 105, 2), pad);
    c.paint(rounded_box(113, 87, 123, 113, 2), pad);

    // Centre buttons.
    c.paint(disc(134, 60, 5), centre);
    c.paint(disc(166, 60, 5), centre);
    c.paint(disc(150, 44, 8), outline);
    c.paint(disc(150, 44, 6), centre);

    // Face buttons, upper right: Y top, X left, B right, A bottom.
    c.paint(disc(214, 46, 8), Rgba{232, 196, 60, 255});
    c.paint(disc(200, 60, 8), Rgba{70, 130, 230, 255});
    c.paint(disc(228, 60, 8), Rgba{220, 70, 60, 255});
    c.paint(disc(214, 74, 8), Rgba{90, 190, 90, 255});

    return encode_rgba_png(Canvas::width, Canvas::height, c.pixels());
}

}  // namespace bundle_generator
