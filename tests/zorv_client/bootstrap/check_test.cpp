/*
 * Drives `check_client_bootstrap` from a source to either a filled `ClientBootstrapStatus` or an
 * error, and pins the error text. The file tests write a document into a temporary directory and
 * pass an offline context, so a result there depends on the text and the rules alone. The URL
 * tests start a local `BootstrapServer` and take their context from it, which also lets them look
 * at the requests that arrived. Expected messages fall into three groups by prefix: fetch failed,
 * parse failed and validation failed, so a test also shows at which stage a source was turned
 * down.
 */
#include "zorv_client/bootstrap/check.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "support/bootstrap_fixture.hpp"

namespace zorv_client::client_bootstrap {
namespace {

using testing::num;
using testing::set;
using testing::str;
using testing::to_text;
using testing::valid_document;

// A context that fails every request, for checks that must not make one.
BootstrapContext offline_context() {
    // The proxy settings of the environment are left out, so the machine running the tests cannot
    // change what a request does.
    return BootstrapContext{std::string(testing::test_domain),
                            web::HttpsClient(web::HttpsClientSettings{
                                .ca_file = std::nullopt, .resolve = {}, .proxy_from_environment = false})};
}

// Turns a document into a file source and checks it. The text goes through a real file, so
// reading, parsing and validation all take part in the result.
class CheckFromFile : public ::testing::Test {
protected:
    // Serialises the edited value first, so a test can change single keys and still exercise the
    // parser.
    std::expected<ClientBootstrapStatus, ClientBootstrapError> check(const json::Value& doc) {
        return check_text(to_text(doc));
    }
    // Takes raw text for input that a JSON value cannot express, such as HTML or broken UTF-8. The
    // file name is the same on each call, so a test that calls this in a loop relies on the
    // earlier text being replaced.
    std::expected<ClientBootstrapStatus, ClientBootstrapError> check_text(const std::string& text) {
        std::filesystem::path file = dir_ / "bootstrap.json";
        testing::write_file(file, text);
        return check_client_bootstrap(ClientBootstrapSource::file(file), offline_context());
    }
    // GoogleTest builds a new fixture object for each test, so this directory is not shared
    // between tests.
    testing::TempDir dir_;
};

// Covers both ways a field is filled: first with the optional URLs left out of the document, then
// with them given.
TEST_F(CheckFromFile, BuildsTheStatusFromAValidDocument) {
    auto status = check(valid_document());
    // Must stop the test on failure, because the lines below dereference `status`. The streamed
    // `error()` call is evaluated only when the assertion fails, so it never runs on a result that
    // holds a value.
    ASSERT_TRUE(status) << status.error().message();
    // The document holds `0.3.4` without the prefix; the status carries versions with a single
    // leading `v`.
    EXPECT_EQ(status->latest_client_version, "v0.3.4");
    EXPECT_EQ(status->required_client_version, "v0.3.2");
    EXPECT_EQ(status->website_base_url, "https://zorv.test/");
    EXPECT_EQ(status->auth_base_url, "https://auth.zorv.test/");
    // Without an account API key in the document, the auth base URL is used. The status URL below
    // is likewise derived, from the website base URL plus `api/status`.
    EXPECT_EQ(status->account_api_base_url, "https://auth.zorv.test/");
    EXPECT_EQ(status->status_url, "https://zorv.test/api/status");
    EXPECT_EQ(status->download_handoff_url, "https://zorv.test/download/?from=client");
    EXPECT_EQ(status->required_protocol_version, 10);
    // Read from `Play.Zorv.test ` in the document, so the host is trimmed and lower-cased on its
    // way into the status.
    EXPECT_EQ(status->endpoint.host, "play.zorv.test");
    EXPECT_EQ(status->endpoint.trust_mode, ServerTrustMode::public_pki);

    // Explicit values now replace the derived ones. Port 443 is the HTTPS default and disappears
    // from the result, blanks around a version are dropped, and a doubled `v` shrinks to one.
    // Latest and required are then both 0.3.2, which shows that equal versions are not stale.
    json::Value doc = valid_document();
    set(doc, {"accountApiBaseUrl"}, str("https://API.zorv.test:443"));
    set(doc, {"status_url"}, str("https://status.zorv.test"));
    set(doc, {"latestClientVersion"}, str(" vv0.3.2 "));
    set(doc, {"requiredClientVersion"}, str("0.3.2"));
    status = check(doc);
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(status->account_api_base_url, "https://api.zorv.test/");
    EXPECT_EQ(status->status_url, "https://status.zorv.test/");
    EXPECT_EQ(status->latest_client_version, "v0.3.2");
    EXPECT_EQ(status->required_client_version, "v0.3.2");
}

// A file source may name a loopback host and omit the certificate. The same kind of entry without
// a certificate is refused when it comes from a URL, which a later test covers, so the source kind
// has to reach the validation.
TEST_F(CheckFromFile, LocalFilesAllowLocalCertificateEntriesWithoutCertificates) {
    json::Value doc = valid_document();
    json::Value entry = testing::local_certificate_entry();
    set(entry, {"host"}, str("127.0.0.1"));
    set(entry, {"certificate"}, json::Value::make_null());
    set(doc, {"gameServer", "primary"}, entry);
    auto status = check(doc);
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(status->endpoint.host, "127.0.0.1");
    EXPECT_FALSE(status->endpoint.certificate);
}

// When several rules are broken, only one message comes back, so the order of the checks is part
// of the tested behaviour.
TEST_F(CheckFromFile, RefusesTheFirstBrokenRuleInOrder) {
    struct Case {
        const char* name;
        // Edits a valid document in place, so that each row states just its difference from a good
        // one.
        std::function<void(json::Value&)> change;
        std::string error;
    };
    const std::string v = "client bootstrap validation failed: ";
    const Case cases[] = {
        {"schema tag with a blank", [](auto& d) { set(d, {"schemaVersion"}, str(" zorv_client_bootstrap_v1")); },
         v + "schemaVersion must be zorv_client_bootstrap_v1, got  zorv_client_bootstrap_v1"},
        {"stale metadata",
         [](auto& d) {
             set(d, {"latestClientVersion"}, str("v0.3.1"));
             set(d, {"requiredClientVersion"}, str("0.3.2"));
         },
         v + "stale bootstrap metadata: required 0.3.2, latest 0.3.1"},
        {"minimum above required", [](auto& d) { set(d, {"protocol", "minimumVersion"}, num(11)); },
         v + "minimum protocol version cannot exceed required protocol version"},
        {"ttl 59", [](auto& d) { set(d, {"cache", "ttlSeconds"}, num(59)); },
         v + "cache ttlSeconds must be between 60 and 3600"},
        {"ttl 3601", [](auto& d) { set(d, {"cache", "ttlSeconds"}, num(3601)); },
         v + "cache ttlSeconds must be between 60 and 3600"},
        {"stale window above ttl", [](auto& d) { set(d, {"cache", "staleWhileRevalidateSeconds"}, num(301)); },
         v + "staleWhileRevalidateSeconds cannot exceed ttlSeconds"},
        {"base URL on a private number form", [](auto& d) { set(d, {"website", "baseUrl"}, str("https://0x7f.1/")); },
         v + "website.baseUrl must be a public hostname"},
        {"base URL on 127.1", [](auto& d) { set(d, {"website", "baseUrl"}, str("https://127.1")); },
         v + "website.baseUrl must be a public hostname"},
        {"auth URL over http", [](auto& d) { set(d, {"website", "authBaseUrl"}, str("http://auth.zorv.test")); },
         v + "website.authBaseUrl must use HTTPS"},
        {"account API with a secret", [](auto& d) { set(d, {"accountApiBaseUrl"}, str("https://zorv.test/?secret=1")); },
         v + "account_api_base_url contains unsafe public text"},
        {"status URL not a URL", [](auto& d) { set(d, {"statusUrl"}, str("status")); },
         v + "status_url must be a URL: relative URL without a base"},
        {"release hand-off over http",
         [](auto& d) { set(d, {"website", "releaseHandoffUrl"}, str("http://zorv.test/release/")); },
         v + "website.releaseHandoffUrl must use HTTPS"},
        {"download hand-off on localhost",
         [](auto& d) { set(d, {"website", "downloadHandoffUrl"}, str("https://localhost/d")); },
         v + "website.downloadHandoffUrl must be a public hostname"},
        {"port 0", [](auto& d) { set(d, {"gameServer", "primary", "port"}, num(0)); },
         v + "gameServer.primary.port must be a non-zero UDP/QUIC port"},
        {"no available entry", [](auto& d) { set(d, {"gameServer", "primary", "status"}, str("maintenance")); },
         v + "no available bootstrap game server endpoint"},
        {"several faults: the schema tag is first",
         [](auto& d) {
             set(d, {"schemaVersion"}, str("v2"));
             set(d, {"cache", "ttlSeconds"}, num(1));
             set(d, {"gameServer", "primary", "port"}, num(0));
         },
         v + "schemaVersion must be zorv_client_bootstrap_v1, got v2"},
        {"several faults: the cache before the URLs",
         [](auto& d) {
             set(d, {"website", "baseUrl"}, str("http://x"));
             set(d, {"cache", "ttlSeconds"}, num(4000));
         },
         v + "cache ttlSeconds must be between 60 and 3600"},
    };
    // Each row starts from a new valid document; edits carried over from an earlier row would
    // trigger the wrong rule.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json::Value doc = valid_document();
        c.change(doc);
        auto status = check(doc);
        ASSERT_FALSE(status);
        // Compares the whole message, so swapping two checks makes the rows with several faults
        // fail.
        EXPECT_EQ(status.error().message(), c.error);
    }
}

// The limits themselves are allowed: ttl 60 and 3600, a stale window equal to the ttl, and a
// minimum protocol version equal to the required one. Version `0.10.0` passes against required
// `v0.3.2` because the parts compare as numbers, 10 above 3; compared as text it would sort lower
// and count as stale.
TEST_F(CheckFromFile, EdgeValuesPass) {
    const std::function<void(json::Value&)> changes[] = {
        [](auto& d) { set(d, {"cache", "ttlSeconds"}, num(60)); },
        [](auto& d) {
            set(d, {"cache", "ttlSeconds"}, num(3600));
            set(d, {"cache", "staleWhileRevalidateSeconds"}, num(3600));
        },
        [](auto& d) { set(d, {"protocol", "minimumVersion"}, num(10)); },
        [](auto& d) { set(d, {"latestClientVersion"}, str("0.10.0")); },
    };
    for (const auto& change : changes) {
        json::Value doc = valid_document();
        change(doc);
        auto status = check(doc);
        // Does not end the test, so one refused edge value does not hide the result of the others.
        EXPECT_TRUE(status) << status.error().message();
    }
}

// Separates the two failure kinds for files: not getting usable text is a fetch failure, while
// text that is not JSON is a parse failure.
TEST_F(CheckFromFile, UnreadableFilesAndTextsAreFetchAndParseFailures) {
    auto missing = check_client_bootstrap(ClientBootstrapSource::file(dir_ / "missing.json"), offline_context());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "client bootstrap fetch failed from " + (dir_ / "missing.json").string() +
                                             ": " + std::strerror(ENOENT));
    // A file is capped like a fetched body, and only a regular file is read
    // (a FIFO without a writer must not hang the start-up).
    testing::write_file(dir_ / "huge.json", std::string(max_bootstrap_document_bytes + 1, ' '));
    // A directory exists and has a path like a file, so it needs its own refusal, with the
    // system's `EISDIR` text as the reason.
    std::filesystem::create_directory(dir_ / "folder.json");
    // `mkfifo` returns 0 on success. Without this assertion a failed call would leave no FIFO, and
    // the row below would fail for another reason.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.json").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string reason;
    } cases[] = {
        {"huge.json", "file exceeds the limit of " + std::to_string(max_bootstrap_document_bytes) + " bytes"},
        {"folder.json", std::strerror(EISDIR)},
        {"fifo.json", "not a regular file"},
    };
    // The huge file is one byte over the cap and holds only blanks. A parser would reject it too,
    // so the fetch prefix proves that the size was refused before parsing.
    for (const auto& c : cases) {
        auto refused = check_client_bootstrap(ClientBootstrapSource::file(dir_ / c.name), offline_context());
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().message(),
                  "client bootstrap fetch failed from " + (dir_ / c.name).string() + ": " + c.reason);
    }
    // Only the start is compared, as the rest of the parser's message is not pinned here.
    auto not_json = check_text("<html>");
    ASSERT_FALSE(not_json);
    EXPECT_TRUE(not_json.error().message().starts_with("client bootstrap parse failed: expected value"))
        << not_json.error().message();
    // The byte 0xFF cannot occur in UTF-8. This counts as a fetch failure, so the encoding is
    // checked before the JSON parser sees the text.
    auto not_utf8 = check_text("{\"schemaVersion\":\"\xFF\"}");
    ASSERT_FALSE(not_utf8);
    EXPECT_TRUE(not_utf8.error().message().starts_with("client bootstrap fetch failed from "));
}

