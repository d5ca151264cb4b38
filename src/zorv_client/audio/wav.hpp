// Our own reader of 16-bit PCM WAV files: RIFF chunk walk, the down-mix of
// every frame to one channel, and the linear resampler that brings a sample
// to the playback device's rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zorv_client::audio {

// Little-endian unsigned reads; "unexpected end of WAV data" when the value
// does not lie wholly within `bytes`.
std::expected<std::uint16_t, std::string> read_le_u16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::expected<std::uint32_t, std::string> read_le_u32(std::span<const std::uint8_t> bytes, std::size_t offset);

struct DecodedWav {
    std::uint32_t sample_rate = 0;
    // One value per frame: the mean of the frame's channels, v / 32768 each.
    std::vector<float> samples;
};

// The file's rate and mono samples, or the reason it is refused (for
// example "unsupported WAV format 3; expected PCM").
std::expected<DecodedWav, std::string> parse_pcm16_wav(std::span<const std::uint8_t> bytes);

// Linear interpolation from `source_rate` to `target_rate`: floor(n * d / s)
// samples, at least one; none for an empty input. Equal rates copy.
std::vector<float> resample_linear(std::span<const float> samples, std::uint32_t source_rate,
                                   std::uint32_t target_rate);

}  // namespace zorv_client::audio
