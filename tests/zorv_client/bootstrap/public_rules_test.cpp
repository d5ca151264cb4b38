#include "zorv_client/bootstrap/public_rules.hpp"

#include <gtest/gtest.h>

namespace zorv_client::client_bootstrap {
namespace {

struct RuleCase {
    std::string value;
    // The normalised value, or the Validation text.
    std::string expected;
    bool accepted;
};

void run_rule(RuleResult (*rule)(std::string_view, std::string_view), const std::vector<RuleCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto result = rule(c.value, "L");
        if (c.accepted) {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(*result, c.expected);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), ClientBootstrapError(ClientBootstrapError::Validation{c.expected}));
        }
    }
}

TEST(PublicRules, UnsafeTextIsFoundInAnyLetterCase) {
    for (const char* text : {"/Users/me", "/private/tmp/x", "my-SECRET", "ToKeN", "postgres://db", "x.sqlite",
                             "bucket.s3.AmazonAWS.com", "S3://bucket", "github.com/x/releases/download/v1",
                             "-----BEGIN PRIVATE KEY-----"}) {
        EXPECT_TRUE(contains_unsafe_public_text(text)) << text;
    }
    for (const char* text : {"https://zorv.test/user", "private tmp", "secre t", "begin  private key",
                             "BEGIN RSA PRIVATE KEY", "releases/latest"}) {
        EXPECT_FALSE(contains_unsafe_public_text(text)) << text;
    }
}

TEST(PublicRules, PublicHttpsUrl) {
    run_rule(require_public_https_url,
             {
                 {"HTTPS://Zorv.Test", "https://zorv.test/", true},
                 {"https://zorv.test:443/a/../b?q=1", "https://zorv.test/b?q=1", true},
                 {"https://203.0.113.7/x", "https://203.0.113.7/x", true},
                 {"https://zorv.test/token", "L contains unsafe public text", false},
                 {"not a url", "L must be a URL: relative URL without a base", false},
                 {"https://", "L must be a URL: empty host", false},
                 {"http://zorv.test/", "L must use HTTPS", false},
                 {"mailto:x@zorv.test", "L must use HTTPS", false},
                 {"https://0x7f.1/", "L must be a public hostname", false},
                 {"https://127.1/", "L must be a public hostname", false},
                 {"https://10.0.0.1/", "L must be a public hostname", false},
                 {"https://[2001:db8::1]/", "L must be a public hostname", false},
                 {"https://localhost/", "L must be a public hostname", false},
                 {"https://game.local/", "L must be a public hostname", false},
                 {"https://ex_ample.zorv.test/", "L must be a public hostname", false},
             });
}

