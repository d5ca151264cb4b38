/*
 * Turns a frame's list of aircraft into screen triangles, wire segments and dots, and draws them
 * depth tested. Each aircraft first gets a treatment from its distance, then a draw budget taken
 * nearest first may lower it to a dot, and only then is geometry collected. Wire edges, fallback
 * outlines and dots are pushed on the calling thread, while mesh triangles are pushed per aircraft
 * through the render workers. The stages hand over through the vectors in the pass scratch, whose
 * treatments run parallel to the aircraft list, so the same list in the same order must reach
 * every stage. Shading settings are read from the environment once and kept in the pass state.
 */
#include "zorv_client/view3d/aircraft/aircraft_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_client/common/text_util.hpp"
#include "zorv_client/view3d/aircraft/pushes_in_order.hpp"
#include "zorv_client/view3d/aircraft/shadow_ground_span.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/context/draw_budget.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/context/triangle_batches.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

// Red goes in the lowest byte and alpha in the highest, so r 0x10, g 0x20, b 0x30, a 0xFF gives
// 0xFF302010. The alpha masks and the shifts 0, 8 and 16 used further down depend on this layout.
std::uint32_t rgba_bytes(const assets::Rgba8& c) {
    return std::uint32_t{c.r} | (std::uint32_t{c.g} << 8) | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.a} << 24);
}

// Left squared so that no root is needed; it must be compared with squared limits only.
float distance_sq(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A null id means that no aircraft in the list counts as the own one.
bool is_own(const zorv_protocol::AircraftSnapshot& aircraft, const std::string* own_aircraft_id) {
    return own_aircraft_id != nullptr && aircraft.aircraft_id == *own_aircraft_id;
}

}  // namespace

// The defaults add up to 1.07, so a face turned straight to the light reaches the clamp at 1 in
// flat_shaded_colour and keeps its full colour, while a face turned away from it keeps 0.62 of it.
AircraftFlatShadeParams aircraft_flat_shade_params_from_env(const Environment& env) {
    return {env_f32_clamped(env, "ZORV_AIRCRAFT_FLAT_SHADE_AMBIENT", 0.62f, 0.0f, 1.0f),
            env_f32_clamped(env, "ZORV_AIRCRAFT_FLAT_SHADE_DIFFUSE", 0.45f, 0.0f, 1.0f)};
}

// The first call fills the optional and later calls ignore the environment. The reference points
// into shade, so it is good only as long as shade lives and its value is not reset. The first call
// writes, so it must not run on several threads at once.
const AircraftFlatShadeParams& aircraft_flat_shade_params(AircraftShadeSettings& shade, const Environment& env) {
    if (!shade.flat_shade) shade.flat_shade = aircraft_flat_shade_params_from_env(env);
    return *shade.flat_shade;
}

// Only a value that trims to exactly "0" switches this off; unset, empty or a word such as "false"
// leaves it on.
bool aircraft_subpixel_enabled_from_env(const Environment& env) {
    const auto value = env.text("ZORV_AIRCRAFT_SUBPIXEL");
    return !value || trim_whitespace(*value) != "0";
}

// Kept after the first read in the same way as the flat shade parameters, with the same care over
// threads.
bool aircraft_subpixel_enabled(AircraftShadeSettings& shade, const Environment& env) {
    if (!shade.subpixel_planes) shade.subpixel_planes = aircraft_subpixel_enabled_from_env(env);
    return *shade.subpixel_planes;
}

// Mesh points are stored as forward, right, up. With scale 2, the local point (3, 0, 1) lands 6
// units forward and 2 units up from the position.
Vec3 place_on_aircraft(Vec3 position, const OrientationBasis& axes, float scale, const assets::MeshPoint& local) {
    return position + axes.forward * (scale * local[0]) + axes.right * (scale * local[1]) +
           axes.up * (scale * local[2]);
}

