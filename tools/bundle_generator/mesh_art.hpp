// The development bundle's meshes: three aircraft types (the side_a
// fighter, the side_b fighter and a twin-engine bomber) with near, mid and
// shadow levels of detail, the bomb, hangars, a control tower, field
// buildings, fuel tanks, tree lines and taxi strips. Built from a few solids
// (lofted bodies, tapered slabs, boxes, prisms) in whole millimetres and
// written as OBJ text in metres, so the files come out the same byte for
// byte.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bundle_generator {

using Rgb = std::array<int, 3>;
using Palette = std::map<std::string, Rgb>;

// A mesh in OBJ component order (p, q, r), millimetres: p to the right, q
// up, r forward. The loader stores a vertex as (r, p, q), so r becomes the
// world's (or the aircraft's) x.
class Mesh {
public:
    int vertex(std::int32_t p, std::int32_t q, std::int32_t r);
    void face(const std::string& material, std::vector<int> indices);

    // An axis-aligned box.
    void box(std::int32_t p0, std::int32_t q0, std::int32_t r0, std::int32_t p1, std::int32_t q1, std::int32_t r1,
             const std::string& material);
    // A flat quad at height q.
    void flat(std::int32_t p0, std::int32_t r0, std::int32_t p1, std::int32_t r1, std::int32_t q, const std::string& material);

    std::string obj(const std::string& mtl_name) const;
    // The extents along the loader's x, y, z (r, p, q), millimetres.
    std::array<std::int32_t, 3> extents_mm() const;

private:
    std::vector<std::array<std::int32_t, 3>> vertices_;
    std::vector<std::pair<std::string, std::vector<int>>> faces_;
};

std::string mtl(const Palette& colors);

enum class Detail { Near, Mid };

struct AircraftArt {
    Mesh near;
    Mesh mid;
    Mesh shadow;
    Palette colors;
};

// "type_a", "type_b" or "type_c".
AircraftArt aircraft_art(const std::string& type);

std::pair<Mesh, Palette> bomb_art();

struct StructureArt {
    std::string asset_id;
    std::string category;  // the ledger's asset category
    std::string role;      // the ledger's semantic role
    Mesh mesh;
    Palette colors;
    bool hangar = false;  // one of the hangar row's composition group
};

// Every structure, hangars first, with the shadow meshes of the hangars.
std::vector<StructureArt> structure_art();

}  // namespace bundle_generator
