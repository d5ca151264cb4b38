#include "zorv_client/web/domain_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zorv_client::web {
namespace {

TEST(DomainToAscii, LowerCasesAsciiAndMapsInternationalLabelsAsTheUrlStandardDoes) {
    struct Case {
        const char* domain;
        std::optional<std::string> ascii;  // none: refused
    };
    const Case cases[] = {
        {"Play.Example.COM", "play.example.com"},
        {"a_b--c.example.", "a_b--c.example."},
        {"a..b", "a..b"},
        {"", ""},
        {"B\xC3\xBC" "cher.example", "xn--bcher-kva.example"},
        {"XN--BCHER-KVA.example", "xn--bcher-kva.example"},
        {"fa\xC3\x9F.de", "xn--fa-hia.de"},
        {"\xEF\xBC\xA5\xEF\xBC\xB8.local", "ex.local"},
        {"a\xE3\x80\x82" "b.com", "a.b.com"},
        // As the URL standard's domain-to-ASCII: hyphens anywhere in a label
        // and labels past the DNS length are accepted, whether written in
        // Unicode or in their "xn--" form; symbols that UTS #46 allows too.
        {"a-\xC3\xBC-.example", "xn--a---ioa.example"},
        {"-\xC3\xBC.example", "xn----eha.example"},
        {"ab--\xC3\xBC.example", "xn--ab---3ra.example"},
        {"xn--ab--0ra.example", "xn--ab--0ra.example"},
        {"XN----EHA.example", "xn----eha.example"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xBC.example",
         "xn--aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-tih.example"},
        {"xn--ls8h.la", "xn--ls8h.la"},
        {"\xE2\x98\x83.example", "xn--n3h.example"},
        {"\xD7\x90" "1.example", "xn--1-zhc.example"},
        {"xn--zz.example", std::nullopt},
        {"xn--abc.example", std::nullopt},
        {"\xCC\x81" "a.example", std::nullopt},
        {"0a.\xD7\x90", std::nullopt},
        {"xn--.example", std::nullopt},
        {"a\xE2\x80\x8D" "b.example", std::nullopt},
        {"\xFF.example", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        EXPECT_EQ(domain_to_ascii(c.domain), c.ascii);
    }
}

}  // namespace
}  // namespace zorv_client::web
