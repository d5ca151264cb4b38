// The canvas on the window library's 2D renderer: the window's own renderer,
// or an off-screen software renderer drawing into memory (tests, benches).
//
// When the renderer is the library's software renderer and draws into its
// memory at the logical size (no scaling, no clipping), the canvas draws
// what that renderer is slow at itself, with the same pixels: layers
// written in place (write_pixels) or drawn straight into its memory
// (lend_pixels), stretched or added copies of static
// textures, planned once per destination size, and filled rectangles, of
// which the cockpit's lettering draws thousands a frame (memory_copies.hpp). A clear
// is then held back until something else is drawn, read or presented, and
// dropped when the next call covers the whole canvas without blending.
// When it shrinks a larger logical size onto all of its memory (a render
// target larger than the window), the canvas draws the fills, the copies
// and the layers there too, each where the library's scaling puts it, and
// a layer stretched as the library stretches a copy: one pass over the
// window's pixels instead of an upload of the whole layer and a stretch.
//
// A window's renderer draws lines as points and rectangles it works out
// itself (point_lines.hpp); at the logical size in memory the canvas draws
// those pixels itself, lines, outlines and points alike. An off-screen
// canvas draws its lines as the library's software renderer does on its
// own surface, or, made for a picture meant for a window, as a window's
// renderer does, in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/platform/memory_copies.hpp"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace zorv_client::platform {

class SdlCanvas final : public canvas::Canvas {
public:
    // How lines come out: as the library's software renderer draws them on
    // a surface of its own, or as a window's renderer draws them by default
    // (drawn in memory where the canvas draws there).
    enum class Lines : std::uint8_t { software, window };

    // Draws with `renderer`, which stays the caller's and must outlive the
    // canvas (the canvas destroys its textures when it goes). A window's
    // renderer draws its lines as `Lines::window` unless the library's
    // line method was chosen otherwise (SDL_RENDER_LINE_METHOD 2 or 3).
    explicit SdlCanvas(SDL_Renderer* renderer);
    // A software renderer on a memory surface of the given size, which is
    // also the logical size.
    static std::expected<std::unique_ptr<SdlCanvas>, std::string> offscreen(std::uint32_t width, std::uint32_t height,
                                                                           Lines lines = Lines::software);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    // Sets the renderer's logical size (the active render target).
    canvas::Result set_logical_size(canvas::Size size);
    // The whole output as 0xAARRGGBB pixels, rows top to bottom.
    std::expected<std::vector<std::uint32_t>, std::string> read_pixels();
    // Draws what is queued (the off-screen surface is then up to date); the
    // window calls it before presenting or reading its output.
    void flush();
    // Off: every drawing call goes through the window library, for
    // comparing the pixels of the two ways. On by default.
    void set_memory_copies(bool on) { memory_copies_ = on; }
    // How many texture copies and pixel writes were drawn in memory.
    std::size_t drawn_in_memory() const { return drawn_in_memory_; }
    // Whether blended copies at a texture's own size are drawn in memory
    // (the library's unscaled blend on this machine is the one drawn here).
    // Found out on first use.
    bool draws_unscaled_blends();
    // How many rectangle fills (calls of fill_rect or fill_rects, and each
    // rectangle of fill_colored_rects) were.
    std::size_t filled_in_memory() const { return filled_in_memory_; }
    // How many line, polyline, outline and point calls were drawn in memory.
    std::size_t lined_in_memory() const { return lined_in_memory_; }
    // An off-screen canvas's pixels, rows one after another, with what was
    // drawn carried out; empty for a window's.
    std::span<const std::uint32_t> offscreen_pixels();

    canvas::Size logical_size() const override;
    void set_draw_color(canvas::Color color) override;
    canvas::BlendMode blend_mode() const override;
    void set_blend_mode(canvas::BlendMode mode) override;
    canvas::Result clear() override;
    canvas::Result fill_rect(canvas::Rect rect) override;
    canvas::Result fill_rects(std::span<const canvas::Rect> rects) override;
    canvas::Result fill_colored_rects(std::span<const canvas::ColoredRect> rects) override;
    canvas::Result draw_rect(canvas::Rect rect) override;
    canvas::Result draw_line(canvas::Point from, canvas::Point to) override;
    canvas::Result draw_lines(std::span<const canvas::Point> points) override;
    canvas::Result draw_point(canvas::Point point) override;
    canvas::Result draw_points(std::span<const canvas::Point> points) override;
    canvas::Result draw_polylines(std::span<const canvas::Point> points, std::size_t points_each) override;
    std::expected<canvas::TextureId, std::string> create_texture(canvas::TextureAccess access, std::uint32_t width,
                                                                 std::uint32_t height) override;
    void destroy_texture(canvas::TextureId texture) override;
    canvas::Result update_texture(canvas::TextureId texture, std::optional<canvas::Rect> area,
                                  std::span<const std::uint32_t> pixels, std::size_t pitch_pixels) override;
    canvas::Result set_texture_blend_mode(canvas::TextureId texture, canvas::BlendMode mode) override;
    canvas::Result set_texture_alpha(canvas::TextureId texture, std::uint8_t alpha) override;
    canvas::Result copy_texture(canvas::TextureId texture, std::optional<canvas::Rect> source,
                                std::optional<canvas::Rect> destination) override;
    canvas::Result copy_texture_in_bands(canvas::TextureId texture, std::optional<canvas::Rect> source,
                                         std::optional<canvas::Rect> destination, const canvas::RowBands& bands) override;
    bool write_pixels(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels,
                      canvas::Rect destination) override;
    std::optional<canvas::LentPixels> lend_pixels(canvas::Rect destination) override;
    bool write_layer(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, canvas::Rect destination,
                     const canvas::LayerWrite& how) override;
    void rows_replaced_by(const canvas::TextureCopy& copy, canvas::Rect area, std::vector<std::uint8_t>& rows) override;
    // A window's canvas whose lines go to the library, shown unscaled.
    bool wants_drawn_layers() const override;

private:
    struct Texture {
        SDL_Texture* texture = nullptr;
        canvas::TextureAccess access = canvas::TextureAccess::streaming;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        canvas::BlendMode blend = canvas::BlendMode::none;
        std::uint8_t alpha = 255;
        // A static texture's pixels as written, known once all of them
        // have been, and its planned copies.
        std::vector<std::uint32_t> pixels;
        bool pixels_known = false;
        std::vector<CopyPlan> plans;
    };

