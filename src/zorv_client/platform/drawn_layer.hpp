// A picture of many small drawing calls drawn in memory and put on a
// window's canvas as one: for a scene (the tactical map) on a canvas that
// would otherwise queue every call for the window library to carry out at
// the present, each at a cost of its own (a software OpenGL driver spends a
// fraction of a microsecond on every point of every line). The layer is an
// off-screen canvas that draws lines as a window's renderer does, so that
// the picture covers the same pixels as the calls made on the window.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/platform/sdl_canvas.hpp"

namespace zorv_client::platform {

class DrawnLayer {
public:
    // The layer's canvas at `size`, made on first use and remade when the
    // size changes (what it held is then gone; the caller covers it), in
    // the blend mode of `window`, which the scene's drawing takes as given.
    std::expected<canvas::Canvas*, std::string> canvas(canvas::Size size, const canvas::Canvas& window);
    // Carries out what was drawn on the layer and puts it on `window` at
    // `destination` (the layer's size): written in place where the window
    // can, else into a streaming texture of the window's, copied without
    // blending. The texture is sent the rows from the first to the last
    // that differ from what it holds (none when the picture stands still).
    canvas::Result put(canvas::Canvas& window, canvas::Rect destination);
    // Drops the window's texture (after a render-target change, and before
    // the window's canvas goes).
    void release(canvas::Canvas& window);

    // The rows the last put sent to the texture (0 when written in place).
    std::uint32_t rows_sent() const { return rows_sent_; }

private:
    std::unique_ptr<SdlCanvas> layer_;
    canvas::Size size_;
    canvas::SizedTexture texture_;
    // What the texture holds, row after row; empty when it holds nothing
    // known.
    std::vector<std::uint32_t> sent_;
    std::uint32_t rows_sent_ = 0;
};

}  // namespace zorv_client::platform