// ----------------------------------------------------------- URL sources

TEST(CheckFromUrl, RefusesUrlsOutsideTheOfficialPathsBeforeAnyRequest) {
    // The server would answer with a valid document, so a refusal below has to come from the URL
    // itself.
    testing::BootstrapServer server([](const zorv_tools::HttpRequest&) {
        return testing::ok_reply(to_text(valid_document()));
    });
    const std::string accepted =
        "bootstrap source URL must be an zorv.test client bootstrap URL path (/api/client-bootstrap.json or "
        "/api/client-bootstrap-prod-canary.json), got ";
    const std::string v = "client bootstrap validation failed: ";
    struct Case {
        std::string url;
        // Empty stands for the common message, which is the accepted paths followed by the URL as
        // given.
        std::string error;
    };
    // Replacing the first five characters turns `https` into `http` and keeps host, port and path.
    // `evilzorv.test` ends in the same letters as the domain but has no dot before them, so a
    // plain suffix comparison would wrongly accept it. The path has to match exactly, so even a
    // trailing slash is refused. `zorv:boot.zorv.test` parses as a URL with a scheme but without a
    // host.
    const Case cases[] = {
        {server.url("boot.zorv.test", "/api/client-bootstrap.json").replace(0, 5, "http"), ""},
        {server.url("boot.zorv.test", "/api/client-bootstrap.json/"), ""},
        {server.url("boot.zorv.test", "/api/other.json"), ""},
        {server.url("evil.example", "/api/client-bootstrap.json"), ""},
        {server.url("evilzorv.test", "/api/client-bootstrap.json"), ""},
        {server.url("127.0.0.1", "/api/client-bootstrap.json"), ""},
        {"zorv:boot.zorv.test/api/client-bootstrap.json", v + "bootstrap URL host is missing"},
        {"boot.zorv.test/api/client-bootstrap.json", v + "relative URL without a base"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto status = check_client_bootstrap(ClientBootstrapSource::url(c.url), server.context());
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message(), c.error.empty() ? v + accepted + c.url : c.error);
    }
    // Counted after all rows, so a single request sent before a refusal is enough to fail the
    // test.
    EXPECT_EQ(server.request_count(), 0u);
}

