// The cockpit's bitmap glyph sheets: a manifest at a fixed path lists the
// sheets, each a core and a glow PNG with a table of named glyph cells.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_client/assets/images.hpp"
#include "zorv_json/describe.hpp"

namespace zorv_client::assets {

namespace json = zorv_protocol::json;

// Read as a declared file of the bundle, and also the path shown when the manifest fails to load
// or parse.
inline constexpr std::string_view cockpit_glyph_manifest_path = "assets/ui/cockpit_glyphs/cockpit_glyphs_manifest.json";

// The manifest's form of a glyph. Both of its numbers are copied unchanged into CockpitGlyph, so a
// new field has to be added to both types and to the copying loop of the loader.
struct CockpitGlyphManifestEntry {
    std::array<std::int32_t, 4> cell_px{};
    std::int32_t advance_px = 0;
    friend bool operator==(const CockpitGlyphManifestEntry&, const CockpitGlyphManifestEntry&) = default;
};
constexpr auto describe(json::Type<CockpitGlyphManifestEntry>) {
    return json::record("CockpitGlyphManifestEntry", json::field("cell_px", &CockpitGlyphManifestEntry::cell_px),
                        json::field("advance_px", &CockpitGlyphManifestEntry::advance_px));
}

// One sheet as the manifest states it, with its images still given as paths.
struct CockpitGlyphSheetManifest {
    // Used as the key only for the two icon sheets. A sheet from the "sheets" map is stored under
    // its map key, even when this id differs.
    std::string sheet_id;
    std::string core_path;
    std::string glow_path;
    // std::less<> lets find and contains take a string_view without building a std::string.
    std::map<std::string, CockpitGlyphManifestEntry, std::less<>> glyphs;
    std::int32_t recommended_tracking_px = 0;
    friend bool operator==(const CockpitGlyphSheetManifest&, const CockpitGlyphSheetManifest&) = default;
};
constexpr auto describe(json::Type<CockpitGlyphSheetManifest>) {
    using T = CockpitGlyphSheetManifest;
    return json::record("CockpitGlyphSheetManifest", json::field("sheet_id", &T::sheet_id),
                        json::field("core_path", &T::core_path), json::field("glow_path", &T::glow_path),
                        json::field("glyphs", &T::glyphs, json::defaulted),
                        json::field("recommended_tracking_px", &T::recommended_tracking_px, json::defaulted));
}

// Sheets come from three places, which the loader merges into the single map of
// CockpitGlyphAssets.
struct CockpitGlyphManifest {
    std::map<std::string, CockpitGlyphSheetManifest, std::less<>> sheets;
    std::optional<CockpitGlyphSheetManifest> icons;
    std::optional<CockpitGlyphSheetManifest> bomb_loadout_icons;
    friend bool operator==(const CockpitGlyphManifest&, const CockpitGlyphManifest&) = default;
};
constexpr auto describe(json::Type<CockpitGlyphManifest>) {
    using T = CockpitGlyphManifest;
    // Every field is defaulted, so a manifest with no sheet at all is not refused here but by the
    // loader's own check for an empty result.
    return json::record("CockpitGlyphManifest", json::field("sheets", &T::sheets, json::defaulted),
                        json::field("icons", &T::icons, json::defaulted),
                        json::field("bomb_loadout_icons", &T::bomb_loadout_icons, json::defaulted));
}

struct CockpitGlyph {
    std::array<std::int32_t, 4> cell_px{};  // x, y, width, height
    std::int32_t advance_px = 0;
    friend bool operator==(const CockpitGlyph&, const CockpitGlyph&) = default;
};

// A sheet ready for use. One glyph table serves both images, so a cell addresses the same
// rectangle in the core and in the glow.
struct CockpitGlyphSheet {
    RgbaImage core;
    RgbaImage glow;
    std::map<std::string, CockpitGlyph, std::less<>> glyphs;
    std::int32_t recommended_tracking_px = 0;
    friend bool operator==(const CockpitGlyphSheet&, const CockpitGlyphSheet&) = default;
};

struct CockpitGlyphAssets {
    // The loader upholds this by returning an error instead of an empty map; a default-built
    // object does not satisfy it.
    std::map<std::string, CockpitGlyphSheet, std::less<>> sheets;  // never empty

    // Null for an unknown id. The pointer refers to the map's own element, so it stays good while
    // that entry and this object exist.
    const CockpitGlyphSheet* sheet(std::string_view sheet_id) const;
    friend bool operator==(const CockpitGlyphAssets&, const CockpitGlyphAssets&) = default;
};

// Every listed sheet must load: one unreadable image fails the whole call, with the error that
// load_png_rgba gave.
std::expected<CockpitGlyphAssets, AssetLoadError> load_cockpit_glyph_assets(const zorv_assets::AssetBundleLocator& locator);

// None when the kill display's sheet is complete, else "missing_sheet=..."
// or "missing_glyphs=kill_skull/<names>".
std::optional<std::string> cockpit_kill_takeover_contract_error(const CockpitGlyphAssets& assets);

}  // namespace zorv_client::assets
