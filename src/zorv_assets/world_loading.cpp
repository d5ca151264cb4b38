/*
 * Loads the canonical world and the world scale contract from an asset bundle, and finds the
 * layout that a contract assigns to a field id. Both loaders read the manifest, choose a world
 * binding, search its assets for a file with the wanted role and parse it; the world loader then
 * reads the payloads, whose sizes follow from the terrain grid or are fixed. A bundle without a
 * world binding yields an empty optional, whereas a failed step yields a WorldLoadError. The
 * layout lookup exists as a plain scan and as a prebuilt index, and both must keep the same
 * precedence.
 */
#include <algorithm>
#include <cstring>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_protocol/codec.hpp"

namespace zorv_assets {

// Picks the text by the type of the held cause. The Visitor has one overload per alternative, so
// the compiler notices when a new cause has no text. A manifest failure passes its own message
// through without a prefix.
std::string WorldLoadError::message() const {
    struct Visitor {
        std::string operator()(const Manifest& e) const { return e.error.message(); }
        std::string operator()(const ReadFile& e) const {
            return "failed to read world asset file " + display_text(e.path) + ": " + e.message;
        }
        std::string operator()(const ParseFile& e) const {
            return "failed to parse world asset file " + display_text(e.path) + ": " + e.message;
        }
        std::string operator()(const MissingWorldDefinitionAsset& e) const {
            return "world profile " + e.profile_id + " does not reference an asset with a world_definition file";
        }
        std::string operator()(const MissingAsset& e) const {
            return "world definition points to missing asset " + e.asset_id;
        }
        std::string operator()(const MissingHeightSamplesFile& e) const {
            return "terrain height asset " + e.asset_id + " is missing a height_samples file";
        }
        std::string operator()(const MissingMaterialFile& e) const {
            return "terrain material asset " + e.asset_id + " is missing a " + e.role + " file";
        }
        std::string operator()(const MissingPaletteFile& e) const {
            return "palette asset " + e.asset_id + " is missing a palette_bin file";
        }
        std::string operator()(const UnsupportedSampleFormat& e) const {
            return "unsupported terrain sample format " + e.sample_format + " in " + display_text(e.path);
        }
        std::string operator()(const SamplePayloadSize& e) const {
            return "terrain sample payload " + display_text(e.path) + " has " + std::to_string(e.actual_bytes) +
                   " bytes but expected " + std::to_string(e.expected_samples) + " i32 samples";
        }
        std::string operator()(const BytePlaneSize& e) const {
            return "terrain " + e.role + " byte plane " + display_text(e.path) + " has " +
                   std::to_string(e.actual_bytes) + " bytes but expected " + std::to_string(e.expected_bytes) +
                   " bytes";
        }
        std::string operator()(const PalettePayloadSize& e) const {
            return "palette payload " + display_text(e.path) + " has " + std::to_string(e.actual_bytes) +
                   " bytes but expected " + std::to_string(e.expected_bytes) + " bytes";
        }
    };
    return std::visit(Visitor{}, value);
}

namespace {

using E = WorldLoadError;

// With duplicate ids the first entry wins. The result points into assets, so the vector must
// outlive it and must not be changed meanwhile.
const AssetEntry* first_asset(const std::vector<AssetEntry>& assets, std::string_view id) {
    for (const auto& asset : assets)
        if (asset.asset_id == id) return &asset;
    return nullptr;
}

// The bytes of a declared payload whose length is fixed beforehand, its path
// normalised first; errors name the root joined with the path as written
// (refused) or as normalised (read). The size is checked before the file is
// read, so that a huge file is refused without being held, and again after
// (the file may have changed in between); `size_error` makes the error for
// a size that `fits` refuses.
template <class Fits, class SizeError>
std::expected<std::vector<std::uint8_t>, WorldLoadError> read_sized_payload(const AssetBundleLocator& locator,
                                                                            const std::string& declared, Fits fits,
                                                                            SizeError size_error) {
    auto normalized = normalize_declared_path(declared);
    if (!normalized) return std::unexpected(E(E::ReadFile{locator.display_path(declared), normalized.error()}));
    auto display = locator.display_path(*normalized);
    auto size = locator.declared_file_size(*normalized);
    if (!size) return std::unexpected(E(E::ReadFile{display, size.error()}));
    // The size from before the read and the size of the bytes read go through the same fits and
    // size_error, so both refusals look alike to the caller.
    if (!fits(*size)) return std::unexpected(size_error(display, *size));
    auto bytes = locator.read_declared_file(*normalized);
    if (!bytes) return std::unexpected(E(E::ReadFile{display, bytes.error()}));
    if (!fits(bytes->size())) return std::unexpected(size_error(display, bytes->size()));
    return std::move(*bytes);
}

// Gives the second role name under which a byte plane may be listed. For any other role the result
// is empty, which the caller must test before comparing, or a file with an empty role would match.
std::string_view alternative_role(std::string_view role) {
    if (role == "tri_byte_a") return "terrain_tri_byte_a";
    if (role == "tri_byte_b") return "terrain_tri_byte_b";
    if (role == "diagonal_selector") return "terrain_diagonal_selector";
    return {};
}

}  // namespace

// Prefers the binding "world/canonical" wherever it stands in the list, then falls back to the
// first one, and returns null for an empty list. The pointer leads into the manifest, which must
// stay alive while it is used.
const ProfileBinding* choose_world_binding(const AssetBundleManifest& manifest) {
    const auto& world = manifest.profiles.world;
    for (const auto& binding : world)
        if (binding.profile_id == "world/canonical") return &binding;
    return world.empty() ? nullptr : &world.front();
}

// Reads width times height signed 32-bit samples in file order. The path must already be
// normalised by the caller, since it is shown as it stands in the format error.
std::expected<std::vector<std::int32_t>, WorldLoadError> load_terrain_height_samples(
    const AssetBundleLocator& locator, const std::string& normalized_path, const WorldTerrainDefinition& terrain) {
    auto display = locator.display_path(normalized_path);
    if (terrain.sample_format != "i32_le")
        return std::unexpected(E(E::UnsupportedSampleFormat{terrain.sample_format, display}));
    // Both factors are 32-bit, so the count fits in 64 bits; four bytes a
    // sample fits too below 2^62 samples, and no file is that large.
    const std::uint64_t samples = static_cast<std::uint64_t>(terrain.width) * terrain.height;
    // The bound comes first because samples * 4 can wrap: 2^62 samples times four is 0 in 64 bits,
    // and an empty file would then seem to fit.
    auto fits = [&](std::uint64_t size) { return samples < (1ull << 62) && size == samples * 4; };
    auto size_error = [&](const std::filesystem::path& shown, std::uint64_t size) {
        return E(E::SamplePayloadSize{shown, size, samples});
    };
    auto bytes = read_sized_payload(locator, normalized_path, fits, size_error);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The payload has been checked by now to hold exactly four bytes per sample, so the reads
    // below stay inside it. If width or height is 0, an empty file is the one that fits and the
    // result is empty.
    std::vector<std::int32_t> out(static_cast<std::size_t>(samples));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* b = bytes->data() + i * 4;
        // Builds the value from single bytes, so the result does not depend on the byte order of
        // the machine. Each byte is widened to unsigned first, because shifting a promoted int by
        // 24 could reach the sign bit. FE FF FF FF becomes 0xFFFFFFFE, which is -2.
        out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                           static_cast<std::uint32_t>(b[2]) << 16 |
                                           static_cast<std::uint32_t>(b[3]) << 24);
    }
    return out;
}

