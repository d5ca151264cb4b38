/*
 * Draws the client's smoke puffs as depth-tested marks on the canvas. Each frame the puffs are
 * projected to the screen, sorted far to near, cut down to the nearest ones that fit a pixel
 * budget, and rasterised in strips. The order of these steps matters: the cut counts from the end
 * of the list, so it needs the sorted order. The screen list and the merge buffer live in the pass
 * state and are reused between frames.
 */
#include "zorv_client/view3d/structures_effects/smoke_puffs.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/context/draw_budget.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

constexpr std::size_t insertion_sort_limit = 20;

// The IEEE total order as a signed integer.
std::int32_t total_order_key(float value) {
    // Read as integers, negative floats run backwards; flipping all but the sign bit puts them
    // right, with -0 (key -1) just below +0 (key 0). NaNs get a place too, so the comparison stays
    // consistent for any depth.
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

std::int32_t rounded_radius(float value) { return saturating_i32(std::round(value)); }

// Stable merge of the sorted runs [lo, mid) and [mid, hi) of `from` into `to`.
void merge_runs(const std::vector<ScreenSmokePuff>& from, std::vector<ScreenSmokePuff>& to, std::size_t lo,
                std::size_t mid, std::size_t hi) {
    // The right run gives way on a tie: its puff goes first only when it is strictly farther,
    // which makes the merge stable.
    std::size_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) to[k++] = smoke_puff_drawn_before(from[j], from[i]) ? from[j++] : from[i++];
    while (i < mid) to[k++] = from[i++];
    while (j < hi) to[k++] = from[j++];
}

}  // namespace

bool smoke_render_visible_from_env(const Environment& env) {
    const auto value = env.text("ZORV_SMOKE_RENDER");
    return enabled_by_default_env_value(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

std::uint32_t smoke_puff_colour(std::uint8_t palette_index, const zorv_assets::CanonicalWorld* world) {
    if (world != nullptr && world->palette_rgb24.size() > palette_index) {
        const auto& rgb = world->palette_rgb24[palette_index];
        // Red sits in the lowest byte and alpha is full, matching the grey fallback below.
        return 0xFF000000u | std::uint32_t{rgb[0]} | (std::uint32_t{rgb[1]} << 8) | (std::uint32_t{rgb[2]} << 16);
    }
    constexpr std::uint8_t greys[16] = {0, 16, 32, 44, 60, 77, 93, 109, 121, 138, 154, 170, 186, 199, 215, 231};
    // Without a palette entry, indices 16 to 31 pick a grey and others get 128: index 20 reads
    // greys[4], 60, giving 0xFF3C3C3C.
    const std::uint32_t level = palette_index >= 16 && palette_index <= 31 ? greys[palette_index - 16] : 128;
    return 0xFF000000u | level | (level << 8) | (level << 16);
}

std::int32_t smallest_smoke_radius(std::uint8_t index) {
    constexpr std::int32_t radii[] = {1, 2, 2, 3};
    return index < 4 ? radii[index] : radii[0];
}

std::optional<ScreenSmokePuff> project_smoke_puff(const Camera& camera, const state::SmokePuff& puff,
                                                  const zorv_assets::CanonicalWorld* world, std::uint8_t target) {
    const Vec3 position{static_cast<float>(puff.position.x), static_cast<float>(puff.position.y),
                        static_cast<float>(puff.position.z)};
    const Vec3 c = camera.to_camera_space(position);
    // Tested on the centre alone and before the divisions by depth: a puff centred nearer than the
    // near plane is dropped whole, even if its radius reaches past it.
    if (c.z < near_plane_mm) return std::nullopt;
    const ScreenPoint2 at = camera.project_camera_space(c);
    const float r = static_cast<float>(puff.size_mm);
    // The floor keeps distant puffs visible. With a focal length of 500, a 1000 mm puff at 500000
    // mm has a radius of 1 pixel, raised to 3 on target 3.
    const std::int32_t smallest = smallest_smoke_radius(target);
    return ScreenSmokePuff{screen_coordinate(at.x),
                           screen_coordinate(at.y),
                           c.z,
                           std::max(rounded_radius(camera.focal_x * r / c.z), smallest),
                           std::max(rounded_radius(camera.focal_y * r / c.z), smallest),
                           smoke_puff_colour(puff.palette_index, world)};
}

bool smoke_puff_drawn_before(const ScreenSmokePuff& a, const ScreenSmokePuff& b) {
    return total_order_key(a.depth) > total_order_key(b.depth);
}

void sort_smoke_puffs(std::vector<ScreenSmokePuff>& puffs, std::vector<ScreenSmokePuff>& buffer) {
    const std::size_t n = puffs.size();
    // Short lists are sorted in place and leave the buffer untouched.
    if (n <= insertion_sort_limit) {
        for (std::size_t i = 1; i < n; ++i) {
            const ScreenSmokePuff puff = puffs[i];
            std::size_t j = i;
            for (; j > 0 && smoke_puff_drawn_before(puff, puffs[j - 1]); --j) puffs[j] = puffs[j - 1];
            puffs[j] = puff;
        }
        return;
    }
    // Bottom-up merge sort through the buffer, whose storage is kept.
    buffer.resize(n);
    std::vector<ScreenSmokePuff>* from = &puffs;
    std::vector<ScreenSmokePuff>* to = &buffer;
    // Each round merges neighbouring runs of `width` into runs twice as long, then swaps the roles
    // of the two vectors. Clamping to n lets a leftover run without a partner be copied across as
    // it is.
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            merge_runs(*from, *to, lo, mid, hi);
        }
        std::swap(from, to);
    }
    // An odd number of rounds leaves the result in the buffer: 21 puffs take five rounds and need
    // this copy, 33 take six and do not.
    if (from != &puffs) std::copy(from->begin(), from->end(), puffs.begin());
}

