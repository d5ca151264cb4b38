/*
 * Places the frame image once per call in place_cockpit, which picks profile, overlay and shake.
 * cockpit_cover and draw_cockpit both go through it, so equal arguments give the same rectangle
 * for the copy and for the drawing. Frame, glow and instruments then share that moved rectangle
 * and shake together. A second path serves the guns: find_cockpit_overlay_binding accepts only a
 * pinned image, and draw_gun_calibration_aid compares the anchors on that image with the guns
 * projected from the aircraft's pose. CockpitState carries the texture caches and the printed flag
 * from one frame to the next.
 */
#include "zorv_client/view3d/cockpit/cockpit_view.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/view3d/cockpit/cockpit_instruments.hpp"
#include "zorv_client/view3d/cockpit/cockpit_overlay.hpp"
#include "zorv_client/view3d/cockpit/cockpit_overlay_pins.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

// Both tables are indexed by the render target, which users clamp to 3 first. Every pair is 4:3,
// so 640 x 480 coordinates scale by the same factor on both axes: 1, 1.6, 2 and 3.
constexpr std::int32_t target_widths[] = {640, 1024, 1280, 1920};
constexpr std::int32_t target_heights[] = {480, 768, 960, 1440};

// The shortest decimal that reads back as the same float, always with a
// fractional part.
std::string shortest_decimal(float value) {
    // 64 characters hold any finite float in fixed notation: the largest has 39 integer digits,
    // and the smallest need fewer than 50 characters. On an error the result is empty.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string out(buffer, error == std::errc{} ? end : buffer);
    // to_chars writes 1600.0f as "1600", which becomes "1600.0" here; infinities and NaN keep
    // their plain text.
    if (std::isfinite(value) && out.find('.') == std::string::npos) out += ".0";
    return out;
}

// The arms reach h pixels to each side of the point. The canvas's current draw colour is used, so
// callers set it first; a failed first line skips the second.
DrawResult cross(canvas::Canvas& canvas, std::pair<std::int32_t, std::int32_t> at, std::int32_t h) {
    if (auto r = canvas.draw_line({at.first - h, at.second}, {at.first + h, at.second}); !r) return r;
    return canvas.draw_line({at.first, at.second - h}, {at.first, at.second + h});
}

// Empty when the camera cannot project the point, which callers must test before drawing.
std::optional<std::pair<std::int32_t, std::int32_t>> projected_point(const Camera& camera, Vec3 p) {
    auto s = camera.project(p);
    if (!s) return std::nullopt;
    return std::pair{screen_coordinate(s->x), screen_coordinate(s->y)};
}

}  // namespace

// An aircraft whose profile is not loaded takes the same fallback as no aircraft at all. The
// result may be null, and a found profile points into the assets' map, so it must not be kept
// beyond that entry's life.
const assets::LoadedAircraftProfile* cockpit_profile(const state::ClientState& client,
                                                     const assets::ClientRenderAssets& assets) {
    const zorv_protocol::AircraftSnapshot* viewed = followed_aircraft(client);
    if (viewed != nullptr) {
        if (auto found = assets.aircraft_profiles.find(viewed->aircraft_profile_id); found != assets.aircraft_profiles.end())
            return &found->second;
    }
    return assets.aircraft_profile("aircraft/type_a");
}

const assets::CockpitOverlay* cockpit_overlay_for_preset(const assets::LoadedAircraftProfile& profile,
                                                         std::uint8_t look_preset) {
    // Points at the profile's optional rather than at an overlay, so that one test at the end
    // covers a direction whose image is absent. Each case either sets it or returns, so it is not
    // null there.
    const std::optional<assets::CockpitOverlay>* chosen = nullptr;
    switch (look_preset) {
        case 0: chosen = &profile.overlay_rear_down; break;
        case 1: chosen = &profile.overlay_left; break;
        case 2: chosen = &profile.overlay_right; break;
        case 3:
        case 4:
        case 5: return nullptr;
        default: chosen = &profile.overlay_forward; break;
    }
    return *chosen ? &**chosen : nullptr;
}

