/*
 * Reads OBJ and MTL text into a coloured mesh of line segments and triangles, with its extent,
 * radius and lowest z. Both parsers run on one line splitter and stop at the first line they
 * refuse, while unknown keywords are passed over. The material table has to be parsed first,
 * because the OBJ pass looks up colours as it meets each usemtl. The loader at the end finds the
 * files by asset id, joins these steps and keeps finished meshes in the caller's cache.
 */
#include "zorv_client/assets/mesh.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "zorv_assets/utf8_text.hpp"

namespace zorv_client::assets {

namespace {

// Calls `line` for every trimmed, non-empty line that is not a comment.
template <class F>
std::expected<void, std::string> for_each_line(std::string_view text, F&& line) {
    std::size_t start = 0;
    // The comparison admits start == size: for "a\n" the second pass begins at 2, sees an empty
    // rest, skips it and stops. Starting beyond the size would make substr throw.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        bool last = end == std::string_view::npos;
        std::string_view raw = text.substr(start, last ? std::string_view::npos : end - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view trimmed = zorv_assets::trim_unicode_white_space(raw);
        // Only a '#' at the start of the trimmed line makes a comment; later in a line it is
        // ordinary text.
        if (!trimmed.empty() && trimmed.front() != '#')
            if (auto r = line(trimmed); !r) return r;
        if (last) break;
        start = end + 1;
    }
    return {};
}

// The values of a line, split on the same white space the trimming uses.
std::vector<std::string_view> split_values(std::string_view rest) {
    return zorv_assets::split_on_unicode_white_space(rest);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // The size test must come first, since std::equal reads as many characters of b as a has. The
    // cast to unsigned char is needed because tolower is undefined for negative values other than
    // EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::uint8_t color_component(float v) {
    // NaN would pass through clamp unchanged, and converting it to an integer is undefined. Other
    // values are clamped and rounded: 0.5 gives 127.5 and so 128, and 3.0 gives 255.
    if (std::isnan(v)) return 0;
    float clamped = std::clamp(v, 0.0f, 1.0f);
    float scaled = std::round(clamped * 255.0f);
    return static_cast<std::uint8_t>(std::min(scaled, 255.0f));
}

// Turns a face value into a zero-based vertex index: "7/1/3" keeps "7" and gives 6. Zero,
// negative, overflowing or non-numeric values give none.
std::optional<std::size_t> face_index(std::string_view value) {
    value = value.substr(0, value.find('/'));
    // from_chars accepts no leading plus sign, so it is removed by hand.
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || ptr != value.data() + value.size() || n < 1) return std::nullopt;
    if (n - 1 > std::numeric_limits<std::size_t>::max()) return std::nullopt;
    return static_cast<std::size_t>(n - 1);
}

// Packs the four channels into separate bytes, so different colours never share a key: (1, 2, 3,
// 255) becomes 0x010203FF.
std::uint32_t color_key(Rgba8 c) {
    return static_cast<std::uint32_t>(c.r) << 24 | static_cast<std::uint32_t>(c.g) << 16 |
           static_cast<std::uint32_t>(c.b) << 8 | c.a;
}

}  // namespace

// Checks the number's whole form by hand before converting, so trailing text is refused rather
// than ignored. The sign is taken off first and applied at the end, because from_chars takes no
// plus sign.
std::optional<float> parse_obj_float(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    for (std::string_view word : {"inf", "infinity"})
        if (equals_ignoring_case(body, word))
            return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    // The sign is dropped here: "-nan" gives the same value as "nan".
    if (equals_ignoring_case(body, "nan")) return std::numeric_limits<float>::quiet_NaN();
    // digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t i = 0, digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
    }
    // Digits are counted on both sides of the point, so "5." and ".5" pass while "." does not.
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++exponent_digits;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    float value = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large becomes infinite, too small zero, as rounding does.
        double wide = 0;
        std::from_chars(body.data(), body.data() + body.size(), wide);
        value = std::isinf(wide) || std::fabs(wide) > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc() || ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Collects one opaque colour for each material from its Kd line. A material without Kd gets no
