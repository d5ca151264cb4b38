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

TEST(IpAddress, HostNamesEndingInANumberAreIpv4InEveryForm) {
    struct Case {
        const char* host;
        bool ends_in_a_number;
        std::optional<std::string> address;  // none: no address
    };
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},
        {"127.1", true, "127.0.0.1"},
        {"0x7f.1", true, "127.0.0.1"},
        {"0X7F.0.0.1", true, "127.0.0.1"},
        {"0177.0.0.1", true, "127.0.0.1"},
        {"10.1", true, "10.0.0.1"},
        {"192.168.1", true, "192.168.0.1"},
        {"0x0.0", true, "0.0.0.0"},
        {"0", true, "0.0.0.0"},
        {"3232235777", true, "192.168.1.1"},
        {"0xffffffff", true, "255.255.255.255"},
        {"8.8.8.8.", true, "8.8.8.8"},
        {"0x", true, "0.0.0.0"},
        {"4294967296", true, std::nullopt},
        {"1.2.3.4.5", true, std::nullopt},
        {"256.1.1.1", true, std::nullopt},
        {"1.2.3.256", true, std::nullopt},
        {"1.2.65536", true, std::nullopt},
        {"08.1.1.1", true, std::nullopt},
        {"example.0x1", true, std::nullopt},
        {"foo.123", true, std::nullopt},
        {"8.8.8.8..", false, std::nullopt},
        {"example.com", false, std::nullopt},
        {"1.2.3.4x", false, std::nullopt},
        {"0xg", false, std::nullopt},
        {"", false, std::nullopt},
        {".", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(host_ends_in_a_number(c.host), c.ends_in_a_number);
        auto address = parse_ipv4_host(c.host);
        EXPECT_EQ(address ? std::optional<std::string>(to_string(*address)) : std::nullopt, c.address);
    }
}

}  // namespace
}  // namespace zorv_client::web
