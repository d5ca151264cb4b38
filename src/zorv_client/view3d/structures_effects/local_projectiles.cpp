/*
 * Draws the client's bombs, gun rounds and bomb scorch marks, and works out how the cockpit glass
 * reacts to the player's own shots. The frame's entry point first collects the scorch marks, then
 * decides which bombs get a mesh, then walks the projectile list once. Bomb meshes go to the
 * canvas during that walk, while tracers, sparks, bursts and flat marks gather in the shared
 * ProjectileGeometry and are drawn together in one last depth-tested pass. The mesh choice is
 * stored by place in the list, so the list must not change between the choice and the walk. One
 * filter serves both, and one streak allowance is used up across the tracers.
 */
#include "zorv_client/view3d/structures_effects/local_projectiles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "zorv_client/view3d/aircraft/aircraft_geometry.hpp"
#include "zorv_client/view3d/cockpit/glass_cracks.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/context/draw_budget.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/context/triangle_batches.hpp"
#include "zorv_client/view3d/structures_effects/projectile_geometry.hpp"

namespace zorv_client::view3d {

namespace {

using zorv_protocol::CombatWeaponKind;

// Takes 64 bits so that callers can add an offset to a coordinate at the limit without overflow
// before it is narrowed.
std::int32_t clamp_coordinate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp(v, screen_coordinate_min, screen_coordinate_max));
}

// A point's screen position and depth when it lies in front of the camera
// (at least 1000 mm along its forward axis).
struct OnScreen {
    std::int32_t x, y;
    float depth;
};
std::optional<OnScreen> in_front(const Camera& camera, Vec3 p) {
    const Vec3 c = camera.to_camera_space(p);
    // Negated so that a NaN depth is refused as well. The test comes before the projection, so
    // callers only get positions projected from in front of the near plane.
    if (!(c.z >= near_plane_mm)) return std::nullopt;
    const ScreenPoint2 s = camera.project_camera_space(c);
    return OnScreen{screen_coordinate(s.x), screen_coordinate(s.y), c.z};
}

// Appends a point `k` by `j` units from a screen position.
struct UnitPoints {
    ProjectileGeometry& out;
    OnScreen at;
    std::uint8_t target;
    // Positive k goes right and positive j down the canvas. Every point takes the depth of the
    // centre, so an effect is depth-tested as a flat shape facing the viewer.
    void operator()(std::int32_t k, std::int32_t j, std::uint32_t colour) const {
        out.points.push_back({clamp_coordinate(std::int64_t{at.x} + effect_units(k, target)),
                              clamp_coordinate(std::int64_t{at.y} + effect_units(j, target)), at.depth, colour});
    }
};

// The three spark sprites, rows from the top.
constexpr std::array<std::array<std::string_view, 8>, 3> spark_sprites = {{
    {"#..#..#.", ".#.#.#..", "..###...", "#######.", "..###...", ".#.#.#..", "#..#..#.", "........"},
    {"#..#..#.", ".#.#.#..", "..#.#...", "##...##.", "..#.#...", ".#.#.#..", "#..#..#.", "........"},
    {"#.....#.", ".#...#..", "..#.#...", "###.###.", "..#.#...", ".#...#..", "#.....#.", "........"},
}};

