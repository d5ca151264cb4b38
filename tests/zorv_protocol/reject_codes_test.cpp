/*
 * Checks the reject code, which carries a kind and the text it came from. Known words map to their
 * own kind by position in a table, and other text is kept unchanged under the kind other, so
 * unfamiliar codes survive reading. The tests go from that mapping to substring search and then to
 * reading from JSON strings.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "zorv_protocol/codec.hpp"
#include "zorv_protocol/reject_codes.hpp"

namespace {

using namespace zorv_protocol;
using Kind = ServerRejectCode::Kind;

TEST(ServerRejectCode, EveryKnownWordGivesItsCode) {
    // The kinds must follow the word table in order, with other directly after the last word, so
    // its number equals the word count. The casts from index to kind below depend on this.
    ASSERT_EQ(ServerRejectCode::known_words.size(), static_cast<std::size_t>(Kind::other));
    for (std::size_t i = 0; i < ServerRejectCode::known_words.size(); ++i) {
        std::string_view word = ServerRejectCode::known_words[i];
        SCOPED_TRACE(word);
        auto code = ServerRejectCode::from_text(word);
        EXPECT_EQ(code.kind(), static_cast<Kind>(i));
        EXPECT_EQ(code.text(), word);
        EXPECT_EQ(code, ServerRejectCode(static_cast<Kind>(i)));
    }
    // The loop would still pass if two words swapped places in the table, so these two lines tie a
    // word to its kind by name.
    EXPECT_EQ(ServerRejectCode::from_text("arena_full").kind(), Kind::arena_full);
    EXPECT_EQ(ServerRejectCode::from_text("field_full").kind(), Kind::field_full);
}

TEST(ServerRejectCode, AnyOtherTextIsKept) {
    // Matching is exact: a change of case, an added space or a mere beginning such as access_token
    // leads to other.
    for (std::string_view text : {"Field_Full", "", " field_full", "field_full ", "FIELD_FULL", "team_chat_muted",
                                  "access_token", "\xc3\xa9t\xc3\xa9"}) {
        SCOPED_TRACE(text);
        auto code = ServerRejectCode::from_text(text);
        EXPECT_EQ(code.kind(), Kind::other);
        EXPECT_EQ(code.text(), text);
    }
    EXPECT_EQ(ServerRejectCode(), ServerRejectCode::from_text(""));
    EXPECT_EQ(ServerRejectCode::from_text("x1"), ServerRejectCode::from_text("x1"));
    // Codes of kind other compare by text as well, so sharing the kind does not make them equal.
    EXPECT_NE(ServerRejectCode::from_text("x1"), ServerRejectCode::from_text("x2"));
}

TEST(ServerRejectCode, Contains) {
    // A new known word containing token has to be added here, or the loop below fails for it.
    const std::set<std::string_view> with_token = {"access_token_missing", "access_token_expired",
                                                   "access_token_revoked", "access_token_invalid",
                                                   "resume_token_invalid"};
    for (std::string_view word : ServerRejectCode::known_words) {
        SCOPED_TRACE(word);
        auto code = ServerRejectCode::from_text(word);
        EXPECT_EQ(code.contains("token"), with_token.contains(word));
        EXPECT_FALSE(code.contains("chat"));
        EXPECT_TRUE(code.contains(""));
        EXPECT_TRUE(code.contains(word));
    }
    auto chat = ServerRejectCode::from_text("team_chat_muted");
    EXPECT_TRUE(chat.contains("chat"));
    EXPECT_FALSE(chat.contains("Chat"));
    EXPECT_TRUE(ServerRejectCode::from_text("").contains(""));
    EXPECT_FALSE(ServerRejectCode::from_text("").contains("a"));
    EXPECT_FALSE(ServerRejectCode(Kind::auth_required).contains("auth_required_more"));
    // The needle may cross an underscore: h_r sits in the middle of auth_required.
    EXPECT_TRUE(ServerRejectCode(Kind::auth_required).contains("h_r"));
}

TEST(ServerRejectCode, ReadAndWrittenAsText) {
    struct Case {
        std::string_view json;
        std::string_view text;
        Kind kind;
    };
    for (const auto& c : {Case{R"("making_room")", "making_room", Kind::making_room},
                          Case{R"("Field_Full")", "Field_Full", Kind::other},
                          Case{R"("")", "", Kind::other},
                          Case{R"("chat_\u00e9")", "chat_\xc3\xa9", Kind::other}}) {
        SCOPED_TRACE(c.json);
        auto code = from_json<ServerRejectCode>(c.json);
        ASSERT_TRUE(code) << code.error().message();
        EXPECT_EQ(code->kind(), c.kind);
        EXPECT_EQ(code->text(), c.text);
    }
    // Even an object with a known word as its key is refused, because a code reads from a string.
    for (std::string_view json : {"17", "null", "true", "[]", "{}", R"({"arena_full":null})"}) {
        SCOPED_TRACE(json);
        auto code = from_json<ServerRejectCode>(json);
        ASSERT_FALSE(code);
        EXPECT_EQ(code.error().kind, json::ErrorKind::invalid_type);
        EXPECT_TRUE(code.error().text.ends_with(", expected a string")) << code.error().text;
    }
}

}  // namespace