std::optional<CockpitOverlayBinding> find_cockpit_overlay_binding(const state::ClientState& client,
                                                                  const assets::ClientRenderAssets& assets,
                                                                  std::uint8_t camera_mode, std::uint8_t look_preset,
                                                                  std::uint8_t render_target) {
    // A preset below the forward one has another image or none, and the anchors would mean nothing
    // on it.
    if (camera_mode != camera_mode_pov || look_preset < look_preset_forward) return std::nullopt;
    const zorv_protocol::AircraftSnapshot* viewed = followed_aircraft(client);
    if (viewed == nullptr) return std::nullopt;
    // Looks up the viewed aircraft's own profile id, without the fallback of cockpit_profile: a
    // substitute profile must not lend its gun anchors to another aircraft.
    const auto pin = std::find_if(cockpit_overlay_pins.begin(), cockpit_overlay_pins.end(),
                                  [&](const CockpitOverlayPin& p) { return p.profile_id == viewed->aircraft_profile_id; });
    if (pin == cockpit_overlay_pins.end()) return std::nullopt;
    const auto profile = assets.aircraft_profiles.find(pin->profile_id);
    if (profile == assets.aircraft_profiles.end()) return std::nullopt;
    const assets::LoadedAircraftProfile& p = profile->second;
    // Both the asset id and the 64-digit hash have to match the pin. The anchors are fixed
    // positions on one particular image, so a replaced image under the same id yields no binding.
    if (!p.overlay_forward || p.forward_overlay_asset_id != pin->overlay_asset_id || !p.forward_overlay_sha256 ||
        p.forward_overlay_sha256->size() != 64 || *p.forward_overlay_sha256 != pin->sha256)
        return std::nullopt;
    CockpitOverlayBinding binding;
    // The aircraft stays a borrowed pointer, so the binding must not outlive that snapshot; the
    // names and the hash are copied.
    binding.aircraft = viewed;
    binding.profile_id = std::string(pin->profile_id);
    binding.overlay_asset_id = std::string(pin->overlay_asset_id);
    binding.hash = std::string(pin->sha256);
    binding.left_anchor = {cockpit_left_gun_anchor[0], cockpit_left_gun_anchor[1]};
    binding.right_anchor = {cockpit_right_gun_anchor[0], cockpit_right_gun_anchor[1]};
    // Values above 3 become 3, so a binding returned from here never holds the 4 that stands for
    // none.
    binding.render_target = std::min<std::uint8_t>(render_target, 3);
    return binding;
}

std::optional<CockpitPlacement> place_cockpit(const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                              const ViewportRect& viewport, std::uint8_t look_preset,
                                              std::span<const CockpitReaction> reactions) {
    const assets::LoadedAircraftProfile* profile = cockpit_profile(client, assets);
    if (profile == nullptr) return std::nullopt;
    const assets::CockpitOverlay* overlay = cockpit_overlay_for_preset(*profile, look_preset);
    if (overlay == nullptr) return std::nullopt;

    CockpitPlacement placement{overlay, viewport, pov_cockpit_reaction(reactions)};
    std::int32_t offset = 0;
    if (placement.reaction) {
        // The shake is given in 480-row units and scaled by the reaction's own render target, not
        // by the viewport's height: an offset of 5 at target 1 gives 5 * 768 / 480 = 8 pixels.
        const std::int32_t h = target_heights[std::min<std::uint8_t>(placement.reaction->record.render_target, 3)];
        offset = saturating_i32(std::round(static_cast<double>(placement.reaction->offset) * h / 480.0));
    }
    ViewportRect& rect = placement.rect;
    // The sum is formed in 64 bits and then saturated, so an extreme viewport position cannot
    // overflow.
    rect.y = saturating_i32(static_cast<double>(std::int64_t{viewport.y} + offset));
    // An empty viewport still yields a rectangle of at least one pixel each way.
    rect.width = std::max<std::uint32_t>(rect.width, 1);
    rect.height = std::max<std::uint32_t>(rect.height, 1);
    // The struck point moves by the same offset as the image, which keeps the glow on the same
    // spot of the frame while it shakes.
    if (placement.reaction) {
        placement.reaction->record.screen_y =
            saturating_i32(static_cast<double>(std::int64_t{placement.reaction->record.screen_y} + offset));
    }
    return placement;
}