// The box is centred on the position, so reach.along has to be the farthest extent to either side
// on each body axis. It must already include the mesh scale, since none is applied here. Without a
// finite box the result is empty, which callers have to treat as possibly visible, never as out of
// view.
std::optional<PlacedMeshBox> placed_mesh_box(const MeshReach& reach, Vec3 position, const OrientationBasis& axes) {
    // Along a world axis: the body axes' parts times their reaches, widened
    // by many times the rounding of a placed point's sum.
    const auto half_side = [&](float centre, float forward, float right, float up) {
        // Absolute values take the worst corner whatever way the body is turned. With forward 0.6,
        // right 0.8 and up 0 along this world axis and reaches of 10 and 5, the extent is 6 + 4 =
        // 10.
        const float extent =
            std::fabs(forward) * reach.along[0] + std::fabs(right) * reach.along[1] + std::fabs(up) * reach.along[2];
        // The middle term grows with the distance from the world origin, where floats are coarser.
        // For a centre of 1,000,000 and an extent of 10,000 the half side is 10,010 + about 0.96 +
        // 1, so roughly 10,012.
        return extent * 1.001f + (std::fabs(centre) + extent) * 0x1p-20f + 1.0f;
    };
    const Vec3 half{half_side(position.x, axes.forward.x, axes.right.x, axes.up.x),
                    half_side(position.y, axes.forward.y, axes.right.y, axes.up.y),
                    half_side(position.z, axes.forward.z, axes.right.z, axes.up.z)};
    const PlacedMeshBox box{position - half, position + half};
    // A finite reach is not enough: a position that is not finite, or a sum that overflows, spoils
    // the bounds as well, so each of the six is tested.
    bool finite = reach.finite;
    for (const float bound : {box.low.x, box.low.y, box.low.z, box.high.x, box.high.y, box.high.z})
        finite = finite && std::isfinite(bound);
    if (!finite) return std::nullopt;
    return box;
}

// Scales red, green and blue by one brightness for the whole triangle, taken from the angle
// between its normal and the fixed light direction. The corners are in world space, so the result
// changes with the aircraft's attitude.
std::uint32_t flat_shaded_colour(const std::array<Vec3, 3>& world, Vec3 camera_position, std::uint32_t colour,
                                 const AircraftFlatShadeParams& shade) {
    Vec3 n = cross(world[1] - world[0], world[2] - world[0]);
    const float len = length(n);
    // A triangle with next to no area has no usable normal, and dividing by its length would blow
    // up, so it keeps its unshaded colour.
    if (len <= f32_epsilon) return colour;
    n = {n.x / len, n.y / len, n.z / len};
    const Vec3 centroid{(world[0].x + world[1].x + world[2].x) / 3.0f, (world[0].y + world[1].y + world[2].y) / 3.0f,
                        (world[0].z + world[1].z + world[2].z) / 3.0f};
    // The normal is turned toward the camera, so the winding order of the mesh does not matter and
    // both sides of a thin surface are lit as seen.
    if (dot(n, camera_position - centroid) < 0.0f) n = n * -1.0f;
    // Faces turned away from the light stop at the ambient part instead of going darker. With
    // ambient 0.62, diffuse 0.45 and a dot product of 0.5, k is 0.845 and a channel of 200 becomes
    // about 169.
    float k = shade.ambient + shade.diffuse * std::max(dot(n, aircraft_light_direction), 0.0f);
    k = std::clamp(k, 0.0f, 1.0f);
    // Alpha is carried over untouched; only the three colour channels are scaled.
    std::uint32_t out = colour & 0xFF000000u;
    for (unsigned shift : {0u, 8u, 16u}) {
        const float channel = static_cast<float>((colour >> shift) & 0xFFu) * k;
        out |= channel_from_float(channel) << shift;
    }
    return out;
}

// The bounds are handed over paired by axis, low x, high x, low y, high y and then the height
// range, not corner by corner. Mixing up the order would cull the wrong aircraft.
bool placed_box_outside_view(const Camera& camera, const FrustumSlopes& slopes, const PlacedMeshBox& box) {
    return ground_box_outside_view(camera, slopes, {box.low.x, box.high.x, box.low.y, box.high.y},
                                   {box.low.z, box.high.z});
}

