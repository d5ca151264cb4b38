// A canvas that keeps nothing, for the programs that time what is drawn
// before it: an upload only hands its pixels to the optimiser as used. The
// base of the canvases that keep their textures' pixels (a bench's
// MemoryCanvas), which override the texture calls alone.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "zorv_client/common/canvas.hpp"

namespace zorv_bench {

// Holds just a size and a blend mode, both there to be read back. Drawing calls drop their
// arguments and return a value-initialised Result, so time measured around them is the caller's
// own. A derived canvas that keeps pixels has to replace the texture calls as a set, since those
// here keep no record tying an id to its pixels.
class NullCanvas : public zorv_client::canvas::Canvas {
public:
    // The size is fixed here, with no setter. The default of 0 by 0 is for callers that do not
    // depend on logical_size(); code that lays out or clips by it needs the real dimensions.
    NullCanvas(std::uint32_t width = 0, std::uint32_t height = 0) : size_{width, height} {}
    zorv_client::canvas::Size logical_size() const override { return size_; }
    void set_draw_color(zorv_client::canvas::Color) override {}
    zorv_client::canvas::BlendMode blend_mode() const override { return blend_; }
    // Kept, unlike the draw colour, because blend_mode() can read it back: a caller that saves the
    // mode, changes it and restores it gets the value it set.
    void set_blend_mode(zorv_client::canvas::BlendMode mode) override { blend_ = mode; }
    zorv_client::canvas::Result clear() override { return {}; }
    zorv_client::canvas::Result fill_rect(zorv_client::canvas::Rect) override { return {}; }
    zorv_client::canvas::Result fill_rects(std::span<const zorv_client::canvas::Rect>) override { return {}; }
    zorv_client::canvas::Result draw_rect(zorv_client::canvas::Rect) override { return {}; }
    zorv_client::canvas::Result draw_line(zorv_client::canvas::Point, zorv_client::canvas::Point) override { return {}; }
    zorv_client::canvas::Result draw_lines(std::span<const zorv_client::canvas::Point>) override { return {}; }
    zorv_client::canvas::Result draw_point(zorv_client::canvas::Point) override { return {}; }
    zorv_client::canvas::Result draw_points(std::span<const zorv_client::canvas::Point>) override { return {}; }
    std::expected<zorv_client::canvas::TextureId, std::string> create_texture(zorv_client::canvas::TextureAccess,
                                                                              std::uint32_t, std::uint32_t) override {
        // The same id for each texture, whatever its access or size, so two textures made here
        // cannot be told apart. That does no harm while uploads and copies ignore the id, but a
        // derived class that stores pixels by id needs distinct ones.
        return zorv_client::canvas::TextureId{1};
    }
    void destroy_texture(zorv_client::canvas::TextureId) override {}
    zorv_client::canvas::Result update_texture(zorv_client::canvas::TextureId, std::optional<zorv_client::canvas::Rect>,
                                               std::span<const std::uint32_t> pixels, std::size_t) override {
        // Hands over the pointer alone: no pixel is read or copied, so the cost here does not grow
        // with the texture. The region and the last argument are ignored, and an empty span is
        // fine because nothing is dereferenced.
        benchmark::DoNotOptimize(pixels.data());
        return {};
    }
    zorv_client::canvas::Result set_texture_blend_mode(zorv_client::canvas::TextureId,
                                                       zorv_client::canvas::BlendMode) override {
        return {};
    }
    zorv_client::canvas::Result set_texture_alpha(zorv_client::canvas::TextureId, std::uint8_t) override { return {}; }
    zorv_client::canvas::Result copy_texture(zorv_client::canvas::TextureId, std::optional<zorv_client::canvas::Rect>,
                                             std::optional<zorv_client::canvas::Rect>) override {
        return {};
    }

private:
    zorv_client::canvas::Size size_;
    zorv_client::canvas::BlendMode blend_ = zorv_client::canvas::BlendMode::none;
};

}  // namespace zorv_bench