std::optional<canvas::TextureCopy> cockpit_cover(CockpitState& cockpit, canvas::Canvas& canvas,
                                                 const state::ClientState& client,
                                                 const assets::ClientRenderAssets& assets, const ViewportRect& viewport,
                                                 std::uint8_t look_preset, std::span<const CockpitReaction> reactions) {
    const std::optional<CockpitPlacement> placement = place_cockpit(client, assets, viewport, look_preset, reactions);
    if (!placement) return std::nullopt;
    const auto texture = cockpit_overlay_texture(cockpit.textures, canvas, *placement->overlay);
    if (!texture) return std::nullopt;
    return canvas::TextureCopy{*texture, cockpit_overlay_destination(placement->rect)};
}

// Draws back to front: frame, glow, instruments. Without a placement nothing is drawn and the
// result is success, so the instruments do not appear without a frame image either. The first
// failure ends the drawing.
DrawResult draw_cockpit(SoftwarePresenter& presenter, CockpitState& cockpit, canvas::Canvas& canvas,
                        const state::ClientState& client, const assets::ClientRenderAssets& assets,
                        const ViewportRect& viewport,
                        std::uint8_t look_preset, std::uint8_t autopilot_mode,
                        std::span<const CockpitReaction> reactions) {
    const std::optional<CockpitPlacement> placement = place_cockpit(client, assets, viewport, look_preset, reactions);
    if (!placement) return {};
    const ViewportRect& rect = placement->rect;
    if (auto r = draw_cockpit_overlay(presenter, cockpit.textures, canvas, rect, *placement->overlay); !r) return r;
    if (const auto& reaction = placement->reaction) {
        // The pixel count for the worker bands is multiplied as size_t, since the width is widened
        // before the product is taken.
        if (auto r = blit_pov_cockpit_reaction(
                cockpit.textures, canvas, rect, *placement->overlay, reaction->record, reaction->alpha,
                render_worker_bands(presenter.render, std::size_t{rect.width} * rect.height));
            !r)
            return r;
    }
    if (look_preset >= look_preset_forward && assets.cockpit_glyphs)
        return draw_cockpit_instruments(canvas, rect, client, *assets.cockpit_glyphs, autopilot_mode);
    return {};
}

// The three distances at the end are fixed text that mirrors the 1000, 1600 and 8333.333 used in
// draw_gun_calibration_aid; a change there has to be repeated here.
std::string pov_gun_calibration_profile_line(const CockpitOverlayBinding& binding,
                                             std::span<const std::pair<CalibrationSide, float>> depths) {
    std::string list = "[";
    for (std::size_t i = 0; i < depths.size(); ++i) {
        if (i) list += ", ";
        list += std::string("(") + (depths[i].first == CalibrationSide::Left ? "Left" : "Right") + ", " +
                shortest_decimal(depths[i].second) + ")";
    }
    list += "]";
    return "pov gun calibration debug profile=" + binding.profile_id + " overlay=" + binding.overlay_asset_id +
           " hash=" + binding.hash + " physical_depths_mm=" + list +
           " near_mm=1000 padded_start_mm=1600 first_step_mm=8333.3\n";
}

