/*
 * Turns the bytes of a WAV file into mono float samples and changes their rate. parse_pcm16_wav
 * first walks the chunks and only notes the format fields and where the sample bytes lie; the
 * checks and the decoding come after the walk, so the two chunks may stand in either order.
 * Resampling is a separate step on the decoded samples, and nothing is kept between calls.
 */
#include "zorv_client/audio/wav.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zorv_client::audio {

namespace {

constexpr const char* truncated = "unexpected end of WAV data";

// Compares four characters and leaves out the literal's closing zero. It checks no bounds: the
// caller must know that offset + 4 lies within the bytes.
bool has_tag(std::span<const std::uint8_t> bytes, std::size_t offset, const char (&tag)[5]) {
    return std::equal(tag, tag + 4, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

struct FormatChunk {
    std::uint16_t format_tag;
    std::uint16_t channels;
    std::uint32_t sample_rate;
    std::uint16_t block_align;
    std::uint16_t bits_per_sample;
};

struct DataChunk {
    std::size_t offset;
    std::size_t size;
};

}  // namespace

std::expected<std::uint16_t, std::string> read_le_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Subtracting only after the offset test keeps the difference from wrapping; a sum such as
    // offset + 2 could wrap for a huge offset and pass.
    if (offset > bytes.size() || bytes.size() - offset < 2) return std::unexpected(truncated);
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::expected<std::uint32_t, std::string> read_le_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return std::unexpected(truncated);
    // Each byte is widened before its shift, since a byte of 128 or more shifted by 24 as an int
    // would run into the sign bit.
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

std::expected<DecodedWav, std::string> parse_pcm16_wav(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || !has_tag(bytes, 0, "RIFF") || !has_tag(bytes, 8, "WAVE"))
        return std::unexpected("expected RIFF/WAVE data");
    if (bytes.size() < 20) return std::unexpected("WAV fmt chunk is missing");

    // A repeated chunk overwrites the earlier one, so the last of each kind counts.
    std::optional<FormatChunk> format;
    std::optional<DataChunk> data;
    // Every read below lies within the checked chunk, so the readers cannot
    // fail; their values are taken as they are.
    for (std::size_t at = 12; bytes.size() - at >= 8;) {
        const std::size_t size = *read_le_u32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body) return std::unexpected("WAV chunk extends past end of file");
        if (has_tag(bytes, at, "fmt ")) {
            if (size < 16) return std::unexpected("WAV fmt chunk is too short");
            format = FormatChunk{*read_le_u16(bytes, body), *read_le_u16(bytes, body + 2),
                                 *read_le_u32(bytes, body + 4), *read_le_u16(bytes, body + 12),
                                 *read_le_u16(bytes, body + 14)};
        } else if (has_tag(bytes, at, "data")) {
            data = DataChunk{body, size};
        }
        // The stored size leaves out the pad byte that keeps chunks on even lengths: a body at 20
        // with size 5 puts the next chunk at 26.
        at = body + size + (size & 1);
        if (at > bytes.size()) break;  // the pad byte of a last odd chunk is missing
    }
    if (!format) return std::unexpected("WAV fmt chunk is missing");

    const FormatChunk& f = *format;
    if (f.format_tag != 1) return std::unexpected("unsupported WAV format " + std::to_string(f.format_tag) + "; expected PCM");
    if (f.channels == 0) return std::unexpected("WAV channel count must be positive");
    if (f.sample_rate == 0) return std::unexpected("WAV sample rate must be positive");
    if (f.bits_per_sample != 16)
        return std::unexpected("unsupported WAV bit depth " + std::to_string(f.bits_per_sample) + "; expected 16-bit PCM");
    if (f.channels >= 32768) return std::unexpected("WAV channel count overflows block alignment");
    // With channels above zero this also makes block_align at least 2, so the divisions by it
    // below are sound.
    if (f.block_align != 2u * f.channels)
        return std::unexpected("WAV block alignment " + std::to_string(f.block_align) + " does not match " +
                               std::to_string(f.channels) + " channels");
    if (!data) return std::unexpected("WAV data chunk is missing");
    if (data->size % f.block_align != 0) return std::unexpected("WAV data length is not frame-aligned");

    const std::size_t frames = data->size / f.block_align;
    const float channel_count = static_cast<float>(f.channels);
    DecodedWav out{f.sample_rate, std::vector<float>(frames)};
    const std::uint8_t* p = bytes.data() + data->offset;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float sum = 0.0f;
        for (std::uint16_t c = 0; c < f.channels; ++c, p += 2) {
            // The bytes are joined unsigned and then read as signed: 0x00 0x80 becomes 0x8000,
            // which is -32768 and gives -1.0.
            const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
            sum += static_cast<float>(value) / 32768.0f;
        }
        out.samples[frame] = sum / channel_count;
    }
    return out;
}

std::vector<float> resample_linear(std::span<const float> samples, std::uint32_t source_rate,
                                   std::uint32_t target_rate) {
    if (samples.empty()) return {};
    if (source_rate == target_rate) return {samples.begin(), samples.end()};
    const std::uint64_t n = samples.size();
    // Both rates must be positive. Three samples from 22050 to 44100 give 6; one sample from 48000
    // to 44100 gives 0, raised to 1.
    const std::uint64_t count = std::max<std::uint64_t>(1, n * target_rate / source_rate);
    const double step = static_cast<double>(source_rate) / static_cast<double>(target_rate);
    std::vector<float> out(count);
    for (std::uint64_t j = 0; j < count; ++j) {
        const double position = step * static_cast<double>(j);
        const auto i = std::min<std::uint64_t>(static_cast<std::uint64_t>(position), n - 1);
        const float a = samples[i];
        // The last sample is its own right neighbour: {0, 1} at double rate gives 0, 0.5, 1, 1.
        const float b = samples[std::min(i + 1, n - 1)];
        out[j] = a + (b - a) * static_cast<float>(position - static_cast<double>(i));
    }
    return out;
}

}  // namespace zorv_client::audio
