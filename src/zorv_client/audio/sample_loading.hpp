// From the asset bundle's manifest to the sample table: which sound assets
// are taken, which file of each, the check for the samples the cues need,
// and the decoding at the playback rate.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_assets/manifest.hpp"
#include "zorv_client/audio/audio_load_error.hpp"
#include "zorv_client/audio/sample_table.hpp"

namespace zorv_client::audio {

// One sound asset, picked and read but not yet decoded.
struct AudioSampleEntry {
    std::string asset_id;         // becomes the sample key
    std::filesystem::path path;   // the bundle root joined with the declared path; for messages
    std::vector<std::uint8_t> bytes;
};

// The asset's WAV file: the first "wav" file in role "primary_wav" or
// "sample", else the first "wav" file. Its declared path must stay inside
// the bundle root.
std::expected<AudioSampleEntry, AudioLoadError> audio_entry_for_asset(const zorv_assets::AssetBundleLocator& locator,
                                                                       const zorv_assets::AssetEntry& asset);

// The sound assets of the bundle: those the first audio profile binding
// lists (when it lists any), else every "audio_sample" asset in manifest
// order. Refused when there are none or a required sample key is missing.
std::expected<std::vector<AudioSampleEntry>, AudioLoadError> load_audio_sample_entries(
    const zorv_assets::AssetBundleLocator& locator);

// Every entry decoded and resampled to `device_rate`, in entry order (a
// later entry with the same id wins). The first broken file fails all.
std::expected<SampleTable, AudioLoadError> decode_audio_samples(std::span<const AudioSampleEntry> entries,
                                                                std::uint32_t device_rate);

// The entry ids with the impact variant prefix, sorted and unique; the
// first variant alone when there are none.
std::vector<std::string> impact_variant_list(std::span<const AudioSampleEntry> entries);

}  // namespace zorv_client::audio