void push_sparks(ProjectileGeometry& out, const ProjectileFrame& frame, const state::LocalProjectile& projectile) {
    const auto at = in_front(frame.camera, world_point(projectile.position));
    if (!at) return;
    const auto& p = projectile.position;
    const auto& o = projectile.origin;
    // The sprite follows from the two positions alone, so a spark at rest keeps its pattern from
    // frame to frame. The absolute value keeps the index valid: a sum of -7 selects sprite 1,
    // where the plain remainder would be -1.
    const std::int64_t sum = std::int64_t{p.x} + p.y + p.z + o.x + o.y + o.z;
    const auto& sprite = spark_sprites[static_cast<std::size_t>(std::llabs(sum) % 3)];
    const std::uint32_t colour = projectile.impact == state::ProjectileImpact::aircraft ? spark_aircraft_colour
                                                                                         : spark_surface_colour;
    const UnitPoints point{out, *at, frame.render_target};
    // The 8 by 8 cells map to offsets -4 to 3 around the impact.
    for (std::int32_t r = 0; r < 8; ++r)
        for (std::int32_t c = 0; c < 8; ++c)
            if (sprite[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#') point(c - 4, r - 4, colour);
}

void push_tracer(ProjectileGeometry& out, const ProjectileFrame& frame, const state::LocalProjectile& projectile) {
    const Camera& camera = frame.camera;
    // Taken from the shot's hash rather than from the frame, so it depends on the shot and not on
    // when it is drawn.
    const std::uint8_t alpha = tracer_head_alpha(projectile_shot_hash(projectile));
    // The flash is pushed before the early returns below, so it shows even when the round has no
    // streak yet. It is a 3 by 3 block at the visual muzzle when one is recorded, otherwise at the
    // origin.
    if (frame.muzzle_flash && projectile.age_steps == 0) {
        const Vec3 muzzle = world_point(projectile.visual_origin ? *projectile.visual_origin : projectile.origin);
        if (const auto at = in_front(camera, muzzle)) {
            const UnitPoints point{out, *at, frame.render_target};
            for (std::int32_t j = -1; j <= 1; ++j)
                for (std::int32_t k = -1; k <= 1; ++k) point(k, j, muzzle_flash_colour);
        }
    }
    // A round with a visual origin that has not moved yet has no stretch of flight to show.
    if (projectile.visual_origin && projectile.age_steps == 0 && projectile.previous_position == projectile.position)
        return;

    const ProjectilePresentationGeometry g = projectile_presentation_geometry(projectile);
    const Vec3 p0 = g.origin, p1 = g.previous, p2 = g.current;
    const float near_limit = frame.near_margin_mm + near_plane_mm;
    const float head_depth = camera.depth_of(p2);
    const Vec3 run = p2 - p0;
    const float run_sq = dot(run, run);
    const float s0 = frame.streak_start_mm;
    // The head must lie beyond the near limit, and the round must have flown farther than the
    // streak's starting distance. Both tests are negated so that NaN draws nothing. The near clip
    // below relies on the first one.
    if (!(head_depth > near_limit) || !(run_sq > s0 * s0)) return;

    Vec3 tail = p0;
    if (run_sq > f32_epsilon) {
        // The tail trails one and a half steps behind the head, but not behind the origin. With
        // the origin at 0, a step from 100 to 200 puts the tail at 50; a step from 0 to 100 would
        // put it at -50, so it stays at the origin.
        const Vec3 t = p2 - (p2 - p1) * 1.5f;
        if (!(dot(t - p0, run) < 0.0f)) tail = t;
    }
    if (s0 > 0.0f) {
        const float d = std::sqrt(run_sq);
        if (d <= f32_epsilon) {
            tail = p0;
        } else {
            const Vec3 u{run.x / d, run.y / d, run.z / d};
            const float m = std::min(s0, d);
            // Pushes the tail out along the flight line to the starting distance: with 60 asked
            // for, a tail at 50 moves to 60, while one at 80 stays.
            if (dot(tail - p0, u) < m) tail = p0 + u * m;
        }
    }
    const float tail_depth = camera.depth_of(tail);
    if (tail_depth < near_limit) {
        // Depth changes linearly along the streak, and the head is beyond the limit while the tail
        // is not, so the divisor is positive. With limit 1000, tail -1000 and head 3000, f is 0.5
        // and the tail lands at depth 1000. This has to precede the tail's projection below.
        const float f = (near_limit - tail_depth) / (head_depth - tail_depth);
        tail = tail + (p2 - tail) * f;
    }
    const ScreenPoint2 head = camera.project_camera_space(camera.to_camera_space(p2));
    if (frame.streak_pixels_left != nullptr) {
        // Weighed by what of it lies in view: a round passing beside the
        // camera draws a few pixels of a streak that reaches far off it.
        const ScreenPoint2 back = camera.project_camera_space(camera.to_camera_space(tail));
        const ViewportRect viewport{camera.viewport_x, camera.viewport_y, camera.viewport_width,
                                    camera.viewport_height};
        const float length = segment_screen_length(viewport, back, head);
        // A streak that does not fit is dropped together with its head, and the allowance stays as
        // it was, so a shorter streak later in the list may still fit. A null pointer means no
        // limit.
        if (!(length <= *frame.streak_pixels_left)) return;
        *frame.streak_pixels_left -= length;
    }
    out.world_segments.push_back({tail, p2, tracer_streak_colour});
    // The alpha goes into the top byte, above the head's red, green and blue.
    out.points.push_back({screen_coordinate(head.x), screen_coordinate(head.y), head_depth,
                          tracer_head_rgb | (std::uint32_t{alpha} << 24)});
}

// A bomb with a loaded mesh: its triangles, then its lines in the outline
// colour, each through a pass of its own.
DrawResult draw_bomb_mesh(SoftwarePresenter& presenter, EffectPassState& effects, canvas::Canvas& canvas,
                          const Camera& camera, const ViewportRect& viewport, const assets::LoadedMesh& mesh,
                          Vec3 position) {
    RenderContext& render = presenter.render;
    // The bomb is drawn along the world axes whatever its flight direction. The mesh choice
    // measures its box with the same basis; changing one without the other would make the sight
    // test and the pixel weight wrong.
    const OrientationBasis identity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<ProjectedTriangle>& triangles = effects.bomb_triangles;
    triangles.clear();
    push_loaded_aircraft_fill_triangles(render, effects.bomb_shade, triangles, camera, position, identity, mesh,
                                        effects.bomb_reaches.keep(mesh));
    // The faces go to the canvas before the lines, and a failure here skips the outline.
    if (auto r = draw_projected_triangles_depth_tested(presenter, canvas, viewport, triangles); !r) return r;

    std::vector<ModelSegment>& lines = effects.bomb_outline;
    lines.clear();
    // Only the end points are taken over, in the mesh's own units; the outline carries the scale
    // and the position.
    for (const assets::ColoredWireSegment& s : mesh.mesh.segments)
        lines.push_back({{s.start[0], s.start[1], s.start[2]}, {s.end[0], s.end[1], s.end[2]}, 0});
    const ModelOutline outline{lines, position, {identity.forward, identity.right, identity.up}, mesh.scale};
    return run_framebuffer_pass(render, viewport.width, viewport.height,
                                [&](SoftFramebuffer& layer, std::span<float> depth) {
                                    raster_model_outline_depth_tested(layer, camera, viewport, outline, depth,
                                                                      render.line_width);
                                    return blit_to_canvas(layer, presenter, canvas, viewport);
                                });
}

}  // namespace

std::uint32_t bomb_scorch_intensity(std::uint8_t age_steps) {
    // Fades from 150 at age 0 through 75 at age 60 to 1 at age 119. The test for 120 comes first
    // because the unsigned subtraction would wrap for greater ages.
    return age_steps >= 120 ? 0 : (120u - age_steps) * 5 / 4;
}

void push_bomb_impact_decal(ProjectileGeometry& out, const ProjectileFrame& frame,
                            const state::BombImpactDecal& decal) {
    const auto at = in_front(frame.camera, world_point(decal.position));
    if (!at) return;
    const std::uint32_t intensity = bomb_scorch_intensity(decal.age_steps);
    if (intensity == 0) return;
    const std::uint32_t inner = scorch_inner_rgb | (intensity << 24);
    // The rim has about two thirds of the inner alpha: 150 gives 100.
    const std::uint32_t rim = scorch_rim_rgb | ((intensity - intensity / 3) << 24);
    const UnitPoints point{out, *at, frame.render_target};
    for (std::int32_t o = -9; o <= 9; ++o) {
        for (std::int32_t t = -9; t <= 9; ++t) {
            const std::int32_t r = t * t + o * o;
            // A disc of radius 9 in effect units: squared distances up to 62 are the inside, 63 to
            // 81 the solid rim. So (7, 3) with 58 is inside and (8, 0) with 64 is rim.
            if (r > 81) continue;
            if (r <= 62) {
                // Inks one diagonal in three, such as t + o = -3, 0 and 3, which leaves gaps that
                // show what lies beneath.
                if (((t + o) % 3 + 3) % 3 == 0) point(t, o, inner);
            } else {
                point(t, o, rim);
            }
        }
    }
}

LocalProjectileFilter::LocalProjectileFilter(const state::ClientState& client, const Camera& camera)
    : client_(client), camera_(camera), mine_(client.my_aircraft_id()) {}

// Projectiles without an owner and the player's own are accepted at once; only those of others
// depend on distance. In a frame with a bomb mesh a falling bomb is asked about twice, by the mesh
// choice and by the drawing walk.
bool LocalProjectileFilter::drawn(const state::LocalProjectile& projectile) {
    if (!projectile.owner_aircraft_id) return true;
    const std::string& owner = *projectile.owner_aircraft_id;
    if (mine_ != nullptr && *mine_ == owner) return true;
    return verdicts_.of(owner, [this](std::string_view id) { return remote_owner_is_near(id); });
}

bool LocalProjectileFilter::remote_owner_is_near(std::string_view owner) const {
    const auto record = client_.aircraft.find(owner);
    // A projectile whose owner has no aircraft record is not drawn.
    if (record == client_.aircraft.end()) return false;
    const Vec3 d = world_point(client_.presented_aircraft(record->second).position) - camera_.position;
    // Squared millimetres: 1e12 is a radius of 1 km around the camera. The distance is that of the
    // owner's presented aircraft, not of the projectile, so a remote round passing close by is
    // hidden when its owner is farther away.
    return dot(d, d) < 1e12f;
}

void push_bomb(ProjectileGeometry& out, const ProjectileFrame& frame, const state::LocalProjectile& projectile) {
    const auto at = in_front(frame.camera, world_point(projectile.position));
    if (!at) return;
    // The burst replaces the bomb while the impact lingers. bomb_falls repeats this condition and
    // has to change with it.
    if (projectile.impact == state::ProjectileImpact::surface && projectile.linger_steps != 0) {
        const UnitPoints point{out, *at, frame.render_target};
        // The core is a filled diamond of 41 points reaching 4 units along each axis; the eight
        // spokes take over at 5 and run to 16.
        for (std::int32_t j = -4; j <= 4; ++j)
            for (std::int32_t k = -4; k <= 4; ++k)
                if (std::abs(j) + std::abs(k) <= 4) point(k, j, burst_core_colour);
        for (std::int32_t k = 5; k <= 16; ++k) {
            const std::int32_t spokes[8][2] = {{-k, 0}, {k, 0}, {0, -k}, {0, k}, {-k, -k}, {k, -k}, {-k, k}, {k, k}};
            for (const auto& s : spokes) point(s[0], s[1], burst_spoke_colour);
        }
        constexpr std::int32_t rings[3][2] = {{7, 3}, {11, 5}, {15, 7}};
        for (const auto& [l, m] : rings) {
            // The eight mirror images of (l, m), which lie between the spokes and suggest three
            // broken rings.
            const std::int32_t marks[8][2] = {{-l, -m}, {l, -m}, {-m, -l}, {-m, l}, {-l, m}, {l, m}, {m, -l}, {m, l}};
            for (const auto& s : marks) point(s[0], s[1], burst_spoke_colour);
        }
        return;
    }
    constexpr std::int32_t half_width[] = {2, 3, 4, 6};
    constexpr std::int32_t half_height[] = {1, 2, 2, 3};
    constexpr std::int32_t nose[] = {3, 5, 6, 9};
    // These sizes are pixels chosen by render target; a target past the tables uses the first
    // entry.
    const std::size_t i = frame.render_target < 4 ? frame.render_target : 0;
    const std::int32_t x = at->x, y = at->y;
    const float d = at->depth;
    out.screen_segments.push_back({clamp_coordinate(std::int64_t{x} - half_width[i]), y,
                                   clamp_coordinate(std::int64_t{x} + half_width[i]), y, d, d, bomb_body_colour});
    out.screen_segments.push_back({x, clamp_coordinate(std::int64_t{y} - half_height[i]), x,
                                   clamp_coordinate(std::int64_t{y} + half_height[i]), d, d, bomb_body_colour});
    // The nose dot lies beyond the right end of the horizontal line, at 3 against 2 for the first
    // target, so the mark always points right.
    out.points.push_back({clamp_coordinate(std::int64_t{x} + nose[i]), y, d, bomb_body_colour});
}

void push_gun_round(ProjectileGeometry& out, const ProjectileFrame& frame, const state::LocalProjectile& projectile) {
    // A round that has hit something and no longer lingers matches neither branch and draws
    // nothing.
    if (!projectile.impact) {
        push_tracer(out, frame, projectile);
    } else if (projectile.linger_steps != 0) {
        push_sparks(out, frame, projectile);
    }
}

std::optional<CockpitReaction> projectile_cockpit_reaction(const state::LocalProjectile& projectile,
                                                           const CockpitOverlayBinding& binding,
                                                           const Camera& camera) {
    if (binding.render_target == 4 || binding.aircraft == nullptr) return std::nullopt;
    // Only gun rounds still in flight and at most 5 steps old count, and the next test limits them
    // to shots of the bound aircraft.
    if (projectile.weapon != CombatWeaponKind::primary || projectile.impact || projectile.age_steps > 5)
        return std::nullopt;
    if (!projectile.owner_aircraft_id || *projectile.owner_aircraft_id != binding.aircraft->aircraft_id)
        return std::nullopt;

    bool right_gun = false;
    if (projectile.client_shot_id) {
        const std::uint32_t s = *projectile.client_shot_id;
        // Odd shot numbers belong to the right gun and even ones to the left: 1 gives right, 2
        // left, 3 right. Zero is kept from wrapping and counts as right.
        right_gun = (s == 0 ? 0u : s - 1) % 2 == 0;
    } else {
        const OrientationBasis axes = OrientationBasis::from_snapshot(*binding.aircraft);
        // Without a shot number the side comes from geometry: the origin is compared with a point
        // 1.6 m ahead of and 0.303 m above the aircraft's position, and its sign along the right
        // axis decides. Exactly on the centre line counts as right.
        const Vec3 guns = world_point(binding.aircraft->position) + axes.forward * 1600.0f + axes.up * 303.0f;
        right_gun = dot(world_point(projectile.origin) - guns, axes.right) >= 0.0f;
    }

    const ProjectilePresentationGeometry g = projectile_presentation_geometry(projectile);
    const auto segment = camera.project_segment_with_camera_depth(g.origin, g.ahead);
    // A path that projects to a vertical line gives no reaction, so the horizontal direction
    // handed on is never zero.
    if (!segment || segment->x0 == segment->x1) return std::nullopt;

    const std::uint8_t target = binding.render_target;
    const double wt = effect_target_width(target);
    const std::uint64_t hash = projectile_shot_hash(projectile);
    constexpr std::int32_t sizes[] = {10, 14, 18, 23};
    // The unsigned negation wraps without harm: a hash of 4 picks entry 0 (10), a hash of 1 picks
    // entry 3 (23).
    const std::int32_t size = sizes[(std::uint64_t{0} - hash) % 4];

    CockpitReaction reaction;
    std::tie(reaction.screen_x, reaction.screen_y) =
        cockpit_gun_on_screen(binding, right_gun, camera.viewport_x, camera.viewport_y);
    reaction.direction_x = segment->x1 - segment->x0;
    reaction.direction_y = segment->y1 - segment->y0;
    reaction.seed = splitmix64_finalize(hash);
    // Sizes are for a screen 640 wide. At a target width of 320, 23 becomes 11.5 and rounds to 12;
    // the lower bound keeps at least one pixel.
    reaction.size_px = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(size * wt / 640.0)));
    reaction.age_steps = projectile.age_steps;
    reaction.render_target = target;
    reaction.right_gun = right_gun;
    return reaction;
}

