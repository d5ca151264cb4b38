// Two lists of projected triangles compared on what the fills read of
// them: screen points, depths, sort keys and colours.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "zorv_client/view3d/raster/projected_triangle.hpp"

namespace zorv_client::view3d::testing {

inline void expect_same_triangles(const std::vector<ProjectedTriangle>& actual,
                                  const std::vector<ProjectedTriangle>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].screen, expected[i].screen);
        EXPECT_EQ(actual[i].depths, expected[i].depths);
        EXPECT_EQ(actual[i].sort_depth, expected[i].sort_depth);
        EXPECT_EQ(actual[i].sort_id, expected[i].sort_id);
        EXPECT_EQ(actual[i].color, expected[i].color);
        EXPECT_EQ(actual[i].vertex_colors, expected[i].vertex_colors);
        EXPECT_EQ(actual[i].base_palette, expected[i].base_palette);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace zorv_client::view3d::testing
