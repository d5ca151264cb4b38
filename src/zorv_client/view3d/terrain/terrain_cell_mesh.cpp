/*
 * Turns a cached terrain cell into coloured, projected triangles appended to the caller's list. A
 * cell is first culled by its corners, then counted, given its drawn materials and optionally
 * smoothed, and each resulting triangle goes through push_working_triangle, which rejects, fades,
 * colours, clips and tags it. Work on a vertex (camera position, outcode, band, colours) is shared
 * between neighbouring triangles through the frame's vertex memo, whose entries count only while
 * their generation matches the memo's. The frame also carries the statistics and the smoothing
 * cache that these steps update as they go.
 */
#include "zorv_client/view3d/terrain/terrain_cell_mesh.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/terrain/terrain_horizon.hpp"

namespace zorv_client::view3d {

namespace {

// Drawn in place of suppressed water. It is not one of the two water materials, so such a triangle
// is shaded and may fade as land does.
constexpr std::uint8_t suppressed_water_material = 181;

// A point in camera space, z being the depth, with a colour of four 8-bit channels.
struct ColouredPoint {
    Vec3 position;
    std::uint32_t colour = 0;
};

// A clipped polygon without allocation: a triangle clipped against five
// planes keeps at most 8 points.
struct ColouredPolygon {
    std::array<ColouredPoint, 16> points;
    std::size_t count = 0;
    void push(const ColouredPoint& p) {
        // A point beyond the capacity would be dropped silently, so an input larger than a
        // triangle needs the array size checked again.
        if (count < points.size()) points[count++] = p;
    }
};

enum class SidePlane { Left, Right, Bottom, Top };

// The four side planes of the view as linear functions of a camera-space point, at least 0 inside.
// With tx = 1, the point x = -30, z = 20 gives -10 for Left (outside) and 50 for Right (inside).
// The values are not distances, but their ratio along an edge still gives the crossing.
struct SidePlanes {
    float tx;
    float ty;
    float value(SidePlane plane, Vec3 p) const {
        switch (plane) {
            case SidePlane::Left: return p.x + tx * p.z;
            case SidePlane::Right: return -p.x + tx * p.z;
            case SidePlane::Bottom: return p.y + ty * p.z;
            case SidePlane::Top: return -p.y + ty * p.z;
        }
        return 0;
    }
};

// Whether a precedes b in the fixed order of an edge's ends (the bit
// patterns of x, then y, then z), so that a shared edge is cut at the same
// point from both of its triangles.
bool first_in_edge_order(Vec3 a, Vec3 b) {
    auto key = [](Vec3 v) {
        return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y),
                                            std::bit_cast<std::uint32_t>(v.z)};
    };
    // Bit patterns compare as unsigned numbers, so negative values sort after positive ones. That
    // does no harm, since the order need not be numeric, just the same for both triangles.
    return key(a) <= key(b);
}

// Finds where edge p-q meets the plane, given the plane's value at each end. The ends are put in
// the fixed order before any arithmetic, because interpolating from the other end could round
// differently and open a crack. Values -10 and 30 give s = -10 / -40 = 0.25, a quarter of the way
// from the first end.
ColouredPoint side_crossing(const ColouredPoint& p, float p_value, const ColouredPoint& q, float q_value) {
    const bool p_first = first_in_edge_order(p.position, q.position);
    const ColouredPoint& first = p_first ? p : q;
    const ColouredPoint& second = p_first ? q : p;
    const float a = p_first ? p_value : q_value;
    const float b = p_first ? q_value : p_value;
    float s = 1.0f;
    // When the two values nearly agree the division would be unstable, so s stays 1 and the second
    // end is taken.
    if (std::fabs(a - b) > f32_epsilon) s = std::clamp(a / (a - b), 0.0f, 1.0f);
    ColouredPoint out;
    out.position = {first.position.x + (second.position.x - first.position.x) * s,
                    first.position.y + (second.position.y - first.position.y) * s,
                    first.position.z + (second.position.z - first.position.z) * s};
    // Each byte is interpolated by itself and clamped before the shift, so that no channel can
    // spill into its neighbour.
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const float from = static_cast<float>((first.colour >> shift) & 0xFF);
        const float to = static_cast<float>((second.colour >> shift) & 0xFF);
        const std::int32_t v = saturating_i32(from + (to - from) * s);
        out.colour |= static_cast<std::uint32_t>(std::clamp(v, 0, 255)) << shift;
    }
    return out;
}

