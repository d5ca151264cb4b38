#include "zorv_client/bootstrap/endpoint.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace zorv_client::client_bootstrap {
namespace {

const std::string empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

ClientBootstrapEndpointDocument public_entry() {
    return {.host = " Play.Zorv.Test",
            .port = 4433,
            .server_name = "Play.zorv.test",
            .trust_mode = "public-pki",
            .certificate = std::nullopt,
            .region = "EU-west_1",
            .environment = "production",
            .status = "available"};
}

ClientBootstrapEndpointDocument local_entry() {
    return {.host = "203.0.113.7",
            .port = 5000,
            .server_name = "localhost",
            .trust_mode = "local-certificate",
            .certificate = ClientBootstrapCertificateDocument{"http://certs.zorv.test/dev.der", empty_sha256},
            .region = "lab",
            .environment = "dev",
            .status = "available"};
}

std::string error_of(const std::expected<ClientBootstrapEndpoint, ClientBootstrapError>& r) {
    return r ? std::string("<accepted>") : r.error().message();
}

TEST(SelectEndpoint, PrefersAnAvailablePrimary) {
    ClientBootstrapGameServer servers{public_entry(), local_entry()};
    auto chosen = select_endpoint(servers, false);
    ASSERT_TRUE(chosen) << chosen.error().message();
    EXPECT_EQ(*chosen, (ClientBootstrapEndpoint{.host = "play.zorv.test",
                                                .port = 4433,
                                                .server_name = "play.zorv.test",
                                                .trust_mode = ServerTrustMode::public_pki,
                                                .certificate = std::nullopt,
                                                .region = "eu-west_1",
                                                .environment = "production"}));
}

TEST(SelectEndpoint, FallsBackOnlyWhenThePrimaryIsNotAvailable) {
    for (const char* status : {"maintenance", "unavailable", "Available", ""}) {
        SCOPED_TRACE(status);
        ClientBootstrapGameServer servers{public_entry(), local_entry()};
        servers.primary.status = status;
        servers.primary.host = "10.0.0.1";  // never validated
        auto chosen = select_endpoint(servers, false);
        ASSERT_TRUE(chosen) << chosen.error().message();
        EXPECT_EQ(chosen->host, "203.0.113.7");
        ASSERT_TRUE(chosen->certificate);
        EXPECT_EQ(chosen->certificate->sha256, empty_sha256);
    }
    // An available primary that fails is the answer, even with a good fallback.
    ClientBootstrapGameServer broken{public_entry(), local_entry()};
    broken.primary.host = "10.0.0.1";
    EXPECT_EQ(error_of(select_endpoint(broken, false)),
              "client bootstrap validation failed: gameServer.primary.host must be a public hostname");
    broken.primary.status = "maintenance";
    broken.fallback->port = 0;
    EXPECT_EQ(error_of(select_endpoint(broken, false)),
              "client bootstrap validation failed: gameServer.fallback.port must be a non-zero UDP/QUIC port");

    ClientBootstrapGameServer none{public_entry(), std::nullopt};
    none.primary.status = "maintenance";
    none.primary.port = 0;
    EXPECT_EQ(error_of(select_endpoint(none, true)),
              "client bootstrap validation failed: no available bootstrap game server endpoint");
}

TEST(EndpointFromDocument, ValidatesEachValueInOrder) {
    struct Case {
        const char* name;
        std::function<void(ClientBootstrapEndpointDocument&)> change;
        bool from_file;
        std::string error;
    };
    const std::string p = "client bootstrap validation failed: gameServer.primary";
    const Case cases[] = {
        {"trust mode in capitals", [](auto& e) { e.trust_mode = "PUBLIC-PKI"; }, false, p + ".trustMode is unsupported"},
        {"public-pki with a certificate",
         [](auto& e) { e.certificate = ClientBootstrapCertificateDocument{"http://certs.zorv.test/a", empty_sha256}; },
         false, p + ".certificate is only supported with local-certificate trust"},
        {"local-certificate without a certificate from a URL",
         [](auto& e) {
             e = local_entry();
             e.certificate.reset();
         },
         false, p + ".certificate is required for public local-certificate bootstrap"},
        {"certificate URL with unsafe text",
         [](auto& e) {
             e = local_entry();
             e.certificate->url = "http://certs.zorv.test/secret.der";
         },
         false, p + ".certificate.url contains unsafe public text"},
        {"certificate URL not a URL",
         [](auto& e) {
             e = local_entry();
             e.certificate->url = "certs.zorv.test/dev.der";
         },
         false, p + ".certificate.url must be a URL: relative URL without a base"},
        {"certificate URL over ftp",
         [](auto& e) {
             e = local_entry();
             e.certificate->url = "ftp://certs.zorv.test/dev.der";
         },
         false, p + ".certificate.url must use HTTP or HTTPS"},
        {"certificate URL on localhost even from a file",
         [](auto& e) {
             e = local_entry();
             e.certificate->url = "http://localhost/dev.der";
         },
         true, p + ".certificate.url must be a public hostname"},
        {"certificate URL on a private address",
         [](auto& e) {
             e = local_entry();
             e.certificate->url = "http://192.168.0.2/dev.der";
         },
         true, p + ".certificate.url must be a public hostname"},
        {"certificate URL without a path",
         [](auto& e) {
             e = local_entry();
             e.certificate->url = "http://certs.zorv.test";
         },
         false, p + ".certificate.url must include a certificate path"},
        {"digest of 63 digits",
         [](auto& e) {
             e = local_entry();
             e.certificate->sha256 = empty_sha256.substr(1);
         },
         false, p + ".certificate.sha256 must be a 64-character lowercase hex SHA256"},
        {"digest of 65 digits",
         [](auto& e) {
             e = local_entry();
             e.certificate->sha256 = empty_sha256 + "0";
         },
         false, p + ".certificate.sha256 must be a 64-character lowercase hex SHA256"},
        {"digest with a letter beyond f",
         [](auto& e) {
             e = local_entry();
             e.certificate->sha256 = "g" + empty_sha256.substr(1);
         },
         false, p + ".certificate.sha256 must be a 64-character lowercase hex SHA256"},
        {"private host from a URL", [](auto& e) { e.host = "192.168.1.1"; }, false,
         p + ".host must be a public hostname"},
        {"host without a dot", [](auto& e) { e.host = "localhost"; }, false, p + ".host must be a public hostname"},
        {"internal host", [](auto& e) { e.host = "game.internal"; }, false, p + ".host must be a public hostname"},
        {"IPv6 host", [](auto& e) { e.host = "2001:db8::1"; }, false, p + ".host must be a public hostname"},
        {"local host from a file with public-pki", [](auto& e) { e.host = "127.0.0.1"; }, true,
         p + ".host must be a public hostname"},
        {"unspecified host from a file",
         [](auto& e) {
             e = local_entry();
             e.host = "::0";
         },
         true, p + ".host must not be an unspecified bind address"},
        {"port 0", [](auto& e) { e.port = 0; }, false, p + ".port must be a non-zero UDP/QUIC port"},
        {"public-pki server name that is an address", [](auto& e) { e.server_name = "203.0.113.7"; }, false,
         p + ".serverName must be a public DNS name"},
        {"public-pki server name that is an address in another form",
         [](auto& e) { e.server_name = "0xcb.0.113.7"; }, false, p + ".serverName must be a public DNS name"},
        {"public-pki server name that is a loopback number", [](auto& e) { e.server_name = "2130706433"; }, false,
         p + ".serverName must be a public hostname"},
        {"host that is a short private address", [](auto& e) { e.host = "10.1"; }, false,
         p + ".host must be a public hostname"},
        {"unspecified host in hexadecimal from a file",
         [](auto& e) {
             e = local_entry();
             e.host = "0x0.0";
         },
         true, p + ".host must not be an unspecified bind address"},
        {"public-pki server name without a dot", [](auto& e) { e.server_name = "game"; }, false,
         p + ".serverName must be a public hostname"},
        {"local server name with a blank",
         [](auto& e) {
             e = local_entry();
             e.server_name = "dev server";
         },
         false, p + ".serverName is not a safe public name"},
        {"region with a blank", [](auto& e) { e.region = "eu west"; }, false, p + ".region is not a safe public name"},
        {"environment with a token", [](auto& e) { e.environment = "TOKEN"; }, false,
         p + ".environment is not a safe public name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientBootstrapEndpointDocument entry = public_entry();
        c.change(entry);
        EXPECT_EQ(error_of(endpoint_from_document(entry, "gameServer.primary", c.from_file)), c.error);
    }
}

TEST(EndpointFromDocument, AcceptsWhatTheRulesAllow) {
    struct Case {
        const char* name;
        std::function<void(ClientBootstrapEndpointDocument&)> change;
        bool from_file;
        std::function<void(const ClientBootstrapEndpoint&)> check;
    };
    const Case cases[] = {
        {"upper-case digest stored in lower case",
         [](auto& e) {
             e = local_entry();
             e.certificate->sha256 = " E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855 ";
         },
         false, [](auto& ep) { EXPECT_EQ(ep.certificate->sha256, empty_sha256); }},
        {"certificate over http with a one-segment path",
         [](auto& e) {
             e = local_entry();
             e.certificate->url = "HTTP://Certs.Zorv.Test:8080/dev.der";
         },
         false, [](auto& ep) { EXPECT_EQ(ep.certificate->url, "http://certs.zorv.test:8080/dev.der"); }},
        {"local file without a certificate",
         [](auto& e) {
             e = local_entry();
             e.certificate.reset();
         },
         true, [](auto& ep) { EXPECT_FALSE(ep.certificate); }},
        {"local hosts from a file",
         [](auto& e) {
             e = local_entry();
             e.host = " LOCALHOST ";
         },
         true, [](auto& ep) { EXPECT_EQ(ep.host, "localhost"); }},
        {"unique-local IPv6 host from a file",
         [](auto& e) {
             e = local_entry();
             e.host = "fd00::5";
         },
         true, [](auto& ep) { EXPECT_EQ(ep.host, "fd00::5"); }},
        {"public IPv4 host", [](auto& e) { e.host = "203.0.113.7"; }, false,
         [](auto& ep) { EXPECT_EQ(ep.host, "203.0.113.7"); }},
        {"ports 1 and 65535",
         [](auto& e) { e.port = 65535; }, false, [](auto& ep) { EXPECT_EQ(ep.port, 65535); }},
        {"port 1", [](auto& e) { e.port = 1; }, false, [](auto& ep) { EXPECT_EQ(ep.port, 1); }},
        {"region as written", [](auto& e) { e.region = "ap-south_2"; }, false,
         [](auto& ep) { EXPECT_EQ(ep.region, "ap-south_2"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientBootstrapEndpointDocument entry = public_entry();
        c.change(entry);
        auto endpoint = endpoint_from_document(entry, "gameServer.primary", c.from_file);
        ASSERT_TRUE(endpoint) << endpoint.error().message();
        c.check(*endpoint);
    }
}

}  // namespace
}  // namespace zorv_client::client_bootstrap
