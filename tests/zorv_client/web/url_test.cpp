#include "zorv_client/web/url.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_process.hpp"
#include "zorv_json/text_reader.hpp"
#include "zorv_json/writer.hpp"

namespace zorv_client::web {
namespace {

struct UrlCase {
    std::string input;
    // The serialised URL, or none when parsing fails.
    std::optional<std::string> href;
};

const std::vector<UrlCase>& url_cases() {
    static const std::vector<UrlCase> cases = {
        // Lower-casing, default ports, empty paths.
        {"HTTPS://Example.COM", "https://example.com/"},
        {"https://example.com:443/a", "https://example.com/a"},
        {"http://example.com:80", "http://example.com/"},
        {"https://example.com:80/", "https://example.com:80/"},
        {"http://example.com:0443/", "http://example.com:443/"},
        {"https://example.com:/x", "https://example.com/x"},
        {"https://example.com:65535", "https://example.com:65535/"},
        {"https://example.com:65536", std::nullopt},
        {"https://example.com:12a", std::nullopt},
        {"  https://example.com/a b  ", "https://example.com/a%20b"},
        {"ht\ttps://exa\nmple.com/\r", "https://example.com/"},
        {"https:example.com", "https://example.com/"},
        {"https:///example.com//x", "https://example.com//x"},
        {"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
        {"ws://example.com:80/", "ws://example.com/"},
        {"ftp://example.com:21/f", "ftp://example.com/f"},
        // Dot segments.
        {"https://example.com/a/./b/../c", "https://example.com/a/c"},
        {"https://example.com/a/%2e%2E/b", "https://example.com/b"},
        {"https://example.com/../../x", "https://example.com/x"},
        {"https://example.com/a/..", "https://example.com/"},
        {"https://example.com/a/.", "https://example.com/a/"},
        {"https://example.com/.%2e/x", "https://example.com/x"},
        {"https://example.com/api/client-bootstrap.json/", "https://example.com/api/client-bootstrap.json/"},
        // Percent-encoding of path, query and fragment.
        {"https://example.com/p?q=a b&'x'#f g", "https://example.com/p?q=a%20b&%27x%27#f%20g"},
        {"https://example.com/{}`^|", "https://example.com/%7B%7D%60^|"},
        {"https://example.com/\xC3\xA9?\xC3\xA9#\xC3\xA9", "https://example.com/%C3%A9?%C3%A9#%C3%A9"},
        {"https://example.com/a%zz", "https://example.com/a%zz"},
        {"https://example.com?", "https://example.com/?"},
        {"https://example.com#", "https://example.com/#"},
        {"https://example.com/?a=1&b=<>\"", "https://example.com/?a=1&b=%3C%3E%22"},
        // Credentials.
        {"https://user:pa ss@example.com/", "https://user:pa%20ss@example.com/"},
        {"https://a@b@example.com/", "https://a%40b@example.com/"},
        {"https://:@example.com/", "https://example.com/"},
        {"https://user@/x", std::nullopt},
        // IPv4 in every number form.
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://127.1/", "http://127.0.0.1/"},
        {"http://2130706433/", "http://127.0.0.1/"},
        {"http://0177.0.0.1/", "http://127.0.0.1/"},
        {"http://0x7F000001/", "http://127.0.0.1/"},
        {"http://192.168.0.257/", std::nullopt},
        {"http://256.0.0.1/", std::nullopt},
        {"http://1.2.3.4.5/", std::nullopt},
        {"http://1.2.3.4./", "http://1.2.3.4/"},
        {"http://4294967295/", "http://255.255.255.255/"},
        {"http://4294967296/", std::nullopt},
        {"http://0x/", "http://0.0.0.0/"},
        {"http://09.1/", std::nullopt},
        {"http://foo.0x/", std::nullopt},
        {"http://1.2.3.09/", std::nullopt},
        {"http://example.123/", std::nullopt},
        {"http://123.example/", "http://123.example/"},
        {"http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
        // IPv6.
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
        {"http://[FE80::1:0:0:2]/", "http://[fe80::1:0:0:2]/"},
        {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
        {"http://[::]/", "http://[::]/"},
        {"http://[1::2::3]/", std::nullopt},
        {"http://[::1/", std::nullopt},
        {"http://[::1%25eth0]/", std::nullopt},
        {"http://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
        {"http://[::127.0.0.01]/", std::nullopt},
        // Hosts.
        {"https://exa mple.com/", std::nullopt},
        {"https://exa%20mple.com/", std::nullopt},
        {"https://ex_ample.com/", "https://ex_ample.com/"},
        {"https://example.com./", "https://example.com./"},
        {"https:///", std::nullopt},
        {"https://", std::nullopt},
        {"https://:443/", std::nullopt},
        {"https://exa<mple.com/", std::nullopt},
        {"https://%41%42.example/", "https://ab.example/"},
        // International hosts: domain-to-ASCII through UTS #46.
        {"https://b\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example/"},
        {"https://B\xC3\x9C" "CHER.example/", "https://xn--bcher-kva.example/"},
        {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
        {"https://XN--BCHER-KVA.example/", "https://xn--bcher-kva.example/"},
        {"https://%C3%A9.example/", "https://xn--9ca.example/"},
        {"https://b%C3%BCcher.example/", "https://xn--bcher-kva.example/"},
        {"https://%E2%98%83.%65xample/", "https://xn--n3h.example/"},
        {"https://a-%C3%BC-.example/", "https://xn--a---ioa.example/"},
        {"https://xn--ab--0ra.example/", "https://xn--ab--0ra.example/"},
        {"https://fa\xC3\x9F.de/", "https://xn--fa-hia.de/"},
        {"https://\xEF\xBC\xA5\xEF\xBC\xB8.com/", "https://ex.com/"},             // full-width letters
        {"https://a\xE3\x80\x82" "b.com/", "https://a.b.com/"},                      // ideographic full stop
        {"https://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.1/", "https://127.0.0.1/"},  // full-width digits
        {"https://xn--zz.example/", std::nullopt},
        {"https://xn--.example/", std::nullopt},
        {"https://a\xE2\x80\x8D" "b.example/", std::nullopt},  // a joiner out of context
        {"https://%FF.example/", std::nullopt},
        // No scheme.
        {"example.com/api", std::nullopt},
        {"//example.com/api", std::nullopt},
        {"", std::nullopt},
        {"1https://example.com", std::nullopt},
        // Non-special schemes keep an opaque host and their case.
        {"zorv://auth/callback?code=abc&state=def", "zorv://auth/callback?code=abc&state=def"},
        {"ZORV://AUTH/callback", "zorv://AUTH/callback"},
        {"zorv://auth/callback/", "zorv://auth/callback/"},
        {"zorv://auth/a/../callback", "zorv://auth/callback"},
        {"zorv://auth:99/callback", "zorv://auth:99/callback"},
        {"zorv://a%2Fb/", "zorv://a%2Fb/"},
        {"zorv://au th/", std::nullopt},
        {"zorv:///callback", "zorv:///callback"},
        {"zorv:/callback", "zorv:/callback"},
        {"zorv:auth/callback", "zorv:auth/callback"},
        {"zorv:", "zorv:"},
        {"zorv://[::1]/x", "zorv://[::1]/x"},
        {"zorv://h/p?q='x'", "zorv://h/p?q='x'"},
        {"zorv://h/a\\b", "zorv://h/a\\b"},
        {"zorv:/.//x", "zorv:/.//x"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"data:text/plain,a b #x", "data:text/plain,a b #x"},
        // file URLs.
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"file://localhost/etc", "file:///etc"},
        {"file://Host.Example/x", "file://host.example/x"},
        {"file:/c|/x", "file:///c:/x"},
        {"file:c:/../x", "file:///c:/x"},
    };
    return cases;
}

TEST(Url, ParsesAndSerialisesTheTableOfCases) {
    for (const auto& c : url_cases()) {
        SCOPED_TRACE(c.input);
        auto url = parse_url(c.input);
        if (!c.href) {
            EXPECT_FALSE(url) << url->serialize();
        } else {
            ASSERT_TRUE(url) << url.error().message();
            EXPECT_EQ(url->serialize(), *c.href);
        }
    }
}

TEST(Url, ExposesTheParts) {
    auto url = parse_url("HTTPS://User:Pw@Api.Example.com:8443/a/b?x=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_TRUE(url->is_special());
    EXPECT_EQ(url->username(), "User");
    EXPECT_EQ(url->password(), "Pw");
    EXPECT_EQ(url->host_text(), "api.example.com");
    EXPECT_EQ(url->host()->kind, HostKind::domain);
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a/b");
    EXPECT_EQ(url->query(), "x=1");
    EXPECT_EQ(url->fragment(), "frag");

    auto v4 = parse_url("http://0x7f.1");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->host()->kind, HostKind::ipv4);
    EXPECT_EQ(v4->host_text(), "127.0.0.1");
    EXPECT_EQ(v4->path(), "/");

    auto v6 = parse_url("https://[::1]");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host()->kind, HostKind::ipv6);
    EXPECT_EQ(v6->host_text(), "[::1]");

    auto opaque = parse_url("mailto:x@example.com");
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->host_text());
    EXPECT_TRUE(opaque->has_opaque_path());
}

TEST(Url, FailuresSayWhatWasWrong) {
    struct Case {
        const char* input;
        UrlError::Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {"example.com", UrlError::Kind::relative_url_without_base, "relative URL without a base"},
        {"https://", UrlError::Kind::empty_host, "empty host"},
        {"https://h:99999/", UrlError::Kind::invalid_port, "invalid port number"},
        {"https://h:1x/", UrlError::Kind::invalid_port, "invalid port number"},
        {"http://1.2.3.256/", UrlError::Kind::invalid_ipv4_address, "invalid IPv4 address"},
        {"http://[::g]/", UrlError::Kind::invalid_ipv6_address, "invalid IPv6 address"},
        {"http://a<b/", UrlError::Kind::invalid_domain_character, "invalid domain character"},
        {"http://xn--zz.example/", UrlError::Kind::international_host, "invalid international domain name"},
        {"http://x.example/\xFF", UrlError::Kind::invalid_utf8, "URL is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = parse_url(c.input);
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error().kind(), c.kind);
        EXPECT_EQ(url.error().message(), c.message);
    }
}

TEST(FormUrlencoded, DecodesPairsInOrder) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(parse_form_urlencoded(""), Pairs{});
    EXPECT_EQ(parse_form_urlencoded("a=1&&b=&c&=d"), (Pairs{{"a", "1"}, {"b", ""}, {"c", ""}, {"", "d"}}));
    EXPECT_EQ(parse_form_urlencoded("x=a+b%2Bc%3d&x=2"), (Pairs{{"x", "a b+c="}, {"x", "2"}}));
    EXPECT_EQ(parse_form_urlencoded("n=%C3%A9%FF%zz"), (Pairs{{"n", "\xC3\xA9\xEF\xBF\xBD%zz"}}));
}

// ------------------------------------------------------- node differential

std::optional<std::string> find_node() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / "node";
        if (std::filesystem::exists(p)) return p.string();
    }
    return std::nullopt;
}

TEST(Url, SerialisationsAgreeWithNode) {
    auto node = find_node();
    if (!node) GTEST_SKIP() << "node is not installed";
    std::string inputs;
    zorv_protocol::json::Writer w(inputs);
    w.begin_array();
    for (const auto& c : url_cases()) w.string_value(c.input);
    w.end_array();
    ASSERT_FALSE(w.failed());
    const char* script =
        "const inputs = JSON.parse(process.argv[1]);"
        "console.log(JSON.stringify(inputs.map(s => { try { return new URL(s).href; } catch (e) { return null; } })));";
    auto result = testing::run_process(*node, {.args = {"-e", script, inputs}, .env = {}});
    ASSERT_EQ(result.status, 0) << result.err;
    auto parsed = zorv_protocol::json::TextReader(result.out).parse_value();
    ASSERT_TRUE(parsed) << parsed.error().message();
    const auto& items = parsed->items();
    ASSERT_EQ(items.size(), url_cases().size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const UrlCase& c = url_cases()[i];
        SCOPED_TRACE(c.input);
        std::optional<std::string> theirs;
        if (items[i].is_string()) theirs = items[i].as_string();
        auto ours = parse_url(c.input);
        std::optional<std::string> mine;
        if (ours) mine = ours->serialize();
        EXPECT_EQ(mine, theirs);
    }
}

}  // namespace
}  // namespace zorv_client::web