// Each clip writes the part of `in` inside its plane to `out`.
void clip_near(const ColouredPolygon& in, ColouredPolygon& out) {
    // The output is emptied before the input is read, so `in` and `out` must be different
    // polygons.
    out.count = 0;
    if (in.count == 0) return;
    // Starting from the last point makes the closing edge the first one examined; each later step
    // takes the edge into the current point.
    ColouredPoint previous = in.points[in.count - 1];
    for (std::size_t i = 0; i < in.count; ++i) {
        const ColouredPoint& current = in.points[i];
        const bool previous_inside = previous.position.z >= near_plane_mm;
        const bool current_inside = current.position.z >= near_plane_mm;
        if (previous_inside != current_inside) {
            const CameraSpaceVertex v = intersect_near_plane_color({previous.position, previous.colour},
                                                                   {current.position, current.colour});
            out.push({v.position, v.colour});
        }
        if (current_inside) out.push(current);
        previous = current;
    }
}

// The same walk as clip_near, carrying the previous plane value along so that each is not computed
// again. A value of exactly 0 counts as inside. An edge from such a point to the outside therefore
// also emits its crossing, which can repeat the point and give the fan a triangle without area.
void clip_side(const ColouredPolygon& in, SidePlane plane, const SidePlanes& planes, ColouredPolygon& out) {
    out.count = 0;
    if (in.count == 0) return;
    ColouredPoint previous = in.points[in.count - 1];
    float previous_value = planes.value(plane, previous.position);
    for (std::size_t i = 0; i < in.count; ++i) {
        const ColouredPoint& current = in.points[i];
        const float current_value = planes.value(plane, current.position);
        const bool previous_inside = previous_value >= 0.0f;
        const bool current_inside = current_value >= 0.0f;
        if (previous_inside != current_inside) out.push(side_crossing(previous, previous_value, current, current_value));
        if (current_inside) out.push(current);
        previous = current;
        previous_value = current_value;
    }
}

// Scales the three low channels by the shade and keeps the top byte as it was.
std::uint32_t shaded(std::uint32_t rgba, float shade) {
    return (rgba & 0xFF000000u) | (colour_from_channel_floats(channel_scale(channel_floats(rgba), shade)) & 0x00FFFFFFu);
}

// u for a fade that starts at fraction `start_fraction` of the radius.
float fade_position(float d, float radius, float start_fraction) {
    // With radius 1000 and start fraction 0.6 the fade starts at 600, so d = 800 gives 0.5.
    // Distances up to the start return early, which also avoids 0 / 0 when the start equals the
    // radius.
    const float start = radius * start_fraction;
    if (d <= start) return 0.0f;
    return std::clamp((d - start) / (radius - start), 0.0f, 1.0f);
}

Vec3 centroid(const std::array<Vec3, 3>& v) {
    return {(v[0].x + v[1].x + v[2].x) / 3.0f, (v[0].y + v[1].y + v[2].y) / 3.0f, (v[0].z + v[1].z + v[2].z) / 3.0f};
}

// Whether a memo entry holds the vertex of `key` in `generation`: one test
// of all four words (whether it holds this vertex or another is hard to
// foretell, and a test word by word would branch on each).
bool holds(const TerrainVertexMemo::Entry& e, std::uint32_t generation, const std::array<std::uint32_t, 3>& key) {
    return ((e.generation ^ generation) | (e.key[0] ^ key[0]) | (e.key[1] ^ key[1]) | (e.key[2] ^ key[2])) == 0;
}

