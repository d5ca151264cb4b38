/*
 * Checks how the horizon clip's effect on a terrain triangle is classed, scored, recorded and
 * printed, and how the skylines of two frames are compared. The fill counters of one triangle pass
 * through the recorder, which updates the statistics, the offender list, the remembered states and
 * the line sink. The clip fixture owns these four outputs, so a test makes a few calls and reads
 * back what they left. Call order matters, because a transition needs an earlier state of the same
 * triangle and a skyline comparison needs an earlier scan.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/terrain/terrain_clip_diag.hpp"
#include "zorv_client/view3d/terrain/terrain_clip_offenders.hpp"

namespace zorv_client::view3d {
namespace {

// The row ranges are fixed whatever the counters say, so a test can recognise 12 as the first row
// left after clipping.
FillStats fill_of(std::uint32_t rows_skipped, std::uint32_t spans_skipped, std::uint32_t spans_clipped,
                  std::uint32_t writes) {
    FillStats f;
    f.terrain_horizon_rows_skipped = rows_skipped;
    f.terrain_horizon_spans_skipped = spans_skipped;
    f.terrain_horizon_spans_clipped = spans_clipped;
    f.depth_pixel_writes = writes;
    f.rows = {10, 20};
    f.clipped_rows = {12, 20};
    return f;
}

// The score is 1000 per skipped row, 100 per skipped span, 10 per clipped span, plus 1 when
// nothing was written: the first case gives 2000 + 10 + 1 = 2011. The state depends on writes too:
// skipped rows without writes are RowSkipped, but with writes they become SpanClipped, or
// SpanSkipped if a span was also skipped.
TEST(TerrainClipDiag, StatesAndSeverities) {
    struct Case {
        bool preserve, touches, clipped;
        FillStats fill;
        TerrainClipState state;
        std::uint32_t severity;
    };
    // The last case would score 5,000,000 x 1000, which is above the 32-bit maximum, so the score
    // has to stop at that maximum and not wrap round to a small number.
    const Case cases[] = {
        {false, false, true, fill_of(2, 0, 1, 0), TerrainClipState::RowSkipped, 2011},
        {false, false, true, fill_of(1, 1, 0, 3), TerrainClipState::SpanSkipped, 1100},
        {false, false, true, fill_of(1, 0, 0, 3), TerrainClipState::SpanClipped, 1000},
        {false, false, true, fill_of(0, 2, 0, 3), TerrainClipState::SpanSkipped, 200},
        {false, false, true, fill_of(0, 0, 4, 3), TerrainClipState::SpanClipped, 40},
        {false, false, true, fill_of(0, 0, 0, 3), TerrainClipState::Drawn, 0},
        {false, false, true, fill_of(0, 0, 0, 0), TerrainClipState::CulledNoWrites, 1},
        {true, true, false, fill_of(0, 0, 0, 3), TerrainClipState::PreservedSkySide, 0},
        {true, true, true, fill_of(0, 0, 0, 3), TerrainClipState::Drawn, 0},
        {false, false, true, fill_of(5'000'000, 0, 0, 1), TerrainClipState::SpanClipped, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terrain_clip_state(c.preserve, c.touches, c.clipped, c.fill), c.state);
        TerrainClipOffender o;
        o.rows_skipped = c.fill.terrain_horizon_rows_skipped;
        o.spans_skipped = c.fill.terrain_horizon_spans_skipped;
        o.spans_clipped = c.fill.terrain_horizon_spans_clipped;
        o.writes = c.fill.depth_pixel_writes;
        EXPECT_EQ(terrain_clip_severity(o), c.severity);
    }
}

// Cells 1, 3 and 7 tie at 100 and keep the order they came in. The list is full after eight
// pushes, so the ninth (score 50) goes in behind the ties and pushes out cell 6, the later of the
// two that score 0.
TEST(TerrainClipDiag, OffenderListKeepsTheEightWorstInArrivalOrder) {
    std::vector<TerrainClipOffender> list;
    const std::uint32_t clipped[] = {1, 10, 2, 10, 0, 100, 0, 10, 5};  // severity 10 x clipped (+1 if no writes)
    for (std::size_t i = 0; i < 9; ++i) {
        TerrainClipOffender o;
        o.cell_x = i;
        o.spans_clipped = clipped[i];
        o.writes = 1;
        push_terrain_clip_offender(list, o);
    }
    std::vector<std::uint64_t> order;
    for (const auto& o : list) order.push_back(o.cell_x);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{5, 1, 3, 7, 8, 2, 0, 4}));
}

// The recorder works on the fixture's own members, not on copies, and is declared last so that
// they exist before it is bound to them. The sink captures `this`, so a copied fixture would go on
// writing to the lines of the original.
struct ClipDiagFixture {
    RenderStats stats;
    std::vector<TerrainClipOffender> offenders;
    TerrainClipPreviousStates previous;
    std::vector<std::string> lines;
    LineSink sink = [this](std::string_view line) { lines.emplace_back(line); };
    TerrainClipDiagnostics diag{true, stats, offenders, previous, sink};

    // The corners give the box 10..31, 20..41: lower edges round down (10.25 to 10) and upper
    // edges round up (30.75 to 31).
    static ProjectedTriangle triangle(std::uint64_t cell_x = 3) {
        ProjectedTriangle t;
        t.cell_x = cell_x;
        t.cell_y = 4;
        t.triangle_number = 1;
        t.band = 1;
        t.sort_id = 77;
        t.authored_palette = 0x79;
        t.base_palette = 0x28;
        t.touches_sky = true;
        t.crosses_horizon = 1;
        t.preserve_sky_side = false;
        t.screen = {{{10.25f, 20.5f}, {30.75f, 21.0f}, {15.0f, 40.5f}}};
        return t;
    }
};

// A line needs a known triangle, a changed state and the clip in one of the two states. The first
// call has nothing to compare with, and a move between drawn and culled_no_writes does not involve
// the clip, so neither prints.
TEST(TerrainClipDiag, TransitionsPrintOnlyChangesInvolvingTheClip) {
    ClipDiagFixture f;
    const ProjectedTriangle t = ClipDiagFixture::triangle();
    record_terrain_triangle_clip_diag(f.diag, t, true, fill_of(0, 0, 0, 9));  // first seen: drawn
    EXPECT_TRUE(f.lines.empty());
    record_terrain_triangle_clip_diag(f.diag, t, true, fill_of(0, 0, 0, 0));  // drawn -> culled_no_writes
    record_terrain_triangle_clip_diag(f.diag, t, true, fill_of(0, 0, 0, 9));  // and back
    EXPECT_TRUE(f.lines.empty());
    record_terrain_triangle_clip_diag(f.diag, t, true, fill_of(0, 0, 2, 9));  // drawn -> span_clipped
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0],
              "terrain_clip_transition band=guard_raw cell=(3, 4) tri=1 policy=default from=drawn to=span_clipped "
              "bbox=10..31,20..41 rows_skipped=0 spans_skipped=0 spans_clipped=2 writes=9 touches_sky=1 "
              "crosses_horizon=1 authored_palette=0x79 base_palette=0x28 sort_id=77\n");
    record_terrain_triangle_clip_diag(f.diag, t, true, fill_of(0, 0, 2, 9));  // unchanged
    EXPECT_EQ(f.lines.size(), 1u);

    // Statistics and the offender list.
    EXPECT_EQ(f.stats.default_tris, 5u);
    // Statistics count all five calls, printed or not: four wrote 9 pixels and one wrote none, so
    // 4 x 9 = 36.
    EXPECT_EQ(f.stats.writes_guard, 36u);
    // Entries are not merged per triangle: the last two calls repeat the same state and still give
    // two. The culled call adds none, although its counters would score 1.
    ASSERT_EQ(f.offenders.size(), 2u);
    EXPECT_EQ(f.offenders[0].state, TerrainClipState::SpanClipped);
    EXPECT_EQ(f.offenders[0].bbox_x_to, 31);
    EXPECT_EQ(f.offenders[0].y_post_first, 12);
    EXPECT_TRUE(f.offenders[0].crosses_horizon);
}

// Both calls carry 3 skipped rows, so either would leave a trace if it were recorded. Comparing
// the whole RenderStats catches a change in any counter it compares.
TEST(TerrainClipDiag, UnclassifiedTrianglesAndASwitchedOffDiagnosticRecordNothing) {
    ClipDiagFixture f;
    ProjectedTriangle t = ClipDiagFixture::triangle();
    t.crosses_horizon = 2;
    record_terrain_triangle_clip_diag(f.diag, t, true, fill_of(3, 0, 0, 0));
    f.diag.enabled = false;
    record_terrain_triangle_clip_diag(f.diag, ClipDiagFixture::triangle(), true, fill_of(3, 0, 0, 0));
    EXPECT_EQ(f.stats, RenderStats{});
    EXPECT_TRUE(f.offenders.empty());
    EXPECT_EQ(f.previous.size(), 0u);
}

// The second call skips 2 rows but writes 4 pixels, so it is span_clipped. Its rows count once
// under the policy and once under band 0, and the writes of both calls add up to 8.
TEST(TerrainClipDiag, PreservedTrianglesCountApart) {
    ClipDiagFixture f;
    ProjectedTriangle t = ClipDiagFixture::triangle();
    t.preserve_sky_side = true;
    t.band = 0;
    record_terrain_triangle_clip_diag(f.diag, t, false, fill_of(0, 0, 0, 4));
    record_terrain_triangle_clip_diag(f.diag, t, true, fill_of(2, 0, 0, 4));
    EXPECT_EQ(f.stats.preserve_tris, 2u);
    EXPECT_EQ(f.stats.preserved_sky_side_tris, 1u);
    EXPECT_EQ(f.stats.rows_preserve, 2u);
    EXPECT_EQ(f.stats.rows_solid, 2u);
    EXPECT_EQ(f.stats.writes_solid, 8u);
    EXPECT_EQ(f.stats.default_tris, 0u);
    ASSERT_EQ(f.lines.size(), 1u);  // preserved_sky_side -> span_clipped
    EXPECT_NE(f.lines[0].find("policy=preserve_sky_side from=preserved_sky_side to=span_clipped"), std::string::npos);
}

// The previous-state memory stays bounded: triangles not seen for a while
// are forgotten, while a triangle seen every frame keeps its history.
TEST(TerrainClipDiag, PreviousStatesForgetTrianglesLongOutOfView) {
    ClipDiagFixture f;
    // Three times the memory's span, so that triangles from the early frames must have been
    // dropped by the end.
    const std::uint64_t frames = 3 * TerrainClipPreviousStates::forget_after_frames;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        f.previous.begin_frame();
        // A new triangle each frame (the camera flies on) and one always in view.
        record_terrain_triangle_clip_diag(f.diag, ClipDiagFixture::triangle(1000 + frame), true, fill_of(0, 0, 0, 1));
        record_terrain_triangle_clip_diag(f.diag, ClipDiagFixture::triangle(), true, fill_of(0, 0, 0, 1));
    }
    // Without forgetting there would be three spans of entries plus the steady triangle. The limit
    // of two spans plus one leaves room for entries to be dropped somewhat late.
    EXPECT_LE(f.previous.size(), 2 * TerrainClipPreviousStates::forget_after_frames + 1);
    EXPECT_TRUE(f.lines.empty());
    // The triangle kept in view still reports its next change.
    f.previous.begin_frame();
    record_terrain_triangle_clip_diag(f.diag, ClipDiagFixture::triangle(), true, fill_of(1, 0, 0, 1));
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_NE(f.lines[0].find("from=drawn to=span_clipped"), std::string::npos);
    // One long gone comes back as new: no line.
    record_terrain_triangle_clip_diag(f.diag, ClipDiagFixture::triangle(1000), true, fill_of(1, 0, 0, 1));
    // Had the drawn state of cell 1000 survived from the first frame, this call would have printed
    // a second line.
    EXPECT_EQ(f.lines.size(), 1u);
}

// A 32 x 6 depth buffer: terrain (depth 5000) from row 2 down, far terrain
// (depth 9000) in column 0 from row 1, sky holes in some columns.
std::vector<float> skyline_depths() {
    const float sky = std::numeric_limits<float>::infinity();
    std::vector<float> depth(32 * 6, sky);
    for (std::uint32_t y = 2; y < 6; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) depth[y * 32 + x] = 5000;
    depth[1 * 32 + 0] = 9000;
    depth[3 * 32 + 5] = sky;  // a hole of 1
    depth[3 * 32 + 6] = sky;
    depth[4 * 32 + 6] = sky;  // a hole of 2
    depth[5 * 32 + 7] = sky;  // open at the bottom: not a hole
    return depth;
}

// A hole is sky with terrain above and below it in the same column. Column 5 gives 1 pixel and
// column 6 gives 2, so 3 in all; column 7 gives none.
TEST(TerrainRingSkylineDiag, ScanFindsSkylineRowsAndHoles) {
    const auto depth = skyline_depths();
    RingSkylineScan scan = scan_ring_skyline_columns(depth, 32, 6, std::numeric_limits<float>::infinity());
    EXPECT_EQ(scan.rows[0], 1);
    EXPECT_EQ(scan.rows[1], 2);
    EXPECT_EQ(scan.holes, 3u);
    // With a cutoff, the far column's skyline starts at the near terrain.
    scan = scan_ring_skyline_columns(depth, 32, 6, 8000);
    EXPECT_EQ(scan.rows[0], 2);
    // A buffer of another size gives nothing.
    scan = scan_ring_skyline_columns(depth, 31, 6, 8000);
    // 31 x 6 = 186 does not match the 192 depths, so every row would be read at the wrong offset.
    // The value -1 marks a column without a skyline.
    EXPECT_EQ(scan.rows[0], -1);
    EXPECT_EQ(scan.holes, 0u);
}

// The last scan and view direction stay in `diag`, so each call is compared with the one before
// it. Column 3 moves by 4 rows and column 4 by 40, and the larger is reported.
TEST(TerrainRingSkylineDiag, ComparesFramesOfASteadyCamera) {
    TerrainRingSkylineDiag diag;
    RenderStats stats;
    RingSkylineScan a;
    a.rows.fill(10);
    a.holes = 2;
    RingSkylineScan b = a;
    b.rows[3] = 14;
    b.rows[4] = -1;  // lost: counts as the rows below it (50 - 10)
    b.holes = 1;
    const Vec3 ahead{0, 1, 0};
    update_ring_skyline_diag(diag, stats, a, 64, 50, ahead);
    EXPECT_EQ(stats.ring_skyline_columns, 0u);  // nothing to compare with
    EXPECT_EQ(stats.ring_skyline_hole_px, 2u);
    update_ring_skyline_diag(diag, stats, b, 64, 50, ahead);
    EXPECT_EQ(stats.ring_skyline_max_delta_px, 40u);
    EXPECT_EQ(stats.ring_skyline_columns, 32u);
    // Both calls share one statistics object, which keeps the larger of 2 and 1 holes; a sum would
    // give 3 and an overwrite 1.
    EXPECT_EQ(stats.ring_skyline_hole_px, 2u);

    // A camera turned by more than about a quarter of a degree compares nothing.
    RenderStats turned;
    // This is a turn of about half a degree. If it were compared, scan `a` against the stored `b`
    // would report 40 again.
    const Vec3 turned_ahead{0.0087f, 0.99996f, 0};
    update_ring_skyline_diag(diag, turned, a, 64, 50, turned_ahead);
    EXPECT_EQ(turned.ring_skyline_max_delta_px, 0u);
    EXPECT_EQ(turned.ring_skyline_columns, 0u);
}

// The stored state is printed as it stands and not worked out again: 20 skipped rows without
// writes would be classed as RowSkipped, yet the line says culled_no_writes.
TEST(TerrainClipOffenders, PrintsOneRankedLinePerEntry) {
    TerrainClipOffender worst{.cell_x = 3,
                              .cell_y = 4,
                              .tri = 1,
                              .band = 5,
                              .sort_id = 77,
                              .authored_palette = 10,
                              .base_palette = 255,
                              .touches_sky = true,
                              .crosses_horizon = false,
                              .bbox_x_from = -2,
                              .bbox_x_to = 40,
                              .bbox_y_from = 100,
                              .bbox_y_to = 130,
                              .y_pre_first = 100,
                              .y_pre_last = 129,
                              .y_post_first = 120,
                              .y_post_last = 129,
                              .rows_skipped = 20,
                              .spans_skipped = 1,
                              .spans_clipped = 2,
                              .writes = 0,
                              .state = TerrainClipState::CulledNoWrites,
                              .preserve_sky_side = true};
    std::vector<TerrainClipOffender> list = {worst, TerrainClipOffender{}, TerrainClipOffender{}};
    std::vector<std::string> lines;
    print_terrain_clip_offenders(list, [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_EQ(lines.size(), 3u);
    // Palettes are padded to two hexadecimal digits, so 10 becomes 0x0a, and the box keeps its
    // negative edge. The line carries its own newline.
    EXPECT_EQ(lines[0],
              "terrain_clip_offender rank=1 band=ring1 cell=(3, 4) tri=1 policy=preserve_sky_side "
              "state=culled_no_writes bbox=-2..40,100..130 y_pre=100..129 y_post=120..129 rows_skipped=20 "
              "spans_skipped=1 spans_clipped=2 writes=0 touches_sky=1 crosses_horizon=0 authored_palette=0x0a "
              "base_palette=0xff sort_id=77\n");
    // Ranks are positions counted from 1, and two equal default entries still get a line each.
    EXPECT_TRUE(lines[2].starts_with("terrain_clip_offender rank=3 band=solid_raw cell=(0, 0) tri=0 policy=default "
                                     "state=drawn "));

    lines.clear();
    print_terrain_clip_offenders({}, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace zorv_client::view3d
