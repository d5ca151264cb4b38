// Building the account client: the address rules of the base URL, the
// client version, the protocol version and the device label.
#include "zorv_client/auth/native_account_api.hpp"

#include <gtest/gtest.h>

namespace zorv_client::auth {
namespace {

// The "<built>" text matches no error message, so a client that was built when a refusal was
// expected fails the comparison and says so.
std::string failure_of(const AccountResult<NativeAccountApi>& api) { return api ? "<built>" : api.error().message(); }

TEST(NativeAccountApiCreate, BaseUrlRules) {
    struct Case {
        const char* url;
        const char* base;  // nullptr: refused
    };
    const Case cases[] = {
        {"https://accounts.example.test", "https://accounts.example.test/"},
        {"HTTPS://Accounts.Example.TEST:8443/some/path?#frag", nullptr},
        {"https://accounts.example.test:8443/some/path#frag", "https://accounts.example.test:8443/"},
        {"https://accounts.example.test:443/", "https://accounts.example.test/"},
        {"http://localhost:8080/x", "http://localhost:8080/"},
        {"http://127.0.0.1/", "http://127.0.0.1/"},
        {"http://[::1]:9000", "http://[::1]:9000/"},
        {"http://127.0.0.2/", nullptr},
        {"http://accounts.example.test/", nullptr},
        {"https://h/?", nullptr},
        {"https://h/?a=1", nullptr},
        {"https://user@h/", nullptr},
        {"https://:secret@h/", nullptr},
        {"ftp://h/", nullptr},
        {"zorv://auth/callback", nullptr},
        {"not a url", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto api = NativeAccountApi::create(c.url, "0.3.2", "10", std::nullopt);
        if (c.base == nullptr) {
            EXPECT_EQ(failure_of(api), "account service address is invalid") << c.url;
            // EXPECT_EQ does not stop the test, so this guard keeps error() from being called on a
            // client that was built by mistake.
            if (!api) {
                EXPECT_EQ(api.error().code(), "invalid_account_api_base_url");
            }
        } else {
            // This has to be an ASSERT because the next line dereferences the result.
            ASSERT_TRUE(api) << c.url << ": " << api.error().message();
            EXPECT_EQ(api->base_url(), c.base) << c.url;
        }
    }
}

// Surrounding blanks and every leading lower-case "v" are removed, then exactly three
// dot-separated groups of digits must remain, and a single "v" is put in front. So "vv1.2.3"
// becomes "v1.2.3". Leading zeros are kept, since the groups are text and not numbers.
TEST(NativeAccountApiCreate, ClientVersionIsNormalised) {
    struct Case {
        const char* text;
        const char* normalised;  // nullptr: refused
    };
    // The last entry ends in a digit from the Arabic script, encoded as two bytes. Only the ASCII
    // digits 0 to 9 count.
    const Case cases[] = {
        {"0.3.2", "v0.3.2"},   {" v0.3.2 ", "v0.3.2"}, {"vv1.2.3", "v1.2.3"}, {"000.03.2", "v000.03.2"},
        {"0.3", nullptr},      {"0.3.2.1", nullptr},   {"0..2", nullptr},     {"V0.3.2", nullptr},
        {"0.3.2-beta", nullptr}, {"+0.3.2", nullptr},  {"", nullptr},         {"v", nullptr},
        {"0.3.\xD9\xA3", nullptr},
    };
    for (const auto& c : cases) {
        // Each text goes through both the free function and create(), so the two cannot drift
        // apart in what they accept or how they report a refusal.
        auto version = normalized_client_version(c.text);
        auto api = NativeAccountApi::create("https://h/", c.text, "10", std::nullopt);
        if (c.normalised == nullptr) {
            ASSERT_FALSE(version) << c.text;
            EXPECT_EQ(version.error().message(), "installed client version is invalid");
            EXPECT_EQ(failure_of(api), "installed client version is invalid") << c.text;
        } else {
            ASSERT_TRUE(version) << c.text;
            EXPECT_EQ(*version, c.normalised);
            ASSERT_TRUE(api);
            EXPECT_EQ(api->client_version(), c.normalised);
        }
    }
}

// The protocol is compared as text. Unlike the version and the label it is not trimmed, so " 10"
// fails, and "010" fails although it is the same number.
TEST(NativeAccountApiCreate, ProtocolMustBeTenExactlyAndRulesApplyInOrder) {
    auto built = NativeAccountApi::create("https://h/", "0.3.2", "10", std::nullopt);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->protocol_version(), "10");
    // These are the limits of a client on which with_time_limits() has not been called. The
    // callsign check has its own, shorter one.
    EXPECT_EQ(built->time_limits().standard, std::chrono::seconds(8));
    EXPECT_EQ(built->time_limits().callsign_check, std::chrono::seconds(3));
    for (const char* protocol : {" 10", "010", "10 ", "9", ""}) {
        EXPECT_EQ(failure_of(NativeAccountApi::create("https://h/", "0.3.2", protocol, std::nullopt)),
                  "client protocol is unsupported")
            << protocol;
    }
    // The address is checked before the version, the version before the protocol.
    EXPECT_EQ(failure_of(NativeAccountApi::create("http://h/", "bad", "x", std::nullopt)),
              "account service address is invalid");
    // The address is good here, so the bad version is reported although the protocol is wrong too.
    // Callers see only the first failure.
    EXPECT_EQ(failure_of(NativeAccountApi::create("https://h/", "bad", "x", std::nullopt)),
              "installed client version is invalid");
}

// A label that is blank after trimming is the same as no label and does not make create() fail.
// Longer labels are cut rather than refused.
TEST(NativeAccountApiCreate, DeviceLabelIsTrimmedAndCutToEightyCharacters) {
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> kept;
    };
    // Each accented letter takes two bytes in UTF-8, so this string is 80 characters but 160
    // bytes. A limit that counted bytes would cut it to 40 letters.
    const std::string eighty_accents = [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "\xC3\xA9";
        return s;
    }();
    // The em spaces show that trimming covers Unicode blanks as well as ASCII ones. In the last
    // case an 81st accented letter is dropped whole, leaving no half character behind.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"  ZORV macos \t", "ZORV macos"},
        {"\xE2\x80\x83ZORV\xE2\x80\x83", "ZORV"},  // em spaces
        {std::string(81, 'a'), std::string(80, 'a')},
        {eighty_accents + "\xC3\xA9", eighty_accents},
    };
    for (const auto& c : cases) {
        auto api = NativeAccountApi::create("https://h/", "0.3.2", "10",
                                            c.given ? std::optional<std::string_view>(*c.given) : std::nullopt);
        ASSERT_TRUE(api);
        EXPECT_EQ(api->device_label(), c.kept) << c.given.value_or("<none>");
    }
}