// A vertex's memo entry, copied out, and the memo slot it came from (the
// memo's size without a memo).
struct VertexLookup {
    // A copy rather than a reference: vertices of one triangle may fall on the same slot, and a
    // later lookup would then overwrite an earlier one's entry.
    TerrainVertexMemo::Entry entry;
    std::size_t slot;
};

// The memo entry of vertex p, made now when the frame keeps no memo or the
// memo lacks it.
VertexLookup look_up_vertex(const TerrainMeshFrame& frame, Vec3 p) {
    // The key is the exact bits of the position, with no tolerance: 0.0 and -0.0 make two
    // different entries.
    const std::array<std::uint32_t, 3> key = {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
                                              std::bit_cast<std::uint32_t>(p.z)};
    TerrainVertexMemo* memo = frame.vertex_memo;
    const std::size_t slot = TerrainVertexMemo::place(key);
    if (memo) {
        // The kept values depend on the camera, slopes, world and horizon, yet the key holds just
        // the position. The generation must therefore change whenever any of those do, or stale
        // projections and colours would be reused.
        const TerrainVertexMemo::Entry& kept = memo->entries[slot];
        if (holds(kept, memo->generation, key)) return {kept, slot};
    }
    const Vec3 camera = frame.camera.to_camera_space(p);
    TerrainVertexMemo::Entry made{memo ? memo->generation : 0, key, camera,
                                  static_cast<std::uint8_t>(frustum_outcode(frame.slopes, camera))};
    // A vertex at least 1000 mm deep has its whole-pixel projection made
    // with its entry: nearly every one is asked for it, as a corner of a
    // triangle inside the view (all such corners are that deep) or for its
    // far colour.
    if (camera.z >= near_plane_mm) made.screen = whole_pixel_projection(frame.camera, camera);
    if (!memo) return {made, TerrainVertexMemo::size};
    // Each key has one slot, and a miss takes it over whatever it held. The displaced vertex is
    // simply worked out again if it is asked for later.
    memo->entries[slot] = made;
    return {made, slot};
}

// Writes what the looked-up vertex now holds back to its memo slot, unless
// another vertex took that since.
void keep_in_memo(const TerrainMeshFrame& frame, const VertexLookup& vertex) {
    // A slot equal to the memo's size marks an entry made without a memo. When the write is
    // skipped just the saving is lost, as the caller's copy still has the colours.
    TerrainVertexMemo* memo = frame.vertex_memo;
    if (memo && vertex.slot < TerrainVertexMemo::size &&
        holds(memo->entries[vertex.slot], vertex.entry.generation, vertex.entry.key))
        memo->entries[vertex.slot] = vertex.entry;
}

// Adds to the looked-up vertex p the palette colour for `material` (none
// when negative), with p's colour band when it has none yet, and the far
// colour when `far` asks for it. Keeps them in its memo slot unless another
// vertex took that since.
void complete_vertex(const TerrainMeshFrame& frame, Vec3 p, VertexLookup& vertex, std::int32_t material, bool far) {
    TerrainVertexMemo::Entry& e = vertex.entry;
    bool added = false;
    // An entry holds the colour of one material at a time. A vertex shared by triangles of
    // different materials has its colour replaced on each change, while the band, which does not
    // depend on the material, is kept.
    if (material >= 0 && e.palette_material != material) {
        if (!e.has_band) {
            e.band = terrain_colour_band(frame, p);
            e.has_band = true;
        }
        e.palette_colour = terrain_palette_colour(frame.world, static_cast<std::uint8_t>(material), e.band);
        e.palette_material = material;
        added = true;
    }
    const bool deep = e.camera.z >= near_plane_mm;
    if (far && !e.has_far_target) {
        // The screen position is filled in only from the near plane onward. A nearer vertex has
        // nothing to look up against the horizon and takes the plain ground colour.
        e.far_target =
            deep ? terrain_far_fade_target_at(frame.far_fade_horizon, e.screen, frame.ground) : terrain_far_ground_rgba;
        e.has_far_target = true;
        added = true;
    }
    if (added) keep_in_memo(frame, vertex);
}

