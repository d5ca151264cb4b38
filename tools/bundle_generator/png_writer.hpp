// A small PNG encoder: one IDAT of zlib-compressed scanlines (filter 0),
// with optional PLTE and tRNS chunks. Deterministic for a given zlib.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bundle_generator {

struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

inline void put_chunk(std::vector<std::uint8_t>& out, const std::string& type, const std::vector<std::uint8_t>& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_u32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// `scanlines` holds each row's filter byte followed by its packed samples,
// in the order the image (interlaced or not) stores them.
inline std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth,
                                            std::uint8_t color_type, const std::vector<std::uint8_t>& scanlines,
                                            const std::vector<PngChunk>& before_data = {}, bool interlaced = false) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_u32(ihdr, width);
    put_u32(ihdr, height);
    ihdr.push_back(bit_depth);
    ihdr.push_back(color_type);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(interlaced ? 1 : 0);
    put_chunk(out, "IHDR", ihdr);
    for (const auto& chunk : before_data) put_chunk(out, chunk.type, chunk.data);
    uLongf size = compressBound(static_cast<uLong>(scanlines.size()));
    std::vector<std::uint8_t> packed(size);
    compress2(packed.data(), &size, scanlines.data(), static_cast<uLong>(scanlines.size()), 9);
    packed.resize(size);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

// An 8-bit RGBA image from its pixels, rows from the top.
inline std::vector<std::uint8_t> encode_rgba_png(std::uint32_t width, std::uint32_t height,
                                                 const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> scanlines;
    for (std::uint32_t y = 0; y < height; ++y) {
        scanlines.push_back(0);
        auto row = rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4;
        scanlines.insert(scanlines.end(), row, row + static_cast<std::ptrdiff_t>(width) * 4);
    }
    return encode_png(width, height, 8, 6, scanlines);
}

}  // namespace bundle_generator