// Gives the screen area a mesh is charged for in the draw budget. An empty result means out of
// view and free of charge, which differs from an empty box: that one is charged as if it covered
// the whole viewport.
std::optional<std::uint64_t> placed_box_weight(const Camera& camera, const FrustumSlopes& slopes,
                                               const std::optional<PlacedMeshBox>& box) {
    // Widened before multiplying so that the product is formed in 64 bits.
    if (!box) return std::uint64_t{camera.viewport_width} * camera.viewport_height;
    if (placed_box_outside_view(camera, slopes, *box)) return std::nullopt;
    return box_screen_pixels(camera, box->low, box->high);
}

// Tests in the body's own frame with separate low and high limits, which fits closer than the
// world box of placed_mesh_box. The axes must be unit length and at right angles for the dot
// products to be body coordinates, and the limits must include the mesh scale. A reach that is not
// finite holds no point.
bool body_box_holds(const MeshReach& reach, Vec3 position, const OrientationBasis& axes, Vec3 point) {
    if (!reach.finite) return false;
    // The point in the body's frame: its offset along each body axis.
    const Vec3 offset = point - position;
    const std::array<float, 3> local{dot(offset, axes.forward), dot(offset, axes.right), dot(offset, axes.up)};
    // The limits themselves count as inside. The comparison is negated so that a NaN coordinate
    // counts as outside.
    for (std::size_t axis = 0; axis < local.size(); ++axis)
        if (!(reach.low[axis] <= local[axis] && local[axis] <= reach.high[axis])) return false;
    return true;
}

namespace {

// Whether the mesh placed on the aircraft lies wholly outside one plane of
// the view by a wide margin: then each of its triangles is classified
// outside.
bool mesh_outside_view(const Camera& camera, const FrustumSlopes& slopes, Vec3 position, const OrientationBasis& axes,
                       const MeshReach& reach) {
    // Without a finite box the answer is false, and the triangles are then tested one by one.
    const std::optional<PlacedMeshBox> placed = placed_mesh_box(reach, position, axes);
    return placed && placed_box_outside_view(camera, slopes, *placed);
}

FrustumSlopes camera_slopes(const Camera& camera) {
    return FrustumSlopes::of(camera.viewport_width, camera.viewport_height, camera.focal_x, camera.focal_y);
}

// Appends the visible triangles of one placed mesh and counts them in stats. The reach must belong
// to this same mesh, or the early exit could drop an aircraft that is in view.
void push_fill_triangles(std::vector<ProjectedTriangle>& triangles, RenderStats& stats, const Camera& camera,
                         Vec3 position, const OrientationBasis& axes, const assets::LoadedMesh& mesh,
                         const MeshReach& reach, const AircraftFlatShadeParams& shade, bool subpixel) {
    const ViewportRect viewport{camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height};
    const FrustumSlopes slopes = camera_slopes(camera);
    // An aircraft out of view: its triangles counted as each would be.
    if (mesh_outside_view(camera, slopes, position, axes, reach)) {
        // Both counters rise by the full triangle count, so the statistics do not depend on
        // whether the early exit was taken.
        count_up(stats.submitted, mesh.mesh.triangles.size());
        count_up(stats.outside, mesh.mesh.triangles.size());
        return;
    }
    for (const assets::ColoredWireTriangle& t : mesh.mesh.triangles) {
        const std::array<Vec3, 3> world{place_on_aircraft(position, axes, mesh.scale, t.a),
                                        place_on_aircraft(position, axes, mesh.scale, t.b),
                                        place_on_aircraft(position, axes, mesh.scale, t.c)};
        // Shaded only when drawn: far aircraft have many triangles that
        // cover no pixel centre.
        struct Shading {
            // Holds references to the corners of this loop turn and to the caller's parameters, so
            // it must not outlive the turn.
            const std::array<Vec3, 3>& world;
            Vec3 camera_position;
            std::uint32_t colour;
            const AircraftFlatShadeParams& shade;
        } shading{world, camera.position, rgba_bytes(t.color), shade};
        // The function captures nothing and gets all it needs through the context pointer. That
        // pointer leads to a local of this loop turn, so the colour has to be worked out during
        // the push below and not stored for later.
        const DeferredColour colour{[](const void* context) {
                                        const auto& s = *static_cast<const Shading*>(context);
                                        return flat_shaded_colour(s.world, s.camera_position, s.colour, s.shade);
                                    },
                                    &shading};
        push_projected_triangle_with_deferred_colour(triangles, stats, camera, viewport, slopes, world, colour,
                                                     triangles.size(), false, subpixel);
    }
}

// The wire edges of a mesh in the body colour at alpha 220.
void push_mesh_edges(std::vector<WorldSegment>& segments, Vec3 position, const OrientationBasis& axes,
                     const assets::LoadedMesh& mesh, std::uint32_t body_colour) {
    // Swaps only the top byte: 0xFF302010 becomes 0xDC302010.
    const std::uint32_t colour = (body_colour & 0x00FFFFFFu) | 0xDC000000u;
    segments.reserve(segments.size() + mesh.mesh.segments.size());
    for (const assets::ColoredWireSegment& edge : mesh.mesh.segments) {
        segments.push_back({place_on_aircraft(position, axes, mesh.scale, edge.start),
                            place_on_aircraft(position, axes, mesh.scale, edge.end), colour});
    }
}

// Read afresh on each use (once per aircraft pass), so that it can be
// switched while running.
bool aircraft_wireframe_on(const RenderContext& context) {
    const auto wireframe = context.environment.text("ZORV_AIRCRAFT_WIREFRAME");
    return debug_flag_enabled_from_env(wireframe ? std::optional<std::string_view>(*wireframe) : std::nullopt);
}

}  // namespace

