/*
 * Finds a sample's index by binary search over the sorted keys; the samples sit in a second array
 * under the same index.
 */
#include "zorv_client/audio/sample_table.hpp"

#include <algorithm>

namespace zorv_client::audio {

std::optional<std::uint32_t> SampleKeys::index_of(std::string_view key) const {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key, [](const std::string& a, std::string_view b) { return a < b; });
    // The search returns the first key not less than the wanted one, which may be a different key.
    if (it == keys_.end() || *it != key) return std::nullopt;
    return static_cast<std::uint32_t>(it - keys_.begin());
}

SampleTable::SampleTable(std::map<std::string, std::vector<float>> samples) {
    std::vector<std::string> keys;
    // The map yields its keys in ascending order, as index_of requires. Key and samples are
    // appended together, so skipping an empty entry keeps both arrays in step.
    for (auto& [key, values] : samples) {
        if (values.empty()) continue;
        keys.push_back(key);
        samples_.push_back(std::move(values));
    }
    keys_ = SampleKeys(std::move(keys));
}

std::span<const float> SampleTable::find(std::string_view key) const {
    auto index = keys_.index_of(key);
    if (!index) return {};
    return samples_[*index];
}

}  // namespace zorv_client::audio