struct TriangleTags {
    std::uint64_t cell_x, cell_y, triangle_number;
    std::uint8_t kind, authored, drawn;
    bool touches_sky;
    // 1 or 0 for the result of the horizon test, 2 when the skyline diagnostics are off and no
    // test was made.
    std::uint8_t crosses_horizon;
};

// Works from cheap tests to costly ones and may append nothing. A triangle inside the view goes
// out unclipped; one crossing its edge becomes a fan of up to six pieces, from the eight points
// clipping can leave. All appended pieces get the same tags and triangle id.
void push_working_triangle(std::vector<ProjectedTriangle>& out, const TerrainMeshFrame& frame,
                           const FrustumSlopes& slopes, const TerrainSubTriangle& working,
                           std::uint8_t drawn_material, bool water_drawn,
                           std::uint8_t kind, float footprint_radius_mm, float edge_fade,
                           const TerrainRingParams* ring, std::uint64_t triangle_id, TriangleTags tags) {
    const Camera& camera = frame.camera;
    const auto& palette = frame.world.palette_rgb24;

    // Rejection first: a triangle wholly outside the view needs no colours.
    std::array<VertexLookup, 3> at = {look_up_vertex(frame, working.vertices[0]),
                                      look_up_vertex(frame, working.vertices[1]),
                                      look_up_vertex(frame, working.vertices[2])};
    const std::array<Vec3, 3> c = {at[0].entry.camera, at[1].entry.camera, at[2].entry.camera};
    RenderStats& stats = frame.stats;
    stats.submitted = saturating_add(stats.submitted, 1);
    // The AND keeps the planes that all three vertices are outside of, and the OR is 0 when no
    // vertex is outside any plane. Outcodes 1, 3 and 1 give AND 1, so the first plane alone
    // rejects the triangle.
    const FrustumClass view_class =
        frustum_class_of_outcodes(at[0].entry.outcode & at[1].entry.outcode & at[2].entry.outcode,
                                  at[0].entry.outcode | at[1].entry.outcode | at[2].entry.outcode);
    if (view_class == FrustumClass::Outside) {
        stats.outside = saturating_add(stats.outside, 1);
        return;
    }
    // A triangle inside the view that covers no pixel centre needs no
    // colours either.
    if (view_class == FrustumClass::Inside) {
        // Counted before the pixel test, so this count can exceed the number of inside triangles
        // appended.
        stats.inside = saturating_add(stats.inside, 1);
        if (!whole_pixel_triangle_is_drawn(frame.viewport, c, {at[0].entry.screen, at[1].entry.screen, at[2].entry.screen}))
            return;
    }

    // Fog or far fade.
    const Vec3 middle = centroid(working.vertices);
    // One distance, from the triangle's middle, sets the fade for all three vertices. It is
    // horizontal, so the height of the camera does not change it.
    const float d = horizontal_distance(middle, camera.position);
    const TerrainMeshSettings& s = frame.settings;
    // The first matching case decides. Ring parameters fog water as well as land; other water gets
    // no fade; a distant triangle without fog settings stays at 0 and does not fall through to the
    // far fade.
    float fade = 0.0f;
    if (ring) {
        // With fog_start 1000, ring1_effective 3000 and fog_max 0.8, a distance of 2000 gives u =
        // 0.5, smoothstep 0.5 and a fade of 0.4.
        fade = ring->fog_max *
               smoothstep01(std::clamp((d - ring->fog_start) / (ring->ring1_effective - ring->fog_start), 0.0f, 1.0f));
    } else if (water_drawn) {
        fade = 0.0f;
    } else if (kind == terrain_kind_distant) {
        if (s.distant_fog_max && *s.distant_fog_max > 0.0f && footprint_radius_mm > 0.0f)
            fade = *s.distant_fog_max *
                   smoothstep01(fade_position(d, footprint_radius_mm, s.distant_fog_start_fraction));
    } else if (s.far_fade) {
        float far = 0.0f;
        if (footprint_radius_mm > 0.0f && s.far_fade_max > 0.0f)
            far = s.far_fade_max * smoothstep01(fade_position(d, footprint_radius_mm, s.far_fade_start_fraction));
        // The crossing test can only raise a fade below the minimum.
        if (s.horizon_cross_fade_min > far && terrain_triangle_crosses_flat_horizon(camera, working.vertices))
            far = std::max(far, s.horizon_cross_fade_min);
        // The horizon minimum may have lifted the value above far_fade_max, so it is capped again.
        // The edge fade has its own cap and may exceed far_fade_max: far 0.6 and edge 0.8 give
        // 0.8.
        far = std::clamp(far, 0.0f, s.far_fade_max);
        const float edge = std::min(std::max(edge_fade, 0.0f), s.footprint_edge_fade_max);
        fade = std::max(far, edge);
    }
    // -1 tells complete_vertex to skip the palette, which also keeps terrain_palette_colour from
    // being called with an empty one.
    const std::int32_t material = palette.empty() ? -1 : drawn_material;
    // The far colour is asked for under the same condition, fade > 0, as the blend below reads it.
    // The two must stay in step.
    for (int i = 0; i < 3; ++i)
        complete_vertex(frame, working.vertices[i], at[i], material, fade > 0.0f);

    // Vertex colours.
    std::array<std::uint32_t, 3> colours{};
    if (palette.empty()) {
        const std::uint32_t c = terrain_unpaletted_colour(working.vertices);
        colours = {c, c, c};
    } else {
        for (int i = 0; i < 3; ++i) colours[i] = at[i].entry.palette_colour;
    }
    // Shading comes before the fade, so the relief darkens or brightens the terrain's own colour
    // and not the far colour it blends into. Water keeps its palette colour unshaded.
    if (!water_drawn) {
        for (int i = 0; i < 3; ++i) colours[i] = shaded(colours[i], working.shades[i]);
    }
    if (fade > 0.0f) {
        for (int i = 0; i < 3; ++i)
            colours[i] = lerp_channels(colours[i], at[i].entry.far_target, std::clamp(fade, 0.0f, 1.0f));
    }
    // Taken before clipping, so that every piece of a clipped triangle carries the same flat
    // colour.
    const std::uint32_t flat = channel_mean_of_three(colours[0], colours[1], colours[2]);

    // Projection and clipping.
    const std::size_t first_new = out.size();
    const TriangleColors vertex_colours = TriangleColors::vertex(colours[0], colours[1], colours[2]);
    switch (view_class) {
        case FrustumClass::Outside: return;
        case FrustumClass::Inside:
            append_whole_pixel_triangle(out, c, {at[0].entry.screen, at[1].entry.screen, at[2].entry.screen},
                                        vertex_colours, 0, flat, triangle_id);
            break;
        case FrustumClass::Crossing: {
            // Counted before clipping, so a triangle that clipping removes entirely is included.
            stats.straddle = saturating_add(stats.straddle, 1);
            // Clipped back and forth between two polygons.
            ColouredPolygon triangle, clipped;
            for (int i = 0; i < 3; ++i) triangle.push({c[i], colours[i]});
            // The near plane goes first, so that the side clips and the projection meet only
            // points in front of the camera.
            clip_near(triangle, clipped);
            ColouredPolygon* polygon = &clipped;
            ColouredPolygon* spare = &triangle;
            const SidePlanes planes{slopes.e, slopes.f};
            for (SidePlane plane : {SidePlane::Left, SidePlane::Right, SidePlane::Bottom, SidePlane::Top}) {
                if (polygon->count < 3) break;
                clip_side(*polygon, plane, planes, *spare);
                // After the swap `polygon` is the newest result and `spare` the buffer free for
                // the next clip, which may not write to its own input.
                std::swap(polygon, spare);
            }
            if (polygon->count < 3) return;
            const ColouredPoint& p0 = polygon->points[0];
            // The clipped polygon is convex, so a fan from point 0 covers it: n points give n - 2
            // pieces. Five points give segments numbered 1, 2 and 3.
            for (std::size_t k = 2; k < polygon->count; ++k) {
                const ColouredPoint& a = polygon->points[k - 1];
                const ColouredPoint& b = polygon->points[k];
                push_projected_triangle_fan_segment_with_vertex_colors(
                    out, camera, frame.viewport, {p0.position, a.position, b.position},
                    TriangleColors::vertex(p0.colour, a.colour, b.colour), static_cast<std::uint32_t>(k - 1), flat,
                    triangle_id, false);
            }
            break;
        }
    }
    for (std::size_t i = first_new; i < out.size(); ++i) {
        ProjectedTriangle& t = out[i];
        t.cell_x = tags.cell_x;
        t.cell_y = tags.cell_y;
        t.triangle_number = tags.triangle_number;
        // This `band` is the cell's kind, not the colour band of terrain_colour_band.
        t.band = tags.kind;
        t.authored_palette = tags.authored;
        t.base_palette = tags.drawn;
        t.touches_sky = tags.touches_sky;
        t.crosses_horizon = tags.crosses_horizon;
        t.preserve_sky_side = tags.kind != terrain_kind_far_lod;
    }
}

}  // namespace

