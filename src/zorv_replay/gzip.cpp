#include "zorv_replay/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace zorv_replay {

std::string GunzipError::message() const {
    struct Visitor {
        std::string operator()(const Corrupt& e) const { return e.detail; }
        std::string operator()(const Truncated&) const { return "unexpected end of file"; }
        std::string operator()(const TooLarge& e) const {
            return "inflated content exceeds " + std::to_string(e.limit) + " bytes";
        }
    };
    return std::visit(Visitor{}, value);
}

namespace {

// zlib takes at most UINT_MAX bytes per call.
constexpr std::size_t kMaxStep = UINT_MAX;
constexpr std::size_t kOutputStep = 256 * 1024;

class Inflater {
public:
    Inflater() { ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

std::string zlib_detail(const z_stream& stream, int code) {
    if (stream.msg != nullptr) return stream.msg;
    if (code == Z_MEM_ERROR) return "out of memory";
    return "corrupt gzip stream";
}

}  // namespace

std::expected<std::string, GunzipError> gunzip(std::span<const std::uint8_t> bytes, std::size_t max_output) {
    Inflater inflater;
    if (!inflater.ok()) return std::unexpected(GunzipError(GunzipError::Corrupt{"could not start the inflater"}));
    z_stream& z = inflater.stream();
    std::string out;
    std::size_t in_offset = 0;
    for (;;) {
        if (z.avail_in == 0 && in_offset < bytes.size()) {
            const std::size_t step = std::min(bytes.size() - in_offset, kMaxStep);
            z.next_in = const_cast<Bytef*>(bytes.data() + in_offset);
            z.avail_in = static_cast<uInt>(step);
            in_offset += step;
        }
        // One byte of room beyond the limit shows whether the content
        // goes past it (no room is added to the largest limit, which no
        // content reaches).
        const std::size_t used = out.size();
        const std::size_t left = max_output - std::min(max_output, used);
        const std::size_t room = left >= kOutputStep ? kOutputStep : left + 1;
        out.resize(used + room);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        z.avail_out = static_cast<uInt>(room);
        const int code = inflate(&z, Z_NO_FLUSH);
        out.resize(used + (room - z.avail_out));
        if (out.size() > max_output) return std::unexpected(GunzipError(GunzipError::TooLarge{max_output}));
        if (code == Z_STREAM_END) return out;
        if (code != Z_OK && code != Z_BUF_ERROR) return std::unexpected(GunzipError(GunzipError::Corrupt{zlib_detail(z, code)}));
        // Room left over with every byte consumed: the stream goes on past
        // the end of the input.
        if (z.avail_in == 0 && in_offset == bytes.size() && z.avail_out != 0)
            return std::unexpected(GunzipError(GunzipError::Truncated{}));
    }
}

namespace {

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// Chunk documents are far below the 4 GiB that one zlib call takes.
std::vector<std::uint8_t> gzip(std::string_view content, int level) {
    // Header: magic, deflate, no flags, no time, the level's hint (best or
    // fastest), unknown operating system.
    const std::uint8_t hint = level >= 9 ? 2 : level <= 1 ? 4 : 0;
    std::vector<std::uint8_t> out{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, hint, 255};
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const std::size_t header = out.size();
    out.resize(header + deflateBound(&z, static_cast<uLong>(content.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = out.data() + header;
    z.avail_out = static_cast<uInt>(out.size() - header);
    deflate(&z, Z_FINISH);
    out.resize(header + z.total_out);
    deflateEnd(&z);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    put_le32(out, static_cast<std::uint32_t>(crc));
    put_le32(out, static_cast<std::uint32_t>(content.size()));
    return out;
}

}  // namespace zorv_replay
