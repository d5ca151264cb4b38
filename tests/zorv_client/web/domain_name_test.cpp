#include "zorv_client/web/domain_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zorv_client::web {
namespace {

TEST(DomainToAscii, LowerCasesAsciiAndMapsInternationalLabels) {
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
        {"xn--zz.example", std::nullopt},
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
