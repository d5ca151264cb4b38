/*
 * Walks a mesh's triangles to measure its scaled extent, and remembers results in a small table
 * searched by the mesh's address. Keeping writes to that table, so it must be finished before
 * threads look meshes up at once, and a kept mesh must stay in place and unchanged.
 */
#include "zorv_client/view3d/aircraft/mesh_reach.hpp"

#include <algorithm>
#include <cmath>

namespace zorv_client::view3d {

MeshReach MeshReach::of(const assets::LoadedMesh& mesh) {
    MeshReach out;
    for (const assets::ColoredWireTriangle& t : mesh.mesh.triangles) {
        for (const assets::MeshPoint* point : {&t.a, &t.b, &t.c}) {
            for (int axis = 0; axis < 3; ++axis) {
                const float scaled = mesh.scale * (*point)[axis];
                // A NaN coordinate loses each comparison below and leaves the bounds as they were,
                // so only this flag records it.
                out.finite = out.finite && std::isfinite(scaled);
                out.along[axis] = std::max(out.along[axis], std::fabs(scaled));
                out.low[axis] = std::min(out.low[axis], scaled);
                out.high[axis] = std::max(out.high[axis], scaled);
            }
        }
    }
    return out;
}

const MeshReach* MeshReaches::kept(const assets::LoadedMesh& mesh) const {
    for (std::size_t i = 0; i < count_; ++i)
        if (kept_[i].first == &mesh) return &kept_[i].second;
    return nullptr;
}

MeshReach MeshReaches::keep(const assets::LoadedMesh& mesh) {
    if (const MeshReach* reach = kept(mesh)) return *reach;
    const MeshReach reach = MeshReach::of(mesh);
    if (count_ < kept_.size()) kept_[count_++] = {&mesh, reach};
    return reach;
}

MeshReach MeshReaches::of(const assets::LoadedMesh& mesh) const {
    const MeshReach* reach = kept(mesh);
    return reach ? *reach : MeshReach::of(mesh);
}

}  // namespace zorv_client::view3d