std::uint64_t smoke_puff_screen_pixels(const ScreenSmokePuff& puff, const ViewportRect& viewport) {
    // Both ends are inclusive, so centre 10 with half 2 covers 8 to 12, five pixels. The 64-bit
    // arithmetic keeps a centre near the int32 limits from overflowing when the radius is added.
    const auto span = [](std::int64_t centre, std::int64_t half, std::int64_t from, std::int64_t size) {
        const std::int64_t low = std::max(centre - half, from), high = std::min(centre + half, from + size - 1);
        return high < low ? std::uint64_t{0} : static_cast<std::uint64_t>(high - low + 1);
    };
    // This is the area of the puff's box inside the viewport; a puff wholly outside on either axis
    // weighs 0.
    return span(puff.centre_x, puff.width, viewport.x, viewport.width) *
           span(puff.centre_y, puff.height, viewport.y, viewport.height);
}

void keep_nearest_smoke_puffs(std::vector<ScreenSmokePuff>& puffs, const ViewportRect& viewport) {
    // Bounded by their screens alone.
    DrawBudget budget(viewport, std::numeric_limits<std::size_t>::max(), smoke_puff_screens);
    // Counting stops at the first puff the budget refuses, even if a smaller one farther away
    // would still fit. What is kept is therefore an unbroken tail of the list, still far to near.
    std::size_t first_kept = puffs.size();
    // The list runs far to near: the nearest are at its end.
    while (first_kept > 0 && budget.take(smoke_puff_screen_pixels(puffs[first_kept - 1], viewport))) --first_kept;
    puffs.erase(puffs.begin(), puffs.begin() + static_cast<std::ptrdiff_t>(first_kept));
}

DrawResult draw_smoke_puff_pass(SoftwarePresenter& presenter, canvas::Canvas& canvas, const ViewportRect& viewport,
                                std::vector<ScreenSmokePuff>& puffs) {
    RenderContext& render = presenter.render;
    // A strip at a time on the render workers, every puff over the strip's
    // rows in list order: each pixel sees the puffs in the same order.
    DrawResult result = run_framebuffer_pass(
        render, viewport.width, viewport.height,
        [&](SoftFramebuffer& layer, std::span<float> depth) {
            draw_strips(render, viewport, [&](RowStrip rows, RenderSlot&) {
                for (const ScreenSmokePuff& puff : puffs)
                    raster_depth_tested_smoke_puff_rows(layer, viewport, puff, depth, rows);
            });
            return blit_to_canvas(layer, presenter, canvas, viewport);
        },
        PassDrawing::strips);
    // The list is used up by the pass, but clearing a vector keeps its capacity for the next
    // frame.
    puffs.clear();
    return result;
}

DrawResult draw_smoke_puffs(SoftwarePresenter& presenter, EffectPassState& effects, canvas::Canvas& canvas,
                            const state::ClientState& client, const zorv_assets::CanonicalWorld* world,
                            const Camera& camera) {
    if (client.smoke_puffs.empty()) return {};
    RenderContext& render = presenter.render;
    std::vector<ScreenSmokePuff>& puffs = effects.puffs;
    // Leftovers are possible here, since a caller may have filled the shared list without drawing
    // it.
    puffs.clear();
    for (const state::SmokePuff& puff : client.smoke_puffs)
        if (auto screen = project_smoke_puff(camera, puff, world, render.render_target)) puffs.push_back(*screen);
    // With no puff beyond the near plane, the framebuffer pass is skipped altogether.
    if (puffs.empty()) return {};
    sort_smoke_puffs(puffs, effects.puff_merge_buffer);
    const ViewportRect viewport{camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height};
    keep_nearest_smoke_puffs(puffs, viewport);
    return draw_smoke_puff_pass(presenter, canvas, viewport, puffs);
}

}  // namespace zorv_client::view3d
