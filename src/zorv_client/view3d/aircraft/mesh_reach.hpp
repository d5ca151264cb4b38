// How far an aircraft mesh reaches along its body axes, the part of its
// bounding box that does not depend on where the aircraft is.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "zorv_client/assets/render_assets.hpp"

namespace zorv_client::view3d {

// The largest magnitude of a mesh's scaled coordinates along each body axis
// (forward, right, up); the mesh's box in its own frame, the least and the
// greatest of them along each axis (empty, low above high, for a mesh
// without triangles); and whether every one is a finite number.
struct MeshReach {
    std::array<float, 3> along{0, 0, 0};
    std::array<float, 3> low{INFINITY, INFINITY, INFINITY};
    std::array<float, 3> high{-INFINITY, -INFINITY, -INFINITY};
    bool finite = true;
    static MeshReach of(const assets::LoadedMesh& mesh);
};

// The reaches of the few meshes one pass places many times (every aircraft
// of a profile has the same), each worked out once when kept: the first
// eight meshes kept; any other is worked out each time it is asked for.
// Asking changes nothing, so that the render workers can ask at once.
class MeshReaches {
public:
    // Keeps the mesh's reach (unless eight are kept) and returns it.
    MeshReach keep(const assets::LoadedMesh& mesh);
    MeshReach of(const assets::LoadedMesh& mesh) const;

private:
    const MeshReach* kept(const assets::LoadedMesh& mesh) const;

    std::array<std::pair<const assets::LoadedMesh*, MeshReach>, 8> kept_{};
    std::size_t count_ = 0;
};

}  // namespace zorv_client::view3d