std::pair<std::int32_t, std::int32_t> cockpit_gun_on_screen(const CockpitOverlayBinding& binding, bool right_gun,
                                                             std::int32_t viewport_x, std::int32_t viewport_y) {
    const double wt = effect_target_width(binding.render_target), ht = effect_target_height(binding.render_target);
    const auto& anchor = right_gun ? binding.right_anchor : binding.left_anchor;
    // Anchors are laid out on a 640 by 480 screen, scaled to the target and then moved by the
    // viewport's corner: an x of 200 at a width of 1280 lands 400 pixels from the viewport's left
    // edge.
    return {viewport_x + static_cast<std::int32_t>(std::lround(anchor.first * wt / 640.0)),
            viewport_y + static_cast<std::int32_t>(std::lround(anchor.second * ht / 480.0))};
}

DrawResult draw_projectile_geometry(SoftwarePresenter& presenter, canvas::Canvas& canvas, const Camera& camera,
                                    ProjectileGeometry& geometry) {
    RenderContext& render = presenter.render;
    const ViewportRect viewport{camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height};
    DrawResult result = run_framebuffer_pass(
        render, viewport.width, viewport.height, [&](SoftFramebuffer& layer, std::span<float> depth) {
            const MixedGeometry mixed{geometry.world_segments, geometry.screen_segments, geometry.points};
            raster_mixed_geometry_depth_tested(layer, camera, viewport, mixed, depth, render.line_width);
            return blit_to_canvas(layer, presenter, canvas, viewport);
        });
    // Cleared only once the pass has used the lists, and also when it failed, so no frame inherits
    // leftovers.
    geometry.clear();
    return result;
}