    SdlCanvas(SDL_Renderer* renderer, SDL_Surface* owned_surface, Lines lines);
    Texture* find(canvas::TextureId texture);
    // The renderer's output as memory, when it draws there at the logical
    // size, unclipped; nothing otherwise (or with memory copies off).
    std::optional<MemoryTarget> memory_target() const;
    // How the library shrinks the logical size onto all of its output (a
    // render target larger than the window, the aspect kept): the scale,
    // and the logical viewport as the library reports it.
    struct Shrink {
        float scale_x = 1.0f;
        float scale_y = 1.0f;
        canvas::Size viewport;
    };
    // The renderer's output as memory, unclipped, either at the logical
    // size (no shrink) or shrunk onto it; nothing otherwise (or with memory
    // copies off).
    struct DrawnMemory {
        MemoryTarget memory;
        std::optional<Shrink> shrink;
    };
    std::optional<DrawnMemory> drawn_memory() const;
    // The software renderer's output surface as memory, whatever its scale.
    std::optional<MemoryTarget> output_memory() const;
    // Whether the renderer draws onto `memory` at the logical size.
    bool at_logical_size(const MemoryTarget& memory) const;
    // How it shrinks onto `memory`, when it does so onto all of it.
    std::optional<Shrink> shrink_onto(const MemoryTarget& memory) const;
    // A copy the canvas draws in memory: its plan (made on first use) and
    // where it goes.
    struct MemoryCopy {
        const CopyPlan* plan = nullptr;
        canvas::Rect destination;
        bool blended = false;
        bool unscaled = false;  // a blend at the texture's own size, or clipped
        // The destination rows inside the target, from the copy's first:
        // all of them unless the copy reaches past the target's top or
        // bottom (clipped).
        std::uint32_t first_line = 0;
        std::uint32_t lines = 0;
        bool clipped = false;
    };
    // The copy as drawn in memory onto the target; none when the library
    // must draw it.
    std::optional<MemoryCopy> plan_in_memory(Texture& texture, std::optional<canvas::Rect> source,
                                             std::optional<canvas::Rect> destination, const MemoryTarget& target);
    // Draws the copy in memory when it can (a blended one in the bands when
    // lent); false when the library must.
    bool copy_in_memory(Texture& texture, std::optional<canvas::Rect> source, std::optional<canvas::Rect> destination,
                        const canvas::RowBands& bands);
    // Writes the layer in memory when it can, leaving alone what the cover
    // (when given) replaces, on the bands' threads when lent; false when it
    // cannot.
    bool write_in_memory(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, canvas::Rect destination,
                         const canvas::LayerWrite& how);
    // Fills the rectangles in memory when it can (each of them at least a
    // pixel wide and high); false when the library must.
    bool fill_in_memory(std::span<const canvas::Rect> rects);
    // A layer written stretched onto a shrunk target, as write_in_memory.
    bool write_shrunk(const MemoryTarget& target, const Shrink& shrink, std::span<const std::uint32_t> pixels,
                      std::size_t pitch_pixels, canvas::Rect destination, const canvas::RowBands& bands);
    // The target and blend mode of fills drawn in memory, when they can be,
    // and the scale of a shrunk target.
    struct MemoryFill {
        MemoryTarget target;
        canvas::BlendMode mode = canvas::BlendMode::none;
        std::optional<Shrink> shrink;
    };
    std::optional<MemoryFill> memory_fill();
    // Whether a copy of the texture replaces every pixel of the canvas.
    bool covers_canvas(const Texture& texture, std::optional<canvas::Rect> source,
                       std::optional<canvas::Rect> destination) const;
    // Draws the clear held back, if any, in its colour.
    canvas::Result settle();
    // Where lines are drawn in memory: the target at the logical size and
    // the blend mode; none where the library draws them.
    std::optional<MemoryFill> memory_lines();
    // Draws polylines of `points_each` points in memory when it can; false
    // when the library must.
    bool lines_in_memory(std::span<const canvas::Point> points, std::size_t points_each);
    // The draw colour as the library holds it.
    canvas::Color draw_color() const;

    SDL_Renderer* renderer_;
    SDL_Surface* owned_surface_ = nullptr;  // set for off-screen canvases, which own the renderer too
    SDL_Window* software_window_ = nullptr;  // the window a software renderer draws into
    std::unordered_map<std::uint32_t, Texture> textures_;
    std::uint32_t next_texture_ = 1;
    bool memory_copies_ = true;
    std::size_t drawn_in_memory_ = 0;
    std::optional<bool> unscaled_blend_known_;
    std::size_t filled_in_memory_ = 0;
    std::size_t lined_in_memory_ = 0;
    Lines lines_ = Lines::software;
    // The colour of a clear held back.
    std::optional<canvas::Color> pending_clear_;
    // The source column of each destination column of the last layer
    // written stretched, for a layer `stretch_columns_from_` wide.
    std::vector<std::uint32_t> stretch_columns_;
    std::uint32_t stretch_columns_from_ = 0;
};

}  // namespace zorv_client::platform
