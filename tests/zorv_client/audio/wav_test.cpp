// The WAV reader: every refusal with its text and order, the chunk layouts
// that must still read, the down-mix, and the resampler.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sound_generator/wav_writer.hpp"
#include "zorv_client/audio/wav.hpp"

namespace {

using namespace zorv_client::audio;
using sound_generator::encode_riff_wave;
using sound_generator::fmt_body;
using sound_generator::WavChunk;
using Bytes = std::vector<std::uint8_t>;

Bytes pcm(std::vector<std::int16_t> values) { return sound_generator::pcm16_bytes(values); }

// The arguments of fmt_body are format tag, channels, sample rate, block alignment and bits per
// sample. One 16-bit channel makes a frame of 2 bytes.
WavChunk mono_fmt(std::uint32_t rate = 8000) { return {"fmt ", fmt_body(1, 1, rate, 2, 16)}; }
WavChunk data(std::vector<std::int16_t> values) { return {"data", pcm(std::move(values))}; }

// The literal's bytes, embedded zeros included.
template <std::size_t N>
Bytes literal_bytes(const char (&s)[N]) {
    // N counts the terminating zero that the compiler adds to a literal, so one is taken off.
    // Using the length instead of searching for a zero keeps the size fields inside the header.
    return Bytes(s, s + N - 1);
}

struct BrokenWav {
    const char* name;
    Bytes file;
    const char* message;
};

TEST(WavReader, RefusesBrokenFilesWithTheirReason) {
    Bytes past_end = encode_riff_wave({mono_fmt(), data({1, 2})});
    // The file ends with the data chunk's 4-byte little-endian size and 4 bytes of samples, so the
    // eighth byte from the end is the low byte of that size.
    past_end[past_end.size() - 8] = 9;  // data chunk claims 9 bytes, 4 present
    Bytes short_fmt_body = fmt_body(1, 1, 8000, 2, 16);
    // Cutting the 16-byte body to 14 drops the bits-per-sample field at its end.
    short_fmt_body.resize(14);
    // The first file has 11 of the 12 header bytes. "header only" goes on with a chunk id but no
    // size, which does not count as a chunk, so fmt is reported missing. 40000 channels of 2 bytes
    // need a block alignment of 80000, more than its 16-bit field can hold. Three channels need 6,
    // not 4. In the last case 6 bytes of data do not divide into 4-byte frames.
    const BrokenWav cases[] = {
        {"too short for a header", literal_bytes("RIFF\0\0\0\0WAV"), "expected RIFF/WAVE data"},
        {"not RIFF", literal_bytes("RIFX\4\0\0\0WAVEfmt "), "expected RIFF/WAVE data"},
        {"not WAVE", literal_bytes("RIFF\4\0\0\0AVI fmt "), "expected RIFF/WAVE data"},
        {"header only", literal_bytes("RIFF\4\0\0\0WAVEfmt "), "WAV fmt chunk is missing"},
        {"no fmt chunk", encode_riff_wave({data({1, 2})}), "WAV fmt chunk is missing"},
        {"fmt body too short", encode_riff_wave({{"fmt ", short_fmt_body}, data({1})}), "WAV fmt chunk is too short"},
        {"chunk past the end", past_end, "WAV chunk extends past end of file"},
        {"float format", encode_riff_wave({{"fmt ", fmt_body(3, 1, 8000, 4, 32)}, data({1, 2})}),
         "unsupported WAV format 3; expected PCM"},
        {"format checked before depth", encode_riff_wave({{"fmt ", fmt_body(3, 1, 8000, 1, 8)}, data({1})}),
         "unsupported WAV format 3; expected PCM"},
        {"no channels", encode_riff_wave({{"fmt ", fmt_body(1, 0, 8000, 0, 16)}, data({1})}),
         "WAV channel count must be positive"},
        {"no rate", encode_riff_wave({{"fmt ", fmt_body(1, 1, 0, 2, 16)}, data({1})}), "WAV sample rate must be positive"},
        {"8-bit", encode_riff_wave({{"fmt ", fmt_body(1, 1, 8000, 1, 8)}, data({1})}),
         "unsupported WAV bit depth 8; expected 16-bit PCM"},
        {"too many channels", encode_riff_wave({{"fmt ", fmt_body(1, 40000, 8000, 0, 16)}, data({1})}),
         "WAV channel count overflows block alignment"},
        {"block alignment", encode_riff_wave({{"fmt ", fmt_body(1, 3, 8000, 4, 16)}, data({1, 2})}),
         "WAV block alignment 4 does not match 3 channels"},
        {"no data chunk", encode_riff_wave({mono_fmt()}), "WAV data chunk is missing"},
        {"half a frame", encode_riff_wave({{"fmt ", fmt_body(1, 2, 8000, 4, 16)}, data({1, 2, 3})}),
         "WAV data length is not frame-aligned"},
    };
    for (const auto& c : cases) {
        auto result = parse_pcm16_wav(c.file);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
    }
}

// The layouts carry no expected values because they must all read as the same rate and samples.
struct Layout {
    const char* name;
    Bytes file;
};

TEST(WavReader, ReadsEveryChunkLayoutOfAValidFile) {
    const std::vector<std::int16_t> values = {0, 16384, -32768, 32767};
    // Samples are divided by 32768, so the lowest value reaches exactly -1 while the highest stays
    // just below 1.
    const std::vector<float> expected = {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f};
    Bytes list_body = literal_bytes("INFOISFT");
    // The text entry claims 5 bytes, "zorv" and a zero. The whole body is 8 + 9 = 17 bytes, an odd
    // length, so this chunk also needs a pad byte before data can be found.
    list_body.insert(list_body.end(), {5, 0, 0, 0, 'z', 'o', 'r', 'v', 0});
    // In the last layout the first fmt chunk is a float format that would be refused by itself.
    // The file still reads, so the format may be checked only after the chunks have been walked
    // and the last fmt is known.
    std::vector<Layout> layouts = {
        {"plain", encode_riff_wave({mono_fmt(), data(values)})},
        {"LIST chunk between fmt and data", encode_riff_wave({mono_fmt(), {"LIST", list_body}, data(values)})},
        {"odd chunk and its pad byte", encode_riff_wave({mono_fmt(), {"junk", {1, 2, 3}}, data(values)})},
        {"fmt extension bytes", encode_riff_wave({{"fmt ", [] {
                                                       auto b = fmt_body(1, 1, 8000, 2, 16);
                                                       // Two more bytes make the body 18 long; a reader
                                                       // must accept more than the 16 it needs.
                                                       b.insert(b.end(), {0, 0});
                                                       return b;
                                                   }()},
                                                  data(values)})},
        {"later fmt and data win", encode_riff_wave({{"fmt ", fmt_body(3, 2, 1, 4, 32)}, data({9, 9}), mono_fmt(), data(values)})},
    };
    Bytes odd_last = encode_riff_wave({mono_fmt(), data(values), {"tail", {7}}});
    odd_last.pop_back();  // the last chunk's pad byte is missing
    layouts.push_back({"last odd chunk without its pad byte", odd_last});
    // Seven is the limit because a chunk header takes 8 bytes: fewer cannot form a chunk and are
    // ignored, while eight bytes of 0xEE would be read as a chunk with a huge size.
    for (int extra = 1; extra <= 7; ++extra) {
        Bytes trailing = encode_riff_wave({mono_fmt(), data(values)});
        trailing.insert(trailing.end(), static_cast<std::size_t>(extra), 0xEE);
        layouts.push_back({"trailing bytes", trailing});
    }
    for (const auto& layout : layouts) {
        auto wav = parse_pcm16_wav(layout.file);
        // The file size is printed because the layouts with trailing bytes share one name.
        ASSERT_TRUE(wav.has_value()) << layout.name << " (" << layout.file.size() << " bytes): " << wav.error();
        EXPECT_EQ(wav->sample_rate, 8000u) << layout.name;
        EXPECT_EQ(wav->samples, expected) << layout.name;
    }
}

TEST(WavReader, MixesChannelsDownToTheirMean) {
    // The three frames average to 0, to the mean of 32767/32768 and 0.25, and to -1. The last pair
    // sums to -65536, which does not fit in 16 bits, so the mean must be formed in a wider type.
    auto stereo = parse_pcm16_wav(
        encode_riff_wave({{"fmt ", fmt_body(1, 2, 44100, 4, 16)}, data({16384, -16384, 32767, 8192, -32768, -32768})}));
    ASSERT_TRUE(stereo.has_value()) << stereo.error();
    EXPECT_EQ(stereo->samples, (std::vector<float>{0.0f, (32767.0f / 32768.0f + 0.25f) / 2.0f, -1.0f}));

    // A data chunk of length zero is valid and gives no samples; only a missing chunk is an error.
    auto empty = parse_pcm16_wav(encode_riff_wave({mono_fmt(), data({})}));
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_TRUE(empty->samples.empty());
}

TEST(WavReader, LittleEndianReadsStopAtTheEnd) {
    const Bytes bytes = {0x34, 0x12, 0x78, 0x56, 0xFF};
    EXPECT_EQ(read_le_u16(bytes, 0).value(), 0x1234);
    // Offset 3 is the last one that leaves two of the five bytes, just as offset 1 is the last for
    // a 32-bit read.
    EXPECT_EQ(read_le_u16(bytes, 3).value(), 0xFF56);
    EXPECT_EQ(read_le_u32(bytes, 0).value(), 0x56781234u);
    EXPECT_EQ(read_le_u32(bytes, 1).value(), 0xFF567812u);
    // At SIZE_MAX, offset + 2 wraps round to 1, so a bounds check written as that sum would let
    // the read through.
    for (std::size_t offset : {std::size_t{4}, std::size_t{5}, std::size_t{100}, SIZE_MAX})
        EXPECT_EQ(read_le_u16(bytes, offset).error(), "unexpected end of WAV data") << offset;
    // SIZE_MAX - 1 plus 4 wraps to 2 in the same way.
    for (std::size_t offset : {std::size_t{2}, std::size_t{5}, SIZE_MAX - 1})
        EXPECT_EQ(read_le_u32(bytes, offset).error(), "unexpected end of WAV data") << offset;
}

struct Resampling {
    const char* name;
    std::vector<float> source;
    std::uint32_t from, to;
    std::vector<float> expected;
};

TEST(Resampler, InterpolatesLinearlyToTheDeviceRate) {
    // Halving reads positions 0 and 2. One frame from 48,000 to 44,100 Hz comes to about 0.92
    // frames and still gives one. Two frames from 96,000 to 8,000 Hz come to about 0.17 and are
    // raised to one, but an empty source stays empty.
    const Resampling cases[] = {
        // Positions 0, 0.5, 1, 1.5, 2, 2.5: the last two lean on the last frame.
        {"doubling", {0.0f, 1.0f, 0.5f}, 22050, 44100, {0.0f, 0.5f, 1.0f, 0.75f, 0.5f, 0.5f}},
        {"one frame faster", {0.25f}, 48000, 44100, {0.25f}},
        {"halving", {0.1f, 0.2f, 0.3f, 0.4f}, 44100, 22050, {0.1f, 0.3f}},
        {"at least one sample", {0.1f, 0.2f}, 96000, 8000, {0.1f}},
        {"same rate", {0.1f, -0.2f}, 44100, 44100, {0.1f, -0.2f}},
        {"empty", {}, 22050, 44100, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(resample_linear(c.source, c.from, c.to), c.expected) << c.name;
}

}  // namespace
