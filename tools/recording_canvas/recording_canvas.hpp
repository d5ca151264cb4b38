// A canvas that draws nothing and writes down every call, one line of text
// each, so that 2D drawing is tested as its list of calls:
//   color 0xAARRGGBB          blend none|blend|add        clear
//   fill x,y,w,h              fills x,y,w,h x,y,w,h ...   rect x,y,w,h
//   line x,y x,y              lines x,y x,y ...           point x,y
//   points x,y ...
//   text x,y sN 0xAARRGGBB "TEXT"   (one line per drawn text; its own calls
//                                    are kept in fills() but not logged)
//   texture.create N streaming|static WxH      texture.destroy N
//   texture.update N all|x,y,w,h               texture.blend N MODE
//   texture.alpha N A                          copy N all|x,y,w,h -> all|x,y,w,h
//   pixels x,y,w,h            (a layer written in place; refused, and not
//                              logged, when in-place writes are off)
// Colours are written 0xAARRGGBB. Text lines show the text as drawn (folded
// to upper case when the call asked for it) and the scale as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zorv_client/common/canvas.hpp"

namespace recording_canvas {

namespace canvas = zorv_client::canvas;

// The logical sizes of the four render targets, by target index.
inline constexpr canvas::Size target_sizes[] = {{640, 480}, {1024, 768}, {1280, 960}, {1920, 1440}};

class RecordingCanvas final : public canvas::Canvas {
public:
    explicit RecordingCanvas(canvas::Size size = {640, 480}) : size_(size) {}

    struct Fill {
        canvas::Rect rect;
        canvas::Color color;
        canvas::BlendMode blend = canvas::BlendMode::none;
        bool in_text = false;
    };
    struct Text {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::string text;  // as drawn
        std::int32_t scale = 1;
        canvas::Color color;
        canvas::BlendMode blend = canvas::BlendMode::none;
    };
    struct Texture {
        canvas::TextureAccess access = canvas::TextureAccess::streaming;
        canvas::Size size;
        std::vector<std::uint32_t> pixels;  // row-major, width x height
        canvas::BlendMode blend = canvas::BlendMode::none;
        std::uint8_t alpha = 255;
        bool alive = true;
    };

    const std::vector<std::string>& log() const { return log_; }
    // The log as one text, a line feed after each line.
    std::string log_text() const;
    // Lines starting with `prefix`.
    std::vector<std::string> lines_starting(std::string_view prefix) const;
    const std::vector<Fill>& fills() const { return fills_; }
    const std::vector<Text>& texts() const { return texts_; }
    // Forgets what was logged so far; the canvas state stays.
    void clear_log();

    // The drawing call number `index` (counting calls that can fail, from
    // the last clear_log) fails with `message`.
    void fail_call(std::size_t index, std::string message = "injected failure");
    std::size_t calls() const { return calls_; }

    canvas::Color draw_color() const { return color_; }
    const Texture* texture(canvas::TextureId id) const;
    void set_logical_size(canvas::Size size) { size_ = size; }
    // Whether write_pixels writes (as a canvas drawing into memory does);
    // on by default.
    void set_in_place_pixels(bool on) { in_place_pixels_ = on; }
    // What wants_drawn_layers() says (a window's canvas that queues its
    // drawing says yes); no by default.
    void set_wants_drawn_layers(bool on) { wants_drawn_layers_ = on; }
    bool wants_drawn_layers() const override { return wants_drawn_layers_; }
    // The pixels of the last write_pixels call, rows of its rectangle's
    // width, and that rectangle.
    const std::vector<std::uint32_t>& written_pixels() const { return written_pixels_; }
    canvas::Rect written_rect() const { return written_rect_; }

    canvas::Size logical_size() const override { return size_; }
    void set_draw_color(canvas::Color color) override;
    canvas::BlendMode blend_mode() const override { return blend_; }
    void set_blend_mode(canvas::BlendMode mode) override;
    canvas::Result clear() override;
    canvas::Result fill_rect(canvas::Rect rect) override;
    canvas::Result fill_rects(std::span<const canvas::Rect> rects) override;
    canvas::Result draw_rect(canvas::Rect rect) override;
    canvas::Result draw_line(canvas::Point from, canvas::Point to) override;
    canvas::Result draw_lines(std::span<const canvas::Point> points) override;
    canvas::Result draw_point(canvas::Point point) override;
    canvas::Result draw_points(std::span<const canvas::Point> points) override;
    std::expected<canvas::TextureId, std::string> create_texture(canvas::TextureAccess access, std::uint32_t width,
                                                                 std::uint32_t height) override;
    void destroy_texture(canvas::TextureId texture) override;
    canvas::Result update_texture(canvas::TextureId texture, std::optional<canvas::Rect> area,
                                  std::span<const std::uint32_t> pixels, std::size_t pitch_pixels) override;
    canvas::Result set_texture_blend_mode(canvas::TextureId texture, canvas::BlendMode mode) override;
    canvas::Result set_texture_alpha(canvas::TextureId texture, std::uint8_t alpha) override;
    canvas::Result copy_texture(canvas::TextureId texture, std::optional<canvas::Rect> source,
                                std::optional<canvas::Rect> destination) override;
    bool write_pixels(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels,
                      canvas::Rect destination) override;
    // Logged as write_pixels, then, with a cover, "under <texture> ->
    // <rect>"; lent threads are not used.
    bool write_layer(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, canvas::Rect destination,
                     const canvas::LayerWrite& how) override;
    void begin_text(const canvas::TextRun& run) override;
    void end_text() override;

private:
    // Counts the call; the failure when it is the one to fail.
    canvas::Result next_call();
    void write(std::string line);
    Texture* find(canvas::TextureId id);

    canvas::Size size_;
    canvas::Color color_{0, 0, 0, 255};
    canvas::BlendMode blend_ = canvas::BlendMode::none;
    std::vector<std::string> log_;
    std::vector<Fill> fills_;
    std::vector<Text> texts_;
    std::optional<Text> open_text_;
    std::map<std::uint32_t, Texture> textures_;
    std::uint32_t next_texture_ = 1;
    std::size_t calls_ = 0;
    std::optional<std::size_t> fail_at_;
    std::string fail_message_;
    bool in_place_pixels_ = true;
    bool wants_drawn_layers_ = false;
    std::vector<std::uint32_t> written_pixels_;
    canvas::Rect written_rect_;
};

std::string to_string(canvas::Rect rect);
std::string to_string(canvas::Color color);
std::string to_string(canvas::BlendMode mode);

}  // namespace recording_canvas
