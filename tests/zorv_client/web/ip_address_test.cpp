#include "zorv_client/web/ip_address.hpp"

#include <gtest/gtest.h>

namespace zorv_client::web {
namespace {

TEST(SocketAddress, ParsesIpLiteralsWithPortsOnly) {
    struct Case {
        const char* text;
        const char* written;  // nullptr: refused
    };
    const Case cases[] = {
        {"127.0.0.1:5000", "127.0.0.1:5000"},
        {"0.0.0.0:0", "0.0.0.0:0"},
        {"255.255.255.255:65535", "255.255.255.255:65535"},
        {"[::1]:5000", "[::1]:5000"},
        {"[0:0:0:0:0:0:0:1]:80", "[::1]:80"},
        {"[::ffff:10.0.0.1]:80", "[::ffff:10.0.0.1]:80"},
        {"[fe80::1%3]:80", "[fe80::1%3]:80"},
        {"localhost:5000", nullptr},
        {"127.0.0.1", nullptr},
        {"127.0.0.1:", nullptr},
        {"127.0.0.1:65536", nullptr},
        {"127.0.0.1:-1", nullptr},
        {"127.1:5000", nullptr},
        {"127.0.0.01:5000", nullptr},
        {"256.0.0.1:5000", nullptr},
        {"::1:5000", nullptr},
        {"[::1]5000", nullptr},
        {"[::1]:", nullptr},
        {"[127.0.0.1]:80", nullptr},
        {" 127.0.0.1:5000", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_socket_address(c.text);
        if (c.written == nullptr) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), "invalid socket address syntax");
        } else {
            ASSERT_TRUE(parsed) << parsed.error();
            EXPECT_EQ(to_string(*parsed), c.written);
        }
    }
}

TEST(IpAddress, SortsPublicFromNonPublicAddresses) {
    struct Case {
        const char* text;
        bool is_public;
    };
    const Case cases[] = {
        {"0.0.0.0", false},        {"255.255.255.255", false}, {"10.200.1.1", false},   {"127.9.9.9", false},
        {"169.254.3.4", false},    {"172.16.0.1", false},      {"172.31.255.255", false}, {"192.168.1.1", false},
        {"172.15.0.1", true},      {"172.32.0.1", true},       {"8.8.8.8", true},        {"192.169.0.1", true},
        {"::", false},             {"::1", false},             {"fc00::1", false},       {"fdff::1", false},
        {"fe80::1", false},        {"febf::1", false},         {"fec0::1", true},        {"2001:db8::1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto ip = parse_ip_address(c.text);
        ASSERT_TRUE(ip);
        EXPECT_EQ(is_public_address(*ip), c.is_public);
    }
    EXPECT_TRUE(is_unspecified_address(*parse_ip_address("0:0::0")));
    EXPECT_FALSE(parse_ip_address("[::1]"));
    EXPECT_FALSE(parse_ip_address("0x7f.1"));
}

}  // namespace
}  // namespace zorv_client::web