// Pushes a single mesh outside the batched path of collect_scene_aircraft_geometry, with the same
// shading and subpixel settings. It may fill those settings on first use, and it counts straight
// into the context's stats, so it belongs on the thread that owns the context.
void push_loaded_aircraft_fill_triangles(RenderContext& context, AircraftShadeSettings& shade,
                                         std::vector<ProjectedTriangle>& triangles, const Camera& camera,
                                         Vec3 position, const OrientationBasis& axes, const assets::LoadedMesh& mesh,
                                         const MeshReach& reach) {
    push_fill_triangles(triangles, context.stats, camera, position, axes, mesh, reach,
                        aircraft_flat_shade_params(shade, context.environment),
                        aircraft_subpixel_enabled(shade, context.environment));
}

// Places the fixed outline with x forward, y right and z up, without any mesh scale. Each vertex
// is placed once and shared by its edges, so every edge index must lie within the vertex table.
// Unlike mesh edges, the colour keeps the alpha it came with.
void push_fallback_aircraft_wireframe(std::vector<WorldSegment>& segments, Vec3 position, const OrientationBasis& axes,
                                      std::uint32_t body_colour) {
    std::array<Vec3, fallback_aircraft_wire_vertices.size()> placed;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Vec3 v = fallback_aircraft_wire_vertices[i];
        placed[i] = position + axes.forward * v.x + axes.right * v.y + axes.up * v.z;
    }
    for (const auto& [a, b] : fallback_aircraft_wire_edges) segments.push_back({placed[a], placed[b], body_colour});
}

// An empty asset id marks a mesh the profile does not have, and callers see that as null.
// Otherwise the pointer leads into the profile and is good only as long as the profile is.
const assets::LoadedMesh* profile_near_mesh(const assets::LoadedAircraftProfile& profile) {
    return profile.near_asset_id.empty() ? nullptr : &profile.near;
}
const assets::LoadedMesh* profile_mid_mesh(const assets::LoadedAircraftProfile& profile) {
    return profile.mid_asset_id.empty() ? nullptr : &profile.mid;
}
// Follows the same rule as the near and mid meshes, but treated_mesh never falls back on this one.
const assets::LoadedMesh* profile_shadow_mesh(const assets::LoadedAircraftProfile& profile) {
    return profile.shadow_asset_id.empty() ? nullptr : &profile.shadow;
}

