// Writes RIFF/WAVE files: 16-bit PCM from samples, or any list of chunks for
// files that test a reader's edges.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sound_generator {

struct WavChunk {
    std::string id;  // four characters
    std::vector<std::uint8_t> body;
};

inline void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The "fmt " chunk body of 16 bytes.
inline std::vector<std::uint8_t> fmt_body(std::uint16_t format_tag, std::uint16_t channels, std::uint32_t sample_rate,
                                          std::uint16_t block_align, std::uint16_t bits_per_sample) {
    std::vector<std::uint8_t> body;
    put_le(body, format_tag, 2);
    put_le(body, channels, 2);
    put_le(body, sample_rate, 4);
    put_le(body, sample_rate * block_align, 4);
    put_le(body, block_align, 2);
    put_le(body, bits_per_sample, 2);
    return body;
}

inline std::vector<std::uint8_t> pcm16_bytes(std::span<const std::int16_t> samples) {
    std::vector<std::uint8_t> out;
    for (std::int16_t s : samples) put_le(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

// "RIFF", the size, "WAVE" and the chunks, each padded to an even length.
inline std::vector<std::uint8_t> encode_riff_wave(const std::vector<WavChunk>& chunks) {
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& chunk : chunks) {
        out.insert(out.end(), chunk.id.begin(), chunk.id.end());
        put_le(out, static_cast<std::uint32_t>(chunk.body.size()), 4);
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.body.size() % 2 != 0) out.push_back(0);
    }
    const auto riff_size = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(riff_size >> (8 * i));
    return out;
}

// A plain 16-bit PCM file; `interleaved` holds `channels` values per frame.
inline std::vector<std::uint8_t> encode_pcm16_wav(std::uint32_t sample_rate, std::uint16_t channels,
                                                  std::span<const std::int16_t> interleaved) {
    return encode_riff_wave({{"fmt ", fmt_body(1, channels, sample_rate, static_cast<std::uint16_t>(2 * channels), 16)},
                             {"data", pcm16_bytes(interleaved)}});
}

}  // namespace sound_generator