// The paths are judged after URL normalisation: `/api/./client-bootstrap.json` is accepted, and
// the query takes no part in the decision.
TEST(CheckFromUrl, FetchesTheDocumentOverHttpsFromTheDomainOrASubDomain) {
    json::Value doc = valid_document();
    testing::BootstrapServer server([&](const zorv_tools::HttpRequest&) {
        return testing::http_reply(200, "OK", to_text(doc), {{"Content-Type", "application/json"}});
    });
    for (std::string url : {server.url("boot.zorv.test", "/api/client-bootstrap.json?channel=beta&x=%20y"),
                            server.url("zorv.test", "/api/client-bootstrap-prod-canary.json"),
                            server.url("BOOT.Zorv.Test", "/api/./client-bootstrap.json")}) {
        SCOPED_TRACE(url);
        auto status = check_client_bootstrap(ClientBootstrapSource::url(url), server.context());
        ASSERT_TRUE(status) << status.error().message();
        EXPECT_EQ(status->endpoint.host, "play.zorv.test");
    }
    // The size is asserted before indexing. The order follows the loop above, since each check
    // finishes before the next one starts.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    // The query reaches the server unchanged, with `%20` neither decoded nor encoded again.
    EXPECT_EQ(requests[0].target, "/api/client-bootstrap.json?channel=beta&x=%20y");
    EXPECT_EQ(requests[1].target, "/api/client-bootstrap-prod-canary.json");
    EXPECT_EQ(requests[2].target, "/api/client-bootstrap.json");
    // The host was given as `BOOT.Zorv.Test` and is sent in lower case, with the port because it
    // is not the HTTPS default.
    EXPECT_EQ(requests[2].host, "boot.zorv.test:" + std::to_string(server.port()));
}

