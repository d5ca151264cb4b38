/*
 * Loads the cockpit's glyph sheets in one pass: it reads and parses the manifest, gathers its
 * sheets into one list, then decodes both images of each and copies the glyph table. The first
 * failure ends the load, so a caller gets a full set or an error. The kill display check runs on
 * the finished set and looks only at names.
 */
#include "zorv_client/assets/cockpit_glyphs.hpp"

#include <vector>

#include "zorv_protocol/codec.hpp"

namespace zorv_client::assets {

const CockpitGlyphSheet* CockpitGlyphAssets::sheet(std::string_view sheet_id) const {
    auto it = sheets.find(sheet_id);
    return it == sheets.end() ? nullptr : &it->second;
}

std::expected<CockpitGlyphAssets, AssetLoadError> load_cockpit_glyph_assets(const zorv_assets::AssetBundleLocator& locator) {
    auto manifest_display = locator.display_path(cockpit_glyph_manifest_path);
    auto bytes = locator.read_declared_file(cockpit_glyph_manifest_path);
    if (!bytes) return std::unexpected(AssetLoadError(AssetLoadError::ReadFile{manifest_display, bytes.error()}));
    // A view of the bytes, not a copy, so the buffer has to live until parsing is done.
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto manifest = zorv_protocol::from_json<CockpitGlyphManifest>(text);
    if (!manifest)
        return std::unexpected(AssetLoadError(AssetLoadError::ParseFile{manifest_display, manifest.error().message()}));

    // Points into the manifest, which must stay alive and unchanged until the loop below ends.
    std::vector<std::pair<std::string, const CockpitGlyphSheetManifest*>> listed;
    for (const auto& [key, sheet] : manifest->sheets) listed.emplace_back(key, &sheet);
    // The two icon sheets have no map key, so their sheet_id serves. Being listed after the
    // others, they replace a sheet already stored under the same key.
    if (manifest->icons) listed.emplace_back(manifest->icons->sheet_id, &*manifest->icons);
    if (manifest->bomb_loadout_icons) listed.emplace_back(manifest->bomb_loadout_icons->sheet_id, &*manifest->bomb_loadout_icons);

    CockpitGlyphAssets assets;
    for (const auto& [key, sheet] : listed) {
        auto core = load_png_rgba(locator, sheet->core_path);
        if (!core) return std::unexpected(core.error());
        auto glow = load_png_rgba(locator, sheet->glow_path);
        if (!glow) return std::unexpected(glow.error());
        CockpitGlyphSheet loaded{std::move(*core), std::move(*glow), {}, sheet->recommended_tracking_px};
        for (const auto& [name, entry] : sheet->glyphs)
            loaded.glyphs.emplace(name, CockpitGlyph{entry.cell_px, entry.advance_px});
        assets.sheets.insert_or_assign(key, std::move(loaded));
    }
    if (assets.sheets.empty())
        return std::unexpected(
            AssetLoadError(AssetLoadError::ParseFile{manifest_display, "cockpit glyph manifest contains no sheets"}));
    return assets;
}

std::optional<std::string> cockpit_kill_takeover_contract_error(const CockpitGlyphAssets& assets) {
    const CockpitGlyphSheet* kill = assets.sheet("kill_skull");
    if (!kill) return std::string("missing_sheet=kill_skull");
    std::string missing;
    // With both names absent the result is
    // "missing_glyphs=kill_skull/kill_skull_closed,kill_skull_open".
    for (std::string_view name : {"kill_skull_closed", "kill_skull_open"}) {
        if (kill->glyphs.contains(name)) continue;
        if (!missing.empty()) missing += ',';
        missing += name;
    }
    if (missing.empty()) return std::nullopt;
    return "missing_glyphs=kill_skull/" + missing;
}

}  // namespace zorv_client::assets
