/*
 * Builds a complete development asset bundle on disk: terrain, meshes, glyph sheets, cockpit
 * overlays, sounds and the JSON documents that tie them together. Files go through one Bundle
 * object, which writes each below its root, hashes it and remembers the first failure; assets are
 * registered with it separately. Meshes adds a second record, a ledger of measured extents. The
 * JSON is assembled by plain string concatenation, one function per document. Order matters in
 * write_development_bundle: the scale contract reads the mesh ledger and the manifest reads the
 * registered assets, so both must follow the steps that fill them.
 */
#include "tools/bundle_generator/development_bundle.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "tools/bundle_generator/cockpit_glyph_art.hpp"
#include "tools/bundle_generator/controller_picture.hpp"
#include "tools/bundle_generator/mesh_art.hpp"
#include "tools/bundle_generator/overlay_art.hpp"
#include "tools/bundle_generator/png_writer.hpp"
#include "tools/bundle_generator/terrain_art.hpp"
#include "tools/sound_generator/sounds.hpp"
#include "zorv_assets/sha256.hpp"

namespace bundle_generator {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ------------------------------------------------------------------ output

struct DeclaredFile {
    std::string role;
    std::string path;
    std::string format;
    // Hex digest of the bytes handed to Bundle::write, copied into the manifest beside the path.
    std::string sha256;
};

// One manifest entry. An asset may own several files, which readers tell apart by role: a mesh has
// its .obj and .mtl, the terrain materials have three planes.
struct Asset {
    std::string asset_id;
    std::string category;
    std::string kind;
    std::vector<DeclaredFile> files;
};

// Writing a file and registering an asset are separate steps. A file passed to write() but not to
// add() exists on disk, yet does not appear in the manifest.
class Bundle {
public:
    explicit Bundle(fs::path root) : root_(std::move(root)) {}

    // The path is relative to the root and is returned unchanged, so the manifest stays valid
    // wherever the bundle directory is moved. The hash comes from the bytes in memory, without
    // reading the file back.
    DeclaredFile write(const std::string& role, const std::string& path, const std::string& format, const Bytes& bytes) {
        const fs::path target = root_ / path;
        std::error_code ec;
        // The error code is not looked at here: if the directory cannot be made, opening the file
        // below fails and the stream state reports it.
        fs::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Only the first failure is kept, since later ones are often its consequences. Writing
        // goes on regardless, and write_development_bundle returns the message at its end.
        if (!out) failure_ = failure_ ? failure_ : std::optional("cannot write " + target.string());
        return {role, path, format, zorv_assets::sha256_hex(bytes)};
    }
    // Copies the text byte for byte, so line ends stay "\n" on every platform; write() opens its
    // stream in binary mode for the same reason.
    DeclaredFile write_text(const std::string& role, const std::string& path, const std::string& format,
                            const std::string& text) {
        return write(role, path, format, Bytes(text.begin(), text.end()));
    }
    void add(Asset asset) { assets_.push_back(std::move(asset)); }
    const std::vector<Asset>& assets() const { return assets_; }
    const std::optional<std::string>& failure() const { return failure_; }

private:
    fs::path root_;
    std::vector<Asset> assets_;
    std::optional<std::string> failure_;
};

// Quotes without escaping, so a string passed here must hold no quotes, backslashes or control
// characters, or the JSON breaks.
std::string q(const std::string& s) { return "\"" + s + "\""; }
std::string n(std::int64_t v) { return std::to_string(v); }

// Makes a JSON array of strings; an empty vector gives "[]".
std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + q(items[i]);
    return out + "]";
}

std::string triple(std::int64_t a, std::int64_t b, std::int64_t c) { return "[" + n(a) + ", " + n(b) + ", " + n(c) + "]"; }

// ----------------------------------------------------------------- meshes

struct LedgerEntry {
    std::string asset_id;
    std::string category;
    std::string role;
    std::string family;
    // Size along x, y and z as the mesh itself reports it, in millimetres; contract_json derives
    // both the raw and the resolved extents from this one measurement.
    std::array<std::int32_t, 3> extents_mm;
    // When absent, the composition_group key is left out of the contract entry altogether instead
    // of being written as null.
    std::optional<std::string> group;
};

// Writes meshes through the Bundle and keeps the ledger for the scale contract. Adding a mesh
// through this class, not straight to the Bundle, is what gives it a contract entry.
class Meshes {
public:
    explicit Meshes(Bundle& bundle) : bundle_(bundle) {}

    void add(const std::string& asset_id, const std::string& category, const std::string& role,
             const std::string& family, const Mesh& mesh, const Palette& colors,
             std::optional<std::string> group = {}) {
        const std::string stem = "assets/" + asset_id;
        // The prefix guarantees a slash, so rfind always finds one. The .obj is given the bare
        // file name of its material library, because the two lie side by side:
        // aircraft/type_a_near refers to type_a_near.mtl, not to a path from the bundle root.
        const std::string name = stem.substr(stem.rfind('/') + 1);
        auto obj = bundle_.write_text("mesh_obj", stem + ".obj", "obj", mesh.obj(name + ".mtl"));
        auto mat = bundle_.write_text("mesh_mtl", stem + ".mtl", "mtl", mtl(colors));
        bundle_.add({asset_id, category, "mesh", {obj, mat}});
        ledger_.push_back({asset_id, category, role, family, mesh.extents_mm(), std::move(group)});
    }
    const std::vector<LedgerEntry>& ledger() const { return ledger_; }

private:
    // Held by reference, so the Bundle must outlive this object; write_development_bundle declares
    // it first.
    Bundle& bundle_;
    std::vector<LedgerEntry> ledger_;
};