// Counterpart of the local file test: an entry relying on a local certificate is no use to a
// client that fetched it from a public URL unless the certificate comes along.
TEST(CheckFromUrl, FromAUrlALocalCertificateEntryNeedsItsCertificate) {
    json::Value doc = valid_document();
    json::Value entry = testing::local_certificate_entry();
    set(entry, {"certificate"}, json::Value::make_null());
    set(doc, {"gameServer", "primary"}, entry);
    testing::BootstrapServer server(
        [&](const zorv_tools::HttpRequest&) { return testing::ok_reply(to_text(doc)); });
    auto status = check_client_bootstrap(
        ClientBootstrapSource::url(server.url("boot.zorv.test", "/api/client-bootstrap.json")), server.context());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(),
              "client bootstrap validation failed: gameServer.primary.certificate is required for public "
              "local-certificate bootstrap");
}

TEST(CheckFromUrl, FailedRequestsAreFetchFailuresNamingTheUrl) {
    struct Case {
        const char* name;
        zorv_tools::HttpReply reply;
        std::string reason;  // empty: only the prefix is compared
    };
    // The redirect is reported with its target instead of being followed, which would lead away
    // from the checked host. The oversized body is sent both with and without a declared length,
    // so the cap must also hold while bytes are being read. In the last row 0xC3 opens a two-byte
    // UTF-8 sequence, and the quote after it cannot complete it.
    const Case cases[] = {
        {"not found", testing::http_reply(404, "Not Found", "missing"), "HTTP status 404"},
        {"server error", testing::http_reply(500, "Internal Server Error"), "HTTP status 500"},
        {"redirect",
         testing::http_reply(302, "Found", "", {{"Location", "https://elsewhere.example/api/client-bootstrap.json"}}),
         "redirect refused: HTTP status 302 to https://elsewhere.example/api/client-bootstrap.json"},
        {"body over the cap", testing::ok_reply(std::string(max_bootstrap_document_bytes + 1, ' ')),
         "response body exceeds the limit of 1048576 bytes"},
        {"body over the cap without a length",
         testing::http_reply(200, "OK", std::string(max_bootstrap_document_bytes + 1, ' '), {}, false),
         "response body exceeds the limit of 1048576 bytes"},
        {"body not UTF-8", testing::ok_reply("{\"x\":\"\xC3\"}"), "response body is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own server, and the URL is built from it afterwards because the port
        // belongs to that server. The handler refers to `c`, which outlives the server within the
        // iteration.
        testing::BootstrapServer server([&](const zorv_tools::HttpRequest&) { return c.reply; });
        std::string url = server.url("boot.zorv.test", "/api/client-bootstrap.json");
        auto status = check_client_bootstrap(ClientBootstrapSource::url(url), server.context());
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message(), "client bootstrap fetch failed from " + url + ": " + c.reason);
    }
}

