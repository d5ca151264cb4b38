/*
 * Checks the render counters: how durations add, how one record is merged into another, which
 * times make up the tracked total, and how a record is printed as one line. Merging follows a
 * different rule by field: sums that stop at the maximum, a peak that keeps the larger value, and
 * a skyline sample that is replaced as a group. Phase arrays are indexed by phase number, and the
 * printed keys depend on those positions.
 */
#include <gtest/gtest.h>

#include <string>

#include "zorv_client/view3d/raster/render_stats.hpp"

namespace zorv_client::view3d {
namespace {

TEST(StatDuration, AddsWithCarryAndSaturates) {
    struct Case {
        StatDuration a, b, expected;
    };
    // The first row carries: 0.6 s + 0.5 s gives one extra second and 100,000,000 ns. The last two
    // overflow in different ways, one in the seconds sum itself, the other only through the carry
    // from the nanoseconds.
    const Case cases[] = {
        {{1, 600'000'000}, {2, 500'000'000}, {4, 100'000'000}},
        {{0, 999'999'999}, {0, 1}, {1, 0}},
        {StatDuration::max(), {0, 1}, StatDuration::max()},
        {{~0ull, 0}, {1, 0}, StatDuration::max()},
        {{~0ull, 500'000'000}, {0, 600'000'000}, StatDuration::max()},
    };
    for (const auto& c : cases) {
        StatDuration sum = c.a;
        sum += c.b;
        EXPECT_EQ(sum, c.expected) << c.a.seconds << "s " << c.a.nanoseconds << "ns";
    }
    EXPECT_EQ(StatDuration::from(std::chrono::nanoseconds(3'000'000'123)), (StatDuration{3, 123}));
}

TEST(RenderStats, MergeSumsSaturatesAndKeepsPeaks) {
    RenderStats total;
    total.submitted = 0xFFFFFFFFu;
    total.depth_spans_by_phase[1] = 0xFFFFFFF0u;
    total.ring_skyline_max_delta_px = 7;
    total.framebuffer_blits = 2;
    total.phase_time[3] = {1, 0};
    RenderStats frame;
    frame.submitted = 1;
    // Added to 0xFFFFFFF0 this would wrap round to 0xF0 in 32 bits; the merge must stop at
    // 0xFFFFFFFF instead.
    frame.depth_spans_by_phase[1] = 0x100;
    frame.ring_skyline_max_delta_px = 5;
    frame.framebuffer_blits = 3;
    frame.phase_time[3] = {0, 5};
    total.add_assign(frame);
    EXPECT_EQ(total.submitted, 0xFFFFFFFFu);
    EXPECT_EQ(total.depth_spans_by_phase[1], 0xFFFFFFFFu);
    EXPECT_EQ(total.ring_skyline_max_delta_px, 7u);  // the larger, not the sum
    EXPECT_EQ(total.framebuffer_blits, 5u);
    EXPECT_EQ(total.phase_time[3], (StatDuration{1, 5}));
}

// The altitude, radii and the two flags describe one moment, so they are replaced together and
// never summed or mixed between records.
TEST(RenderStats, SkylineSampleIsReplacedOnlyByARecordThatHasOne) {
    RenderStats total;
    total.agl_mm = 100;
    total.visible_radius_mm = 200;
    total.solid_radius_mm = 300;
    total.horizon_clip = 1;
    total.far_lod = 1;

    RenderStats without_sample;
    without_sample.solid_radius_mm = 999;  // ignored: agl and visible radius are 0
    without_sample.horizon_clip = 0;
    total.add_assign(without_sample);
    EXPECT_EQ(total.solid_radius_mm, 300);
    EXPECT_EQ(total.horizon_clip, 1u);

    // A nonzero agl_mm alone marks the sample as present. The whole group is then taken over,
    // zeros included, which is why the old radii and flags disappear.
    RenderStats with_sample;
    with_sample.agl_mm = 5;
    total.add_assign(with_sample);
    EXPECT_EQ(total.agl_mm, 5);
    EXPECT_EQ(total.visible_radius_mm, 0);
    EXPECT_EQ(total.solid_radius_mm, 0);
    EXPECT_EQ(total.horizon_clip, 0u);
    EXPECT_EQ(total.far_lod, 0u);
}

TEST(RenderStats, TrackedTimeCountsPhasesAndTopLevelStepsOnly) {
    RenderStats stats;
    stats.terrain_build_time = {5, 0};
    stats.horizon_sky_time = {1, 0};
    stats.aircraft_edge_blend_time = {1, 0};
    // These three times are set but not counted, so the total stays zero.
    EXPECT_EQ(stats.tracked_time(), StatDuration{});

    stats.phase_time[0] = {0, 600'000'000};
    stats.phase_time[9] = {0, 500'000'000};
    stats.scene_finish_time = {1, 0};
    stats.label_time = {0, 1};
    stats.gunsight_time = {0, 2};
    stats.hit_flash_time = {0, 3};
    stats.cockpit_time = {0, 4};
    stats.legend_time = {0, 5};
    // The phases give 1.1 s and scene_finish_time 1 s; the five small times add 1 + 2 + 3 + 4 + 5
    // = 15 ns, so leaving any of them out changes the result.
    EXPECT_EQ(stats.tracked_time(), (StatDuration{2, 100'000'015}));

    stats.phase_time[5] = StatDuration::max();
    EXPECT_EQ(stats.tracked_time(), StatDuration::max());
}

TEST(RenderStats, LineListsFieldsUnderTheirKeys) {
    RenderStats stats;
    stats.submitted = 12;
    stats.depth_pixel_writes_by_phase[1] = 40;
    stats.depth_pixel_writes_by_phase[2] = 99;  // not the terrain lane: not printed as terrain_
    stats.blits_by_phase[9] = 1;
    stats.phase_time[0] = {0, 1'250'000};
    stats.phase_time[9] = {2, 0};
    stats.terrain_ring1_build_time = {0, 3'000'000};
    std::string line = render_stats_line(stats);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(line.rfind("view3d stats: submitted=12 inside=0 outside=0 straddle=0 terrain_cells=0 ", 0), 0u) << line;
    // The leading space in the searched text keeps a key from matching the tail of a longer one.
    // framebuffer_blits stays 0 although a phase blit was recorded, because it is a separate
    // counter and not a sum over phases.
    EXPECT_NE(line.find(" terrain_depth_pixel_writes=40 framebuffer_blits=0 "), std::string::npos);
    EXPECT_NE(line.find(" blit_debug=0 blit_other=1 horizon_ms=1.25 horizon_sky_ms=0.00 "), std::string::npos);
    EXPECT_NE(line.find(" terrain_ring1_build_ms=3.00 "), std::string::npos);
    // Times print in milliseconds with two decimals, so 2 s in phase 9 becomes 2000.00.
    EXPECT_TRUE(line.ends_with(" debug_ms=0.00 other_ms=2000.00")) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace zorv_client::view3d
