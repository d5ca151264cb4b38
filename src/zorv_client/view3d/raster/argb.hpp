// Colour arithmetic of the 3D view. Pixel layers hold 0xAARRGGBB with
// straight (not premultiplied) alpha; the rasterisers take colours as the
// bytes red, green, blue, alpha, read as the u32 0xAABBGGRR, and swap red
// and blue on entry.
#pragma once

#include <cstdint>

namespace zorv_client::view3d {

// The opaque 0xAARRGGBB colour of the bytes red, green and blue.
constexpr std::uint32_t opaque_argb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// 0xAABBGGRR (red in the low byte) to 0xAARRGGBB, and back: the same swap.
constexpr std::uint32_t swap_red_blue(std::uint32_t colour) {
    return (colour & 0xFF00FF00u) | ((colour & 0x00FF0000u) >> 16) | ((colour & 0x000000FFu) << 16);
}

// Each byte of the result is (a + b + c + 1) / 3 of the same byte of the
// three colours: their rounded mean, channel by channel.
constexpr std::uint32_t channel_mean_of_three(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t mean = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF);
        mean |= ((sum + 1) / 3) << shift;
    }
    return mean;
}

// The integer "over" composite of a translucent source (alpha 1..254) onto
// a destination pixel; both 0xAARRGGBB with straight alpha.
constexpr std::uint32_t blend_over_translucent(std::uint32_t dst, std::uint32_t src) {
    std::uint32_t da = dst >> 24;
    if (da == 0) return src;
    std::uint32_t sa = src >> 24;
    if (da == 255) {
        // Over an opaque pixel the weights reduce to sa and 255 - sa and
        // the result alpha to 255; the same integers as the general rule.
        auto opaque_channel = [&](unsigned shift) {
            std::uint32_t sc = (src >> shift) & 0xFF;
            std::uint32_t dc = (dst >> shift) & 0xFF;
            return ((sc * sa + dc * (255 - sa) + 127) / 255) << shift;
        };
        return 0xFF000000u | opaque_channel(16) | opaque_channel(8) | opaque_channel(0);
    }
    std::uint32_t w = da * (255 - sa);
    std::uint32_t ra = sa + (w + 127) / 255;
    if (ra == 0) return 0;
    auto channel = [&](unsigned shift) {
        std::uint32_t sc = (src >> shift) & 0xFF;
        std::uint32_t dc = (dst >> shift) & 0xFF;
        std::uint32_t v = (sc * sa + (dc * w) / 255 + ra / 2) / ra;
        return (v > 255 ? 255u : v) << shift;
    };
    return (ra << 24) | channel(16) | channel(8) | channel(0);
}

// The blend every fill and rasteriser applies per pixel: alpha 0 leaves the
// pixel, alpha 255 (or an empty destination) replaces it, anything between
// is composited over it.
constexpr std::uint32_t blend_pixel(std::uint32_t dst, std::uint32_t src) {
    std::uint32_t sa = src >> 24;
    if (sa == 0) return dst;
    if (sa == 255) return src;
    return blend_over_translucent(dst, src);
}

// Moves each of the four channels of `from` the fraction t (clamped to
// [0, 1]) of the way toward `to`, rounding half away from zero.
std::uint32_t blend_argb_toward(std::uint32_t from, std::uint32_t to, float t);

}  // namespace zorv_client::view3d
