// The decoded sound samples by key: mono 32-bit floats at the playback rate.
// Built once while the device opens, then read only by the mixer. A sample is
// named by its place in the byte-wise order of the keys, so the mixer never
// compares strings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorv_client::audio {

// The sorted keys of a sample table.
class SampleKeys {
public:
    SampleKeys() = default;
    explicit SampleKeys(std::vector<std::string> sorted_keys) : keys_(std::move(sorted_keys)) {}

    std::optional<std::uint32_t> index_of(std::string_view key) const;
    const std::vector<std::string>& keys() const { return keys_; }
    std::size_t size() const { return keys_.size(); }

private:
    std::vector<std::string> keys_;
};

class SampleTable {
public:
    SampleTable() = default;
    // Keys without samples are left out.
    explicit SampleTable(std::map<std::string, std::vector<float>> samples);

    const SampleKeys& keys() const { return keys_; }
    std::size_t size() const { return samples_.size(); }
    std::span<const float> samples(std::uint32_t index) const { return samples_[index]; }
    // The samples of `key`, empty when the table has none.
    std::span<const float> find(std::string_view key) const;

private:
    SampleKeys keys_;
    std::vector<std::vector<float>> samples_;
};

}  // namespace zorv_client::audio
