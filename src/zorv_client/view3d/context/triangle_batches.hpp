// The batch passes: lists of projected triangles sorted far to near and
// filled depth-tested (optionally followed by lines and points), world
// segment lists drawn as depth-tested lines, and the rasterise step that
// fills a triangle list without depth. Each runs inside one framebuffer pass
// and ends with the layer's blit. The lists handed over are emptied (their
// storage kept for the caller's next frame).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/screen_geometry.hpp"

namespace zorv_client::view3d {

// The draw order key: the sort depth rounded half away from zero
// (saturating); an infinite or NaN depth gives the smallest key.
std::int64_t triangle_depth_key(float sort_depth);

// Farther first, then ascending sort id; stable for equal keys.
void sort_far_to_near(std::vector<ProjectedTriangle>& triangles);

// The fill colours of a record: its vertex colours, or its flat colour.
TriangleColors fill_colours(const ProjectedTriangle& triangle);

DrawResult draw_projected_triangles_depth_tested(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                                 const ViewportRect& viewport,
                                                 std::vector<ProjectedTriangle>& triangles);

// Does nothing (no pass, no blit) when there are neither triangles nor
// geometry. The coverage record, when given, receives every pixel written.
DrawResult draw_projected_triangles_and_mixed_geometry_depth_tested(SoftwarePresenter& presenter,
                                                                    canvas::Canvas& canvas, const Camera& camera,
                                                                    const ViewportRect& viewport,
                                                                    std::vector<ProjectedTriangle>& triangles,
                                                                    const MixedGeometry& geometry,
                                                                    CoverageRecord* coverage);

DrawResult draw_depth_tested_screen_geometry(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                             const Camera& camera, const ViewportRect& viewport,
                                             std::vector<WorldSegment>& segments);

// The rasterise step of a flat batch without depth (shadows), in list order:
// one rasterised triangle counted per record.
void raster_projected_triangles_no_depth(SoftFramebuffer& layer, const ViewportRect& viewport,
                                         std::span<const ProjectedTriangle> triangles, RenderStats& stats);

}  // namespace zorv_client::view3d
