// Pushes of projected triangles made one item at a time (an aircraft, its
// shadow) on the render workers, each item into lists of its own, then
// joined in item order: the same lists, sort ids and counts as pushing the
// items one after another on one thread.
#pragma once

#include <cstddef>
#include <vector>

#include "zorv_client/view3d/aircraft/aircraft_pass_state.hpp"
#include "zorv_client/view3d/context/render_context.hpp"

namespace zorv_client::view3d {

// Calls push(item, triangles, segments, stats) for every item in
// [0, items) on the render workers: each item pushes onto empty lists of its
// own, its triangles' sort ids counted from its list's size as usual, and
// counts in the statistics of the thread running it. Then appends the
// lists to `triangles` and `segments` in item order, each triangle's sort
// id moved up by the triangles before it, and adds the statistics to the
// context's.
template <typename Push>
void push_items_in_order(RenderContext& context, std::size_t items, ItemPushLists& lists,
                         std::vector<ProjectedTriangle>& triangles, std::vector<WorldSegment>& segments,
                         Push&& push) {
    if (lists.triangles.size() < items) lists.triangles.resize(items);
    if (lists.segments.size() < items) lists.segments.resize(items);
    RenderWorkers& workers = render_workers(context);
    for (RenderSlot& slot : context.slots) slot.stats = RenderStats{};
    workers.run(items, [&](std::size_t item, std::size_t slot) {
        fill_item_list(lists.triangles[item], [&](std::vector<ProjectedTriangle>& item_triangles) {
            fill_item_list(lists.segments[item], [&](std::vector<WorldSegment>& item_segments) {
                push(item, item_triangles, item_segments, context.slots[slot].stats);
            });
        });
    });
    for (const RenderSlot& slot : context.slots) context.stats.add_assign(slot.stats);
    for (std::size_t item = 0; item < items; ++item) {
        // A sort id is the caller's id shifted left by 3 over the fan piece:
        // the caller's id here is the triangle's place in the joined list.
        const std::uint64_t before = triangles.size();
        for (ProjectedTriangle& t : lists.triangles[item]) t.sort_id += before << 3;
        triangles.insert(triangles.end(), lists.triangles[item].begin(), lists.triangles[item].end());
        segments.insert(segments.end(), lists.segments[item].begin(), lists.segments[item].end());
    }
}

}  // namespace zorv_client::view3d