namespace {

// Whether the bomb is drawn as a mesh when one is loaded: while it falls,
// not as the burst it shows at its impact.
bool bomb_falls(const state::LocalProjectile& projectile) {
    // Must stay the opposite of push_bomb's burst test: a bursting bomb given a mesh would never
    // reach push_bomb, and its burst would not show.
    return projectile.weapon == CombatWeaponKind::secondary &&
           !(projectile.impact == state::ProjectileImpact::surface && projectile.linger_steps != 0);
}

}  // namespace

void choose_bomb_meshes(EffectPassState& effects, const state::ClientState& client, LocalProjectileFilter& filter,
                        const Camera& camera, const assets::LoadedMesh& mesh) {
    const auto& projectiles = client.local_projectiles;
    std::vector<BombLook>& looks = effects.bomb_looks;
    // Every place starts as a flat mark. That stays the answer for bursting bombs, bombs the
    // filter hides, other weapons, and bombs past the budget.
    looks.assign(projectiles.size(), BombLook::mark);
    auto& nearest = effects.bomb_nearest;
    nearest.clear();
    for (std::size_t i = 0; i < projectiles.size(); ++i) {
        if (!bomb_falls(projectiles[i]) || !filter.drawn(projectiles[i])) continue;
        const Vec3 d = world_point(projectiles[i].position) - camera.position;
        nearest.emplace_back(dot(d, d), static_cast<std::uint32_t>(i));
    }
    // Nearest first, ties (and distances that are not numbers) by their
    // place in the list.
    std::ranges::sort(nearest, [](const auto& a, const auto& b) {
        // Distances that are not numbers sort last. Comparing them directly would break the strict
        // ordering that the sort requires.
        const bool a_number = !std::isnan(a.first), b_number = !std::isnan(b.first);
        if (a_number != b_number) return a_number;
        if (a_number && a.first != b.first) return a.first < b.first;
        return a.second < b.second;
    });
    DrawBudget budget(camera, bomb_most_meshes, bomb_mesh_screens);
    const OrientationBasis identity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const MeshReach& reach = effects.bomb_reaches.keep(mesh);
    const FrustumSlopes slopes =
        FrustumSlopes::of(camera.viewport_width, camera.viewport_height, camera.focal_x, camera.focal_y);
    // From the first bomb refused on, the bombs in sight are flat marks.
    bool full = false;
    for (const auto& [distance_sq, place] : nearest) {
        const Vec3 position = world_point(projectiles[place].position);
        const std::optional<std::uint64_t> pixels =
            placed_box_weight(camera, slopes, placed_mesh_box(reach, position, identity));
        // Out of sight is settled before the budget, so unseen bombs use none of it and are still
        // recognised after it has run out.
        if (!pixels) {
            looks[place] = BombLook::unseen;
            continue;
        }
        // The first refusal is final, and the short circuit stops asking. Otherwise a far, small
        // bomb could still fit and appear as a mesh behind a nearer flat mark.
        full = full || !budget.take(*pixels);
        if (!full) looks[place] = BombLook::mesh;
    }
}