// Writes one treatment per list entry, in list order. A first pass finds the nearest few aircraft
// that may use the near mesh; a second gives each entry its treatment by distance. The own
// aircraft gets the near mesh at any distance unless the camera is in the pov mode, where it is
// judged by distance like the others.
void choose_aircraft_treatments(std::vector<AircraftTreatment>& out, std::span<const SceneAircraftEntry> list,
                                const Camera& camera, const std::string* own_aircraft_id, std::uint8_t camera_mode) {
    // The near candidates: within 200 m, nearest first, ties by list order.
    struct Candidate {
        float distance_sq;
        std::size_t index;
    };
    // Only the first kept entries mean anything, and they stay ordered by distance.
    std::array<Candidate, aircraft_near_mesh_slots> nearest{};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The own aircraft never uses up a near slot. In the pov mode it therefore gets the mid
        // mesh first when it is within the near distance.
        if (is_own(*list[i].aircraft, own_aircraft_id)) continue;
        const float d2 = distance_sq(world_point(list[i].aircraft->position), camera.position);
        // Negated so that a NaN distance is passed over too and cannot upset the order.
        if (!(d2 < aircraft_near_distance_sq)) continue;
        // Insert into the short ordered list; later entries lose ties.
        std::size_t at = kept;
        while (at > 0 && d2 < nearest[at - 1].distance_sq) --at;
        // Reached only when all slots are taken by aircraft at least as near as this one.
        if (at >= aircraft_near_mesh_slots) continue;
        // Moves farther entries back by one, and the last drops out if the list is full. With
        // three slots holding 10, 20 and 30, a new 15 leaves 10, 15 and 20.
        for (std::size_t j = std::min(kept, aircraft_near_mesh_slots - 1); j > at; --j) nearest[j] = nearest[j - 1];
        nearest[at] = {d2, i};
        kept = std::min(kept + 1, aircraft_near_mesh_slots);
    }
    std::array<std::size_t, aircraft_near_mesh_slots> near_set{};
    for (std::size_t i = 0; i < kept; ++i) near_set[i] = nearest[i].index;
    // Sorted by list index for the binary search below. Only the kept part is sorted and searched:
    // the unused slots are zero and would otherwise pass for list entry 0.
    std::sort(near_set.begin(), near_set.begin() + static_cast<std::ptrdiff_t>(kept));

    out.clear();
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const zorv_protocol::AircraftSnapshot& aircraft = *list[i].aircraft;
        if (is_own(aircraft, own_aircraft_id) && camera_mode != camera_mode_pov) {
            out.push_back(AircraftTreatment::NearFirst);
            continue;
        }
        const float d2 = distance_sq(world_point(aircraft.position), camera.position);
        if (d2 < aircraft_near_distance_sq) {
            const bool near = std::binary_search(near_set.begin(), near_set.begin() + static_cast<std::ptrdiff_t>(kept), i);
            // Within the near distance but without a slot, an aircraft still gets a mesh, starting
            // from the mid one.
            out.push_back(near ? AircraftTreatment::NearFirst : AircraftTreatment::MidFirst);
        } else if (d2 < aircraft_mid_distance_sq) {
            out.push_back(AircraftTreatment::MidFirst);
        } else if (d2 >= aircraft_dot_distance_sq) {
            out.push_back(AircraftTreatment::Hidden);
        } else {
            // Takes the band between the mid and dot distances, and also a NaN distance, which
            // fails each comparison above.
            out.push_back(AircraftTreatment::Dot);
        }
    }
}

namespace {

// The mesh an aircraft drawn in full is given: its profile's near or mid
// mesh as the treatment says, else the other; none without either.
const assets::LoadedMesh* treated_mesh(const assets::ClientRenderAssets& assets,
                                       const zorv_protocol::AircraftSnapshot& aircraft, AircraftTreatment treatment) {
    // An unknown profile gives no mesh, and the aircraft is then drawn as the fallback outline.
    const assets::LoadedAircraftProfile* profile = assets.aircraft_profile(aircraft.aircraft_profile_id);
    if (profile == nullptr) return nullptr;
    const bool near_first = treatment == AircraftTreatment::NearFirst;
    const assets::LoadedMesh* first = near_first ? profile_near_mesh(*profile) : profile_mid_mesh(*profile);
    return first ? first : (near_first ? profile_mid_mesh(*profile) : profile_near_mesh(*profile));
}

}  // namespace