// entry, and a later Kd for the same name replaces the earlier.
std::expected<MaterialTable, std::string> parse_mtl(std::string_view text) {
    MaterialTable table;
    std::optional<std::string> current;
    auto r = for_each_line(text, [&](std::string_view line) -> std::expected<void, std::string> {
        // The line is already trimmed, so a bare "newmtl" lacks the space and does not match; a
        // matched name is therefore never empty.
        if (line.size() >= 7 && line.starts_with("newmtl ")) {
            current = std::string(zorv_assets::trim_unicode_white_space(line.substr(7)));
            return {};
        }
        if (line.size() >= 3 && line.starts_with("Kd ")) {
            // A Kd line before the first newmtl has no owner and is skipped before its values are
            // looked at.
            if (!current) return {};
            auto values = split_values(line.substr(3));
            if (values.size() != 3) return std::unexpected("invalid Kd line: " + std::string(line));
            std::array<std::uint8_t, 3> rgb{};
            for (std::size_t i = 0; i < 3; ++i) {
                auto v = parse_obj_float(values[i]);
                if (!v)
                    return std::unexpected("invalid material component " + std::string(values[i]) +
                                           ": invalid float literal");
                rgb[i] = color_component(*v);
            }
            table.insert_or_assign(*current, Rgba8{rgb[0], rgb[1], rgb[2], 255});
        }
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return table;
}

// Builds the mesh in a single pass, so a face can use only vertices that stand above it in the
// text. The current colour holds for every face until the next usemtl.
std::expected<ColoredWireMesh, std::string> parse_obj(std::string_view text, const MaterialTable& materials) {
    ColoredWireMesh mesh;
    std::vector<MeshPoint> vertices;
    std::set<std::tuple<std::size_t, std::size_t, std::uint32_t>> edges;
    Rgba8 color = default_mesh_color;
    constexpr float big = std::numeric_limits<float>::max();
    // The bounds start inside out, so that the first ordinary vertex sets both of them.
    MeshPoint lo{big, big, big};
    MeshPoint hi{-big, -big, -big};
    float radius = 0.0f;
    auto r = for_each_line(text, [&](std::string_view line) -> std::expected<void, std::string> {
        // After trimming, a lone "v" or "f" has no values; it is ignored instead of being reported
        // as invalid.
        if (line.size() == 1) return {};
        if (line.starts_with("v ")) {
            auto values = split_values(line.substr(2));
            // Exactly three coordinates are accepted, so a vertex line with a fourth value fails
            // the whole parse.
            if (values.size() != 3) return std::unexpected("invalid vertex line: " + std::string(line));
            std::array<float, 3> pqr{};
            for (std::size_t i = 0; i < 3; ++i) {
                auto v = parse_obj_float(values[i]);
                if (!v)
                    return std::unexpected("invalid vertex component " + std::string(values[i]) +
                                           ": invalid float literal");
                pqr[i] = *v;
            }
            // Rotates the axes: the file's (1, 2, 3) is stored as (3, 1, 2), which makes the
            // file's second coordinate the z that min_z reports. A cyclic shift does not mirror
            // the shape, so the winding of faces is kept.
            MeshPoint p{pqr[2], pqr[0], pqr[1]};
            for (int axis = 0; axis < 3; ++axis) {
                if (p[axis] < lo[axis]) lo[axis] = p[axis];
                if (p[axis] > hi[axis]) hi[axis] = p[axis];
            }
            // Measured from the origin, not from the centre of the bounds, so an off-centre mesh
            // gets a larger radius.
            float distance = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            if (distance > radius) radius = distance;
            vertices.push_back(p);
            return {};
        }
        if (line.size() >= 7 && line.starts_with("usemtl ")) {
            auto found = materials.find(zorv_assets::trim_unicode_white_space(line.substr(7)));
            // An unknown material goes back to the default colour; it does not keep the previous
            // one.
            color = found == materials.end() ? default_mesh_color : found->second;
            return {};
        }
        if (line.starts_with("f ")) {
            std::vector<std::size_t> idx;
            // References that face_index refuses are left out and the face closes over the rest:
            // "f 1 0 3" becomes the indices 0 and 2.
            for (auto value : split_values(line.substr(2)))
                if (auto i = face_index(value)) idx.push_back(*i);
            if (idx.size() < 2) return {};
            const std::size_t n = idx.size();
            auto valid = [&](std::size_t i) { return i < vertices.size(); };
            for (std::size_t k = 0; k < n; ++k) {
                // The remainder closes the outline: with four indices, k = 3 joins the last to the
                // first.
                std::size_t a = idx[k], b = idx[(k + 1) % n];
                if (!valid(a) || !valid(b)) continue;
                // Ordering the ends makes a shared edge match whichever way each face runs along
                // it. The colour is part of the key, so an edge between faces of two colours is
                // kept once for each.
                if (edges.insert({std::min(a, b), std::max(a, b), color_key(color)}).second)
                    mesh.segments.push_back({vertices[a], vertices[b], color});
            }
            if (n >= 3 && valid(idx[0])) {
                // Splits the face into a fan around its first corner: four corners give (0, 1, 2)
                // and (0, 2, 3). A triangle with an index out of range is skipped alone, and
                // triangles are not checked for repeats.
                for (std::size_t k = 1; k + 1 < n; ++k)
                    if (valid(idx[k]) && valid(idx[k + 1]))
                        mesh.triangles.push_back({vertices[idx[0]], vertices[idx[k]], vertices[idx[k + 1]], color});
            }
        }
        return {};
    });
    if (!r) return std::unexpected(r.error());
    // Starts at 1 as a floor: a mesh with extents 0.2, 0.5 and 0.4 reports 1, not 0.5.
    float longest = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float extent = std::fabs(hi[axis] - lo[axis]);
        if (extent > longest) longest = extent;
    }
    mesh.longest_extent = longest;
    mesh.bounding_radius = radius;
    // Without vertices lo still holds its starting value, the largest float, so zero is given
    // instead.
    mesh.min_z = vertices.empty() ? 0.0f : lo[2];
    return mesh;
}

// Returns the mesh by value, so the caller's copy is independent of the cache. Failures are not
// cached, and a later call for the same id tries again.
std::expected<ColoredWireMesh, AssetLoadError> load_mesh_by_asset_id(const zorv_assets::AssetBundleLocator& locator,
                                                                     const AssetMap& assets, MeshCache& cache,
                                                                     std::string_view asset_id) {
    // Normalising first lets "ships/a" and "assets/ships/a" share one cache entry.
    std::string key = asset_key(asset_id);
    if (auto cached = cache.find(key); cached != cache.end()) return cached->second;
    auto parse_error = [&](const std::filesystem::path& path, std::string message) {
        return std::unexpected(AssetLoadError(AssetLoadError::ParseFile{path, std::move(message)}));
    };
    auto entry = assets.find(key);
    if (entry == assets.end()) return parse_error(locator.display_path(key), "missing asset entry");
    const auto* obj = zorv_assets::find_file_with_role(entry->second, "mesh_obj");
    // The OBJ file is required, but a missing material file is not an error: the table then stays
    // empty and each face gets the default colour.
    if (!obj) return parse_error(locator.display_path(key), "mesh asset missing OBJ");
    const auto* mtl = zorv_assets::find_file_with_role(entry->second, "mesh_mtl");
    auto obj_text = locator.read_declared_file_to_string(obj->path);
    if (!obj_text)
        return std::unexpected(AssetLoadError(AssetLoadError::ReadFile{locator.display_path(obj->path), obj_text.error()}));
    std::string mtl_text;
    if (mtl) {
        auto text = locator.read_declared_file_to_string(mtl->path);
        if (!text)
            return std::unexpected(AssetLoadError(AssetLoadError::ReadFile{locator.display_path(mtl->path), text.error()}));
        mtl_text = std::move(*text);
    }
    MaterialTable materials;
    if (mtl) {
        auto parsed = parse_mtl(mtl_text);
        if (!parsed) return parse_error(locator.display_path(mtl->path), parsed.error());
        materials = std::move(*parsed);
    }
    auto mesh = parse_obj(*obj_text, materials);
    if (!mesh) return parse_error(locator.display_path(obj->path), mesh.error());
    // The cache takes its copy before the move below; in the other order it would store a mesh
    // already emptied.
    cache.insert_or_assign(key, *mesh);
    return std::move(*mesh);
}

}  // namespace zorv_client::assets