// Reads one plane of a byte per cell. An empty result without an error means that no asset id was
// given (or that expected_length is 0), so callers must check for emptiness before indexing by
// cell.
std::expected<std::vector<std::uint8_t>, WorldLoadError> load_optional_terrain_byte_plane(
    const std::vector<AssetEntry>& assets, const AssetBundleLocator& locator, const std::optional<std::string>& asset_id,
    std::string_view role, std::uint64_t expected_length) {
    if (!asset_id) return std::vector<std::uint8_t>{};
    const AssetEntry* asset = first_asset(assets, *asset_id);
    if (!asset) return std::unexpected(E(E::MissingAsset{*asset_id}));
    std::string_view alternative = alternative_role(role);
    const AssetFileEntry* file = nullptr;
    for (const auto& f : asset->files) {
        // Both names rank equally: the first file in the asset's own order that bears either one
        // is taken, and the alternative is not merely a second try.
        if (f.role == role || (!alternative.empty() && f.role == alternative)) {
            file = &f;
            break;
        }
    }
    if (!file) return std::unexpected(E(E::MissingMaterialFile{*asset_id, std::string(role)}));
    // file->path goes in as declared, since read_sized_payload does the normalising. The lambdas
    // capture by reference, which holds because they are used within this call.
    return read_sized_payload(
        locator, file->path, [&](std::uint64_t size) { return size == expected_length; },
        [&](const std::filesystem::path& shown, std::uint64_t size) {
            return E(E::BytePlaneSize{std::string(role), shown, size, expected_length});
        });
}