DrawResult draw_gun_calibration_aid(SoftwarePresenter& presenter, CockpitState& cockpit, canvas::Canvas& canvas,
                                    const CockpitOverlayBinding& binding, const Camera& camera,
                                    const ViewportRect& viewport, const LineSink& sink) {
    const auto value = presenter.render.environment.text("ZORV_POV_GUN_CALIBRATION_DEBUG");
    // The variable's text is judged by the same function as the aircraft trails setting, so both
    // accept the same spellings; an unset variable is passed on as nullopt.
    if (!world_aircraft_trails_visible_from_value(value ? std::optional<std::string_view>(*value) : std::nullopt))
        return {};
    if (binding.aircraft == nullptr) return {};
    const std::uint8_t target = std::min<std::uint8_t>(binding.render_target, 3);
    const std::int32_t h = layout::metric_value(layout::Metric::SPACE_3, target);
    const float wt = static_cast<float>(target_widths[target]);
    const float ht = static_cast<float>(target_heights[target]);
    const OrientationBasis axes = OrientationBasis::from_snapshot(*binding.aircraft);
    const Vec3 position = world_point(binding.aircraft->position);

    std::vector<std::pair<CalibrationSide, float>> depths;
    // The colours below have alphas of 220 and 230, which take effect only with blending.
    canvas::BlendModeScope blend(canvas, canvas::BlendMode::blend);
    for (CalibrationSide side : {CalibrationSide::Left, CalibrationSide::Right}) {
        const float offset = side == CalibrationSide::Left ? -329.0f : 329.0f;
        const auto anchor_source = side == CalibrationSide::Left ? binding.left_anchor : binding.right_anchor;
        // The gun in world space, in millimetres along the aircraft's own axes: 1600 ahead, 303 up
        // and 329 to the left or right.
        const Vec3 gun = position + axes.forward * 1600.0f + axes.up * 303.0f + axes.right * offset;
        // Scales from 640 x 480 to the render target's size, not the viewport's: an anchor of
        // (248, 279) at target 1 lands at (397, 446) from the viewport's corner.
        const std::pair<std::int32_t, std::int32_t> anchor{
            viewport.x + saturating_i32(std::round(static_cast<float>(anchor_source.first) * wt / 640.0f)),
            viewport.y + saturating_i32(std::round(static_cast<float>(anchor_source.second) * ht / 480.0f))};
        canvas.set_draw_color({255, 188, 64, 230});
        if (auto r = cross(canvas, anchor, h); !r) return r;

        // The gun's origin projected as if it lay on the near plane.
        const Vec3 rel = gun - camera.position;
        // Dividing by a fixed 1000 instead of the gun's depth gives a position whatever that depth
        // is. The vertical term is subtracted because screen rows grow downward.
        const std::pair<std::int32_t, std::int32_t> near{
            screen_coordinate(camera.center_x() + camera.focal_x * dot(rel, camera.right) / 1000.0f),
            screen_coordinate(camera.center_y() - camera.focal_y * dot(rel, camera.up) / 1000.0f)};
        canvas.set_draw_color({255, 80, 80, 220});
        if (auto r = cross(canvas, near, h); !r) return r;
        if (auto r = canvas.draw_line({anchor.first, anchor.second}, {near.first, near.second}); !r) return r;

        const float gun_depth = camera.depth_of(gun);
        // Pushes the start along the nose by whatever the depth lacks of 1600: a gun at depth 1500
        // moves 100 forward, one at 1700 stays.
        const Vec3 start = gun + axes.forward * std::max(1600.0f - gun_depth, 0.0f);
        const auto start_at = projected_point(camera, start);
        if (start_at) {
            canvas.set_draw_color({64, 224, 255, 220});
            if (auto r = cross(canvas, *start_at, h); !r) return r;
        }
        // Measured from the gun itself, not from the padded start. Either point may fail to
        // project, so the joining line needs both.
        const Vec3 far = gun + axes.forward * 8333.333f;
        if (const auto far_at = projected_point(camera, far)) {
            canvas.set_draw_color({100, 255, 100, 220});
            if (auto r = cross(canvas, *far_at, h); !r) return r;
            if (start_at) {
                if (auto r = canvas.draw_line({start_at->first, start_at->second}, {far_at->first, far_at->second}); !r)
                    return r;
            }
        }
        depths.emplace_back(side, gun_depth);
    }
    // Reached only once both guns are drawn, so a canvas failure leaves the line for a later
    // frame. The flag is set whether or not there is a sink.
    if (!cockpit.gun_calibration_printed) {
        cockpit.gun_calibration_printed = true;
        if (sink) sink(pov_gun_calibration_profile_line(binding, depths));
    }
    return {};
}

}  // namespace zorv_client::view3d