// The code is the fixed word that a program can test, and the message is the text for people.
// Changing either breaks whoever compares against it, including the pipeline tests.
TEST(NativeAccountError, CodeWordsAndMessages) {
    using E = NativeAccountError;
    struct Case {
        E error;
        const char* message;
        const char* code;
    };
    // Most kinds have fixed texts. InvalidRequest carries its own message under a fixed code, and
    // Rejected returns the code and message it was given, in that order, followed by the HTTP
    // status.
    const Case cases[] = {
        {E::InvalidServiceAddress{}, "account service address is invalid", "invalid_account_api_base_url"},
        {E::InvalidClientVersion{}, "installed client version is invalid", "invalid_client_version"},
        {E::UnsupportedProtocol{}, "client protocol is unsupported", "protocol_version_unsupported"},
        {E::InvalidRequest{"request is too large"}, "request is too large", "invalid_request"},
        {E::InvalidResponse{}, "account service returned an invalid response", "invalid_account_api_response"},
        {E::CredentialStorageUnavailable{}, "secure credential storage is unavailable",
         "credential_storage_unavailable"},
        {E::ServiceUnavailable{}, "account service is temporarily unavailable", "temporarily_unavailable"},
        {E::UpdateRequired{}, "client update required", "client_update_required"},
        {E::Rejected{"bad_password", "Wrong password.", 401}, "Wrong password.", "bad_password"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.code(), c.code);
    }
}

// Hex digits of either case are accepted, even mixed. The first refused handle has the right
// length and digits but its first hyphen sits one place late, so counting characters is not
// enough. The others have a "g", one digit too few, one too many, and a plain word.
TEST(SessionHandle, FormIsEightFourFourFourTwelveHexDigits) {
    EXPECT_TRUE(is_session_handle("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_TRUE(is_session_handle("0F8FAD5B-d9cb-469F-a165-70867728950E"));
    EXPECT_FALSE(is_session_handle("0f8fad5bd-9cb-469f-a165-70867728950e"));
    EXPECT_FALSE(is_session_handle("0f8fad5b-d9cb-469f-a165-70867728950g"));
    EXPECT_FALSE(is_session_handle("0f8fad5b-d9cb-469f-a165-70867728950"));
    EXPECT_FALSE(is_session_handle("0f8fad5b-d9cb-469f-a165-70867728950e0"));
    EXPECT_FALSE(is_session_handle("all"));
}

}  // namespace
}  // namespace zorv_client::auth
