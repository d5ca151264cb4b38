/*
 * Darkens the ground under structures and aircraft, drawing on software layers that are blitted to
 * the canvas. Structure shadows come first, as placed mesh triangles filled from the farthest to
 * the nearest. Aircraft shadows follow: casters are chosen by visibility and nearness, their
 * meshes are dropped onto the terrain point by point, and the triangles are merged into one set of
 * pixels so that overlaps darken once. Aircraft without a shadow mesh get a wire outline laid on
 * the ground, drawn last. The lists live in the pass state's shadow scratch, and the merged
 * aircraft pixels stay in its shadow coverage after the pass.
 */
#include "zorv_client/view3d/aircraft/ground_shadows.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/view3d/aircraft/aircraft_geometry.hpp"
#include "zorv_client/view3d/aircraft/pushes_in_order.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/context/triangle_batches.hpp"
#include "zorv_client/view3d/context/world_instance_rules.hpp"

namespace zorv_client::view3d {

namespace {

// Without a world the ground is a flat plane at height 0, so aircraft shadows can still be placed.
float ground_height(const zorv_assets::CanonicalWorld* world, float height_scale, float x, float y) {
    return world ? terrain_visual::scaled_terrain_height_mm(*world, height_scale, x, y) : 0.0f;
}

// Whether the session has destroyed the structure's service slot.
bool slot_disabled(const ServiceSlotLookup& slots, const assets::WorldModelInstance& instance) {
    // A structure for which the look-up finds no slot counts as not disabled, so it keeps its
    // shadow.
    const auto* slot = slots.find(instance).slot;
    return slot != nullptr && slot->disabled;
}

// The ground points of one aircraft's shadow, by the bits of the mesh point
// they were made from: a shadow mesh's triangles share their corners, and
// each corner's ground height is worth looking up once.
class ShadowGroundMemo {
public:
    // The remainder in slot_of and the probe limit in ground both follow from this size, and the
    // table lives inside the object, so a larger value also enlarges the caller's stack frame.
    static constexpr std::size_t size = 128;
    // Empties the memo (for the next aircraft).
    void forget() {
        // An entry is in use only when its generation equals the current one, so raising the
        // number empties the table without touching it. When the 32-bit counter wraps to 0,
        // entries left from long ago could match again, so the table is really cleared and
        // counting restarts at 1, since 0 marks an entry never filled.
        if (++generation_ == 0) {
            entries_ = {};
            generation_ = 1;
        }
    }
    // The ground point made from `point`, made by make(point) the first
    // time a point of these bits is asked for.
    template <typename Make>
    Vec3 ground(const std::array<float, 3>& point, Make&& make) {
        // Comparing bits rather than floats lets a NaN coordinate match itself. 0.0 and -0.0
        // become two entries, which costs one more look-up but gives no wrong result.
        const std::array<std::uint32_t, 3> key = bits(point);
        std::size_t place = slot_of(key);
        // Linear probing, wrapping from place 127 to 0. It stops after 64 places, so a crowded
        // table has a bounded search cost.
        for (std::size_t probes = 0; probes < size / 2; ++probes, place = (place + 1) % size) {
            Entry& entry = entries_[place];
            if (entry.generation != generation_) {
                // A stale or unused place ends the search: entries are never removed singly within
                // a generation, so the key cannot lie further along. The new point is stored here.
                // make must not call back into this memo, as it runs while the entry is being
                // filled.
                entry = {generation_, key, make(point)};
                return entry.ground;
            }
            if (entry.key == key) return entry.ground;
        }
        // No place within the probe limit: the point is made afresh and not stored. Meshes with
        // more distinct corners than the table holds still come out right, only with repeated
        // height look-ups.
        return make(point);
    }

private:
    // The default generation 0 differs from the memo's starting generation 1, so a fresh table
    // reads as empty.
    struct Entry {
        std::uint32_t generation = 0;
        std::array<std::uint32_t, 3> key{};
        Vec3 ground{};
    };
    static std::array<std::uint32_t, 3> bits(const std::array<float, 3>& point) {
        return {std::bit_cast<std::uint32_t>(point[0]), std::bit_cast<std::uint32_t>(point[1]),
                std::bit_cast<std::uint32_t>(point[2])};
    }
    static std::size_t slot_of(const std::array<std::uint32_t, 3>& key) {
        // The products wrap at 32 bits, as unsigned arithmetic does, before they are widened. The
        // remainder by 128 keeps only the low seven bits, so the shift folds bits 15 to 21 into
        // them and lets higher bits of the coordinates choose the place too.
        const std::uint64_t mixed = (key[0] * 0x9E3779B1u) ^ (key[1] * 0x85EBCA77u) ^ (key[2] * 0xC2B2AE3Du);
        return static_cast<std::size_t>((mixed ^ (mixed >> 15)) % size);
    }
    std::array<Entry, size> entries_{};
    std::uint32_t generation_ = 1;
};

// Whether an aircraft's shadow lies wholly outside the view, wherever the
// ground's heights under the mesh's box are within their bounds.
bool shadow_outside_view(const Camera& camera, const FrustumSlopes& slopes, const GroundHeightBounds& ground,
                         const MeshReach& shadow, Vec3 position, const OrientationBasis& axes) {
    const std::optional<PlacedMeshBox> placed = placed_mesh_box(shadow, position, axes);
    // No finite box means nothing can be proved about the shadow, so it is kept and drawn. Missing
    // height bounds are answered the same way below.
    if (!placed) return false;
    // Only the box's ground plan is used. The shadow takes its height from the terrain, so the
    // aircraft's own altitude plays no part in whether it is seen.
    const GroundBox box{placed->low.x, placed->high.x, placed->low.y, placed->high.y};
    const std::optional<GroundHeightSpan> heights = ground.over(box);
    return heights && ground_box_outside_view(camera, slopes, box, *heights);
}

// How far the built-in outline reaches along the body axes.
MeshReach fallback_outline_reach() {
    // Folds the outline's vertices into the same form a mesh's reach has, so one visibility test
    // serves both. Along x the vertices run from -11000 to 14000, so the symmetric reach there
    // takes the larger side, 14000, while low and high keep the two sides apart.
    MeshReach reach;
    for (const Vec3& v : fallback_aircraft_wire_vertices) {
        const std::array<float, 3> local{v.x, v.y, v.z};
        for (std::size_t axis = 0; axis < local.size(); ++axis) {
            reach.along[axis] = std::max(reach.along[axis], std::fabs(local[axis]));
            reach.low[axis] = std::min(reach.low[axis], local[axis]);
            reach.high[axis] = std::max(reach.high[axis], local[axis]);
        }
    }
    return reach;
}

// The larger projected size of the instance's longest extent, by similar triangles: with a focal
// length of 800, an extent of 20000 mm at a depth of 1000000 mm gives 16.
float apparent_size(const Camera& camera, Vec3 centre, const assets::WorldModelInstance& instance) {
    const float depth = dot(centre - camera.position, camera.forward);
    // Written as a negated comparison so that a NaN depth also gives 0. Centres behind the camera
    // or within 1000 mm of its plane end here, which keeps the division below away from zero.
    if (!(depth > 1000.0f)) return 0.0f;
    const float extent = instance.mesh.mesh.longest_extent * instance.mesh.scale;
    return std::fabs(std::max(camera.focal_x * extent / depth, camera.focal_y * extent / depth));
}

}  // namespace

// Appends the structures' shadow triangles without clearing the list first. Without a world it
// appends nothing, unlike the aircraft shadows, which fall back to flat ground.
void push_structure_shadow_triangles(std::vector<ProjectedTriangle>& triangles, StructureShadowScratch& scratch,
                                     RenderStats& stats,
                                     const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                     const zorv_assets::CanonicalWorld* world, float height_scale,
                                     const Camera& camera, const ViewportRect& viewport) {
    if (world == nullptr) return;
    // The session's fields and slots, looked up once for every caster.
    ServiceSlotLookup& slots = scratch.slots;
    // The slots must be built before the casters are collected, and slot_disabled reads them again
    // in the loop below.
    slots.build(assets.world_model_instances, client, assets);
    std::vector<const assets::WorldModelInstance*>& casters = scratch.casters;
    collect_structure_shadow_casters(casters, assets.world_model_instances, slots, world, height_scale, camera);
    using Ranked = StructureShadowScratch::Ranked;
    std::vector<Ranked>& ranked = scratch.ranked;
    ranked.clear();
    for (const auto* instance : casters) {
        const Vec3 centre = world_instance_visual_center(world, height_scale, *instance);
        const Vec3 d = centre - camera.position;
        // The centre is kept with its rank because the apparent size below needs it again. The
        // squared distance is enough for ordering and saves a square root.
        ranked.push_back({instance, centre, d.x * d.x + d.y * d.y + d.z * d.z});
    }
    // Farthest first, because these triangles are later filled in list order with no depth test,
    // so nearer shadows land on top. The stable sort keeps equally distant casters in collected
    // order, so their drawing order does not flicker between frames with the same input.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.distance_sq > b.distance_sq; });

    for (const Ranked& r : ranked) {
        const assets::WorldModelInstance& instance = *r.instance;
        // Slots are consulted only when the session has fields; with none, no structure is left
        // out as disabled.
        if (!client.world.fields.empty() && slot_disabled(slots, instance)) continue;
        if (!instance.shadow) continue;
        // Only a structure whose own render mode at this apparent size is a mesh casts a shadow,
        // so the shadow goes when the structure changes to another mode.
        if (world_instance_render_mode(instance, apparent_size(camera, r.centre, instance)) !=
            WorldInstanceRenderMode::Mesh)
            continue;
        const assets::LoadedMesh& shadow = *instance.shadow;
        const float k = shadow.scale;
        const float c = std::cos(instance.yaw_rad);
        const float s = std::sin(instance.yaw_rad);
        const float x0 = instance.position_mm[0];
        const float y0 = instance.position_mm[1];
        // One height serves the whole mesh, taken at the instance's origin, so the shadow does not
        // bend with the terrain. A mesh reaching below its origin is raised by that depth: with a
        // scale of 1000 and a min_z of -2 the lift is 2000 mm, and the lowest point ends 40 mm
        // above the placed origin. A mesh with no negative z gets only the 40 mm.
        const float base = ground_height(world, height_scale, x0, y0) + instance.position_mm[2] +
                           k * std::max(-shadow.mesh.min_z, 0.0f) + 40.0f;
        // Turns the scaled point by the yaw about the vertical axis, then moves it to the
        // instance. At a yaw of 90 degrees the mesh's x axis points along world y.
        auto place = [&](const assets::MeshPoint& p) {
            return Vec3{x0 + k * p[0] * c - k * p[1] * s, y0 + k * p[0] * s + k * p[1] * c, k * p[2] + base};
        };
        for (const auto& t : shadow.mesh.triangles) {
            push_projected_triangle_with_sort_id_and_depth_bias_and_projection(
                triangles, stats, camera, viewport, {place(t.a), place(t.b), place(t.c)}, structure_shadow_colour,
                triangles.size(), false, false);
        }
    }
}

// Appends to both lists: aircraft with a shadow mesh add triangles, the others add outline
// segments. The ground bounds are optional; with a null pointer the visibility test is skipped and
// nothing else changes.
void push_aircraft_shadows(std::vector<ProjectedTriangle>& triangles, std::vector<WorldSegment>& segments,
                           RenderStats& stats, const assets::ClientRenderAssets& assets,
                           const zorv_assets::CanonicalWorld* world, float height_scale, const Camera& camera,
                           const ViewportRect& viewport, std::span<const SceneAircraftEntry> list,
                           const GroundHeightBounds* ground_bounds, const MeshReaches& reaches) {
    const FrustumSlopes slopes = FrustumSlopes::of(viewport.width, viewport.height, camera.focal_x, camera.focal_y);
    ShadowGroundMemo memo;
    for (const SceneAircraftEntry& entry : list) {
        const zorv_protocol::AircraftSnapshot& aircraft = *entry.aircraft;
        const OrientationBasis axes = OrientationBasis::from_snapshot(aircraft);
        const Vec3 position = world_point(aircraft.position);
        const assets::LoadedAircraftProfile* profile = assets.aircraft_profile(aircraft.aircraft_profile_id);
        const assets::LoadedMesh* shadow = profile ? profile_shadow_mesh(*profile) : nullptr;
        // Drops a point straight down: x and y stay and only the height is replaced, so the shadow
        // falls directly beneath the aircraft and not along a slanted light.
        auto on_ground = [&](Vec3 p) { return Vec3{p.x, p.y, ground_height(world, height_scale, p.x, p.y)}; };
        if (shadow != nullptr) {
            if (ground_bounds &&
                shadow_outside_view(camera, slopes, *ground_bounds, reaches.of(*shadow), position, axes)) {
                // Triangles skipped as a whole are still counted as submitted and as outside, so
                // the statistics include the work that was saved.
                count_up(stats.submitted, shadow->mesh.triangles.size());
                count_up(stats.outside, shadow->mesh.triangles.size());
                continue;
            }
            // The memo's keys are mesh-local points, while the stored results depend on this
            // aircraft's position, axes and mesh scale. Without this call, the next aircraft using
            // the same mesh would get the previous one's shadow.
            memo.forget();
            auto ground = [&](const assets::MeshPoint& local) {
                return memo.ground(local, [&](const assets::MeshPoint& point) {
                    return on_ground(place_on_aircraft(position, axes, shadow->scale, point));
                });
            };
            for (const auto& t : shadow->mesh.triangles) {
                push_projected_triangle_with_sort_id_and_depth_bias_and_projection(
                    triangles, stats, camera, viewport, {ground(t.a), ground(t.b), ground(t.c)},
                    aircraft_shadow_colour, triangles.size(), false, false);
            }
            continue;
        }
        // The segment list may already hold other outlines, so only those added from here on are
        // dropped to the ground. Their end points alone follow the terrain; between them each line
        // stays straight.
        const std::size_t first = segments.size();
        push_fallback_aircraft_wireframe(segments, position, axes, aircraft_shadow_colour);
        for (std::size_t i = first; i < segments.size(); ++i) {
            segments[i].start = on_ground(segments[i].start);
            segments[i].end = on_ground(segments[i].end);
        }
    }
}

// Fills the list with indices into the aircraft list, at most aircraft_most_shadows of them. An
// aircraft whose shadow is out of view takes no place, so it cannot crowd out one that shows.
void choose_shadow_casters(std::vector<std::size_t>& casters, std::span<const SceneAircraftEntry> list,
                           const assets::ClientRenderAssets& assets, const Camera& camera,
                           const ViewportRect& viewport, const GroundHeightBounds& ground_bounds,
                           MeshReaches& reaches) {
    casters.clear();
    const FrustumSlopes slopes = FrustumSlopes::of(viewport.width, viewport.height, camera.focal_x, camera.focal_y);
    const MeshReach outline = fallback_outline_reach();
    // Nearest first: the list runs farthest first.
    for (std::size_t i = list.size(); i-- > 0 && casters.size() < aircraft_most_shadows;) {
        const zorv_protocol::AircraftSnapshot& aircraft = *list[i].aircraft;
        const assets::LoadedAircraftProfile* profile = assets.aircraft_profile(aircraft.aircraft_profile_id);
        const assets::LoadedMesh* shadow = profile ? profile_shadow_mesh(*profile) : nullptr;
        // The reach must belong to the shape push_aircraft_shadows will draw: the shadow mesh when
        // there is one, otherwise the built-in outline.
        const MeshReach reach = shadow ? reaches.keep(*shadow) : outline;
        const Vec3 position = world_point(aircraft.position);
        if (shadow_outside_view(camera, slopes, ground_bounds, reach, position, OrientationBasis::from_snapshot(aircraft)))
            continue;
        casters.push_back(i);
    }
    // The indices were gathered from the end of the list; reversing restores list order, farthest
    // first. Entries picked as 4, 2, 1 become 1, 2, 4.
    std::ranges::reverse(casters);
}

// Darkens one strip's share of the union and leaves its merged runs, relative to the viewport's
// origin, in the given list. It works in two stages: triangles become pixel runs first, and colour
// is touched only after the runs are merged.
void raster_aircraft_shadow_union_no_depth(SoftFramebuffer& layer, const ViewportRect& viewport,
                                           std::span<const ProjectedTriangle> triangles, std::vector<PixelRun>& runs,
                                           RowStrip strip) {
    runs.clear();
    const std::size_t w = viewport.width;
    const std::size_t h = viewport.height;
    if (w * h == 0) return;
    const std::int64_t vx = viewport.x;
    const std::int64_t vy = viewport.y;
    const std::int64_t x_last = vx + static_cast<std::int64_t>(w) - 1;
    const RowStrip rows = RowStrip::whole(viewport).within(strip);

    for (const ProjectedTriangle& t : triangles) {
        const auto& p = t.screen;
        bool finite = true;
        for (const auto& v : p) finite = finite && std::isfinite(v.x) && std::isfinite(v.y);
        // A NaN or infinite corner would spoil the row range below, so the triangle is dropped
        // whole.
        if (!finite) continue;
        const float y_min = std::min({p[0].y, p[1].y, p[2].y});
        const float y_max = std::max({p[0].y, p[1].y, p[2].y});
        // A row is covered when its centre lies from y_min up to but not including y_max. For 10.2
        // to 12.6 the first row is ceil(9.7) = 10 and the last is ceil(12.1) - 1 = 12. The 1 is
        // taken off in 64 bits, since a value saturated at the lowest 32-bit integer would
        // otherwise overflow.
        const std::int64_t first = std::max<std::int64_t>(saturating_i32(std::ceil(y_min - 0.5f)), rows.first);
        const std::int64_t last =
            std::min<std::int64_t>(std::int64_t{saturating_i32(std::ceil(y_max - 0.5f))} - 1, rows.last);
        if (first > last) continue;

        const double ax = double{p[1].x} - p[0].x, ay = double{p[1].y} - p[0].y;
        const double bx = double{p[2].x} - p[0].x, by = double{p[2].y} - p[0].y;
        const double cross = ax * by - ay * bx;
        // The cross product is twice the signed area. It is measured against the size of its own
        // two terms, so slivers whose area is mostly rounding are dropped at whatever scale they
        // have. Its sign is not used, so both windings are filled.
        const double sum = std::fabs(ax * by) + std::fabs(ay * bx);
        if (!std::isfinite(cross) || cross == 0.0 || !std::isfinite(sum) || !(std::fabs(cross) > sum * 1.9073486328125e-6))
            continue;

        for (std::int64_t r = first; r <= last; ++r) {
            const float yc = static_cast<float>(r) + 0.5f;
            float crossings[3];
            int count = 0;
            for (int e = 0; e < 3; ++e) {
                const ScreenPoint2 a = p[e];
                const ScreenPoint2 b = p[(e + 1) % 3];
                const float dy = b.y - a.y;
                // Edges that are level or nearly so are passed over, which also keeps the division
                // by dy finite; the other two edges give the row's ends.
                if (!(std::fabs(dy) > f32_epsilon)) continue;
                // The lower end is included and the upper is not, so a corner lying exactly on the
                // row's centre is not counted by both edges that pass through it on their way
                // down.
                if (!(std::min(a.y, b.y) <= yc && yc < std::max(a.y, b.y))) continue;
                crossings[count++] = a.x + (b.x - a.x) * (yc - a.y) / dy;
            }
            if (count < 2) continue;
            float left = crossings[0], right = crossings[0];
            bool all_finite = true;
            for (int i = 0; i < count; ++i) {
                all_finite = all_finite && std::isfinite(crossings[i]);
                left = std::min(left, crossings[i]);
                right = std::max(right, crossings[i]);
            }
            if (!all_finite) continue;
            // Columns follow the same centre rule as rows: crossings at 3.2 and 6.5 give columns 3
            // to 5, as the centre 6.5 is excluded. The clamp to the viewport keeps the stored
            // offsets from going negative.
            const std::int64_t c0 = std::max<std::int64_t>(saturating_i32(std::ceil(left - 0.5f)), vx);
            const std::int64_t c1 = std::min<std::int64_t>(std::int64_t{saturating_i32(std::ceil(right - 0.5f))} - 1, x_last);
            if (c0 > c1) continue;
            runs.push_back({static_cast<std::int32_t>(r - vy), static_cast<std::int32_t>(c0 - vx),
                            static_cast<std::int32_t>(c1 - vx)});
        }
    }

    // Each pixel of the union once, however many triangles cover it.
    merge_pixel_runs(runs);
    for (const PixelRun& run : runs) {
        const auto row = static_cast<std::size_t>(run.row);
        // The runs were clipped to the viewport, but the layer has its own size, so they are
        // checked against it before pixels are written.
        if (row >= layer.height || static_cast<std::size_t>(run.first) >= layer.width) continue;
        const std::size_t last = std::min(static_cast<std::size_t>(run.last), layer.width - 1);
        std::uint32_t* pixel = layer.data() + row * layer.width;
        // Blending is not repeatable: a pixel visited twice would come out darker, which is why
        // the runs have to be merged before this loop.
        for (std::size_t column = static_cast<std::size_t>(run.first); column <= last; ++column)
            pixel[column] = blend_over_translucent(pixel[column], aircraft_shadow_pixel);
    }
}

DrawResult run_aircraft_shadow_union(SoftwarePresenter& presenter, AircraftPassState& state, canvas::Canvas& canvas,
                                     const ViewportRect& viewport, std::span<const ProjectedTriangle> triangles) {
    RenderContext& render = presenter.render;
    return run_framebuffer_pass(
        render, viewport.width, viewport.height,
        [&](SoftFramebuffer& layer, std::span<float>) {
            // Each strip darkens the union's pixels of its own rows.
            draw_strips(render, viewport, [&](RowStrip rows, RenderSlot& slot) {
                // The raster call clears slot.runs at its start, so each strip's result is
                // appended to the slot's coverage before the slot can take another strip.
                raster_aircraft_shadow_union_no_depth(layer, viewport, triangles, slot.runs, rows);
                slot.coverage.runs.insert(slot.coverage.runs.end(), slot.runs.begin(), slot.runs.end());
            });
            // Gathered only after the strips have been drawn, as the slots are filled while they
            // run. Merging again gives one ordered set of runs across the slots, whichever strips
            // each of them handled.
            std::vector<PixelRun>& union_runs = state.shadow_coverage;
            union_runs.clear();
            for (const RenderSlot& slot : render.slots)
                union_runs.insert(union_runs.end(), slot.coverage.runs.begin(), slot.coverage.runs.end());
            merge_pixel_runs(union_runs);
            // Counts the triangles handed in, including those that covered no pixel; the sum
            // saturates instead of wrapping.
            render.stats.rasterized = saturating_add(render.stats.rasterized, saturating_u32(triangles.size()));
            return blit_to_canvas(layer, presenter, canvas, viewport);
        },
        PassDrawing::strips);
}

// Runs up to three framebuffer passes, each blitted before the next starts: structures, the
// aircraft union, then the outlines. An empty list skips its pass, and a failed pass returns at
// once, so later ones are not tried.
DrawResult draw_scene_ground_shadows(SoftwarePresenter& presenter, AircraftPassState& state, canvas::Canvas& canvas,
                                     const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                     const zorv_assets::CanonicalWorld* world, const Camera& camera,
                                     const ViewportRect& viewport, std::span<const SceneAircraftEntry> list) {
    RenderContext& render = presenter.render;
    const float height_scale = terrain_visual::terrain_visual_height_scale(render.environment);

    ShadowPassScratch& scratch = state.shadow_scratch;
    std::vector<ProjectedTriangle>& structures = scratch.structures;
    std::vector<ProjectedTriangle>& aircraft = scratch.aircraft;
    std::vector<WorldSegment>& outlines = scratch.outlines;
    structures.clear();
    aircraft.clear();
    outlines.clear();
    push_structure_shadow_triangles(structures, scratch.structure_lists, render.stats, client, assets, world, height_scale, camera, viewport);
    if (!structures.empty()) {
        DrawResult drawn = run_framebuffer_pass(
            render, viewport.width, viewport.height,
            [&](SoftFramebuffer& layer, std::span<float>) {
                draw_strips(render, viewport, [&](RowStrip rows, RenderSlot&) {
                    // Each strip goes through the whole list in order and writes only its own
                    // rows, so the farthest-first order holds at every pixel however the strips
                    // are shared out.
                    for (const ProjectedTriangle& t : structures)
                        fill_triangle_no_depth(layer, viewport, t.screen, t.color, rows);
                });
                count_up(render.stats.rasterized, structures.size());
                return blit_to_canvas(layer, presenter, canvas, viewport);
            },
            PassDrawing::strips);
        if (!drawn) return drawn;
    }

    // An aircraft at a time on the render workers: the casters chosen here,
    // those whose shadows may be seen, nearest first up to the limit.
    const GroundHeightBounds& ground_bounds = scratch.ground_bounds.of(world, height_scale);
    MeshReaches reaches;
    const std::vector<std::size_t>& casters = scratch.casters;
    choose_shadow_casters(scratch.casters, list, assets, camera, viewport, ground_bounds, reaches);
    // The caster list is only read while the items are pushed. Each item handles a single aircraft
    // through a one-entry span, and no ground bounds are passed because choose_shadow_casters has
    // already made that visibility test.
    push_items_in_order(render, casters.size(), scratch.aircraft_lists, aircraft, outlines,
                        [&](std::size_t item, std::vector<ProjectedTriangle>& triangles,
                            std::vector<WorldSegment>& segments, RenderStats& stats) {
                            push_aircraft_shadows(triangles, segments, stats, assets, world, height_scale, camera,
                                                  viewport, list.subspan(casters[item], 1));
                        });
    if (!aircraft.empty()) {
        DrawResult drawn = run_aircraft_shadow_union(presenter, state, canvas, viewport, aircraft);
        if (!drawn) return drawn;
    }
    if (outlines.empty()) return {};
    // The outlines are drawn in one go, not in strips, and without a depth test.
    return run_framebuffer_pass(render, viewport.width, viewport.height, [&](SoftFramebuffer& layer, std::span<float>) {
        raster_world_segments_no_depth(layer, camera, viewport, outlines, render.line_width);
        return blit_to_canvas(layer, presenter, canvas, viewport);
    });
}

}  // namespace zorv_client::view3d
