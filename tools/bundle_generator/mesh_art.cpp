/*
 * Builds meshes and colour tables for aircraft, a bomb and airfield scenery from whole millimetres
 * (p across, q up, r lengthwise) and prints them as OBJ and MTL text. The shape helpers append
 * vertices to a Mesh, keep the indices it hands back and pass them to face() with a material name.
 * An aircraft starts as one table of sections and chords, from which its near mesh, mid mesh and
 * shadow are derived. Faces find their colours by name alone, so the names in a mesh and its
 * palette must agree. Integer arithmetic and a fixed order of calls keep the printed text
 * repeatable.
 */
#include "tools/bundle_generator/mesh_art.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace bundle_generator {

namespace {

using i32 = std::int32_t;

// A millimetre count as metres with three decimals.
std::string metres(i32 mm) {
    // Widened before negating, so that even the smallest 32-bit value has a positive counterpart.
    // The sign is printed apart from the digits because a / 1000 drops it below one metre: -330
    // gives a = 330 and the text "-0.330".
    const long long a = mm < 0 ? -static_cast<long long>(mm) : mm;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%03lld", mm < 0 ? "-" : "", a / 1000, a % 1000);
    return text;
}

// Goes num/den of the way from a to b. The product is taken in 64 bits, but b - a itself must fit
// in 32. Division truncates toward zero, so negating both ends negates the result, which keeps
// mirrored wings symmetric: 450 to 5500 at 840/1000 gives 450 + 4242 = 4692, and the negated pair
// gives -4692.
i32 lerp(i32 a, i32 b, i32 num, i32 den) { return static_cast<i32>(a + static_cast<long long>(b - a) * num / den); }

// Unit directions around a ring, in thousandths.
constexpr int ring8[8][2] = {{1000, 0}, {707, 707}, {0, 1000}, {-707, 707}, {-1000, 0}, {-707, -707}, {0, -1000}, {707, -707}};
// Like ring8, this lists the corners in order of angle. Neighbouring entries become neighbouring
// corners of a face, so reordering a table would twist the bodies built on it.
constexpr int ring6[6][2] = {{1000, 0}, {500, 866}, {-500, 866}, {-1000, 0}, {-500, -866}, {500, -866}};

// ------------------------------------------------------------- solids

// A section of a body lofted along r: centred on p = 0 (or `p`) at height
// q, half width and half height; a section of no size is a point.
struct Station {
    // All in millimetres. Only when both half sizes are zero does the section collapse to a point;
    // one zero still gives a full, flattened ring.
    i32 r, q, hw, hh;
};

// Gives either one index (a point) or `sides` indices, and join() and body() tell the two apart by
// that size. `sides` is 8 or 6: any other count would read the six-entry table. Scaling truncates
// toward zero, so a half width of 250 puts the diagonal corners of an eight-sided ring at 176 on
// either side.
std::vector<int> ring(Mesh& m, const Station& s, int sides, i32 p) {
    std::vector<int> out;
    if (s.hw == 0 && s.hh == 0) return {m.vertex(p, s.q, s.r)};
    for (int k = 0; k < sides; ++k) {
        const auto& d = sides == 8 ? ring8[k] : ring6[k];
        out.push_back(m.vertex(p + s.hw * d[0] / 1000, s.q + s.hh * d[1] / 1000, s.r));
    }
    return out;
}

// Skins the gap between two rings. They must have the same number of corners, unless one of them
// is a single point; two points enclose no area and add nothing.
void join(Mesh& m, const std::vector<int>& a, const std::vector<int>& b, const std::string& material) {
    if (a.size() == 1 && b.size() == 1) return;
    const std::size_t n = std::max(a.size(), b.size());
    // Corner k of one ring meets corner k of the other, and k1 wraps so that the last strip closes
    // on the first. Toward a point the quad loses its doubled corner and becomes a triangle that
    // winds the same way as the quads.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t k1 = (k + 1) % n;
        if (a.size() == 1) m.face(material, {a[0], b[k1], b[k]});
        else if (b.size() == 1) m.face(material, {a[k], a[k1], b[0]});
        else m.face(material, {a[k], a[k1], b[k1], b[k]});
    }
}

// A body through the stations in order; segment k takes materials[k], the
// end sections are closed in the colour of their segment.
void body(Mesh& m, const std::vector<Station>& stations, const std::vector<std::string>& materials, int sides = 8,
          i32 p = 0) {
    // Needs at least one station and one material. Rings are all made before any face, so each is
    // shared by the segments on both sides of it. When there are fewer materials than segments the
    // last one repeats, which lets a canopy pass just "glass".
    std::vector<std::vector<int>> rings;
    for (const Station& s : stations) rings.push_back(ring(m, s, sides, p));
    for (std::size_t k = 0; k + 1 < rings.size(); ++k) join(m, rings[k], rings[k + 1], materials[std::min(k, materials.size() - 1)]);
    // A pointed end is already closed by its triangles, so only a full ring gets a cap. For the
    // far end the last segment is number rings.size() - 2: eleven stations make ten segments, 0 to
    // 9.
    if (rings.front().size() > 1) m.face(materials.front(), rings.front());
    if (rings.back().size() > 1) m.face(materials[std::min(rings.size() - 2, materials.size() - 1)], rings.back());
}

// A ring of `radius` about (p, r) at height q, for bodies standing up.
std::vector<int> level_ring(Mesh& m, i32 p, i32 r, i32 q, i32 radius) {
    // Follows the same convention as ring(): radius zero gives a single index, which join() turns
    // into a cone.
    std::vector<int> out;
    if (radius == 0) return {m.vertex(p, q, r)};
    for (const auto& d : ring8) out.push_back(m.vertex(p + radius * d[0] / 1000, q, r + radius * d[1] / 1000));
    return out;
}