DrawResult draw_local_projectiles(SoftwarePresenter& presenter, EffectPassState& effects, canvas::Canvas& canvas,
                                  const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                  const Camera& camera, bool muzzle_flash, const CockpitOverlayBinding* binding,
                                  std::vector<CockpitReaction>& reactions, float near_margin_mm,
                                  float streak_start_mm) {
    RenderContext& render = presenter.render;
    ProjectileGeometry& geometry = effects.projectiles;
    geometry.clear();
    // The allowance is a number of screens' width plus height, so it grows with the viewport: 1280
    // by 720 gives 2000 pixels for each. It is added in 64 bits to avoid wrapping.
    float streak_pixels_left = static_cast<float>(std::uint64_t{tracer_streak_screens} *
                                                  (std::uint64_t{camera.viewport_width} + camera.viewport_height));
    // The frame points at the local allowance, which push_tracer reduces in list order, so earlier
    // rounds in the list have first claim on it.
    const ProjectileFrame frame{camera,          render.render_target, muzzle_flash, near_margin_mm,
                                streak_start_mm, &streak_pixels_left};
    const ViewportRect viewport{camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height};

    for (const state::BombImpactDecal& decal : client.bomb_impact_decals) push_bomb_impact_decal(geometry, frame, decal);
    LocalProjectileFilter filter(client, camera);
    // Has to run before the walk, which reads the looks by list index. With no mesh loaded the
    // looks may be left from an earlier frame, so the walk does not read them.
    if (assets.bomb_mesh) choose_bomb_meshes(effects, client, filter, camera, *assets.bomb_mesh);
    for (std::size_t i = 0; i < client.local_projectiles.size(); ++i) {
        const state::LocalProjectile& projectile = client.local_projectiles[i];
        if (!filter.drawn(projectile)) continue;
        if (projectile.weapon == CombatWeaponKind::secondary) {
            const BombLook look = assets.bomb_mesh ? effects.bomb_looks[i] : BombLook::mark;
            if (look == BombLook::mesh) {
                if (auto r = draw_bomb_mesh(presenter, effects, canvas, camera, viewport, *assets.bomb_mesh,
                                            world_point(projectile.position));
                    !r) {
                    // A failed mesh abandons the whole call, so the points and lines gathered so
                    // far are dropped too.
                    geometry.clear();
                    return r;
                }
            } else if (look == BombLook::mark) {
                push_bomb(geometry, frame, projectile);
            }
            continue;
        }
        // Reactions are added to the caller's list up to its limit and do not depend on the tracer
        // being drawn: a round refused by the streak allowance can still mark the glass.
        if (binding != nullptr && reactions.size() < cockpit_most_reactions)
            if (auto reaction = projectile_cockpit_reaction(projectile, *binding, camera))
                reactions.push_back(*reaction);
        push_gun_round(geometry, frame, projectile);
    }
    // Unseen bombs add nothing here and mesh bombs are already on the canvas, so a frame may end
    // without this last pass and still succeed.
    if (geometry.empty()) return {};
    return draw_projectile_geometry(presenter, canvas, camera, geometry);
}

}  // namespace zorv_client::view3d
