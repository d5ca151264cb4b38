/*
 * Tests the reading step alone: `ClientBootstrapDocument::from_json` turns text into typed fields
 * or reports the first thing that does not fit the expected shape. Values are kept as written,
 * since normalising and the bootstrap rules belong to the later check. Each test starts from the
 * valid fixture document, changes a few keys, serialises it and reads it back, except where a row
 * needs raw text.
 */
#include "zorv_client/bootstrap/document.hpp"

#include <gtest/gtest.h>

#include "support/bootstrap_fixture.hpp"

namespace zorv_client::client_bootstrap {
namespace {

using testing::num;
using testing::set;
using testing::str;
using testing::to_text;
using testing::valid_document;

// Strings come back unchanged, including the upper-case scheme in the base URL and the trailing
// blank in the primary host. That keeps trimming and lower-casing out of the reader.
TEST(BootstrapDocument, ReadsEveryKeyIntoItsField) {
    json::Value doc = valid_document();
    set(doc, {"gameServer", "fallback"}, testing::local_certificate_entry());
    set(doc, {"accountApiBaseUrl"}, str("https://api.zorv.test"));
    set(doc, {"statusUrl"}, json::Value::make_null());
    auto read = ClientBootstrapDocument::from_json(to_text(doc));
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->schema_version, "zorv_client_bootstrap_v1");
    EXPECT_EQ(read->latest_client_version, "0.3.4");
    EXPECT_EQ(read->required_client_version, "v0.3.2");
    // Required version first, then minimum; the cache below holds the ttl first, then the stale
    // window. The extra parentheses keep the macro from splitting its arguments at the comma
    // inside the braces.
    EXPECT_EQ(read->protocol, (ClientBootstrapProtocol{10, 9}));
    EXPECT_EQ(read->website.base_url, "HTTPS://Zorv.test");
    EXPECT_EQ(read->website.download_handoff_url, "https://zorv.test/download/?from=client");
    EXPECT_EQ(read->cache, (ClientBootstrapCache{300, 60}));
    EXPECT_EQ(read->game_server.primary.host, "Play.Zorv.test ");
    EXPECT_EQ(read->game_server.primary.port, 4433);
    EXPECT_FALSE(read->game_server.primary.certificate);
    // Fallback and its certificate are both optional, so each level is asserted before the next
    // line reads through it.
    ASSERT_TRUE(read->game_server.fallback);
    ASSERT_TRUE(read->game_server.fallback->certificate);
    EXPECT_EQ(read->game_server.fallback->certificate->url, "http://certs.zorv.test/dev.der");
    EXPECT_EQ(read->account_api_base_url, "https://api.zorv.test");
    // The key is present with a null value, which reads the same as a missing one.
    EXPECT_FALSE(read->status_url);
}

// Leniency of the reader: unknown keys are ignored at any tested depth, optional parts may be
// null, and two keys have a second spelling. Port 0 reads fine here and is refused only by the
// later check.
TEST(BootstrapDocument, AcceptsTheDocumentShapesItAllows) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(json::Value&);
        void (*check)(const ClientBootstrapDocument&);
    };
    // 65535 and 4294967295 are the largest values of 16 and 32 unsigned bits, so a narrower field
    // or a signed conversion would show up here. The row with extra keys has an empty check, as
    // reading without an error is all it asks for.
    const Case cases[] = {
        {"extra keys are skipped",
         [](json::Value& d) {
             set(d, {"unknownTop"}, json::Value::make_array());
             set(d, {"gameServer", "primary", "unknownInner"}, str("x"));
         },
         [](const ClientBootstrapDocument&) {}},
        {"snake_case account key",
         [](json::Value& d) { set(d, {"account_api_base_url"}, str("https://a.zorv.test")); },
         [](const ClientBootstrapDocument& r) { EXPECT_EQ(r.account_api_base_url, "https://a.zorv.test"); }},
        {"snake_case status key", [](json::Value& d) { set(d, {"status_url"}, str("https://s.zorv.test/x")); },
         [](const ClientBootstrapDocument& r) { EXPECT_EQ(r.status_url, "https://s.zorv.test/x"); }},
        {"fallback null", [](json::Value& d) { set(d, {"gameServer", "fallback"}, json::Value::make_null()); },
         [](const ClientBootstrapDocument& r) { EXPECT_FALSE(r.game_server.fallback); }},
        {"certificate null",
         [](json::Value& d) { set(d, {"gameServer", "primary", "certificate"}, json::Value::make_null()); },
         [](const ClientBootstrapDocument& r) { EXPECT_FALSE(r.game_server.primary.certificate); }},
        {"port 0 reads", [](json::Value& d) { set(d, {"gameServer", "primary", "port"}, num(0)); },
         [](const ClientBootstrapDocument& r) { EXPECT_EQ(r.game_server.primary.port, 0); }},
        {"largest widths",
         [](json::Value& d) {
             set(d, {"gameServer", "primary", "port"}, num(65535));
             set(d, {"cache", "ttlSeconds"}, num(4294967295));
         },
         [](const ClientBootstrapDocument& r) { EXPECT_EQ(r.cache.ttl_seconds, 4294967295u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json::Value doc = valid_document();
        c.change(doc);
        // The added blank and line break show that whitespace after the document is allowed, while
        // other trailing text is refused in the next test.
        auto read = ClientBootstrapDocument::from_json(to_text(doc) + " \n");
        ASSERT_TRUE(read) << read.error().message();
        c.check(*read);
    }
}

// Each row breaks the shape of the document, not a bootstrap rule, and expects the reader to name
// the field or type at fault.
TEST(BootstrapDocument, RefusesDocumentsThatDoNotRead) {
    struct Case {
        const char* name;
        std::string text;
        // The start of the reader's message.
        std::string message;
    };
    // Builds the text while the table is being filled, so a row can hold either a changed valid
    // document or handwritten text.
    auto changed = [](void (*change)(json::Value&)) {
        json::Value doc = valid_document();
        change(doc);
        return to_text(doc);
    };
    // Both spellings fill one field, so using them together is a duplicate, reported under the
    // camelCase name. The row with the repeated key also lacks the other required keys, yet
    // expects the duplicate to be reported, so that is found before missing fields are. 65536 is
    // one above the 16-bit limit. Null is refused for the primary entry, although the fallback
    // accepts it.
    const Case cases[] = {
        {"missing required key", changed([](json::Value& d) { testing::erase(d, {"schemaVersion"}); }),
         "missing field `schemaVersion`"},
        {"missing nested key", changed([](json::Value& d) { testing::erase(d, {"website", "authBaseUrl"}); }),
         "missing field `authBaseUrl`"},
        {"both spellings of one key",
         changed([](json::Value& d) {
             set(d, {"accountApiBaseUrl"}, str("https://a.zorv.test"));
             set(d, {"account_api_base_url"}, str("https://b.zorv.test"));
         }),
         "duplicate field `accountApiBaseUrl`"},
        {"repeated key", R"({"schemaVersion":"a","schemaVersion":"b"})", "duplicate field `schemaVersion`"},
        {"primary null", changed([](json::Value& d) { set(d, {"gameServer", "primary"}, json::Value::make_null()); }),
         "invalid type: null, expected struct ClientBootstrapEndpointDocument"},
        {"protocol a string", changed([](json::Value& d) { set(d, {"protocol"}, str("10")); }),
         "invalid type: string \"10\", expected struct ClientBootstrapProtocol"},
        {"certificate a string",
         changed([](json::Value& d) { set(d, {"gameServer", "primary", "certificate"}, str("x")); }),
         "invalid type: string \"x\", expected struct ClientBootstrapCertificateDocument"},
        {"document not an object", "\"text\"", "invalid type: string \"text\", expected struct ClientBootstrapDocument"},
        {"port too wide", changed([](json::Value& d) { set(d, {"gameServer", "primary", "port"}, num(65536)); }),
         "invalid value: integer `65536`, expected u16"},
        {"negative version", changed([](json::Value& d) { set(d, {"protocol", "requiredVersion"}, num(-1)); }),
         "invalid value: integer `-1`, expected u16"},
        {"negative ttl", changed([](json::Value& d) { set(d, {"cache", "ttlSeconds"}, num(-5)); }),
         "invalid value: integer `-5`, expected u32"},
        {"status url a number", changed([](json::Value& d) { set(d, {"statusUrl"}, num(1)); }),
         "invalid type: integer `1`, expected a string"},
        {"second value after the document", to_text(valid_document()) + " {}", "trailing characters"},
        {"text after the document", to_text(valid_document()) + "x", "trailing characters"},
        {"not JSON", "<html>", "expected value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = ClientBootstrapDocument::from_json(c.text);
        ASSERT_FALSE(read);
        // Compares the beginning only, so details the reader may append, such as a position, do
        // not matter.
        EXPECT_TRUE(read.error().message().starts_with(c.message)) << read.error().message();
    }
}

}  // namespace
}  // namespace zorv_client::client_bootstrap