// An upright body through (height, radius) levels, closed at both ends.
void upright(Mesh& m, i32 p, i32 r, const std::vector<std::pair<i32, i32>>& levels, const std::string& material) {
    // Levels are listed in order of height. A last level of radius 0 ends the body in a point and
    // needs no cap, as on the fuel tanks and tree crowns.
    std::vector<std::vector<int>> rings;
    for (const auto& [q, radius] : levels) rings.push_back(level_ring(m, p, r, q, radius));
    for (std::size_t k = 0; k + 1 < rings.size(); ++k) join(m, rings[k], rings[k + 1], material);
    if (rings.front().size() > 1) m.face(material, rings.front());
    if (rings.back().size() > 1) m.face(material, rings.back());
}

// One chord of a lifting surface: at span position `span` (p for a wing,
// q for a fin), the other coordinate `at`, from the leading edge le to the
// trailing edge te (both r), `thick` at its thickest point.
struct Chord {
    // r grows toward the nose, so le is larger than te. `thick` is the full thickness; surface()
    // puts half on each side of `at`.
    i32 span, at, le, te, thick;
};

// Interpolates all five values together, so a cut between root and tip lies on the same tapered
// slab and the two parts meet without a step.
Chord between(const Chord& a, const Chord& b, i32 num, i32 den) {
    return {lerp(a.span, b.span, num, den), lerp(a.at, b.at, num, den), lerp(a.le, b.le, num, den),
            lerp(a.te, b.te, num, den), lerp(a.thick, b.thick, num, den)};
}

// A tapered slab from the root chord to the tip chord; `upright` for a fin
// (span along q, thickness along p).
void surface(Mesh& m, const Chord& root, const Chord& tip, const std::string& material, bool fin = false) {
    // Each chord becomes a diamond of four points: leading edge, one face, trailing edge, other
    // face. The thickest point lies 35 % of the chord behind the leading edge: for le 1750 and te
    // -300 that is 2050 * 35 / 100 = 717 back, at r = 1033.
    const auto section = [&](const Chord& c) {
        const i32 mid = c.le - (c.le - c.te) * 35 / 100;
        const auto at = [&](i32 across, i32 r) {
            // A fin swaps the two cross axes, so the same chord arithmetic serves wings and fins:
            // span goes to q and thickness to p.
            return fin ? m.vertex(c.at + across, c.span, r) : m.vertex(c.span, c.at + across, r);
        };
        // A braced list is evaluated left to right, so the vertices are numbered in the order
        // written. As plain function arguments their order would be up to the compiler and the
        // printed file could differ.
        return std::array<int, 4>{at(0, c.le), at(c.thick / 2, mid), at(0, c.te), at(-c.thick / 2, mid)};
    };
    // Four quads join matching corners of the two diamonds; the diamonds themselves then close the
    // ends, so each slab is complete without a neighbour.
    const auto a = section(root), b = section(tip);
    for (int k = 0; k < 4; ++k) m.face(material, {a[k], a[(k + 1) % 4], b[(k + 1) % 4], b[k]});
    m.face(material, {a[0], a[1], a[2], a[3]});
    m.face(material, {b[0], b[1], b[2], b[3]});
}

// A wing pair: the surface from root to tip on both sides, the outer part
// (from `band_from` of the span on) in the band colour.
void wings(Mesh& m, Chord root, Chord tip, const std::string& material, const std::string& band, i32 band_from_permille) {
    // Mirroring negates the span alone; height, edges and thickness are the same on both sides.
    for (int side : {1, -1}) {
        Chord r = root, t = tip;
        r.span *= side;
        t.span *= side;
        // At 1000 or more the band would start at the tip and have no area, so the whole wing is
        // one slab and `band` goes unused.
        if (band_from_permille >= 1000) {
            surface(m, r, t, material);
            continue;
        }
        // With 840 and type_a's spans of 450 and 5500, the band runs from p = 4692 to the tip.
        // Both slabs end in this same chord, each with vertices of its own.
        const Chord split = between(r, t, band_from_permille, 1000);
        surface(m, r, split, material);
        surface(m, split, t, band);
    }
}

// A wheel: an eight-sided disc in the q-r plane, its axle along p.
void wheel(Mesh& m, i32 p, i32 q, i32 r, i32 radius, i32 half_width, const std::string& material) {
    // The two rims are filled in step, corner k opposite corner k, as join() requires. Their
    // vertex numbers alternate in the mesh, which is harmless because the index lists keep the
    // rims apart.
    std::vector<int> a, b;
    for (const auto& d : ring8) {
        a.push_back(m.vertex(p - half_width, q + radius * d[1] / 1000, r + radius * d[0] / 1000));
        b.push_back(m.vertex(p + half_width, q + radius * d[1] / 1000, r + radius * d[0] / 1000));
    }
    join(m, a, b, material);
    m.face(material, a);
    m.face(material, b);
}