// ---------------------------------------------------------------- glyphs

// A sheet of glyphs on a transparent ground: the core in the sheet's
// colour, the glow a one-pixel halo around it at half the colour. The
// glyphs fill their cells but for `top_margin` empty rows above them.
struct Sheet {
    std::string key;
    std::vector<std::string> glyphs;
    int cell_w;
    int cell_h;
    // Only passed on to the sheet's JSON as recommended_tracking_px; it does not change the pixels
    // or the cell positions.
    int tracking;
    std::array<std::uint8_t, 3> color;
    // Taken out of the cell height before the glyph is drawn: the medium sheet's 30-row cells with
    // a margin of 15 leave 15 rows, the same glyph height as the small sheet.
    int top_margin = 0;
};

// Draws both images of one sheet, appends their two file records to `files` and returns the
// sheet's JSON object. The caller places that object in the glyph manifest and registers the
// collected files as one asset.
std::string write_sheet(Bundle& bundle, const Sheet& sheet, std::vector<DeclaredFile>& files) {
    const int columns = 8;
    // Rounds up so that a partly filled last row still gets its space: 42 glyphs give (42 + 7) / 8
    // = 6 rows, while 8 glyphs give exactly 1.
    const int rows = (static_cast<int>(sheet.glyphs.size()) + columns - 1) / columns;
    const auto width = static_cast<std::uint32_t>(columns * sheet.cell_w);
    const auto height = static_cast<std::uint32_t>(rows * sheet.cell_h);
    // Zeroed RGBA, so pixels that are not touched below stay fully transparent.
    Bytes core(width * height * 4, 0), glow(width * height * 4, 0);
    std::string entries;
    for (std::size_t g = 0; g < sheet.glyphs.size(); ++g) {
        // Glyphs run left to right, then down. In an 11 x 15 sheet glyph 10 falls in column 2 of
        // row 1, so its cell starts at (22, 15).
        const int cx = static_cast<int>(g % columns) * sheet.cell_w;
        const int cy = static_cast<int>(g / columns) * sheet.cell_h;
        const GlyphMask art = glyph_art(sheet.glyphs[g], sheet.cell_w, sheet.cell_h - sheet.top_margin);
        // Shifts the drawing down by the margin. The halo search below asks for pixels one step
        // outside the cell, and rows within the margin become negative, so GlyphMask::at has to
        // accept coordinates beyond the mask.
        const auto lit = [&](int x, int y) { return art.at(x, y - sheet.top_margin); };
        for (int y = 0; y < sheet.cell_h; ++y) {
            for (int x = 0; x < sheet.cell_w; ++x) {
                const std::size_t at = (static_cast<std::size_t>(cy + y) * width + static_cast<std::size_t>(cx + x)) * 4;
                const bool on = lit(x, y);
                bool near = false;
                // The 3 x 3 search includes the pixel itself, so each lit pixel is also `near` and
                // the glow lies under the core as well as around it. Only pixels of this cell are
                // written, which cuts the halo at the cell's edge and keeps it out of the
                // neighbouring glyph.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) near = near || lit(x + dx, y + dy);
                if (on) core[at] = sheet.color[0], core[at + 1] = sheet.color[1], core[at + 2] = sheet.color[2], core[at + 3] = 255;
                if (near) {
                    glow[at] = sheet.color[0] / 2, glow[at + 1] = sheet.color[1] / 2, glow[at + 2] = sheet.color[2] / 2;
                    // The glow is denser beneath the core (alpha 170) and thin in the surrounding
                    // ring (alpha 70).
                    glow[at + 3] = on ? 170 : 70;
                }
            }
        }
        // cell_px is x, y, width and height in the sheet image. The advance is the full cell width
        // for each glyph, so text set from these sheets is monospaced.
        entries += std::string(g ? ",\n" : "") + "        " + q(sheet.glyphs[g]) + ": {\"cell_px\": [" + n(cx) + ", " +
                   n(cy) + ", " + n(sheet.cell_w) + ", " + n(sheet.cell_h) + "], \"advance_px\": " + n(sheet.cell_w) + "}";
    }
    const std::string base = "assets/ui/cockpit_glyphs/" + sheet.key;
    files.push_back(bundle.write("glyph_core", base + "_core.png", "png", encode_rgba_png(width, height, core)));
    files.push_back(bundle.write("glyph_glow", base + "_glow.png", "png", encode_rgba_png(width, height, glow)));
    return "{\n      \"sheet_id\": " + q(sheet.key) + ",\n      \"core_path\": " + q(base + "_core.png") +
           ",\n      \"glow_path\": " + q(base + "_glow.png") + ",\n      \"recommended_tracking_px\": " + n(sheet.tracking) +
           ",\n      \"glyphs\": {\n" + entries + "\n      }\n    }";
}