// Lowers treatments in place to keep the cost of meshes bounded. It needs the treatments made from
// this same list, and it has to run before any geometry is collected.
void limit_aircraft_meshes(std::vector<AircraftTreatment>& treatments, std::span<const SceneAircraftEntry> list,
                           const Camera& camera, const assets::ClientRenderAssets& assets) {
    // Bounds both the number of meshes and the screen area they are charged for.
    DrawBudget budget(camera, aircraft_most_meshes, aircraft_mesh_screens);
    const FrustumSlopes slopes = camera_slopes(camera);
    MeshReaches reaches;
    // The list runs farthest first.
    for (std::size_t i = list.size(); i-- > 0;) {
        AircraftTreatment& treatment = treatments[i];
        if (treatment != AircraftTreatment::NearFirst && treatment != AircraftTreatment::MidFirst) continue;
        const zorv_protocol::AircraftSnapshot& aircraft = *list[i].aircraft;
        // Picks the mesh through the same function as the collecting step, so the area charged is
        // that of the mesh that will be drawn.
        const assets::LoadedMesh* mesh = treated_mesh(assets, aircraft, treatment);
        // An outline of eight lines costs what a dot does.
        if (mesh == nullptr) continue;
        const MeshReach reach = reaches.keep(*mesh);
        const Vec3 position = world_point(aircraft.position);
        const OrientationBasis axes = OrientationBasis::from_snapshot(aircraft);
        // Seen from inside, a body would be its own faces over the whole
        // view: a body that holds the camera is not drawn.
        if (body_box_holds(reach, position, axes, camera.position)) {
            // Hidden drops the wire edges along with the faces. The check comes before the budget,
            // so such a body takes no place from the others, and it applies to the own aircraft
            // too.
            treatment = AircraftTreatment::Hidden;
            continue;
        }
        // Out of sight: its mesh, kept, draws nothing (its triangles are
        // only counted), so it costs no place.
        const std::optional<std::uint64_t> pixels =
            placed_box_weight(camera, slopes, placed_mesh_box(reach, position, axes));
        // The budget is asked only when there is an area, since asking may use it up. An aircraft
        // out of view keeps its treatment, and a refused one becomes a dot.
        if (pixels && !budget.take(*pixels)) treatment = AircraftTreatment::Dot;
    }
}

