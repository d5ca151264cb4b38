#include "zorv_client/bootstrap/status.hpp"

#include <gtest/gtest.h>

namespace zorv_client::client_bootstrap {
namespace {

ClientBootstrapStatus status_requiring(std::string required_version, std::uint16_t required_protocol) {
    ClientBootstrapStatus status;
    status.latest_client_version = "v0.4.0";
    status.required_client_version = std::move(required_version);
    status.download_handoff_url = "https://zorv.test/download/";
    status.required_protocol_version = required_protocol;
    status.endpoint.host = "play.zorv.test";
    status.endpoint.port = 4433;
    return status;
}

TEST(NormalizeVersion, TrimsAndDropsEveryLeadingLowerCaseV) {
    EXPECT_EQ(normalize_version("  vv1.2.3 "), "1.2.3");
    EXPECT_EQ(normalize_version("v0.3.2"), "0.3.2");
    EXPECT_EQ(normalize_version("V1.2.3"), "V1.2.3");
    EXPECT_EQ(normalize_version(" "), "");
}

TEST(UpdateVerdict, DecidesFromTheRequiredVersionAndProtocol) {
    struct Case {
        const char* name;
        std::string required_version;
        std::uint16_t required_protocol;
        bool update;
    };
    const Case cases[] = {
        {"same version and protocol", "v0.3.2", 10, false},
        {"older floor", "v0.3.1", 10, false},
        {"newer latest alone never forces an update", "v0.2.0", 10, false},
        {"newer required version", "v0.3.3", 10, true},
        {"newer protocol with a satisfied floor", "v0.3.2", 11, true},
        {"floor that does not parse", "vbeta", 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto verdict = status_requiring(c.required_version, c.required_protocol).update_required("0.3.2", 10);
        ASSERT_TRUE(verdict) << verdict.error().message();
        EXPECT_EQ(verdict->has_value(), c.update);
    }
    auto verdict = status_requiring("v0.3.3", 10).update_required(" 0.3.2", 10);
    ASSERT_TRUE(verdict && *verdict);
    EXPECT_EQ(**verdict, (ClientBootstrapUpdateRequired{.installed_version = "v0.3.2",
                                                        .required_version = "v0.3.3",
                                                        .latest_version = "v0.4.0",
                                                        .download_url = "https://zorv.test/download/",
                                                        .installed_protocol_version = 10,
                                                        .required_protocol_version = 10}));
}

TEST(UpdateVerdict, AnOlderRequiredProtocolIsAMismatch) {
    // Even when the client version is below the floor.
    auto verdict = status_requiring("v9.9.9", 9).update_required("0.3.2", 10);
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error().message(),
              "client bootstrap validation failed: protocol version mismatch: installed 10, required 9");
}

TEST(EndpointAddress, TakesTheResolversFirstAnswer) {
    ClientBootstrapStatus status = status_requiring("v0.3.2", 10);
    std::string asked;
    auto resolver = [&](std::string_view host, std::uint16_t port)
        -> std::expected<std::vector<web::SocketAddress>, std::string> {
        asked = std::string(host) + ":" + std::to_string(port);
        return std::vector<web::SocketAddress>{*web::parse_socket_address("[2001:db8::5]:4433"),
                                               *web::parse_socket_address("203.0.113.5:4433")};
    };
    auto address = status.resolve_endpoint_addr(resolver);
    ASSERT_TRUE(address) << address.error().message();
    EXPECT_EQ(asked, "play.zorv.test:4433");
    EXPECT_EQ(web::to_string(*address), "[2001:db8::5]:4433");
}

TEST(EndpointAddress, ResolverFailuresNameHostAndPort) {
    ClientBootstrapStatus status = status_requiring("v0.3.2", 10);
    status.endpoint.host = "nowhere.zorv.test";
    auto failing = [](std::string_view, std::uint16_t) -> std::expected<std::vector<web::SocketAddress>, std::string> {
        return std::unexpected(std::string("Name or service not known"));
    };
    auto address = status.resolve_endpoint_addr(failing);
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error().message(),
              "client bootstrap endpoint resolution failed for nowhere.zorv.test:4433: Name or service not known");
    auto empty = [](std::string_view, std::uint16_t) -> std::expected<std::vector<web::SocketAddress>, std::string> {
        return std::vector<web::SocketAddress>{};
    };
    address = status.resolve_endpoint_addr(empty);
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error().message(),
              "client bootstrap endpoint resolution failed for nowhere.zorv.test:4433: no socket addresses returned");
}

TEST(EndpointAddress, AddressLiteralsNeedNoLookup) {
    ClientBootstrapStatus status = status_requiring("v0.3.2", 10);
    for (auto [host, written] : {std::pair{"203.0.113.7", "203.0.113.7:4433"}, std::pair{"::1", "[::1]:4433"}}) {
        status.endpoint.host = host;
        auto address = status.resolve_endpoint_addr();
        ASSERT_TRUE(address) << address.error().message();
        EXPECT_EQ(web::to_string(*address), written);
    }
}

}  // namespace
}  // namespace zorv_client::client_bootstrap