float high_agl_variant_scalar(float d) {
    constexpr float steps[4] = {5.25f, 11.25f, 23.25f, 47.25f};
    float band = 0.0f;
    for (float a : steps) {
        if (d < a) return band;
        if (d < a + 1.5f) return band + smoothstep01(std::clamp((d - a) / 1.5f, 0.0f, 1.0f));
        band += 1.0f;
    }
    return band;
}

float terrain_colour_band(const TerrainMeshFrame& frame, Vec3 p) {
    const float cell = TerrainGrid::of(frame.world).cell_mm();
    const float d = frame.variant_depth_view ? frame.camera.depth_of(p) : horizontal_distance(p, frame.camera.position);
    // A depth is negative for a point behind the camera, and is taken as 0.
    const float d_cells = std::max(d / cell, 0.0f);
    // A camera more than two cells above the ground uses the staircase at every distance. A lower
    // one has band 0 up to 11.8 cells and joins the staircase at 12.2.
    if (frame.camera_height_above_ground_mm > 2.0f * cell || d_cells >= 12.2f) return high_agl_variant_scalar(d_cells);
    if (d_cells <= 11.8f) return 0.0f;
    // Blends from 0 to the staircase's value at 12.2, about 1.70, so the band has no jump at
    // either end. At 12.0 cells it is half of that, about 0.85.
    return smoothstep01(std::clamp((d_cells - 11.8f) / 0.39999962f, 0.0f, 1.0f)) * high_agl_variant_scalar(12.2f);
}