// The handler would return a valid document, so the fetch can fail only through the certificate.
TEST(CheckFromUrl, AServerCertificateThatIsNotTrustedFailsTheFetch) {
    testing::BootstrapServer server([](const zorv_tools::HttpRequest&) {
        return testing::ok_reply(to_text(valid_document()));
    });
    // The same name resolution, but the system's trust roots.
    BootstrapContext context = server.context();
    std::string port = std::to_string(server.port());
    // The entry has the form host:port:address and sends the name to the local server without DNS.
    // Only the HTTP client is replaced; the rest of the context stays, so the URL still passes the
    // source rules and the failure comes from the connection.
    context.http = web::HttpsClient(web::HttpsClientSettings{
        .ca_file = std::nullopt, .resolve = {"boot.zorv.test:" + port + ":127.0.0.1"}, .proxy_from_environment = false});
    std::string url = server.url("boot.zorv.test", "/api/client-bootstrap.json");
    auto status = check_client_bootstrap(ClientBootstrapSource::url(url), context);
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().message().starts_with("client bootstrap fetch failed from " + url + ": "))
        << status.error().message();
}

// Status 200 completes the fetch, so the HTML body is blamed on parsing and not on the request.
TEST(CheckFromUrl, A200ThatIsNotJsonIsAParseFailure) {
    testing::BootstrapServer server(
        [](const zorv_tools::HttpRequest&) { return testing::ok_reply("<html>maintenance</html>"); });
    auto status = check_client_bootstrap(
        ClientBootstrapSource::url(server.url("boot.zorv.test", "/api/client-bootstrap.json")), server.context());
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().message().starts_with("client bootstrap parse failed: ")) << status.error().message();
}

}  // namespace
}  // namespace zorv_client::client_bootstrap
