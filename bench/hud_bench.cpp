// A full screen of HUD text at 1920x1440 (scale 3) on the window library's
// software renderer: the merged, batched text drawing against one fill per
// lit cell. Prints hud_text_fast_vs_cells_ratio (how many times faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/platform/sdl_canvas.hpp"

namespace {

using zorv_client::canvas::Color;

constexpr std::int32_t width = 1920;
constexpr std::int32_t height = 1440;
constexpr std::int32_t scale = 3;

// Lines of mixed HUD-like text filling the screen: 106 characters a line,
// 60 lines.
std::vector<std::string> screen_lines() {
    const std::string words = "ALT 1.2KM SPD 320 HDG 045 VSI +3 FUEL 62% THR 50% AMMO 400 BOMBS 2 KILLS 3 ";
    std::vector<std::string> lines;
    const std::size_t per_line = static_cast<std::size_t>(width / (6 * scale));
    for (std::int32_t row = 0; row * 8 * scale < height; ++row) {
        std::string line;
        for (std::size_t i = 0; line.size() < per_line; ++i) line += words[(i + static_cast<std::size_t>(row) * 7) % words.size()];
        lines.push_back(line);
    }
    return lines;
}

template <auto Draw>
void draw_screen(benchmark::State& state) {
    auto made = zorv_client::platform::SdlCanvas::offscreen(width, height);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    auto& canvas = **made;
    const auto lines = screen_lines();
    std::size_t characters = 0;
    for (auto _ : state) {
        canvas.set_draw_color(Color::argb(0xFF080C18));
        (void)canvas.clear();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto drawn = Draw(canvas, 0, static_cast<std::int32_t>(i) * 8 * scale, lines[i], Color::argb(0xFFE8F0FF),
                              scale, true);
            if (!drawn) state.SkipWithError(drawn.error().c_str());
            characters += lines[i].size();
        }
        canvas.flush();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(characters));
}

void BM_HudTextFast(benchmark::State& state) { draw_screen<&zorv_client::text::draw_text_with_case>(state); }
void BM_HudTextCellByCell(benchmark::State& state) { draw_screen<&zorv_client::text::draw_text_cell_by_cell>(state); }

BENCHMARK(BM_HudTextFast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HudTextCellByCell)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zorv_bench::run_and_compare(argc, argv,
                                       {{"BM_HudTextFast/real_time", "BM_HudTextCellByCell/real_time",
                                         [](double ours, double base) {
                                             std::printf("hud_text_fast_vs_cells_ratio=%.2f\n", base / ours);
                                         }}});
}