// The sheets' cells are sized for the scale each instrument draws them at:
// every font dot covers at least one screen pixel at 640 x 480 (the small,
// medium and stencil text two sheet pixels a dot, the large digits three).
// The medium sheet writes the gun ammunition count, whose cells' top edge
// the client places at y 396 of the cockpit space, over the cartridge icon
// (y 379 to 403): its glyphs sit 15 rows (8.4 units) lower in their cells,
// so that the count reads below the icon.
void write_glyph_sheets(Bundle& bundle) {
    // The space comes first and takes a cell of its own, so text can be set without a special case
    // for blanks. With ten digits, 26 letters and five marks the text sheets hold 42 glyphs.
    std::vector<std::string> text_glyphs = {" "};
    for (char c = '0'; c <= '9'; ++c) text_glyphs.push_back(std::string(1, c));
    for (char c = 'A'; c <= 'Z'; ++c) text_glyphs.push_back(std::string(1, c));
    for (const char* c : {"-", ".", ":", "/", "%"}) text_glyphs.push_back(c);
    std::vector<std::string> digits = {" "};
    for (char c = '0'; c <= '9'; ++c) digits.push_back(std::string(1, c));
    digits.push_back("-");
    // The values follow the order of Sheet's fields; a row that stops at the colour gets a top
    // margin of 0. The key also becomes the file name and the JSON key, so no two sheets may share
    // one.
    const Sheet text_sheets[] = {
        {"avionics_small", text_glyphs, 11, 15, 1, {120, 240, 140}},
        {"avionics_medium", text_glyphs, 11, 30, 1, {120, 240, 140}, 15},
        {"avionics_large_numeric", digits, 16, 22, 1, {240, 220, 120}},
        {"compass_mechanical", {" ", "N", "E", "S", "W", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 11, 15, 0, {230, 230, 220}},
        {"kill_skull", {"kill_skull_closed", "kill_skull_open"}, 24, 24, 0, {240, 240, 230}},
        {"panel_stencil", text_glyphs, 11, 15, 1, {220, 210, 180}},
    };
    // Icons use the same layout as text, with descriptive names instead of characters. These two
    // sheets stand beside "sheets" in the manifest, not inside it, and so are written separately
    // below.
    const Sheet icons{"cockpit_icons", {"autopilot_level", "autopilot_climb", "autopilot_orbit"}, 16, 16, 0, {120, 220, 240}};
    const Sheet bombs{"bomb_loadout_icons", {"bomb_unfilled", "bomb_filled"}, 12, 16, 1, {240, 180, 90}};
    std::vector<DeclaredFile> files;
    std::string sheets_json;
    // Each call appends to `files` as well as returning JSON, so the order of the calls is also
    // the order of the file records.
    for (std::size_t i = 0; i < std::size(text_sheets); ++i)
        sheets_json += std::string(i ? ",\n" : "") + "    " + q(text_sheets[i].key) + ": " + write_sheet(bundle, text_sheets[i], files);
    const std::string icons_json = write_sheet(bundle, icons, files);
    const std::string bombs_json = write_sheet(bundle, bombs, files);
    const std::string manifest = "{\n  \"sheets\": {\n" + sheets_json + "\n  },\n  \"icons\": " + icons_json +
                                 ",\n  \"bomb_loadout_icons\": " + bombs_json + "\n}\n";
    // The manifest can only be written once the sheets have returned their JSON, but it goes to
    // the front of the list, making it the first of the asset's 17 files: one manifest and two
    // images for each of eight sheets.
    files.insert(files.begin(), bundle.write_text("glyph_manifest", "assets/ui/cockpit_glyphs/cockpit_glyphs_manifest.json",
                                                  "json", manifest));
    bundle.add({"ui/cockpit_glyphs", "ui", "glyph_sheets", files});
}

// ----------------------------------------------------------------- terrain

// The world palette, laid out as the renderer and the map read it: entries
// 16 to 31 the smoke greys (puffs age on through 32 to 39, kept light), each
// terrain material m with its four distance variants m + 1 to m + 4 fading
// towards the haze, and entries 224 to 255 the sky from the zenith to the
// horizon (249 the horizon's sky line). Unused entries are a neutral grey.
Bytes terrain_palette() {
    // 256 entries of three bytes, red, green and blue, all starting at the neutral 128. Later
    // writes simply replace earlier ones, so where two ranges overlap the last call wins.
    Bytes palette(768, 128);
    const auto set = [&](int index, std::array<int, 3> c) {
        // Components are narrowed to a byte without clamping, so callers must keep them within 0
        // to 255.
        for (int k = 0; k < 3; ++k) palette[static_cast<std::size_t>(index * 3 + k)] = static_cast<std::uint8_t>(c[k]);
    };
    static constexpr int smoke[16] = {0, 16, 32, 44, 60, 77, 93, 109, 121, 138, 154, 170, 186, 199, 215, 231};
    for (int i = 0; i < 16; ++i) set(16 + i, {smoke[i], smoke[i], smoke[i]});
    for (int i = 32; i < 40; ++i) set(i, {231, 231, 231});
    constexpr std::array<int, 3> haze{150, 166, 170};
    const auto ramp = [&](int material, std::array<int, 3> near) {
        for (int k = 0; k < 5; ++k) {
            std::array<int, 3> c{};
            // Each step moves 3/20 of the way to the haze, reaching 60 percent at k = 4; k = 0
            // keeps the base colour exactly. For a red of 84 and a haze of 150, step 1 gives 84 +
            // 66 * 3 / 20 = 93 and step 4 gives 123. The multiplication comes first so that the
            // integer division loses less, and a component brighter than the haze falls towards it
            // in the same way.
            for (int ch = 0; ch < 3; ++ch) c[ch] = near[ch] + (haze[ch] - near[ch]) * k * 3 / 20;
            set(material + k, c);
        }
    };
    using namespace material;
    // Gives a material a second, slightly darker look at `alternate` entries further on. Each ramp
    // fills five consecutive entries, so a new material needs five free ones at both places.
    const auto pair = [&](int m, std::array<int, 3> base, std::array<int, 3> alt) {
        ramp(m, base);
        ramp(m + alternate, alt);
    };
    pair(grass, {84, 128, 62}, {76, 120, 56});
    pair(hills, {96, 116, 70}, {88, 108, 64});
    pair(high_ground, {124, 118, 96}, {114, 108, 88});
    pair(summit, {214, 212, 200}, {200, 198, 188});
    pair(farmland, {156, 146, 84}, {132, 138, 70});
    pair(forest, {44, 84, 44}, {38, 74, 40});
    pair(rock, {126, 112, 96}, {112, 100, 86});
    pair(airfield, {104, 142, 76}, {98, 136, 70});
    pair(runway, {142, 138, 126}, {134, 130, 120});
    // Water: the lakes (121) and rivers (122) share one colour and one ramp.
    set(lake, {46, 88, 150});
    // Fills 122 to 126 with the river code given above. A lake's distance variants, 122 to 125,
    // then fall within this ramp, which is why the lake itself needs only its single entry.
    ramp(river, {46, 88, 150});
    ramp(181, {90, 106, 66});  // river banks where the river is not drawn as water
    static constexpr int sky[32][3] = {
        {75, 120, 190},  {76, 121, 190},  {78, 122, 191},  {81, 124, 192},  {83, 126, 193},  {86, 128, 194},
        {89, 130, 195},  {92, 133, 196},  {96, 135, 197},  {99, 138, 198},  {103, 141, 200}, {107, 144, 201},
        {111, 147, 202}, {115, 150, 204}, {119, 153, 205}, {123, 156, 207}, {128, 159, 208}, {132, 163, 210},
        {137, 166, 212}, {142, 170, 213}, {146, 173, 215}, {151, 177, 217}, {156, 180, 218}, {161, 184, 220},
        {166, 188, 222}, {171, 192, 224}, {177, 196, 225}, {182, 200, 227}, {187, 204, 229}, {193, 208, 231},
        {198, 212, 233}, {204, 216, 235}};
    // The table runs from the darkest blue at entry 224 to the palest at 255, so reordering its
    // rows would turn the sky gradient around.
    for (int k = 0; k < 32; ++k) set(224 + k, {sky[k][0], sky[k][1], sky[k][2]});
    return palette;
}

// Shifts the bytes out lowest first, so the file is little-endian whatever the host's byte order.
// The cast to unsigned comes before the shift so that negative heights keep their two's complement
// bits: -2 becomes FE FF FF FF.
Bytes le32(const std::vector<std::int32_t>& values) {
    Bytes out;
    out.reserve(values.size() * 4);
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return out;
}

// Writes the grid's arrays as raw planes without headers. Their dimensions, cell size and bias are
// found only in world_json, which must therefore be given the same grid.
void write_terrain(Bundle& bundle, const TerrainGrid& grid) {
    bundle.add({"terrain/height_samples", "terrain", "height_field",
                {bundle.write("height_samples", "assets/terrain/heights.i32", "i32_le", le32(grid.heights))}});
    // The three planes form one asset and differ by file role; the world definition names
    // terrain/materials for all three.
    bundle.add({"terrain/materials", "terrain", "material_planes",
                {bundle.write("terrain_tri_byte_a", "assets/terrain/tri_a.bin", "u8", grid.tri_a),
                 bundle.write("terrain_tri_byte_b", "assets/terrain/tri_b.bin", "u8", grid.tri_b),
                 bundle.write("terrain_diagonal_selector", "assets/terrain/diagonal.bin", "u8", grid.diagonal)}});
    bundle.add({"terrain/palette", "terrain", "palette",
                {bundle.write("palette_bin", "assets/terrain/palette.bin", "rgb24", terrain_palette())}});
    std::string polylines;
    // Each river becomes one polyline with its own width and tier, its points kept in the order
    // river_lines gives them.
    for (const RiverLine& river : river_lines(grid)) {
        std::string points;
        for (const auto& p : river.points)
            points += std::string(points.empty() ? "" : ", ") + "{\"x_mm\": " + n(p[0]) + ", \"y_mm\": " + n(p[1]) +
                      ", \"z_mm\": " + n(p[2]) + "}";
        polylines += std::string(polylines.empty() ? "" : ",\n") + "    {\"width_mm\": " + n(river.width_mm) +
                     ", \"tier\": " + n(river.tier) + ", \"points\": [" + points + "]}";
    }
    bundle.add({"world/rivers", "world", "river_network",
                {bundle.write_text("river_network", "assets/world/rivers.json", "json",
                                   "{\n  \"version\": 1,\n  \"polylines\": [\n" + polylines + "\n  ]\n}\n")}});
}

// ------------------------------------------------------------------ world

// An airfield's service slots: the hangar row south-facing onto the runway,
// the tower, the barracks, the workshop, the fuel store and a refuelling
// point; offsets from the field centre, the runway along x through it.
struct Service {
    // Appended to the field id to form the slot id, as in "west_main_tower", so names must be
    // unique within the table.
    const char* name;
    const char* asset;  // empty: no model
    // Offsets in millimetres and yaw in degrees, the same for each field whichever way its runway
    // is used.
    std::int32_t x, y, yaw;
    // Type 1 marks the hangars, the only slots that field_json gives state values.
    int type;
};
// The position in this table is written out as slot_index, so inserting or moving a row renumbers
// the slots behind it.
constexpr Service services[] = {
    {"hangar_0", "world/airfield_structure_a", -90'000, 250'000, 270, 1},
    {"hangar_1", "world/airfield_structure_b", -45'000, 250'000, 270, 1},
    {"hangar_2", "world/airfield_structure_c", 0, 250'000, 270, 1},
    {"tower", "world/control_tower", 120'000, 220'000, 0, 2},
    {"barracks", "world/field_barracks", -220'000, 300'000, 0, 2},
    {"workshop", "world/field_workshop", 60'000, 290'000, 270, 2},
    {"fuel_store", "world/fuel_tanks", 200'000, 310'000, 0, 3},
    {"refuel", "", 150'000, 120'000, 0, 3},
};

// Hangar row of the layout (the scale contract says the same).
constexpr std::int32_t hangar_row_y = 250'000;
// These constants repeat the hangar rows of the table above and must be changed together with
// them: -90'000 + 45'000 * i gives -90'000, -45'000 and 0 for the three hangars. The contract also
// states the count of 3 as a literal.
constexpr std::int32_t hangar_spacing = 45'000;
constexpr std::int32_t hangar_first_x = -90'000;

// Builds one entry of the world's "fields" array: the field's own data, its service slots from the
// shared table and four computed spawn places.
std::string field_json(const FieldSite& field) {
    std::string slots;
    for (std::size_t s = 0; s < std::size(services); ++s) {
        const Service& service = services[s];
        slots += std::string(s ? ",\n       " : "") + "{\"slot_id\": " + q(field.field_id + "_" + service.name) +
                 ", \"slot_index\": " + n(static_cast<std::int64_t>(s)) + ", \"slot_type\": " + n(service.type);
        if (service.type == 1) slots += ", \"state_current\": 100, \"state_threshold\": 30, \"state_max\": 100";
        // Tests the first character, so the pointer itself must not be null. A slot with an empty
        // asset name gets neither asset_id nor scale_milli, but keeps its offset and yaw.
        if (*service.asset) slots += ", \"asset_id\": " + q(service.asset);
        slots += ", \"offset_mm\": " + triple(service.x, service.y, 0) + ", \"yaw_degrees\": " + n(service.yaw);
        if (*service.asset) slots += ", \"scale_milli\": 1000";
        slots += "}";
    }
    // Four places at the runway's threshold, two abreast, facing down it.
    const std::int32_t toward = field.takeoff_yaw_degrees == 0 ? 1 : -1;
    std::string spawns;
    for (int s = 0; s < 4; ++s) {
        // s / 2 picks the row and s % 2 the side. For a take-off towards +x, places 0 and 1 stand
        // at x = -820'000 and places 2 and 3 at -775'000, 45 m further down the runway, each pair
        // 12 m either side of the centre line. For the other direction x changes sign.
        const std::int32_t x = -toward * (820'000 - (s / 2) * 45'000), y = s % 2 == 0 ? 12'000 : -12'000;
        spawns += std::string(s ? ", " : "") + "{\"slot_id\": " + q(field.field_id + "_spawn_" + n(s)) +
                  ", \"offset_mm\": " + triple(x, y, 0) + ", \"yaw_degrees\": " + n(field.takeoff_yaw_degrees) + "}";
    }
    // The pad size is halved because the client is given extents measured from the centre, whereas
    // the scale contract states the full size.
    return "    {\"field_id\": " + q(field.field_id) + ", \"display_name\": " + q(field.display_name) + ", \"side_id\": " +
           q(field.side_id) + ", \"center_mm\": [" + n(field.x_mm) + ", " + n(field.y_mm) +
           "], \"detail_half_extents_mm\": [" + n(field_pad_width_mm / 2) + ", " + n(field_pad_height_mm / 2) +
           "],\n     \"service_slots\": [" + slots + "],\n     \"spawn_slots\": [" + spawns + "]}";
}

// Makes a construct of three tree lines at (0, 0), (9'000, 38'000) and (18'000, 76'000) from the
// anchor, turned by 0, 12 and 24 degrees so that they do not look like copies in a row. A null
// category leaves the semantic_category key out; `kind` must not be null.
std::string trees_json(const std::string& id, const char* kind, std::int64_t x, std::int64_t y, std::int64_t yaw,
                       const char* category) {
    std::string children;
    for (int k = 0; k < 3; ++k) {
        children += std::string(k ? ", " : "") + "{\"child_id\": \"line_" + n(k) +
                    "\", \"asset_id\": \"world/tree_line_near_main\", \"offset_mm\": " + triple(k * 9'000, k * 38'000, 0) +
                    ", \"yaw_degrees\": " + n(k * 12) + ", \"scale_milli\": 1000" +
                    (category ? std::string(", \"semantic_category\": ") + q(category) : std::string()) +
                    ", \"semantic_confidence\": \"high\"}";
    }
    return "    {\"construct_id\": " + q(id) + ", \"anchor_mm\": " + triple(x, y, 0) + ", \"yaw_degrees\": " + n(yaw) +
           ", \"kind\": " + q(kind) + ", \"children\": [" + children + "]}";
}

// Assembles the world definition. Each field contributes its own entry and three constructs around
// its centre: an apron and two groups of trees. The free-standing groves follow.
std::string world_json(const TerrainGrid& grid) {
    std::string fields, constructs;
    for (const FieldSite& field : field_sites()) {
        fields += std::string(fields.empty() ? "" : ",\n") + field_json(field);
        // Widened to 64 bits before the offsets below are added.
        const std::int64_t cx = field.x_mm, cy = field.y_mm;
        constructs += std::string(constructs.empty() ? "" : ",\n") + "    {\"construct_id\": " + q(field.field_id + "_apron") +
                      ", \"anchor_mm\": " + triple(cx, cy + 150'000, 0) + ", \"yaw_degrees\": 0, \"kind\": \"airfield_apron\", " +
                      "\"children\": [{\"child_id\": \"taxi_1\", \"asset_id\": \"world/taxi_strip_straight_main\", "
                      "\"offset_mm\": [-45000, 0, 0], \"yaw_degrees\": 90, \"scale_milli\": 1000}, "
                      "{\"child_id\": \"taxi_2\", \"asset_id\": \"world/taxi_strip_turn_main\", \"offset_mm\": [60000, 0, 0], "
                      "\"yaw_degrees\": 0, \"scale_milli\": 1000}]},\n" +
                      trees_json(field.field_id + "_trees", "active_trees", cx - 700'000, cy + 650'000, 0, nullptr) + ",\n" +
                      trees_json(field.field_id + "_edge", "field_edge", cx + 400'000, cy - 1'150'000, 90,
                                 "field_edge_vegetation");
    }
    // Woods by the lakes and along the rivers.
    static constexpr std::int64_t groves[][3] = {{-2'200'000, -4'800'000, 20}, {-5'600'000, -3'600'000, 75},
                                                 {-6'900'000, 7'400'000, 40},  {1'500'000, 4'300'000, 110},
                                                 {-3'000'000, -9'000'000, 5},  {6'500'000, 4'600'000, 60}};
    // Each grove begins with a comma, which relies on at least one field having put constructs in
    // the list before it.
    for (std::size_t g = 0; g < std::size(groves); ++g)
        constructs += ",\n" + trees_json("grove_" + n(static_cast<std::int64_t>(g)), "active_trees", groves[g][0], groves[g][1],
                                         groves[g][2], nullptr);
    // Width and height both come from grid.samples and both biases from grid.bias_mm, since the
    // terrain is square and centred alike on both axes. The asset ids, the default spawn field and
    // the side ids are literals, so renaming any of them where they are registered or defined
    // means changing them here too.
    return "{\n  \"schema_version\": \"1\",\n  \"world_id\": \"skarnveil_dev_world\",\n"
           "  \"terrain\": {\"width\": " + n(grid.samples) + ", \"height\": " + n(grid.samples) +
           ", \"cell_size_mm\": " + n(grid.cell_mm) + ", \"world_x_bias_mm\": " + n(grid.bias_mm) +
           ", \"world_y_bias_mm\": " + n(grid.bias_mm) +
           ", \"sample_format\": \"i32_le\", \"height_samples_asset_id\": \"terrain/height_samples\", "
           "\"tri_byte_a_asset_id\": \"terrain/materials\", \"tri_byte_b_asset_id\": \"terrain/materials\", "
           "\"diagonal_selector_asset_id\": \"terrain/materials\"},\n"
           "  \"presentation\": {\"projection_center_px\": [320, 240], \"projection_scale_px\": [480, 480], "
           "\"palette_asset_id\": \"terrain/palette\", \"near_band_max_mm\": 2000000, \"mid_band_max_mm\": 8000000, "
           "\"far_band_max_mm\": 24000000, \"contact_label_max_distance_mm\": 6000000},\n"
           "  \"default_spawn_field_id\": \"west_main\",\n"
           "  \"sides\": [{\"side_id\": \"side_a\", \"display_name\": \"Western Wing\"}, "
           "{\"side_id\": \"side_b\", \"display_name\": \"Eastern Wing\"}],\n"
           "  \"fields\": [\n" + fields + "\n  ],\n  \"constructs\": [\n" + constructs + "\n  ]\n}\n";
}

// Scale contract: a ledger entry for every mesh, two unit families, one
// airfield layout and rules that hold.
std::string contract_json(const std::vector<LedgerEntry>& ledger) {
    std::string entries;
    // Longest extent by asset id, filled by the loop and looked up afterwards for the reference
    // assets of the unit families.
    std::map<std::string, std::int32_t> longest_of;
    for (const auto& e : ledger) {
        const std::int32_t longest = std::max({e.extents_mm[0], e.extents_mm[1], e.extents_mm[2]});
        longest_of[e.asset_id] = longest;
        // One OBJ unit counts as 1000 mm, hence the scale of 1000000 milli. Raw extents are whole
        // units with the remainder dropped, so 12'700 mm is given as 12 raw, while the resolved
        // extents keep the exact millimetres.
        entries += std::string(entries.empty() ? "" : ",\n") + "    {\"asset_id\": " + q(e.asset_id) +
                   ", \"asset_category\": " + q(e.category) + ", \"semantic_role\": " + q(e.role) +
                   ", \"unit_family_id\": " + q(e.family) + ", \"raw_extents_obj_units\": " +
                   triple(e.extents_mm[0] / 1000, e.extents_mm[1] / 1000, e.extents_mm[2] / 1000) +
                   ", \"resolved_scale_milli\": 1000000, \"resolved_extents_mm\": " +
                   triple(e.extents_mm[0], e.extents_mm[1], e.extents_mm[2]) + ", \"resolved_longest_mm\": " + n(longest) +
                   ", \"confidence\": \"measured\"" + (e.group ? ", \"composition_group\": " + q(*e.group) : std::string()) + "}";
    }
    // May only be called once the loop has filled longest_of, and only for an id in the ledger:
    // operator[] would insert a missing id with a length of 0, and the family would be calibrated
    // to nothing.
    const auto family = [&](const char* id, const char* reference) {
        return std::string("    {\"unit_family_id\": \"") + id + "\", \"reference_asset_id\": \"" + reference +
               "\", \"reference_physical_longest_mm\": " + n(longest_of[reference]) +
               ", \"reference_raw_longest_extent_obj_units\": " + n(longest_of[reference] / 1000) +
               ", \"resolved_scale_milli\": 1000000, \"calibration_status\": \"measured\"}";
    };
    // Western fields are matched by the prefix "west_", so a new one is covered at once, but
    // eastern fields are listed one by one and a new one must be added here. In the rules 1000
    // milli is a ratio of one: the hangar row and the runway may be at most as long as the pad is
    // wide, and the aircraft's y extent must be between a tenth and the whole of the hangar's.
    return "{\n  \"schema_version\": \"1\",\n  \"world_id\": \"skarnveil_dev_world\",\n"
           "  \"default_unit_family_id\": \"aircraft_metric\",\n  \"unit_families\": [\n" +
           family("aircraft_metric", "aircraft/type_a_near") + ",\n" +
           family("structure_metric", "world/airfield_structure_a") + "\n  ],\n"
           "  \"mesh_entries\": [\n" + entries + "\n  ],\n"
           "  \"layout_families\": [\n    {\"layout_id\": \"standard_field\", \"field_pad_size_mm\": [" +
           n(field_pad_width_mm) + ", " + n(field_pad_height_mm) + "], \"runway_size_mm\": [" + n(runway_length_mm) + ", " +
           n(runway_width_mm) + "], \"runway_offset_mm\": [0, 0], \"hangar_rows\": [{\"row_id\": \"apron_row\", \"count\": 3, "
           "\"center_offset_y_mm\": " + n(hangar_row_y) + ", \"column_spacing_mm\": " + n(hangar_spacing) +
           ", \"first_center_offset_x_mm\": " + n(hangar_first_x) + ", \"hangar_composition_group\": \"hangar_standard\"}]}\n  ],\n"
           "  \"field_layout_assignments\": [\n"
           "    {\"assignment_id\": \"west_fields\", \"layout_id\": \"standard_field\", \"field_id_prefixes\": [\"west_\"]},\n"
           "    {\"assignment_id\": \"east_fields\", \"layout_id\": \"standard_field\", \"field_ids\": [\"east_main\", "
           "\"east_plateau\"]}\n  ],\n"
           "  \"relationship_rules\": [\n"
           "    {\"rule_id\": \"hangar_row_fits_pad\", \"rule_type\": \"max_ratio\", "
           "\"lhs_selector\": \"layout:standard_field:hangar_row_span_x\", \"rhs_selector\": "
           "\"layout:standard_field:field_pad_width\", \"axis\": \"scalar\", \"max_ratio_milli\": 1000},\n"
           "    {\"rule_id\": \"runway_fits_pad\", \"rule_type\": \"max_ratio\", "
           "\"lhs_selector\": \"layout:standard_field:runway_length\", \"rhs_selector\": "
           "\"layout:standard_field:field_pad_width\", \"axis\": \"scalar\", \"max_ratio_milli\": 1000},\n"
           "    {\"rule_id\": \"aircraft_fits_hangar\", \"rule_type\": \"ratio_range\", "
           "\"lhs_selector\": \"asset:aircraft/type_c_near\", \"rhs_selector\": \"asset:world/airfield_structure_a\", "
           "\"axis\": \"y\", \"min_ratio_milli\": 100, \"max_ratio_milli\": 1000}\n  ]\n}\n";
}

// Lists what has been registered with the bundle so far, in the order it was added, so it must run
// after the last add(). The profiles only refer to assets by id; nothing here checks that those
// ids are among the assets listed.
std::string manifest_json(const Bundle& bundle, const std::vector<std::string>& types, const std::vector<std::string>& sound_ids) {
    std::string assets_json;
    for (std::size_t a = 0; a < bundle.assets().size(); ++a) {
        const auto& asset = bundle.assets()[a];
        std::string files;
        for (std::size_t f = 0; f < asset.files.size(); ++f) {
            const auto& file = asset.files[f];
            files += std::string(f ? ",\n" : "") + "        {\"role\": " + q(file.role) + ", \"path\": " + q(file.path) +
                     ", \"format\": " + q(file.format) + ", \"sha256\": " + q(file.sha256) + "}";
        }
        assets_json += std::string(a ? ",\n" : "") + "    {\n      \"asset_id\": " + q(asset.asset_id) +
                       ",\n      \"category\": " + q(asset.category) + ",\n      \"kind\": " + q(asset.kind) +
                       ",\n      \"status\": \"resolved\",\n      \"files\": [\n" + files + "\n      ]\n    }";
    }
    std::string aircraft_json;
    for (std::size_t i = 0; i < types.size(); ++i) {
        // Binding ids are rebuilt from the type name, not looked up: type_a gives
        // aircraft/type_a_near and ui/cockpit/type_a_forward. The suffixes must stay the same as
        // those used when write_development_bundle registers the meshes and views.
        const std::string b = "aircraft/" + types[i], ui = "ui/cockpit/" + types[i];
        aircraft_json += std::string(i ? ",\n" : "") + "      {\"aircraft_id\": " + q(b) + ", \"bindings\": {\"mesh_near\": " +
                         q(b + "_near") + ", \"mesh_mid\": " + q(b + "_mid") + ", \"mesh_shadow\": " + q(b + "_shadow") +
                         ", \"view_overlay_forward\": " + q(ui + "_forward") + ", \"view_overlay_left\": " + q(ui + "_left") +
                         ", \"view_overlay_right\": " + q(ui + "_right") + ", \"view_overlay_rear_down\": " +
                         q(ui + "_rear_down") + "}}";
    }
    // Bundle id, version and generation time are fixed text, so regenerating from unchanged
    // content gives an unchanged manifest.
    return "{\n  \"schema_version\": \"1\",\n  \"bundle_id\": \"skarnveil_dev_runtime\",\n  \"bundle_version\": \"0.2.0\",\n"
           "  \"generated_at_utc\": \"2026-01-01T00:00:00Z\",\n  \"asset_root\": \"assets\",\n"
           "  \"notes\": [\"Development bundle made by tools/bundle_generator; regenerate it rather than editing it.\"],\n"
           "  \"assets\": [\n" + assets_json + "\n  ],\n  \"profiles\": {\n    \"aircraft\": [\n" + aircraft_json +
           "\n    ],\n    \"ui\": [{\"profile_id\": \"ui/cockpit\", \"asset_ids\": [\"ui/cockpit_glyphs\"]}],\n"
           "    \"world\": [{\"profile_id\": \"world/canonical\", \"asset_ids\": " +
           list({"world/definition", "world/scale_contract", "world/rivers", "terrain/height_samples", "terrain/materials",
                 "terrain/palette"}) +
           "}],\n    \"audio\": [{\"profile_id\": \"audio/default\", \"asset_ids\": " + list(sound_ids) + "}]\n  }\n}\n";
}

}  // namespace

// Generates the whole bundle below `root`, replacing whatever is there, and returns the first
// error as text. A failed write does not stop the run or remove files already written.
std::expected<void, std::string> write_development_bundle(const std::filesystem::path& root, const BundleOptions& options) {
    // Checked before anything is deleted, so a bad option leaves an existing bundle untouched.
    if (options.terrain_density < 1 || options.terrain_density > 8)
        return std::unexpected(std::string("terrain density must be 1 to 8"));
    std::error_code ec;
    // Empties the directory so that files of an earlier run cannot linger unlisted. This deletes
    // everything below `root`, which must therefore be a directory kept for the bundle alone.
    fs::remove_all(root, ec);
    // create_directories also returns false when the directory already exists, so only false
    // together with an error code counts as failure.
    if (!fs::create_directories(root, ec) && ec) return std::unexpected("cannot create " + root.string() + ": " + ec.message());
    Bundle bundle(root);
    Meshes meshes(bundle);

    // This one grid feeds both the height and material planes and, further down, the world
    // definition, which keeps the stated dimensions in step with the samples.
    const TerrainGrid grid = make_terrain(options.terrain_density);
    write_terrain(bundle, grid);

    // Aircraft with their cockpit views, the bomb, the structures.
    const std::vector<std::string> types = {"type_a", "type_b", "type_c"};
    // The index t also selects the overlay drawing for the type, so the order of `types` matters
    // as well as the names.
    for (std::size_t t = 0; t < types.size(); ++t) {
        const AircraftArt art = aircraft_art(types[t]);
        const std::string base = "aircraft/" + types[t];
        meshes.add(base + "_near", "aircraft", "aircraft_near", "aircraft_metric", art.near, art.colors);
        meshes.add(base + "_mid", "aircraft", "aircraft_mid", "aircraft_metric", art.mid, art.colors);
        // The shadow mesh gets a palette of its own with the single dark material "shadow" in
        // place of the aircraft's colours.
        meshes.add(base + "_shadow", "aircraft", "aircraft_shadow", "aircraft_metric", art.shadow, {{"shadow", {20, 20, 20}}});
        // The names become the ends of the asset ids and must match the view_overlay bindings in
        // manifest_json.
        static constexpr std::pair<const char*, OverlayView> views[] = {{"forward", OverlayView::Forward},
                                                                        {"left", OverlayView::Left},
                                                                        {"right", OverlayView::Right},
                                                                        {"rear_down", OverlayView::RearDown}};
        for (const auto& [name, view] : views) {
            const std::string id = "ui/cockpit/" + types[t] + "_" + name;
            // The same view is stored in two formats under one asset, told apart by the roles
            // bitmap and bitmap_png.
            bundle.add({id, "ui", "cockpit_overlay",
                        {bundle.write("bitmap", "assets/" + id + ".bmp", "bmp", overlay_bmp(view, static_cast<int>(t))),
                         bundle.write("bitmap_png", "assets/" + id + ".png", "png", overlay_png(view, static_cast<int>(t)))}});
        }
    }
    const auto [bomb, bomb_colors] = bomb_art();
    meshes.add("aircraft/ordnance/bomb_body", "ordnance", "bomb", "aircraft_metric", bomb, bomb_colors);
    // Hangars carry the group "hangar_standard", the name by which the contract's hangar row
    // refers to them; other structures have no group.
    for (const StructureArt& s : structure_art())
        meshes.add(s.asset_id, s.category, s.role, "structure_metric", s.mesh, s.colors,
                   s.hangar ? std::optional<std::string>("hangar_standard") : std::nullopt);

    write_glyph_sheets(bundle);

    // Sound effects, all bound by the audio profile.
    std::vector<std::string> sound_ids;
    for (const auto& sound : sound_generator::generate_sounds()) {
        bundle.add({sound.asset_id, "audio", "audio_sample",
                    {bundle.write("primary_wav", "assets/audio/" + sound.file_name, "wav", sound.wav)}});
        // Collected in step with the assets, so the audio profile lists exactly the sounds that
        // were registered.
        sound_ids.push_back(sound.asset_id);
    }

    // The controller picture of the control help: a program image kept
    // beside the bundle's assets, not one of them.
    bundle.write("controller_help", "assets/ui/controller_help.png", "png", controller_picture_png());

    bundle.add({"world/definition", "world", "world_definition",
                {bundle.write_text("world_definition", "assets/world/canonical_world.json", "json", world_json(grid))}});
    // Must come after the last meshes.add(), or the contract would lack the meshes added later.
    bundle.add({"world/scale_contract", "world", "world_scale_contract",
                {bundle.write_text("world_scale_contract", "assets/world/world_scale_contract.json", "json",
                                   contract_json(meshes.ledger()))}});
    // Written last, when each registered file's hash is known. It is not registered itself, since
    // it could not contain its own hash.
    bundle.write_text("manifest", "manifest.json", "json", manifest_json(bundle, types, sound_ids));
    if (bundle.failure()) return std::unexpected(*bundle.failure());
    return {};
}

}  // namespace bundle_generator