// Returns either an empty vector, when no palette id is given, or exactly 256 entries.
std::expected<std::vector<Rgb24>, WorldLoadError> load_optional_palette_rgb24(
    const std::vector<AssetEntry>& assets, const AssetBundleLocator& locator, const std::optional<std::string>& asset_id) {
    if (!asset_id) return std::vector<Rgb24>{};
    const AssetEntry* asset = first_asset(assets, *asset_id);
    if (!asset) return std::unexpected(E(E::MissingAsset{*asset_id}));
    const AssetFileEntry* file = find_file_with_role(*asset, "palette_bin");
    if (!file) return std::unexpected(E(E::MissingPaletteFile{*asset_id}));
    constexpr std::uint64_t palette_bytes = 768;
    auto payload = read_sized_payload(
        locator, file->path, [](std::uint64_t size) { return size == palette_bytes; },
        [](const std::filesystem::path& shown, std::uint64_t size) {
            return E(E::PalettePayloadSize{shown, size, palette_bytes});
        });
    if (!payload) return std::unexpected(std::move(payload.error()));
    std::vector<Rgb24> out(256);
    // 256 entries of three bytes make the 768 bytes copied here. This relies on Rgb24 being
    // trivially copyable and exactly three bytes wide; a fourth component or padding would shift
    // the colours.
    std::memcpy(out.data(), payload->data(), palette_bytes);
    return out;
}

