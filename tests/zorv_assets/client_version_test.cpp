/*
 * Checks how version text is parsed into three numbers and how a version is judged against a
 * floor, using tables of inputs with expected answers.
 */
#include <gtest/gtest.h>

#include "zorv_assets/client_version.hpp"

namespace {

using namespace zorv_assets;

TEST(ClientVersion, Parsing) {
    EXPECT_EQ(parse_client_version(" v1.2.3\t"), (ClientVersion{1, 2, 3}));
    EXPECT_EQ(parse_client_version("0.3.+2"), (ClientVersion{0, 3, 2}));
    EXPECT_EQ(parse_client_version("\u00a04294967295.0.0\u3000"), (ClientVersion{4294967295u, 0, 0}));
    // Each number must fit 32 unsigned bits: 4294967295 parses above, while 4294967296 is refused,
    // not wrapped to 0.
    for (const char* bad : {"0.3", "0.3.2.1", "V0.3.2", "0.3.2-beta", "0..2", "0.3.+", "0.3.-2", "4294967296.0.0",
                            "", "vv1.2.3", "1.2.3 x"})
        EXPECT_FALSE(parse_client_version(bad).has_value()) << bad;
}

TEST(ClientVersion, FloorComparison) {
    struct Case {
        const char* version;
        const char* floor;
        bool satisfied;
    };
    // Versions compare number by number, so 0.3.2 is below 0.3.10. If either side does not parse,
    // the trimmed texts must be equal: 0.3 meets 0.3, but 0.3.2 does not.
    const Case cases[] = {
        {"0.3.2", "0.3.2", true},        {"0.3.2", "0.3.1", true},     {"0.3.2", "v0.2.9", true},
        {"0.3.2", "  0.3.2  ", true},    {"0.3.2", "0.3.10", false},   {"0.3.2", "1.0.0", false},
        {"0.10.0", "0.9.99", true},      {"0.3.2", "0.3", false},      {"0.3", "0.3", true},
        {"0.3.2", "V0.3.2", false},      {"0.3.2-beta", "0.3.2", false}, {" 0.3.2-beta ", "0.3.2-beta", true},
        {"0.3.2", "0.3.+2", true},       {"", "", true},               {"  ", "", true},
        {"0.3.2", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client_version_satisfies_floor(c.version, c.floor), c.satisfied) << c.version << " vs " << c.floor;
}

}  // namespace