// A propeller of `blades` blades in the p-q plane about (0, q, r).
void propeller(Mesh& m, i32 p, i32 q, i32 r, i32 radius, int blades, const std::string& material) {
    // `blades` must be 3, or else at most 2, since every other value reads the two-entry table.
    // Three blades stand 120 degrees apart with the first pointing up; two lie on one diagonal.
    static constexpr int three[3][2] = {{0, 1000}, {-866, -500}, {866, -500}};
    static constexpr int two[2][2] = {{707, 707}, {-707, -707}};
    for (int k = 0; k < blades; ++k) {
        const auto& d = blades == 3 ? three[k] : two[k];
        // (vx, vy) is (ux, uy) turned by a quarter, so a blade can be described once as if it lay
        // straight. For the upward blade, along 1350 and across -70 lands at p + 70, q + 1350.
        const i32 ux = d[0], uy = d[1], vx = -d[1], vy = d[0];  // along and across the blade
        const auto at = [&](i32 along, i32 across, i32 depth) {
            return m.vertex(p + (along * ux + across * vx) / 1000, q + (along * uy + across * vy) / 1000, r - depth);
        };
        // The blade starts 180 mm from the axis and tapers from 220 mm wide to 140 at `radius`.
        // The second list is the same outline 50 mm further back.
        const std::array<int, 4> front{at(180, -110, 0), at(radius, -70, 0), at(radius, 70, 0), at(180, 110, 0)};
        const std::array<int, 4> back{at(180, -110, 50), at(radius, -70, 50), at(radius, 70, 50), at(180, 110, 50)};
        m.face(material, {front[0], front[1], front[2], front[3]});
        // Listed in the opposite direction to the front, so the two broad sides face away from
        // each other. The loop below closes the four edges between them.
        m.face(material, {back[0], back[3], back[2], back[1]});
        for (int e = 0; e < 4; ++e) m.face(material, {front[e], back[e], back[(e + 1) % 4], front[(e + 1) % 4]});
    }
}

// ----------------------------------------------------------- aircraft

struct Planform {
    // The tables in planform() fill this struct by position, so a field added or moved here must
    // be added or moved in each of them. Each table gives one fuselage material fewer than it has
    // stations, one for each segment.
    std::vector<Station> fuselage;
    std::vector<std::string> fuselage_materials;
    std::vector<Station> canopy;
    Chord wing_root, wing_tip;
    Chord tail_root, tail_tip;
    Chord fin_root, fin_top;
    i32 prop_q, prop_r, prop_radius;
    int blades;
    // Being empty or not also decides where propellers go: an empty list puts one at (prop_q,
    // prop_r), otherwise there is one on each nacelle.
    std::vector<std::array<i32, 2>> engines;  // nacelles (p, q), for the bomber
};

