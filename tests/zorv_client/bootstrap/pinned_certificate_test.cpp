#include "zorv_client/bootstrap/pinned_certificate.hpp"

#include <gtest/gtest.h>

#include "support/bootstrap_fixture.hpp"
#include "zorv_assets/sha256.hpp"

namespace zorv_client::client_bootstrap {
namespace {

const std::string der_bytes = std::string("\x30\x82\x01\x0a\x02\x82\x01\x01\x00", 9) + "certificate body";

// A plain HTTP server reached as certs.zorv.test without a lookup.
class PinnedCertificate : public ::testing::Test {
protected:
    PinnedCertificate()
        : server_([this](const zorv_tools::HttpRequest&) { return reply_; }),
          http_(web::HttpsClientSettings{.ca_file = std::nullopt,
                                         .resolve = {"certs.zorv.test:" + std::to_string(server_.port()) + ":127.0.0.1"},
                                         .proxy_from_environment = false}) {}

    std::string url() const { return "http://certs.zorv.test:" + std::to_string(server_.port()) + "/dev.der"; }
    ClientBootstrapCertificate pinned(std::string sha256) const { return {url(), std::move(sha256)}; }

    zorv_tools::HttpReply reply_;
    zorv_tools::LoopbackHttpServer server_;
    web::HttpsClient http_;
};

TEST_F(PinnedCertificate, AcceptsBytesWhoseDigestMatches) {
    reply_.body = der_bytes;
    auto bytes = fetch_pinned_certificate(pinned(zorv_assets::sha256_hex(der_bytes)), http_);
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), der_bytes);
}

TEST_F(PinnedCertificate, AnEmptyBodyMatchesOnlyTheDigestOfNothing) {
    const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    auto bytes = fetch_pinned_certificate(pinned(empty_digest), http_);
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_TRUE(bytes->empty());
    auto refused = fetch_pinned_certificate(pinned(zorv_assets::sha256_hex(der_bytes)), http_);
    ASSERT_FALSE(refused);
}

TEST_F(PinnedCertificate, OneChangedOrAddedByteIsAMismatch) {
    const std::string expected = zorv_assets::sha256_hex(der_bytes);
    std::string changed = der_bytes;
    changed[10] ^= 1;
    for (const std::string& body : {changed, der_bytes + "x"}) {
        reply_.body = body;
        auto bytes = fetch_pinned_certificate(pinned(expected), http_);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().message(), "client bootstrap validation failed: certificate SHA256 mismatch for " +
                                               url() + ": expected " + expected + ", got " +
                                               zorv_assets::sha256_hex(body));
    }
}

TEST_F(PinnedCertificate, FailedDownloadsAreFetchFailures) {
    reply_ = testing::http_reply(404, "Not Found");
    auto bytes = fetch_pinned_certificate(pinned(zorv_assets::sha256_hex(der_bytes)), http_);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), "client bootstrap fetch failed from " + url() + ": HTTP status 404");

    reply_ = testing::http_reply(200, "OK", std::string(max_pinned_certificate_bytes + 1, 'c'), {}, false);
    bytes = fetch_pinned_certificate(pinned(zorv_assets::sha256_hex(der_bytes)), http_);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), "client bootstrap fetch failed from " + url() +
                                           ": response body exceeds the limit of 65536 bytes");

    reply_ = testing::http_reply(301, "Moved Permanently");
    bytes = fetch_pinned_certificate(pinned(zorv_assets::sha256_hex(der_bytes)), http_);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), "client bootstrap fetch failed from " + url() + ": redirect refused: HTTP status 301");
}

}  // namespace
}  // namespace zorv_client::client_bootstrap