std::uint32_t terrain_palette_colour(const zorv_assets::CanonicalWorld& world, std::uint8_t material, float band) {
    const auto& palette = world.palette_rgb24;
    // Needs a palette with at least one entry, as size() - 1 would wrap around on an empty one.
    const std::size_t last = palette.size() - 1;
    const float b = std::clamp(band, 0.0f, 4.0f);
    const float low = std::floor(b);
    // The band counts palette entries onward from the material. Material 10 with band 1.25 mixes
    // entries 11 and 12, a quarter of the way to 12. Both indices stop at the last entry.
    const std::size_t lo = std::min(static_cast<std::size_t>(low) + material, last);
    const std::size_t hi = std::min(static_cast<std::size_t>(std::ceil(b)) + material, last);
    const float fraction = b - low;
    const auto colour_of = [](const auto& rgb) {
        return std::uint32_t{rgb[0]} | std::uint32_t{rgb[1]} << 8 | std::uint32_t{rgb[2]} << 16;
    };
    // Most bands are whole: a colour moved toward itself stays as it is.
    if (lo == hi) return 0xFF000000u | colour_of(palette[lo]);
    return 0xFF000000u | lerp_channels(colour_of(palette[lo]), colour_of(palette[hi]), fraction);
}

std::uint32_t terrain_unpaletted_colour(const std::array<Vec3, 3>& v) {
    const float centre_h = (v[0].z + v[1].z + v[2].z) / 3.0f;
    if (centre_h < -25'000.0f) return 0xD6845836u;
    const float highest = std::max({v[0].z, v[1].z, v[2].z});
    const float lowest = std::min({v[0].z, v[1].z, v[2].z});
    // Height brightens and steepness darkens, in whole steps. Heights 12000, 12000 and 18000 have
    // mean 14000, so hb = 2, and spread 6000, so sb = 4; the colour is red 83, green 112, blue 73.
    // Within the clamps green stays in 80..142 and the others in a narrower range, so no channel
    // wraps.
    const std::int32_t hb = std::clamp(saturating_i32(std::round(std::max(centre_h, 0.0f) / 6000.0f)), 0, 28);
    const std::int32_t sb = std::clamp(saturating_i32(std::round(std::fabs(highest - lowest) / 1700.0f)), 0, 34);
    const std::uint32_t red = static_cast<std::uint32_t>(84 + hb / 4 - sb / 3) & 0xFF;
    const std::uint32_t green = static_cast<std::uint32_t>(114 + hb - sb) & 0xFF;
    const std::uint32_t blue = static_cast<std::uint32_t>(74 + hb / 5 - sb / 3) & 0xFF;
    return 0xDE000000u | blue << 16 | green << 8 | red;
}

void push_terrain_cached_cell(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                              const TerrainCachedCell& cell, std::uint64_t cell_x, std::uint64_t cell_y,
                              float footprint_radius_mm, float edge_fade, std::uint8_t kind,
                              const TerrainRingParams* ring_params, const TerrainSubTriangles* sub_triangles) {
    // 1. Cell cull.
    if (terrain_cell_culled(frame, cell.corners)) return;
    push_terrain_cell_triangles(triangles, frame, cell, cell_x, cell_y, footprint_radius_mm, edge_fade, kind,
                                ring_params, sub_triangles);
}

bool terrain_cell_culled(const TerrainMeshFrame& frame, const std::array<Vec3, 4>& corners) {
    // One bit for each of the five planes, cleared as soon as a corner is inside that plane.
    // Corner outcodes 1, 1, 3, 1 leave 1 and the cell is culled; 1, 2, 1, 2 leave 0 and it is
    // kept, for its triangles to be tested one by one.
    unsigned outside_all = 0x1F;
    for (const Vec3& corner : corners)
        outside_all &= frustum_outcode(frame.slopes, frame.camera.to_camera_space(corner));
    if (outside_all == 0) return false;
    frame.stats.terrain_quads_culled = saturating_add(frame.stats.terrain_quads_culled, 1);
    return true;
}

void push_terrain_cell_triangles(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                                 const TerrainCachedCell& cell, std::uint64_t cell_x, std::uint64_t cell_y,
                                 float footprint_radius_mm, float edge_fade, std::uint8_t kind,
                                 const TerrainRingParams* ring_params, const TerrainSubTriangles* sub_triangles) {
    const Camera& camera = frame.camera;
    RenderStats& stats = frame.stats;
    const FrustumSlopes& slopes = frame.slopes;

    // 2. Count the cell.
    switch (kind) {
        case terrain_kind_solid:
        case terrain_kind_guard:
        case terrain_kind_boundary: stats.terrain_raw_cells = saturating_add(stats.terrain_raw_cells, 1); break;
        case terrain_kind_far_lod: stats.terrain_far_lod_cells = saturating_add(stats.terrain_far_lod_cells, 1); break;
        case terrain_kind_distant:
            stats.terrain_distant_visual_cells = saturating_add(stats.terrain_distant_visual_cells, 1);
            break;
        // Any kind not listed above is counted as a ring-1 cell, so a new kind needs its own case
        // to be counted apart.
        default: stats.terrain_ring1_cells = saturating_add(stats.terrain_ring1_cells, 1); break;
    }
    // Splits the kinds that share terrain_raw_cells above into separate counters.
    if (frame.skyline_diag) {
        if (kind == terrain_kind_solid) stats.raw_solid_cells = saturating_add(stats.raw_solid_cells, 1);
        if (kind == terrain_kind_guard) stats.raw_guard_cells = saturating_add(stats.raw_guard_cells, 1);
        if (kind == terrain_kind_boundary) stats.raw_boundary_cells = saturating_add(stats.raw_boundary_cells, 1);
    }

    // 3, 4. Water suppression and the cell's materials.
    const bool suppress_water =
        (frame.river_network_present && frame.river_mode == RiverRenderMode::Off) || kind == terrain_kind_distant;
    std::array<std::uint8_t, 2> materials = {cell.first_material(), cell.second_material()};
    // A cell with water in one triangle is drawn as water in both: materials 121 and 40 become 121
    // and 121. Suppression comes later, for each triangle, so in a distant cell both halves then
    // turn into the suppressed material.
    if (frame.river_mode == RiverRenderMode::CellFill && is_water_material(materials[0]) != is_water_material(materials[1])) {
        const std::uint8_t water = is_water_material(materials[0]) ? materials[0] : materials[1];
        materials = {water, water};
    }

    // Compares the kind's number, so a new kind numbered at or below terrain_kind_boundary would
    // be smoothed too.
    const bool smoothing = frame.smoothing.params.active() && kind <= terrain_kind_boundary;
    for (int t = 0; t < 2; ++t) {
        // 5.1 Smoothing.
        std::array<Vec3, 3> vertices = cell.triangles[t];
        if (smoothing) {
            for (int v = 0; v < 3; ++v)
                vertices[v] = terrain_smoothed_grid_point(frame.world, camera, vertices[v], cell.vertex_cells[t][v][0],
                                                          cell.vertex_cells[t][v][1], kind, footprint_radius_mm,
                                                          frame.smoothing.params, frame.smoothing.cache);
        }
        // 5.2 Skyline diagnostics of the cached triangle.
        if (frame.skyline_diag) {
            // Tested on the smoothed positions, once per cached triangle, even where sub-triangles
            // replace it below.
            const bool crosses = terrain_triangle_crosses_flat_horizon(camera, vertices);
            const bool touches = terrain_triangle_touches_flat_horizon_sky(camera, vertices);
            if (crosses || touches) record_terrain_triangle_horizon_class(stats, kind, crosses, touches);
        }
        // 5.3 Drawn material.
        const std::uint8_t authored = t == 0 ? cell.first_material() : cell.second_material();
        std::uint8_t drawn = materials[t];
        if (suppress_water && is_water_material(drawn)) drawn = suppressed_water_material;
        // Decided after the substitution, so that suppressed water takes the land path for shading
        // and fading.
        const bool water_drawn = is_water_material(drawn);

        // 5.4 Working triangles.
        auto push = [&](const TerrainSubTriangle& working) {
            TriangleTags tags{cell_x, cell_y, static_cast<std::uint64_t>(t), kind, authored, drawn, false, 2};
            if (frame.skyline_diag) {
                tags.touches_sky = terrain_triangle_touches_flat_horizon_sky(camera, working.vertices);
                tags.crosses_horizon = terrain_triangle_crosses_flat_horizon(camera, working.vertices) ? 1 : 0;
            }
            push_working_triangle(triangles, frame, slopes, working, drawn, water_drawn, kind, footprint_radius_mm, edge_fade,
                                  ring_params, cell.triangle_ids[t], tags);
        };
        // Replacement is decided for each triangle separately: an empty list draws the cached one.
        // Sub-triangles are used at their given positions, without smoothing, and share the
        // material, id and number of the triangle they replace.
        if (sub_triangles && !(*sub_triangles)[t].empty()) {
            for (TerrainSubTriangle working : (*sub_triangles)[t]) {
                if (suppress_water) working.water_weights = {0, 0, 0};
                push(working);
            }
        } else {
            TerrainSubTriangle working{vertices, cell.shades[t], cell.water_weights[t]};
            if (suppress_water) working.water_weights = {0, 0, 0};
            push(working);
        }
    }
}

}  // namespace zorv_client::view3d