// Returns the complete world or nothing of it: a failure at any step drops what was loaded before.
// Callers have three outcomes to tell apart, namely an error, an empty optional for a manifest
// without world bindings, and a world.
std::expected<std::optional<CanonicalWorld>, WorldLoadError> load_canonical_world(const AssetBundleLocator& locator) {
    auto manifest = load_manifest(locator);
    if (!manifest) return std::unexpected(E(E::Manifest{std::move(manifest.error())}));
    const ProfileBinding* binding = choose_world_binding(*manifest);
    if (!binding) return std::optional<CanonicalWorld>{};

    // This pointer and binding both lead into manifest, which therefore must not be moved or
    // changed before they are last used.
    const AssetFileEntry* definition_file = nullptr;
    // The order of ids in the binding decides, not the order of assets in the manifest. If the
    // binding lists B before A and both have a world_definition file, B's is used.
    for (const auto& id : binding->asset_ids) {
        for (const auto& asset : manifest->assets) {
            if (asset.asset_id != id) continue;
            // An asset with the right id but without the role does not end the search, so a later
            // entry with the same id can still supply the file. first_asset, used for the
            // payloads, looks at the first entry alone.
            if (const AssetFileEntry* f = find_file_with_role(asset, "world_definition")) {
                definition_file = f;
                break;
            }
        }
        if (definition_file) break;
    }
    if (!definition_file) return std::unexpected(E(E::MissingWorldDefinitionAsset{binding->profile_id}));

    auto display = locator.display_path(definition_file->path);
    auto text = locator.read_declared_file_to_string(definition_file->path);
    if (!text) return std::unexpected(E(E::ReadFile{display, text.error()}));
    auto definition = zorv_protocol::from_json<CanonicalWorldDefinition>(*text);
    if (!definition) return std::unexpected(E(E::ParseFile{display, definition.error().message()}));

    CanonicalWorld world;
    world.profile_id = binding->profile_id;
    world.definition = std::move(*definition);
    // Refers into world, so world has to stay in place until the payloads are loaded; it is moved
    // out in the last step.
    const WorldTerrainDefinition& terrain = world.definition.terrain;

    const AssetEntry* heights = first_asset(manifest->assets, terrain.height_samples_asset_id);
    if (!heights) return std::unexpected(E(E::MissingAsset{terrain.height_samples_asset_id}));
    const AssetFileEntry* height_file = find_file_with_role(*heights, "height_samples");
    if (!height_file) return std::unexpected(E(E::MissingHeightSamplesFile{terrain.height_samples_asset_id}));
    // Done here because load_terrain_height_samples expects a normalised path. A refused path is
    // reported as a ReadFile error showing the path as it was declared.
    auto height_path = normalize_declared_path(height_file->path);
    if (!height_path) return std::unexpected(E(E::ReadFile{locator.display_path(height_file->path), height_path.error()}));
    auto samples = load_terrain_height_samples(locator, *height_path, terrain);
    if (!samples) return std::unexpected(samples.error());
    world.height_samples = std::move(*samples);

    // One byte per cell, so the length equals the number of height samples. The cast widens the
    // product to 64 bits; a grid of 65536 by 65536 would come out as 0 in 32 bits.
    std::uint64_t plane_length = static_cast<std::uint64_t>(terrain.width) * terrain.height;
    // Pairs each destination in world with the id and the role to load it by. Keep the three parts
    // of a row together, as a mixed-up row would fill the wrong plane without any size error.
    const std::pair<std::vector<std::uint8_t>*, std::pair<const std::optional<std::string>*, std::string_view>> planes[] = {
        {&world.tri_byte_a, {&terrain.tri_byte_a_asset_id, "tri_byte_a"}},
        {&world.tri_byte_b, {&terrain.tri_byte_b_asset_id, "tri_byte_b"}},
        {&world.diagonal_selector, {&terrain.diagonal_selector_asset_id, "diagonal_selector"}},
    };
    for (const auto& [target, source] : planes) {
        auto plane = load_optional_terrain_byte_plane(manifest->assets, locator, *source.first, source.second, plane_length);
        if (!plane) return std::unexpected(plane.error());
        *target = std::move(*plane);
    }
    auto palette = load_optional_palette_rgb24(manifest->assets, locator, world.definition.presentation.palette_asset_id);
    if (!palette) return std::unexpected(palette.error());
    world.palette_rgb24 = std::move(*palette);
    // Wrapped in the optional explicitly, so that a loaded world is distinct from the empty
    // optional returned above for a missing binding.
    return std::optional<CanonicalWorld>(std::move(world));
}

// Follows the same manifest, binding and role search as load_canonical_world, but treats the
// contract as optional: when no listed asset has the file, the result is an empty optional and not
// an error. A contract that is listed but cannot be read or parsed still fails.
std::expected<std::optional<WorldScaleContract>, WorldLoadError> load_world_scale_contract(
    const AssetBundleLocator& locator) {
    auto manifest = load_manifest(locator);
    if (!manifest) return std::unexpected(E(E::Manifest{std::move(manifest.error())}));
    const ProfileBinding* binding = choose_world_binding(*manifest);
    if (!binding) return std::optional<WorldScaleContract>{};
    const AssetFileEntry* file = nullptr;
    for (const auto& id : binding->asset_ids) {
        for (const auto& asset : manifest->assets) {
            if (asset.asset_id != id) continue;
            // The assignment inside the condition is intended. A null result lets the search go
            // on, and the first hit leaves the loop, so it cannot be overwritten by a later miss.
            if ((file = find_file_with_role(asset, "world_scale_contract"))) break;
        }
        if (file) break;
    }
    if (!file) return std::optional<WorldScaleContract>{};
    auto display = locator.display_path(file->path);
    auto text = locator.read_declared_file_to_string(file->path);
    if (!text) return std::unexpected(E(E::ReadFile{display, text.error()}));
    auto definition = zorv_protocol::from_json<WorldScaleContractDefinition>(*text);
    if (!definition) return std::unexpected(E(E::ParseFile{display, definition.error().message()}));
    return std::optional<WorldScaleContract>(WorldScaleContract{binding->profile_id, std::move(*definition)});
}

