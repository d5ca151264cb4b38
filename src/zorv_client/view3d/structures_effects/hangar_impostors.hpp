// The small screen shapes that stand for distant or destroyed airfield
// structures: a grey bar from a hangar's base towards its top (darkened by
// damage), a near-black outline for a hangar whose service slot is
// disabled, and the single screen point of any other small instance. The
// structure pass collects them as screen items and draws them in one pass
// after its triangles.
//
// The shapes read the depth buffer but never write it: they are drawn only
// where an earlier pass (the terrain) drew near their base, and each pixel
// only when it lies no more than 16 m behind what is drawn there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// The state of an instance's service slot this frame.
enum class ServiceSlotCondition : std::uint8_t { Intact, Damaged, Disabled };

// A colour (RGBA bytes) darkened by a slot's damage value: weight
// floor(min(damage, 700) * 650 / 700) thousandths toward red 28, green 26,
// blue 24; alpha kept.
std::uint32_t structure_damage_tint(std::uint32_t colour, std::uint16_t damage);

// The grey of a hangar impostor (RGBA bytes: red 150, green 150, blue 145).
inline constexpr std::uint32_t hangar_impostor_colour = 0xFF919696u;
// The destroyed-hangar outline, written to the layer as it is.
inline constexpr std::uint32_t destroyed_hangar_outline_pixel = 0xFF040404u;
// How far behind the drawn surface a shape may lie and still show.
inline constexpr float impostor_depth_slack_mm = 16000.0f;

struct HangarImpostorProjection {
    std::int32_t base_x = 0, base_y = 0;  // centre of the placed box's bottom face
    std::int32_t top_x = 0, top_y = 0;    // centre of its top face
    float base_depth = 0, top_depth = 0;
    float projected_size = 0;
    friend bool operator==(const HangarImpostorProjection&, const HangarImpostorProjection&) = default;
};

// The base and top of the instance's placed box on the screen, or none when
// either lies nearer than the near plane.
std::optional<HangarImpostorProjection> airfield_hangar_impostor_projection(const zorv_assets::CanonicalWorld* world,
                                                                            float height_scale, const Camera& camera,
                                                                            const assets::WorldModelInstance& instance,
                                                                            float projected_size);

struct HangarImpostorItem {
    ServiceSlotCondition condition = ServiceSlotCondition::Intact;  // Intact or Damaged
    std::uint16_t damage = 0;
    HangarImpostorProjection projection;
};
struct DestroyedHangarOutlineItem {
    HangarImpostorProjection projection;
};
struct InstancePointItem {
    std::int32_t x = 0, y = 0;
    float depth = 0;
    std::uint32_t colour = 0;  // RGBA bytes
};
using WorldInstanceScreenItem = std::variant<HangarImpostorItem, DestroyedHangarOutlineItem, InstancePointItem>;

// The depth buffer has the viewport's width as its stride; the layer is the
// viewport's. Both draw nothing for an empty viewport or a short depth
// buffer.
void raster_airfield_hangar_impostor(SoftFramebuffer& layer, const ViewportRect& viewport,
                                     const HangarImpostorProjection& projection, ServiceSlotCondition condition,
                                     std::uint16_t damage, std::span<const float> depth);
void raster_destroyed_hangar_outline(SoftFramebuffer& layer, const ViewportRect& viewport,
                                     const HangarImpostorProjection& projection, std::span<const float> depth);

// Every item in list order (points as two soft-depth-tested points of the
// line width, side by side).
void raster_world_instance_screen_items(SoftFramebuffer& layer, const ViewportRect& viewport,
                                        std::span<const WorldInstanceScreenItem> items, std::span<const float> depth,
                                        std::int32_t line_width);

}  // namespace zorv_client::view3d