TEST(PublicRules, PublicHostname) {
    run_rule(require_public_hostname,
             {
                 {" Play.Zorv.TEST ", "play.zorv.test", true},
                 {"8.8.8.8", "8.8.8.8", true},
                 {"a-b.c-d.example", "a-b.c-d.example", true},
                 {"", "L must be a public hostname", false},
                 {"   ", "L must be a public hostname", false},
                 {"localhost", "L must be a public hostname", false},
                 {"127.0.0.1", "L must be a public hostname", false},
                 {"192.168.1.2", "L must be a public hostname", false},
                 {"::1", "L must be a public hostname", false},
                 {"2001:db8::1", "L must be a public hostname", false},
                 {"printer.local", "L must be a public hostname", false},
                 {"db.internal", "L must be a public hostname", false},
                 {"under_score.example", "L must be a public hostname", false},
                 {"token.example", "L must be a public hostname", false},
                 // Every form a resolver or URL parser reads as IPv4 is an address.
                 {"127.1", "L must be a public hostname", false},
                 {"0x7f.1", "L must be a public hostname", false},
                 {"0177.0.0.1", "L must be a public hostname", false},
                 {"10.1", "L must be a public hostname", false},
                 {"192.168.1", "L must be a public hostname", false},
                 {"0x0.0", "L must be a public hostname", false},
                 {"2130706433", "L must be a public hostname", false},
                 {"127.0.0.1.", "L must be a public hostname", false},
                 {"1.2.3.4.5", "L must be a public hostname", false},
                 {"play.123", "L must be a public hostname", false},
                 {"0x8.0x8.0x8.0x8", "8.8.8.8", true},
                 {"134744072", "8.8.8.8", true},
                 {"8.8.8.8.", "8.8.8.8", true},
                 // A trailing dot is judged without it.
                 {"a.local.", "L must be a public hostname", false},
                 {"db.internal.", "L must be a public hostname", false},
                 {"localhost.", "L must be a public hostname", false},
                 {"a.local..", "L must be a public hostname", false},
                 {"a..example", "L must be a public hostname", false},
                 {".example", "L must be a public hostname", false},
                 {"play.zorv.test.", "play.zorv.test.", true},
                 // International names are judged in their ASCII form.
                 {"xn--bcher-kva.example", "xn--bcher-kva.example", true},
                 {"caf\xC3\xA9.example", "xn--caf-dma.example", true},
                 {"B\xC3\x9C" "CHER.Example", "xn--bcher-kva.example", true},
                 {"\xEF\xBD\x90\xEF\xBD\x8C\xEF\xBD\x81\xEF\xBD\x99.local", "L must be a public hostname", false},
                 {"\xEF\xBD\x94\xEF\xBD\x8F\xEF\xBD\x8B\xEF\xBD\x85\xEF\xBD\x8E.example", "L must be a public hostname", false},
                 {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1", "L must be a public hostname", false},
                 {"caf\xC3\xA9_x.example", "L must be a public hostname", false},
                 {"xn--zz.example", "L must be a public hostname", false},
                 {"a\xE2\x80\x8D" "b.example", "L must be a public hostname", false},
             });
}

TEST(PublicRules, SafeName) {
    run_rule(require_safe_name,
             {
                 {"eu-west_1.a", "eu-west_1.a", true},
                 {" EU-West ", "eu-west", true},
                 {"eu west", "L is not a safe public name", false},
                 {"", "L is not a safe public name", false},
                 {"secret-lab", "L is not a safe public name", false},
                 {"eu/west", "L is not a safe public name", false},
             });
}

TEST(PublicRules, LocalHost) {
    run_rule(require_local_host,
             {
                 {"localhost", "localhost", true},
                 {" LocalHost ", "localhost", true},
                 {"127.0.0.1", "127.0.0.1", true},
                 {"::1", "::1", true},
                 {"10.1.2.3", "10.1.2.3", true},
                 {"192.168.4.5", "192.168.4.5", true},
                 {"fd12::1", "fd12::1", true},
                 {"FE80::1", "fe80::1", true},
                 {"play.zorv.test", "play.zorv.test", true},
                 {"203.0.113.9", "203.0.113.9", true},
                 {"", "L must be a hostname or IP address", false},
                 {" ", "L must be a hostname or IP address", false},
                 {"token-host", "L must be a hostname or IP address", false},
                 {"0.0.0.0", "L must not be an unspecified bind address", false},
                 {"::", "L must not be an unspecified bind address", false},
                 {"0:0:0:0:0:0:0:0", "L must not be an unspecified bind address", false},
                 {"0::0", "L must not be an unspecified bind address", false},
                 {"2001:db8::1", "L must be a public hostname", false},
                 {"gamebox", "L must be a public hostname", false},
                 // IPv4 in every form; addresses come back in dotted decimal.
                 {"127.1", "127.0.0.1", true},
                 {"0x7f.1", "127.0.0.1", true},
                 {"0177.0.0.1", "127.0.0.1", true},
                 {"10.1", "10.0.0.1", true},
                 {"192.168.1", "192.168.0.1", true},
                 {"localhost.", "localhost.", true},
                 {"0x0.0", "L must not be an unspecified bind address", false},
                 {"0", "L must not be an unspecified bind address", false},
                 {"0.0.0.0.", "L must not be an unspecified bind address", false},
                 {"0x8.8.8.8", "8.8.8.8", true},
                 {"box.local.", "L must be a public hostname", false},
                 {"b\xC3\xBC" "cher.example", "xn--bcher-kva.example", true},
                 // Full-width forms are judged as the resolver will read them.
                 {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1", "127.0.0.1", true},
                 {"\xEF\xBC\x90.0.0.0", "L must not be an unspecified bind address", false},
                 {"\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x88\xEF\xBD\x8F\xEF\xBD\x93\xEF\xBD\x94",
                  "localhost", true},
             });
}

}  // namespace
}  // namespace zorv_client::client_bootstrap