// Chooses an assignment first and then looks up its layout. The result points into contract and is
// null when no assignment fits or the chosen layout_id has no entry. FieldLayoutIndex::find must
// give the same answers, so change the two together.
const WorldFieldLayoutDefinition* find_field_layout(const WorldScaleContractDefinition& contract,
                                                    std::string_view field_id) {
    // One lookup (the renderer asks per airfield and frame): a scan of the
    // contract, without building anything.
    const WorldFieldLayoutAssignment* chosen = nullptr;
    // Exact ids are tried over the whole list before any prefix. If assignment 0 has the prefix
    // "north" and assignment 1 the id "north_1", then "north_1" gets assignment 1 despite the
    // order.
    for (const auto& a : contract.field_layout_assignments) {
        if (std::find(a.field_ids.begin(), a.field_ids.end(), field_id) != a.field_ids.end()) {
            chosen = &a;
            break;
        }
    }
    // Among prefixes the position of the assignment decides, not the length of the prefix: an
    // earlier "n" beats a later "north".
    if (!chosen) {
        for (const auto& a : contract.field_layout_assignments) {
            const auto prefixes = [&](const std::string& prefix) { return field_id.starts_with(prefix); };
            if (std::any_of(a.field_id_prefixes.begin(), a.field_id_prefixes.end(), prefixes)) {
                chosen = &a;
                break;
            }
        }
    }
    if (!chosen) return nullptr;
    for (const auto& layout : contract.layout_families)
        if (layout.layout_id == chosen->layout_id) return &layout;
    // An assignment whose layout is absent ends the lookup; no later assignment is tried in its
    // place.
    return nullptr;
}

// Keeps a pointer to the contract and pointers to its layouts, so the contract must outlive the
// index and its lists must not change while the index is in use. Assignments are stored by
// position, because find needs their order to settle competing prefixes.
FieldLayoutIndex::FieldLayoutIndex(const WorldScaleContractDefinition& contract) : contract_(&contract) {
    const auto& assignments = contract.field_layout_assignments;
    for (std::size_t a = 0; a < assignments.size(); ++a) {
        // emplace keeps the first assignment of each key.
        for (const auto& id : assignments[a].field_ids) by_field_id_.emplace(id, a);
        // A prefix shared by assignments 1 and 4 stays with 1, the one that the scan in
        // find_field_layout would reach first.
        for (const auto& prefix : assignments[a].field_id_prefixes) by_prefix_.emplace(prefix, a);
    }
    // Here too the first of several layouts with the same id is kept, as in the scan.
    for (const auto& layout : contract.layout_families) layouts_.emplace(layout.layout_id, &layout);
}

// Tries the exact id, then looks up every leading part of the id, from the empty one to the whole,
// and keeps the lowest assignment position. For "abc" with "ab" in assignment 3 and "a" in
// assignment 1 the result is 1. The cost of the prefix step thus grows with the length of the id
// and not with the number of assignments.
const WorldFieldLayoutDefinition* FieldLayoutIndex::find(std::string_view field_id) const {
    // One past the last position stands for "none found". As it is larger than any real position,
    // std::min replaces it at the first match.
    std::size_t chosen = contract_->field_layout_assignments.size();
    if (const auto exact = by_field_id_.find(field_id); exact != by_field_id_.end()) {
        chosen = exact->second;
    } else if (!by_prefix_.empty()) {
        // The first assignment with any prefix of the id.
        for (std::size_t length = 0; length <= field_id.size(); ++length)
            if (const auto match = by_prefix_.find(field_id.substr(0, length)); match != by_prefix_.end())
                chosen = std::min(chosen, match->second);
    }
    // Must come before the indexing below, which would otherwise read past the end of the
    // assignments.
    if (chosen == contract_->field_layout_assignments.size()) return nullptr;
    const auto layout = layouts_.find(contract_->field_layout_assignments[chosen].layout_id);
    return layout == layouts_.end() ? nullptr : layout->second;
}

}  // namespace zorv_assets