// Stations run from nose to tail. Any name other than the two tested gives the bomber, so a
// misspelt type is not reported. The bomber's prop_q and prop_r are zero because its propellers
// take their position from the nacelles; only its radius is used.
Planform planform(const std::string& type) {
    if (type == "type_a") {  // the side_a fighter: radial engine, broad wings
        return {{{4'560, 80, 0, 0}, {4'260, 80, 250, 250}, {4'200, 80, 500, 520}, {3'400, 60, 560, 620}, {2'300, 60, 560, 640},
                 {900, 40, 530, 610}, {-600, 60, 440, 520}, {-1'500, 90, 360, 440}, {-2'100, 110, 310, 380},
                 {-3'200, 160, 210, 260}, {-4'300, 220, 80, 110}},
                {"spinner", "cowling", "cowling", "fuselage", "fuselage", "fuselage", "fuselage", "band", "fuselage", "fuselage"},
                {{2'000, 620, 60, 40}, {1'600, 700, 300, 280}, {800, 720, 320, 310}, {0, 660, 250, 230}, {-700, 600, 50, 50}},
                {450, -330, 1'750, -300, 280},
                {5'500, 190, 900, -380, 90},
                {180, 150, -3'150, -4'200, 130},
                {1'900, 210, -3'600, -4'260, 50},
                {250, 0, -2'950, -4'350, 140},
                {1'550, 0, -3'900, -4'420, 50},
                80, 4'300, 1'350, 3, {}};
    }
    if (type == "type_b") {  // the side_b fighter: inline engine, long pointed nose, bubble canopy
        return {{{4'900, 120, 0, 0}, {4'500, 120, 180, 180}, {4'350, 110, 330, 380}, {3'300, 90, 430, 540}, {1'900, 80, 470, 600},
                 {500, 60, 470, 600}, {-900, 80, 400, 500}, {-1'800, 110, 320, 400}, {-2'500, 140, 260, 320},
                 {-3'600, 190, 170, 200}, {-4'600, 240, 70, 90}},
                {"spinner", "cowling", "cowling", "fuselage", "fuselage", "fuselage", "fuselage", "band", "fuselage", "fuselage"},
                {{700, 560, 60, 40}, {300, 680, 300, 300}, {-500, 720, 310, 320}, {-1'300, 640, 220, 200}, {-1'900, 560, 50, 40}},
                {400, -300, 1'500, -650, 260},
                {5'350, 160, 700, -450, 80},
                {170, 160, -3'500, -4'500, 120},
                {1'750, 200, -3'950, -4'560, 50},
                {260, 0, -3'300, -4'650, 130},
                {1'500, 0, -4'150, -4'700, 50},
                120, 4'650, 1'300, 3, {}};
    }
    // type_c, the bomber: glazed nose, two engines, a long body
    return {{{7'000, 0, 0, 0}, {6'700, 0, 520, 560}, {6'000, 0, 820, 900}, {4'500, 0, 900, 1'000}, {1'000, 20, 920, 1'050},
             {-2'000, 60, 820, 940}, {-3'200, 100, 640, 720}, {-4'200, 150, 480, 540}, {-5'600, 250, 280, 300},
             {-6'900, 350, 90, 100}},
            {"glass", "glass", "fuselage", "fuselage", "fuselage", "fuselage", "band", "fuselage", "fuselage"},
            {{4'600, 900, 60, 40}, {4'200, 1'020, 420, 300}, {3'200, 1'060, 440, 340}, {2'400, 960, 60, 50}},
            {700, 100, 2'600, -300, 520},
            {9'000, 560, 1'100, -200, 160},
            {300, 300, -5'000, -6'700, 160},
            {3'300, 400, -5'700, -6'800, 70},
            {400, 0, -4'600, -6'950, 200},
            {2'500, 0, -5'900, -7'050, 70},
            0, 0, 1'500, 3, {{3'100, 100}, {-3'100, 100}}};
}

// Falls back to the bomber's colours just as planform() does, so shape and colours stay paired.
// The three palettes carry the same ten names; a part given a new material needs an entry in each.
Palette aircraft_colors(const std::string& type) {
    if (type == "type_a")
        return {{"fuselage", {156, 70, 58}}, {"cowling", {128, 54, 46}}, {"wing", {170, 84, 68}}, {"band", {232, 216, 176}},
                {"tail", {140, 62, 52}}, {"spinner", {236, 206, 96}}, {"glass", {84, 118, 140}}, {"prop", {44, 42, 40}},
                {"gear", {70, 70, 68}}, {"tyre", {30, 30, 30}}};
    if (type == "type_b")
        return {{"fuselage", {164, 178, 190}}, {"cowling", {120, 136, 152}}, {"wing", {150, 164, 178}}, {"band", {60, 82, 120}},
                {"tail", {132, 146, 162}}, {"spinner", {70, 96, 150}}, {"glass", {84, 118, 140}}, {"prop", {44, 42, 40}},
                {"gear", {70, 70, 68}}, {"tyre", {30, 30, 30}}};
    return {{"fuselage", {128, 132, 100}}, {"cowling", {104, 108, 82}}, {"wing", {120, 126, 94}}, {"band", {220, 214, 190}},
            {"tail", {110, 116, 86}}, {"spinner", {60, 60, 58}}, {"glass", {96, 132, 156}}, {"prop", {44, 42, 40}},
            {"gear", {70, 70, 68}}, {"tyre", {30, 30, 30}}};
}

// Near uses every station with eight sides, a wing band, full propellers and landing gear. Any
// other detail takes the reduced path, built from the same planform so that the outline stays
// close when one mesh replaces the other.
Mesh aircraft_mesh(const Planform& f, Detail detail) {
    Mesh m;
    const bool near = detail == Detail::Near;
    if (near) {
        body(m, f.fuselage, f.fuselage_materials);
        body(m, f.canopy, {"glass"});
    } else {
        // Every second station (the ends kept), six-sided.
        std::vector<Station> stations;
        std::vector<std::string> materials;
        // A merged segment takes the material of the original segment that ends at the station
        // kept. For type_a, stations 0, 2, 4, 6, 8 and 10 remain: the one ending at 8 takes
        // material 7, the band, which now starts at station 6, while the spinner's segment ends at
        // dropped station 1 and its colour is not used.
        for (std::size_t k = 0; k < f.fuselage.size(); ++k) {
            if (k % 2 == 1 && k + 1 != f.fuselage.size()) continue;
            // The first station kept closes no segment, so it adds no material. After that k is at
            // least 2, which keeps the index from going below zero.
            if (!stations.empty()) materials.push_back(f.fuselage_materials[std::min(k, f.fuselage_materials.size()) - 1]);
            stations.push_back(f.fuselage[k]);
        }
        body(m, stations, materials, 6);
        // First, middle and last stations keep the canopy's length and about its greatest height;
        // a list of five uses entry 2, and so does a list of four.
        body(m, {f.canopy.front(), f.canopy[f.canopy.size() / 2], f.canopy.back()}, {"glass"}, 6);
    }
    wings(m, f.wing_root, f.wing_tip, "wing", "band", near ? 840 : 1000);
    wings(m, f.tail_root, f.tail_tip, "tail", "tail", 1000);
    surface(m, f.fin_root, f.fin_top, "tail", true);
    // A single-engined type carries its propeller on the nose. At reduced detail it has two blades
    // whatever the planform says.
    if (f.engines.empty()) {
        if (near) propeller(m, 0, f.prop_q, f.prop_r, f.prop_radius, f.blades, "prop");
        else propeller(m, 0, f.prop_q, f.prop_r, f.prop_radius, 2, "prop");
    }
    // Nacelles have one fixed shape, moved sideways by p and up by q. The propeller at r = 2600
    // lies within the spinner, which runs from its point at 2700 back to 2500.
    for (const auto& [p, q] : f.engines) {
        body(m, {{2'700, q, 0, 0}, {2'500, q, 300, 300}, {2'400, q, 520, 540}, {1'200, q, 560, 580}, {-1'400, q + 60, 300, 300},
                 {-2'000, q + 80, 0, 0}},
             {"spinner", "cowling", "cowling", "cowling", "cowling"}, near ? 8 : 6, p);
        propeller(m, p, q, 2'600, f.prop_radius, near ? 3 : 2, "prop");
    }
    if (near) {
        // Main wheels under the wings and a tail wheel, as the gear stands on
        // the ground: the main wheels' contact 1.28 m below the origin.
        const i32 track = f.engines.empty() ? 1'600 : 3'100;
        // `track` is the distance from the centreline to one wheel; 3100 puts the bomber's wheels
        // under its nacelles. The contact height is the axle less the radius, -950 - 330 = -1280,
        // so changing either number moves the aircraft relative to the ground.
        for (int side : {1, -1}) {
            m.box(side * track - 60, -1'000, 200, side * track + 60, f.wing_root.at, 330, "gear");
            wheel(m, side * track, -950, 250, 330, 90, "tyre");
        }
        // Measured from the last station, so the wheel follows a change of fuselage length. Its
        // lowest point is -150 - 120 = -270, about a metre above the main wheels' contact, so all
        // three touch level ground only with the nose raised.
        const i32 tail_r = f.fuselage.back().r + 500;
        m.box(-30, -200, tail_r - 40, 30, f.fuselage.back().q, tail_r + 40, "gear");
        wheel(m, 0, -150, tail_r, 120, 40, "tyre");
    }
    return m;
}

// The ground shadow: the body's outline, the wings and the tailplane, flat.
Mesh aircraft_shadow(const Planform& f) {
    Mesh m;
    // Each segment is projected straight down by using its half width and setting q to 0. At a
    // pointed nose the first two corners coincide and the quad is really a triangle.
    for (std::size_t k = 0; k + 1 < f.fuselage.size(); ++k) {
        const Station& a = f.fuselage[k];
        const Station& b = f.fuselage[k + 1];
        m.face("shadow", {m.vertex(-a.hw, 0, a.r), m.vertex(a.hw, 0, a.r), m.vertex(b.hw, 0, b.r), m.vertex(-b.hw, 0, b.r)});
    }
    // The root edges are drawn at p = 0 rather than at the root's span, so the two halves meet on
    // the centreline and leave no gap beside the body.
    for (const auto& [root, tip] : {std::pair{f.wing_root, f.wing_tip}, std::pair{f.tail_root, f.tail_tip}}) {
        for (int side : {1, -1})
            m.face("shadow", {m.vertex(0, 0, root.le), m.vertex(side * tip.span, 0, tip.le), m.vertex(side * tip.span, 0, tip.te),
                              m.vertex(0, 0, root.te)});
    }
    return m;
}

// ---------------------------------------------------------- structures

// A hangar of width 32 m (across, p) and depth 40 m (r), its doors on the
// +r face: an arched roof, a gabled one, or a flat roof with a lean-to.
Mesh hangar(int variant) {
    // Variant 0 is the arch and 1 the gable; any other value takes the flat roof, though the
    // taller walls are tied to 2 exactly. Walls start at q = 0, the ground level of the model.
    Mesh m;
    constexpr i32 half_w = 16'000, half_d = 20'000;
    const i32 wall = variant == 2 ? 8'500 : 6'000;
    m.box(-half_w, 0, -half_d, half_w, wall, half_d, "wall");
    if (variant == 0) {
        // An arch of seven strips over the walls, its ends closed.
        static constexpr int arch[8][2] = {{1000, 0}, {901, 434}, {623, 782}, {223, 975}, {-223, 975}, {-623, 782}, {-901, 434}, {-1000, 0}};
        // The table holds cosine and sine for eight points spaced evenly over half a circle, from
        // the +p wall top to the -p one. The highest points come to 6000 + 7000 * 975 / 1000 =
        // 12825.
        std::vector<int> front, back;
        for (const auto& a : arch) {
            front.push_back(m.vertex(half_w * a[0] / 1000, wall + 7'000 * a[1] / 1000, half_d));
            back.push_back(m.vertex(half_w * a[0] / 1000, wall + 7'000 * a[1] / 1000, -half_d));
        }
        for (std::size_t k = 0; k + 1 < front.size(); ++k) m.face("roof", {front[k], front[k + 1], back[k + 1], back[k]});
        m.face("wall", front);
        m.face("wall", back);
    } else if (variant == 1) {
        // The roof reaches 600 past the side walls and 400 past the ends, with its eaves 300 below
        // the wall top. The gable walls peak at 10200, under the ridge at 10500.
        const int a = m.vertex(-half_w - 600, wall - 300, half_d + 400), b = m.vertex(0, wall + 4'500, half_d + 400),
                  c = m.vertex(half_w + 600, wall - 300, half_d + 400);
        const int d = m.vertex(-half_w - 600, wall - 300, -half_d - 400), e = m.vertex(0, wall + 4'500, -half_d - 400),
                  f = m.vertex(half_w + 600, wall - 300, -half_d - 400);
        m.face("roof", {a, b, e, d});
        m.face("roof", {b, c, f, e});
        m.face("wall", {m.vertex(-half_w, wall, half_d), m.vertex(0, wall + 4'200, half_d), m.vertex(half_w, wall, half_d)});
        m.face("wall", {m.vertex(-half_w, wall, -half_d), m.vertex(0, wall + 4'200, -half_d), m.vertex(half_w, wall, -half_d)});
    } else {
        // The lean-to stands on the +p side only, 6 m wide, with its roof falling from 5200 at the
        // hangar wall to 4000 at the outer edge. structure_art() widens this variant's shadow by
        // the same 6 m.
        m.box(-half_w - 300, wall, -half_d - 300, half_w + 300, wall + 500, half_d + 300, "roof");
        m.box(half_w, 0, -half_d + 4'000, half_w + 6'000, 4'000, half_d - 8'000, "wall");
        m.face("roof", {m.vertex(half_w, 5'200, -half_d + 3'600), m.vertex(half_w + 6'400, 4'000, -half_d + 3'600),
                        m.vertex(half_w + 6'400, 4'000, half_d - 7'600), m.vertex(half_w, 5'200, half_d - 7'600)});
    }
    // The doors, standing a little proud of the front wall, and their rails.
    const i32 door_top = variant == 2 ? 7'500 : wall + (variant == 0 ? 4'500 : 2'500);
    // The 120 mm gap matters because two faces in one plane flicker when drawn. The cap at wall +
    // 3000 lowers the arched hangar's doors from 10500 to 9000, just under the arch corner at p =
    // 14416, q = 9038, so the 13 m half width stays inside the arch.
    m.face("door", {m.vertex(-13'000, 0, half_d + 120), m.vertex(13'000, 0, half_d + 120), m.vertex(13'000, std::min(door_top, wall + 3'000), half_d + 120),
                    m.vertex(-13'000, std::min(door_top, wall + 3'000), half_d + 120)});
    for (int k = -2; k <= 2; ++k) m.box(k * 5'200 - 100, 0, half_d + 120, k * 5'200 + 100, std::min(door_top, wall + 3'000), half_d + 250, "trim");
    // Windows along both sides.
    for (int side : {1, -1})
        for (int k = -3; k <= 3; ++k)
            m.face("window", {m.vertex(side * (half_w + 60), 3'200, k * 5'000 - 1'400), m.vertex(side * (half_w + 60), 3'200, k * 5'000 + 1'400),
                              m.vertex(side * (half_w + 60), 4'600, k * 5'000 + 1'400), m.vertex(side * (half_w + 60), 4'600, k * 5'000 - 1'400)});
    return m;
}

Mesh control_tower() {
    Mesh m;
    // The parts are stacked: each box starts at the height where the one below ends (4500, 4900,
    // 15000, 15600, 18400, 19000). Changing one height means moving everything above it.
    m.box(-6'000, 0, -6'000, 6'000, 4'500, 6'000, "wall");
    m.box(-6'300, 4'500, -6'300, 6'300, 4'900, 6'300, "roof");
    m.box(-2'500, 4'900, -2'500, 2'500, 15'000, 2'500, "wall");
    m.box(-4'000, 15'000, -4'000, 4'000, 15'600, 4'000, "trim");
    m.box(-3'800, 15'600, -3'800, 3'800, 18'400, 3'800, "glass");
    for (int px : {-1, 1})
        for (int rx : {-1, 1}) m.box(px * 3'850 - 120, 15'600, rx * 3'850 - 120, px * 3'850 + 120, 18'400, rx * 3'850 + 120, "trim");
    m.box(-4'400, 18'400, -4'400, 4'400, 19'000, 4'400, "roof");
    m.box(-150, 19'000, -150, 150, 24'000, 150, "mast");
    m.box(-600, 23'400, -600, 600, 23'600, 600, "trim");
    // Doors and a band of windows on the base.
    m.face("door", {m.vertex(-1'000, 0, 6'060), m.vertex(1'000, 0, 6'060), m.vertex(1'000, 2'400, 6'060), m.vertex(-1'000, 2'400, 6'060)});
    // k = 0 is left out because the door is there. The nearest windows begin at 2200 - 700 = 1500,
    // clear of the door's edge at 1000.
    for (int k = -2; k <= 2; ++k)
        if (k != 0)
            m.face("window", {m.vertex(k * 2'200 - 700, 2'000, 6'060), m.vertex(k * 2'200 + 700, 2'000, 6'060),
                              m.vertex(k * 2'200 + 700, 3'400, 6'060), m.vertex(k * 2'200 - 700, 3'400, 6'060)});
    return m;
}

Mesh barracks() {
    Mesh m;
    m.box(-4'500, 0, -13'000, 4'500, 3'500, 13'000, "wall");
    // Same scheme as the gabled hangar: the roof overhangs by 600 at the sides and 400 at the
    // ends, and the end walls peak 200 below the ridge.
    const int a = m.vertex(-5'100, 3'100, 13'400), b = m.vertex(0, 6'200, 13'400), c = m.vertex(5'100, 3'100, 13'400);
    const int d = m.vertex(-5'100, 3'100, -13'400), e = m.vertex(0, 6'200, -13'400), f = m.vertex(5'100, 3'100, -13'400);
    m.face("roof", {a, b, e, d});
    m.face("roof", {b, c, f, e});
    m.face("wall", {m.vertex(-4'500, 3'500, 13'000), m.vertex(0, 6'000, 13'000), m.vertex(4'500, 3'500, 13'000)});
    m.face("wall", {m.vertex(-4'500, 3'500, -13'000), m.vertex(0, 6'000, -13'000), m.vertex(4'500, 3'500, -13'000)});
    // The middle opening on each side is the door, which reaches down to the ground; the others
    // begin at 1300. All share the top edge at 2500 and stand 60 mm off the wall.
    for (int side : {1, -1})
        for (int k = -4; k <= 4; ++k)
            m.face(k == 0 ? "door" : "window",
                   {m.vertex(side * 4'560, k == 0 ? 0 : 1'300, k * 2'800 - 700), m.vertex(side * 4'560, k == 0 ? 0 : 1'300, k * 2'800 + 700),
                    m.vertex(side * 4'560, 2'500, k * 2'800 + 700), m.vertex(side * 4'560, 2'500, k * 2'800 - 700)});
    m.box(2'000, 5'000, -9'000, 2'800, 7'200, -8'200, "trim");  // a chimney
    return m;
}

Mesh workshop() {
    Mesh m;
    m.box(-7'000, 0, -9'000, 7'000, 6'000, 9'000, "wall");
    // The box stops at the low eave, 6000. Two end triangles and a quad on the +p side fill the
    // wedge up to 8000 beneath the single sloping roof.
    m.face("wall", {m.vertex(-7'000, 6'000, 9'000), m.vertex(7'000, 6'000, 9'000), m.vertex(7'000, 8'000, 9'000)});
    m.face("wall", {m.vertex(-7'000, 6'000, -9'000), m.vertex(7'000, 6'000, -9'000), m.vertex(7'000, 8'000, -9'000)});
    m.face("wall", {m.vertex(7'000, 6'000, -9'000), m.vertex(7'000, 6'000, 9'000), m.vertex(7'000, 8'000, 9'000), m.vertex(7'000, 8'000, -9'000)});
    m.face("roof", {m.vertex(-7'400, 5'900, -9'400), m.vertex(-7'400, 5'900, 9'400), m.vertex(7'400, 8'100, 9'400), m.vertex(7'400, 8'100, -9'400)});
    m.face("door", {m.vertex(-4'500, 0, 9'060), m.vertex(4'500, 0, 9'060), m.vertex(4'500, 5'000, 9'060), m.vertex(-4'500, 5'000, 9'060)});
    m.box(-5'500, 6'500, -6'000, -4'700, 10'500, -5'200, "trim");  // a stack
    return m;
}

Mesh fuel_tanks() {
    Mesh m;
    // Tanks of radius 2800 set 7000 apart leave 1400 between them. The ladder begins at r = 2700,
    // inside the tank's side, so that it shows no gap.
    for (int k = -1; k <= 1; ++k) {
        upright(m, k * 7'000, 0, {{0, 2'800}, {4'500, 2'800}, {5'200, 1'800}, {5'400, 0}}, "tank");
        m.box(k * 7'000 - 150, 0, 2'700, k * 7'000 + 150, 4'800, 3'100, "trim");  // a ladder
    }
    m.box(-9'000, 0, -4'000, 9'000, 900, -3'600, "wall");  // the bund wall
    m.box(-9'000, 0, 3'600, 9'000, 900, 4'000, "wall");
    return m;
}

// A line of trees across p, each a trunk and a crown of two cones.
Mesh tree_line() {
    Mesh m;
    static constexpr i32 heights[7] = {13'000, 16'000, 11'500, 15'000, 12'500, 17'000, 14'000};
    for (int k = 0; k < 7; ++k) {
        // The uneven spacing comes from k, not from a random source, so the trees are the same on
        // every run. Tree 1 stands at p = -18000 + 6000 - 600 = -12600, r = 0, and is 16000 high.
        const i32 p = -18'000 + k * 6'000 + (k % 2 == 0 ? 800 : -600);
        const i32 r = (k % 3 - 1) * 1'500;
        const i32 h = heights[k];
        // The trunk ends at h / 4 while the crown starts at h / 5, and this overlap keeps the two
        // joined at every height in the table.
        m.box(p - 300, 0, r - 300, p + 300, h / 4, r + 300, "trunk");
        upright(m, p, r, {{h / 5, 2'600}, {h / 2, 3'000}, {h * 3 / 4, 2'000}, {h, 0}}, k % 2 == 0 ? "leaves" : "leaves_dark");
    }
    return m;
}

// One palette shared by the hangars and the other buildings. It covers the names used by any of
// them, so a given building may leave some entries unused.
Palette stone() {
    return {{"wall", {170, 160, 138}}, {"roof", {92, 104, 88}}, {"door", {66, 64, 60}}, {"trim", {120, 116, 104}},
            {"window", {60, 80, 96}}, {"glass", {70, 110, 128}}, {"mast", {200, 60, 50}}, {"tank", {196, 198, 190}}};
}

}  // namespace

// The size after the push is the new vertex's number counted from 1, which is how OBJ face lines
// count. Equal positions are not merged, so a corner is shared only where a caller reuses its
// index.
int Mesh::vertex(i32 p, i32 q, i32 r) {
    vertices_.push_back({p, q, r});
    return static_cast<int>(vertices_.size());
}

// Indices are stored as given, without a check; they must be numbers this same mesh has returned.
void Mesh::face(const std::string& material, std::vector<int> indices) { faces_.push_back({material, std::move(indices)}); }

void Mesh::box(i32 p0, i32 q0, i32 r0, i32 p1, i32 q1, i32 r1, const std::string& material) {
    // Taken before the corners are added, so it is the number of corner 0. In corner i, bit 1
    // selects p1, bit 2 selects q1 and bit 4 selects r1: corner 5 is (p1, q0, r1).
    const int base = static_cast<int>(vertices_.size()) + 1;
    for (int i = 0; i < 8; ++i) vertices_.push_back({i & 1 ? p1 : p0, i & 2 ? q1 : q0, i & 4 ? r1 : r0});
    // The six sides wind alike as seen from outside, provided the first corner given is the lower
    // one on each axis; swapping the two on a single axis turns all the sides around.
    static constexpr int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& quad : quads) face(material, {base + quad[0], base + quad[1], base + quad[2], base + quad[3]});
}

void Mesh::flat(i32 p0, i32 r0, i32 p1, i32 r1, i32 q, const std::string& material) {
    face(material, {vertex(p0, q, r0), vertex(p1, q, r0), vertex(p1, q, r1), vertex(p0, q, r1)});
}

std::string Mesh::obj(const std::string& mtl_name) const {
    std::string out = "# generated mesh, units of 1 m\nmtllib " + mtl_name + "\n";
    // Faces refer to vertices by their position in this list, so it must be written in stored
    // order, without sorting or skipping.
    for (const auto& v : vertices_) out += "v " + metres(v[0]) + " " + metres(v[1]) + " " + metres(v[2]) + "\n";
    std::string current;
    // Faces stay in the order they were added, and a usemtl line is written when the material
    // differs from the face before. A material that comes back later is simply named again.
    for (const auto& [material, indices] : faces_) {
        if (material != current) {
            out += "usemtl " + material + "\n";
            current = material;
        }
        out += "f";
        for (int i : indices) out += " " + std::to_string(i);
        out += "\n";
    }
    return out;
}

// Needs at least one vertex: the limits start at opposite extremes, and subtracting them untouched
// would overflow.
std::array<i32, 3> Mesh::extents_mm() const {
    std::array<i32, 3> lo{INT32_MAX, INT32_MAX, INT32_MAX}, hi{INT32_MIN, INT32_MIN, INT32_MIN};
    for (const auto& v : vertices_) {
        // The result is ordered r, p, q (length, width, height), unlike the p, q, r of the
        // vertices. The straight taxi strip gives {120000, 16000, 0}.
        const i32 stored[3] = {v[2], v[0], v[1]};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], stored[a]), hi[a] = std::max(hi[a], stored[a]);
    }
    return {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

std::string mtl(const Palette& colors) {
    std::string out = "# generated materials\n";
    for (const auto& [name, rgb] : colors) {
        out += "newmtl " + name + "\n";
        char line[64];
        // Scales 0..255 to thousandths in integers, rounding down: 156 becomes 611 and prints as
        // 0.611, and 255 becomes 1000 and prints as 1.000.
        auto part = [](int v) { return v * 1000 / 255; };  // thousandths
        std::snprintf(line, sizeof line, "Kd %d.%03d %d.%03d %d.%03d\n", part(rgb[0]) / 1000, part(rgb[0]) % 1000,
                      part(rgb[1]) / 1000, part(rgb[1]) % 1000, part(rgb[2]) / 1000, part(rgb[2]) % 1000);
        out += line;
    }
    return out;
}

AircraftArt aircraft_art(const std::string& type) {
    // One planform feeds both details and the shadow, so a changed dimension reaches all three.
    const Planform f = planform(type);
    return {aircraft_mesh(f, Detail::Near), aircraft_mesh(f, Detail::Mid), aircraft_shadow(f), aircraft_colors(type)};
}

std::pair<Mesh, Palette> bomb_art() {
    Mesh m;
    body(m, {{900, 0, 0, 0}, {750, 0, 120, 120}, {450, 0, 175, 175}, {-350, 0, 180, 180}, {-700, 0, 110, 110}, {-900, 0, 50, 50}},
         {"nose", "body", "body", "body", "body"});
    // Four fins in a cross, and the box tail that joins them.
    surface(m, {0, 0, -550, -950, 20}, {330, 0, -720, -960, 20}, "fin");
    // A negative span puts the fin on the opposite side, and the final `true` turns a pair
    // upright. The roots start on the axis, inside the body, so no gap shows where a fin leaves
    // it.
    surface(m, {0, 0, -550, -950, 20}, {-330, 0, -720, -960, 20}, "fin");
    surface(m, {0, 0, -550, -950, 20}, {330, 0, -720, -960, 20}, "fin", true);
    surface(m, {0, 0, -550, -950, 20}, {-330, 0, -720, -960, 20}, "fin", true);
    return {m, {{"nose", {150, 60, 40}}, {"body", {86, 92, 72}}, {"fin", {70, 76, 60}}}};
}

std::vector<StructureArt> structure_art() {
    std::vector<StructureArt> out;
    for (int v = 0; v < 3; ++v) {
        // Variants 0, 1 and 2 become the endings a, b and c. The loop below builds the shadow ids
        // from the same letters, so the two must change together.
        const std::string id = std::string("world/airfield_structure_") + static_cast<char>('a' + v);
        out.push_back({id, "structure", "hangar", hangar(v), stone(), true});
    }
    for (int v = 0; v < 3; ++v) {
        Mesh shade;
        // The plate reaches 500 past the walls all round. For the variant with the lean-to, the +p
        // edge moves out to 22500, just beyond that roof's edge at 22400.
        const i32 extra = v == 2 ? 6'000 : 0;
        shade.flat(-16'500, -20'500, 16'500 + extra, 20'500, 0, "shadow");
        out.push_back({std::string("world/airfield_structure_") + static_cast<char>('a' + v) + "_shadow", "structure",
                       "hangar_shadow", shade, {{"shadow", {25, 25, 25}}}, false});
    }
    out.push_back({"world/control_tower", "structure", "tower", control_tower(), stone(), false});
    out.push_back({"world/field_barracks", "structure", "building", barracks(), stone(), false});
    out.push_back({"world/field_workshop", "structure", "building", workshop(), stone(), false});
    out.push_back({"world/fuel_tanks", "structure", "fuel_store", fuel_tanks(), stone(), false});
    Mesh straight, turn;
    // The strips lie 100 mm above q = 0, which keeps them out of the plane of ground drawn at that
    // level.
    straight.flat(-8'000, -60'000, 8'000, 60'000, 100, "asphalt");
    // The turn is two rectangles, one toward +p and one toward -r. They meet along r = -8000
    // without overlapping, so no part of the surface is drawn twice.
    turn.flat(-8'000, -8'000, 40'000, 8'000, 100, "asphalt");
    turn.flat(-8'000, -40'000, 8'000, -8'000, 100, "asphalt");
    out.push_back({"world/taxi_strip_straight_main", "structure", "taxi_strip", straight, {{"asphalt", {70, 70, 72}}}, false});
    out.push_back({"world/taxi_strip_turn_main", "structure", "taxi_strip", turn, {{"asphalt", {70, 70, 72}}}, false});
    out.push_back({"world/tree_line_near_main", "vegetation", "tree_line", tree_line(),
                   {{"trunk", {84, 64, 44}}, {"leaves", {58, 102, 50}}, {"leaves_dark", {44, 84, 42}}}, false});
    return out;
}

}  // namespace bundle_generator
