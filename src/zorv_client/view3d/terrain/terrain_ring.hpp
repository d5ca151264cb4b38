// The two rings of the terrain: fine blocks (ring 0) around the camera,
// drawn cell by cell, and beyond them coarse blocks (ring 1) out to the
// ring-1 radius. A coarse block is one far-LOD block; one holding an
// airfield pad or a partial water surface is drawn with its fine cells laid
// on the coarse surface; one next to fine terrain is stitched to it. Each
// block's drawable form is built once and kept until the fine set changes
// next to it or the key changes.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "zorv_client/view3d/terrain/terrain_caches.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_mesh.hpp"
#include "zorv_client/view3d/terrain/terrain_settings.hpp"

namespace zorv_client::view3d {

// A set of blocks kept as a sorted vector: the sets are small (tens of
// blocks), are rebuilt every frame, and a cleared vector keeps its storage,
// so refilling one allocates nothing once warm (a node-based set allocates
// on every insert).
// The rectangle around the blocks answers most questions at once: the
// walks over the ring-1 rectangle ask mostly about blocks far outside the
// fine set.
class BlockSet {
public:
    void insert(BlockCoord block);
    bool contains(BlockCoord block) const {
        if (block.x < low_.x || block.x > high_.x || block.y < low_.y || block.y > high_.y) return false;
        return contains_within_bounds(block);
    }
    void clear() {
        blocks_.clear();
        low_ = empty_low;
        high_ = empty_high;
    }
    bool empty() const { return blocks_.empty(); }
    std::size_t size() const { return blocks_.size(); }
    // In order of y, then x.
    std::vector<BlockCoord>::const_iterator begin() const { return blocks_.begin(); }
    std::vector<BlockCoord>::const_iterator end() const { return blocks_.end(); }
    void swap(BlockSet& other) noexcept {
        blocks_.swap(other.blocks_);
        std::swap(low_, other.low_);
        std::swap(high_, other.high_);
    }

private:
    static constexpr BlockCoord empty_low{std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()};
    static constexpr BlockCoord empty_high{0, 0};
    bool contains_within_bounds(BlockCoord block) const;

    std::vector<BlockCoord> blocks_;
    // The smallest and largest x and y of the blocks (low above high when
    // empty).
    BlockCoord low_ = empty_low;
    BlockCoord high_ = empty_high;
};

struct TerrainRingFineSet {
    BlockSet blocks;
    TerrainWorldKey world;
    std::size_t stride = 0;
    std::uint32_t ring0_radius_bits = 0;
    std::uint32_t hysteresis_bits = 0;
    bool keyed = false;

    struct Changes {
        std::vector<BlockCoord> added;
        std::vector<BlockCoord> removed;
    };
    // The fine blocks around the camera: a block stays while its centre is
    // within the ring-0 radius and enters once it is within the radius less
    // the hysteresis. A key change empties the set first. The changes are
    // valid until the next update.
    const Changes& update(const zorv_assets::CanonicalWorld& world, const Camera& camera,
                          const TerrainRingParams& params);
    bool contains(std::uint64_t x, std::uint64_t y) const { return blocks.contains({x, y}); }

private:
    // Kept between frames for their storage.
    BlockSet next_;
    Changes changes_;
};

struct Ring1Empty {
    friend bool operator==(const Ring1Empty&, const Ring1Empty&) = default;
};
struct Ring1Coarse {
    TerrainCachedCell block;
    friend bool operator==(const Ring1Coarse&, const Ring1Coarse&) = default;
};
struct Ring1Stitched {
    TerrainCachedCell block;
    std::array<bool, 4> sides{};  // the stitched sides (lower y, higher x, higher y, lower x)
    TerrainSubTriangles fans;
    friend bool operator==(const Ring1Stitched&, const Ring1Stitched&) = default;
};
struct Ring1DetailedCell {
    std::uint64_t cell_x = 0;
    std::uint64_t cell_y = 0;
    TerrainCachedCell cell;
    friend bool operator==(const Ring1DetailedCell&, const Ring1DetailedCell&) = default;
};
struct Ring1Detailed {
    std::vector<Ring1DetailedCell> cells;
    std::optional<std::array<Vec3, 4>> corners;  // the coarse block's, when it has one
    friend bool operator==(const Ring1Detailed&, const Ring1Detailed&) = default;
};
using Ring1Block = std::variant<Ring1Empty, Ring1Coarse, Ring1Stitched, Ring1Detailed>;

// Built blocks by their coordinates, in a grid that grows to the largest
// coordinates stored: the ring asks for most blocks of the coarse grid
// every frame, row by row, and a grid index is found without hashing or
// chasing nodes.
class Ring1BlockGrid {
public:
    // Null when the block is not stored.
    const Ring1Block* find(BlockCoord block) const;
    bool contains(BlockCoord block) const { return find(block) != nullptr; }
    // The stored block, stored as Ring1Empty first when it was not.
    Ring1Block& operator[](BlockCoord block);
    void erase(BlockCoord block);
    // Forgets every block; the next ones are expected within `across` x
    // `down` blocks.
    void clear(std::size_t across = 0, std::size_t down = 0);
    std::size_t size() const { return count_; }
    // The stored blocks' coordinates, in order of y, then x.
    std::vector<BlockCoord> coordinates() const;

private:
    std::optional<Ring1Block>* slot(BlockCoord block);
    std::vector<std::optional<Ring1Block>> slots_;  // row by row
    std::size_t across_ = 0;
    std::size_t down_ = 0;
    std::size_t count_ = 0;
};

struct TerrainRing1BuiltCache {
    Ring1BlockGrid blocks;
    TerrainWorldKey world;
    std::size_t stride = 0;
    std::uint32_t ring0_radius_bits = 0;
    std::uint32_t hysteresis_bits = 0;
    std::uint64_t ring1_rebuilds = 0;
    std::uint32_t water_fraction_min_bits = 0;
    bool keyed = false;
    // The blocks airfield pads reach, found afresh on every push.
    BlockSet pinned;

    // Forgets the block and its four edge neighbours (those with
    // non-negative coordinates).
    void invalidate_block_and_neighbors(std::uint64_t x, std::uint64_t y);
};

// The blocks that the world's airfield pads (with their falloff) reach.
void find_pinned_blocks(const zorv_assets::CanonicalWorld& world, std::size_t stride, BlockSet& pinned);

// Builds one block's drawable form.
Ring1Block build_ring1_block(const TerrainMeshFrame& frame, const TerrainFarLodCache& ring_cache,
                             const TerrainRenderCache& render_cache, const TerrainRingParams& params,
                             const TerrainRingFineSet& fine_set, const BlockSet& pinned, std::uint64_t bx,
                             std::uint64_t by);

// Appends the ring-1 blocks within the ring-1 radius that are not fine to
// the triangle list, building the blocks not yet built. `solid_fraction`
// is the cell rectangle's solid radius fraction.
void push_terrain_ring1_cells(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                              const TerrainFarLodCache& ring_cache, const TerrainRenderCache& render_cache,
                              TerrainRing1BuiltCache& built_cache, const TerrainRingParams& params,
                              const TerrainRingFineSet& fine_set, float solid_fraction);

}  // namespace zorv_client::view3d
