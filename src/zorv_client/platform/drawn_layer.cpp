/*
 * Keeps a picture in an off-screen canvas and brings it to a window with little data sent. The
 * caller draws on what canvas returns and then calls put, which tries a direct pixel write first
 * and otherwise updates a streaming texture. sent_ mirrors that texture between puts; it is
 * cleared whenever the content is unknown, and the next update then sends every row.
 */
#include "zorv_client/platform/drawn_layer.hpp"

#include <algorithm>
#include <cstring>

namespace zorv_client::platform {

std::expected<canvas::Canvas*, std::string> DrawnLayer::canvas(canvas::Size size, const canvas::Canvas& window) {
    if (!layer_ || size_ != size) {
        // Dropped before the new one is made, so after a failure no layer remains: put refuses,
        // and the next call tries again.
        layer_.reset();
        auto made = SdlCanvas::offscreen(size.width, size.height, SdlCanvas::Lines::window);
        if (!made) return std::unexpected(made.error());
        layer_ = std::move(*made);
        size_ = size;
    }
    layer_->set_blend_mode(window.blend_mode());
    return layer_.get();
}

canvas::Result DrawnLayer::put(canvas::Canvas& window, canvas::Rect destination) {
    // Reset ahead of the early returns, so they all report 0 rows.
    rows_sent_ = 0;
    if (!layer_) return std::unexpected(std::string("no layer drawn"));
    if (destination.w != static_cast<std::int32_t>(size_.width) || destination.h != static_cast<std::int32_t>(size_.height))
        return std::unexpected(std::string("layer put at another size"));
    const std::span<const std::uint32_t> pixels = layer_->offscreen_pixels();
    if (pixels.empty()) return std::unexpected(std::string("layer pixels unreadable"));
    if (window.write_pixels(pixels, size_.width, destination)) {
        release(window);
        return {};
    }
    // A changed id after ensure means a new texture, for which the mirror and the blend mode no
    // longer hold.
    const canvas::TextureId kept = texture_.id();
    auto texture = texture_.ensure(window, canvas::TextureAccess::streaming, size_.width, size_.height);
    if (!texture) return std::unexpected(texture.error());
    if (*texture != kept) {
        sent_.clear();
        if (auto r = window.set_texture_blend_mode(*texture, canvas::BlendMode::none); !r) return r;
    }
    // The rows that differ from what the texture holds: all of them for a
    // new texture.
    const std::size_t width = size_.width;
    // Valid only while sent_ is as large as the picture, which is checked before the first call.
    const auto row_differs = [&](std::uint32_t row) {
        return std::memcmp(pixels.data() + row * width, sent_.data() + row * width, width * sizeof(std::uint32_t)) != 0;
    };
    std::uint32_t first = 0;
    std::uint32_t end = size_.height;
    if (sent_.size() == pixels.size()) {
        while (first < end && !row_differs(first)) ++first;
        while (end > first && !row_differs(end - 1)) --end;
    }
    // If rows 1 and 3 of 5 differ, first is 1 and end is 4, so row 2 goes along unchanged. For an
    // identical picture first reaches end and nothing is sent.
    if (first < end) {
        const canvas::Rect rows{0, static_cast<std::int32_t>(first), destination.w, static_cast<std::int32_t>(end - first)};
        const auto changed = pixels.subspan(first * width, (end - first) * width);
        const bool all = end - first == size_.height;
        if (auto r = window.update_texture(*texture, all ? std::nullopt : std::optional(rows), changed, width); !r) {
            sent_.clear();  // what the texture holds is not known
            return r;
        }
        // The mirror follows only after a successful update; a partial one copies just the rows
        // sent.
        if (sent_.size() == pixels.size())
            std::copy(changed.begin(), changed.end(), sent_.begin() + static_cast<std::ptrdiff_t>(first * width));
        else
            sent_.assign(pixels.begin(), pixels.end());
        rows_sent_ = end - first;
    }
    return window.copy_texture(*texture, std::nullopt, destination);
}

void DrawnLayer::release(canvas::Canvas& window) {
    texture_.release(window);
    sent_.clear();
}

}  // namespace zorv_client::platform