// Leaves its result in the triangles, segments and points of the pass scratch, replacing what they
// held. The caller must use them before the next call.
void collect_scene_aircraft_geometry(RenderContext& context, AircraftPassState& state,
                                     const assets::ClientRenderAssets& assets, const Camera& camera,
                                     std::span<const SceneAircraftEntry> list, const std::string* own_aircraft_id,
                                     std::uint8_t camera_mode, bool pov_camera_debug) {
    AircraftPassScratch& scratch = state.pass_scratch;
    std::vector<AircraftTreatment>& treatments = scratch.treatments;
    std::vector<ProjectedTriangle>& triangles = scratch.triangles;
    std::vector<WorldSegment>& segments = scratch.segments;
    std::vector<ScreenPoint>& points = scratch.points;
    std::vector<AircraftMeshFill>& fills = scratch.fills;
    // Clearing keeps the vectors' memory, so later passes can reuse it.
    triangles.clear();
    segments.clear();
    points.clear();
    fills.clear();
    choose_aircraft_treatments(treatments, list, camera, own_aircraft_id, camera_mode);
    // Rewrites the choices just made, so it has to follow them and come before the loop that reads
    // them.
    limit_aircraft_meshes(treatments, list, camera, assets);
    // The meshes' edges, the fallback outlines and the dots here, in list
    // order; the meshes' triangles afterwards, an aircraft at a time on the
    // render workers.
    const bool wireframe = pov_camera_debug || aircraft_wireframe_on(context);
    MeshReaches reaches;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const zorv_protocol::AircraftSnapshot& aircraft = *list[i].aircraft;
        const Vec3 position = world_point(aircraft.position);
        const OrientationBasis axes = OrientationBasis::from_snapshot(aircraft);
        switch (treatments[i]) {
            case AircraftTreatment::Hidden: break;
            case AircraftTreatment::Dot: {
                const Vec3 c = camera.to_camera_space(position);
                // Drops a dot nearer than the near plane, or with a NaN depth, before it is
                // projected.
                if (!(c.z >= near_plane_mm)) break;
                const ScreenPoint2 s = camera.project_camera_space(c);
                // Dots share one colour; the entry's tint is used only for wire edges and
                // outlines.
                points.push_back({screen_coordinate(s.x), screen_coordinate(s.y), c.z, aircraft_dot_colour});
                break;
            }
            case AircraftTreatment::NearFirst:
            case AircraftTreatment::MidFirst: {
                const assets::LoadedMesh* mesh = treated_mesh(assets, aircraft, treatments[i]);
                if (mesh != nullptr) {
                    // The debug view shows edges without faces. The mesh is kept by pointer into
                    // the assets, so these must stay in place until the triangles are pushed
                    // below.
                    if (!pov_camera_debug) fills.push_back({mesh, reaches.keep(*mesh), position, axes});
                    if (wireframe) push_mesh_edges(segments, position, axes, *mesh, list[i].tint);
                } else {
                    // The outline does not depend on the wireframe switch, because it is all there
                    // is to see of an aircraft without a mesh.
                    push_fallback_aircraft_wireframe(segments, position, axes, list[i].tint);
                }
                break;
            }
        }
    }
    // Both settings are settled here, before the workers start, because a first read writes to the
    // shared state. The workers then only read these local copies.
    const AircraftFlatShadeParams shade = aircraft_flat_shade_params(state.shade, context.environment);
    const bool subpixel = aircraft_subpixel_enabled(state.shade, context.environment);
    // Filling yields triangles only, but the push takes a segment list as well, so it gets an
    // empty one.
    std::vector<WorldSegment> no_segments;
    push_items_in_order(context, fills.size(), scratch.fill_lists, triangles, no_segments,
                        [&](std::size_t item, std::vector<ProjectedTriangle>& out, std::vector<WorldSegment>&,
                            RenderStats& stats) {
                            const AircraftMeshFill& fill = fills[item];
                            // Writes only to the list and stats handed in and merely reads
                            // everything else, which it must keep to because items may run on
                            // different workers.
                            push_fill_triangles(out, stats, camera, fill.position, fill.axes, *fill.mesh,
                                                fill.reach, shade, subpixel);
                        });
}

// Collects the geometry, draws it in one depth tested call and records which pixels the aircraft
// covered. The coverage stays in the state after the return for the edge blend, while the geometry
// lists are left empty.
DrawResult draw_scene_aircraft_geometry(SoftwarePresenter& presenter, AircraftPassState& state, canvas::Canvas& canvas,
                                        const assets::ClientRenderAssets& assets, const Camera& camera,
                                        std::span<const SceneAircraftEntry> list, const std::string* own_aircraft_id,
                                        std::uint8_t camera_mode, bool pov_camera_debug) {
    RenderContext& context = presenter.render;
    collect_scene_aircraft_geometry(context, state, assets, camera, list, own_aircraft_id, camera_mode,
                                    pov_camera_debug);
    AircraftPassScratch& scratch = state.pass_scratch;
    std::vector<ProjectedTriangle>& triangles = scratch.triangles;
    std::vector<WorldSegment>& segments = scratch.segments;
    std::vector<ScreenPoint>& points = scratch.points;

    CoverageRecord& coverage = state.silhouette_coverage;
    // Emptied before drawing so that the record holds this pass alone; old runs would make the
    // edge blend treat places the aircraft have left as covered.
    coverage.runs.clear();

    const ViewportRect viewport{camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height};
    const MixedGeometry geometry{segments, {}, points};
    DrawResult result = draw_projected_triangles_and_mixed_geometry_depth_tested(presenter, canvas, camera, viewport,
                                                                                 triangles, geometry, &coverage);
    // Emptied only once the draw is done with them; their memory stays for the next pass.
    triangles.clear();
    segments.clear();
    points.clear();
    return result;
}

}  // namespace zorv_client::view3d
