/*
 * Gets the sound samples from the bundle in two phases, so that files can be read before the
 * playback rate is known. The first picks assets from the manifest, reads their bytes and checks
 * that the required keys are there; the second parses the bytes and resamples them into a table.
 * The entries of the first phase also supply the list of impact variants, so they must be kept
 * until both are done. The first failure ends a phase with an AudioLoadError and drops its partial
 * result.
 */
#include "zorv_client/audio/sample_loading.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "zorv_client/audio/sound_keys.hpp"
#include "zorv_client/audio/wav.hpp"

namespace zorv_client::audio {

namespace {

namespace fs = std::filesystem;

std::unexpected<AudioLoadError> fail(AudioLoadError::Variant error) { return std::unexpected(AudioLoadError(std::move(error))); }

// Role goes before file order: a "sample" WAV listed second wins over a WAV of another role listed
// first. The result points into the asset's own list and is valid only as long as that is.
const zorv_assets::AssetFileEntry* wav_file_of(const zorv_assets::AssetEntry& asset) {
    for (const auto& file : asset.files)
        if (file.format == "wav" && (file.role == "primary_wav" || file.role == "sample")) return &file;
    for (const auto& file : asset.files)
        if (file.format == "wav") return &file;
    return nullptr;
}

// The declared path joined to the root one component at a time.
std::expected<fs::path, AudioLoadError> resolve_declared_path(const fs::path& root, const std::string& declared) {
    fs::path resolved = root;
    std::size_t depth = 0;
    for (const auto& part : fs::path(declared)) {
        // Appending an absolute component would replace the root instead of extending it.
        if (part.has_root_name() || part.has_root_directory())
            return fail(AudioLoadError::InvalidPath{declared, "absolute paths are not allowed"});
        // An empty component comes from a trailing slash.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // The depth counts components added below the root, so ".." can only undo one of
            // those. "a/../b.wav" resolves to b.wav in the root, while "a/../../b.wav" is refused
            // at its second "..".
            if (depth == 0) return fail(AudioLoadError::InvalidPath{declared, "path escapes bundle root"});
            resolved = resolved.parent_path();
            --depth;
            continue;
        }
        resolved /= part;
        ++depth;
    }
    return resolved;
}

}  // namespace

std::expected<AudioSampleEntry, AudioLoadError> audio_entry_for_asset(const zorv_assets::AssetBundleLocator& locator,
                                                                       const zorv_assets::AssetEntry& asset) {
    const auto* file = wav_file_of(asset);
    if (!file) return fail(AudioLoadError::MissingWavFile{asset.asset_id});
    // Resolved before the read so that a refused path is never opened. The read itself takes the
    // declared path; the resolved one goes into the entry and error messages.
    auto path = resolve_declared_path(locator.root(), file->path);
    if (!path) return std::unexpected(path.error());
    auto bytes = locator.read_declared_file(file->path);
    if (!bytes) return fail(AudioLoadError::Decode{*path, bytes.error()});
    return AudioSampleEntry{asset.asset_id, std::move(*path), std::move(*bytes)};
}

std::expected<std::vector<AudioSampleEntry>, AudioLoadError> load_audio_sample_entries(
    const zorv_assets::AssetBundleLocator& locator) {
    auto manifest = zorv_assets::load_manifest(locator);
    if (!manifest) return fail(AudioLoadError::Manifest{std::move(manifest.error())});

    std::vector<AudioSampleEntry> entries;
    auto take = [&](const zorv_assets::AssetEntry& asset) -> std::expected<void, AudioLoadError> {
        auto entry = audio_entry_for_asset(locator, asset);
        if (!entry) return std::unexpected(std::move(entry.error()));
        entries.push_back(std::move(*entry));
        return {};
    };

    const auto& bindings = manifest->profiles.audio;
    // Only the first binding counts; when it is absent or lists nothing, the whole manifest is
    // searched instead.
    if (!bindings.empty() && !bindings.front().asset_ids.empty()) {
        std::map<std::string_view, const zorv_assets::AssetEntry*> by_id;
        // The map and the set below hold views and pointers into the manifest, which must stay
        // unchanged while they are used. Of two assets with the same id the later one is found.
        for (const auto& asset : manifest->assets) by_id.insert_or_assign(asset.asset_id, &asset);
        std::set<std::string_view> seen;
        for (const auto& id : bindings.front().asset_ids) {
            // A repeated id is taken once, at its first place in the list.
            if (!seen.insert(id).second) continue;
            auto found = by_id.find(id);
            if (found == by_id.end()) return fail(AudioLoadError::MissingProfileAsset{id});
            // A listed asset of another kind is skipped, whereas an id the manifest does not have
            // at all is an error.
            if (found->second->kind != "audio_sample") continue;
            if (auto taken = take(*found->second); !taken) return std::unexpected(std::move(taken.error()));
        }
    } else {
        for (const auto& asset : manifest->assets) {
            if (asset.kind != "audio_sample") continue;
            if (auto taken = take(asset); !taken) return std::unexpected(std::move(taken.error()));
        }
    }
    // Also reached when the profile lists only assets of other kinds.
    if (entries.empty()) return fail(AudioLoadError::NoSamples{});

    // Checked against the entries taken, so a profile list that leaves out a required key fails
    // even if the manifest has that asset.
    for (std::string_view key : keys::required) {
        bool present = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.asset_id == key; });
        if (!present) return fail(AudioLoadError::MissingRequiredSample{std::string(key)});
    }
    return entries;
}

std::expected<SampleTable, AudioLoadError> decode_audio_samples(std::span<const AudioSampleEntry> entries,
                                                                std::uint32_t device_rate) {
    // The map keeps the keys in ascending order, which SampleTable needs for its search.
    std::map<std::string, std::vector<float>> samples;
    for (const auto& entry : entries) {
        auto wav = parse_pcm16_wav(entry.bytes);
        if (!wav) return fail(AudioLoadError::Decode{entry.path, std::move(wav.error())});
        auto resampled = resample_linear(wav->samples, wav->sample_rate, device_rate);
        if (resampled.empty()) continue;  // a file without frames plays nothing
        samples.insert_or_assign(entry.asset_id, std::move(resampled));
    }
    return SampleTable(std::move(samples));
}

std::vector<std::string> impact_variant_list(std::span<const AudioSampleEntry> entries) {
    std::vector<std::string> variants;
    for (const auto& entry : entries)
        if (entry.asset_id.starts_with(keys::impact_variant_prefix)) variants.push_back(entry.asset_id);
    std::sort(variants.begin(), variants.end());
    // Removes only neighbouring duplicates, so the sort has to come first.
    variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
    // Ensures the caller gets at least one name to choose from.
    if (variants.empty()) variants.emplace_back(keys::impact_variant_a);
    return variants;
}

}  // namespace zorv_client::audio
