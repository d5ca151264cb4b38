/*
 * Checks gzip and gunzip as a pair, then gunzip on damaged or foreign bytes. Content is packed, in
 * some tests altered, and unpacked under a limit that counts inflated bytes. Failures are compared
 * by their message text.
 */
#include "zorv_replay/gzip.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zorv_replay {
namespace {

// A success gives "(inflated)", which matches no expected message, so input that wrongly unpacks
// fails its check too.
std::string gunzip_error(std::vector<std::uint8_t> bytes, std::size_t limit = 1 << 20) {
    auto r = gunzip(bytes, limit);
    return r ? "(inflated)" : r.error().message();
}

TEST(Gzip, RoundTripsAndIsDeterministic) {
    const std::string content = R"({"frames":[)" + std::string(5000, ' ') + "]}";
    const auto packed = gzip(content);
    EXPECT_EQ(packed, gzip(content));
    EXPECT_LT(packed.size(), content.size());
    // Magic, deflate, no flags, no time.
    EXPECT_EQ(std::vector<std::uint8_t>(packed.begin(), packed.begin() + 8),
              (std::vector<std::uint8_t>{0x1f, 0x8b, 8, 0, 0, 0, 0, 0}));
    auto back = gunzip(packed, content.size());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, content);
    EXPECT_EQ(gunzip(gzip(""), 0).value(), "");
    // The largest limit is no limit: it leaves room for the content, and
    // the inflater ends.
    EXPECT_EQ(gunzip(packed, std::numeric_limits<std::size_t>::max()).value(), content);
}

TEST(Gzip, BytesAfterTheStreamAreIgnored) {
    auto packed = gzip("abc");
    packed.push_back(0);
    packed.push_back(7);
    EXPECT_EQ(gunzip(packed, 3).value(), "abc");
}

TEST(Gzip, Failures) {
    const auto packed = gzip(std::string(1000, 'x') + "tail");
    auto truncated = packed;
    // A gzip stream ends in a four-byte CRC and a four-byte length. Cutting 5 bytes therefore
    // reaches into the CRC, and size - 6 below is the CRC's third byte.
    truncated.resize(truncated.size() - 5);
    auto bad_crc = packed;
    bad_crc[bad_crc.size() - 6] ^= 0xff;
    auto plain = std::vector<std::uint8_t>{'{', '}', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

    EXPECT_EQ(gunzip_error(truncated), "unexpected end of file");
    EXPECT_EQ(gunzip_error({}), "unexpected end of file");
    EXPECT_EQ(gunzip_error(bad_crc), "incorrect data check");
    EXPECT_EQ(gunzip_error(plain), "incorrect header check");
    // 1000 letters and "tail" make 1004 bytes: a limit of 1003 is one short, 1004 just enough.
    EXPECT_EQ(gunzip_error(packed, 1003), "inflated content exceeds 1003 bytes");
    EXPECT_EQ(gunzip(packed, 1004).value().size(), 1004u);
}

}  // namespace
}  // namespace zorv_replay
