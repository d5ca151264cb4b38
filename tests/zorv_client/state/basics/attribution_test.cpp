/*
 * Checks the text the client builds about a player: log tokens made from free text, the trace
 * lines that carry them, and the shown sentence that a member joined. The token rules come first
 * because the trace tests rely on them: blank text has to become "none" and inner spaces "_" for a
 * line of key=value pairs to split on spaces. The trace tests set a variable in a fake
 * environment, take a sink from the same fixture and compare the captured lines whole. The joined
 * text follows other rules, since it keeps the callsign as it is and looks the side's name up.
 */
#include "zorv_client/state/basics/attribution.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/guarded_text.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client::state {
namespace {

using testing::CapturedDiagnostics;
using testing::member;

TEST(AttributionToken, TrimsAndReplacesEveryOtherCharacter) {
    // Trimming comes before replacing, so " A B " gives "A_B" and not "_A_B_". A byte that is not
    // valid UTF-8, such as 0xFF, counts as one character and becomes one '_'.
    const std::pair<std::string, std::string> cases[] = {
        {" A B ", "A_B"},
        {"", "none"},
        {"  \t ", "none"},
        {"ok-1.2:x_y", "ok-1.2:x_y"},
        {"a/b=c", "a_b_c"},
        {"\xC3\xA9t\xC3\xA9", "_t_"},        // one '_' per character, not per byte
        {"\xE2\x80\x83" "x\xE2\x80\x83", "x"},  // Unicode white space is trimmed
        {"\xFF" "x", "_x"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_attribution_token(in), out) << in;
}

// A token shows at most max_attribution_token_characters characters of its
// text, trimmed after the cut, and the cut mark when it was cut.
TEST(AttributionToken, ALongTextIsCutFirst) {
    // The expected marks show a bound of 96: one more 'k' makes 97 bytes. The cut counts
    // characters while the mark gives the bytes of the whole input, so 95 'k' and two two-byte
    // letters are 97 characters, cut to 96, but marked as 99 bytes. Cutting before trimming is why
    // 200 spaces and an "x" give "none": the 96 characters kept are all blank.
    const std::string kept(max_attribution_token_characters, 'k');
    const std::pair<std::string, std::string> cases[] = {
        {kept, kept},
        {kept + "k", kept + "..._of_97_bytes"},
        {" " + kept, kept.substr(1) + "..._of_97_bytes"},
        {std::string(200, ' ') + "x", "none..._of_201_bytes"},
        {std::string(95, 'k') + "\xC3\xA9\xC3\xA9", std::string(95, 'k') + "_..._of_99_bytes"},
        {std::string(std::size_t{16} << 20, 'k'), kept + "..._of_16777216_bytes"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_attribution_token(in), out) << in.size();
}

// Past its first page the callsign cannot be read at all: the token reads
// no more than it keeps.
TEST(AttributionTokenDeathTest, ReadsNoFurtherThanItsCut) {
    // The pattern is 11 characters long, so 96 characters hold it 8 times (88) and then " Red
    // Bar", which is the end expected below.
    const zorv_client::testing::GuardedText text(std::size_t{16} << 20, " Red Baron ");
    // The call runs in a child process, so a read past the readable page kills that child and
    // fails this test alone. The exit code carries the result of the comparison back.
    EXPECT_EXIT(std::_Exit(sanitize_attribution_token(text.view()).ends_with("Red_Bar..._of_16777216_bytes") ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST(AttributionTrace, WrittenOnlyWhenSwitchedOnExactly) {
    // The value has to match exactly: case and surrounding spaces count. nullopt leaves the
    // variable unset, while "" sets it to an empty value; both keep the trace off.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"1", true}, {"on", true}, {"TRUE", true}, {std::nullopt, false}, {"True", false},
        {" 1", false}, {"0", false}, {"", false},
    };
    for (const auto& [value, written] : cases) {
        CapturedDiagnostics diag;
        if (value) diag.environment["ZORV_ATTRIBUTION_TRACE"] = *value;
        StateDiagnostics sink = diag.sink();
        trace_client_attribution(sink, "kill confirmed", {{"callsign", " A B "}, {"empty", " "}});
        if (written) {
            // The phase is cleaned like the field values, so "kill confirmed" becomes one word.
            // Comparing the whole vector also catches a second line or a lost line end.
            EXPECT_EQ(*diag.lines, (std::vector<std::string>{
                                       "client_attribution_trace phase=kill_confirmed callsign=A_B empty=none\n"}));
        } else {
            EXPECT_TRUE(diag.lines->empty()) << *value;
        }
    }
}

TEST(AttributionTrace, MemberFieldsInOrder) {
    CapturedDiagnostics diag;
    diag.environment["ZORV_ATTRIBUTION_TRACE"] = "1";
    // No aircraft is given here, and the line still has to carry its key, with "none", so that the
    // set of keys stays the same.
    auto m = member("p1", "Red Baron", std::nullopt, "side_b");
    m.account_id = 42;
    m.selected_spawn_field_id = "f3";
    StateDiagnostics sink = diag.sink();
    trace_client_member_attribution(sink, "member_joined", 17, m);
    EXPECT_EQ(*diag.lines, (std::vector<std::string>{
                               "client_attribution_trace phase=member_joined tick=17 player_id=p1 account_id=42 "
                               "callsign=Red_Baron aircraft_id=none side_id=side_b spawn_field_id=f3\n"}));
}

TEST(AttributionValues, OptionalNumbers) {
    EXPECT_EQ(format_optional_u64(std::nullopt), "none");
    // The largest 64-bit value would come out as -1 if it passed through a signed type.
    EXPECT_EQ(format_optional_u64(18446744073709551615ull), "18446744073709551615");
}

TEST(MemberJoinedText, SideNameFromTheWorldOrTheFixedNames) {
    zorv_protocol::WorldRuntimeSideSnapshot blue, blank;
    blue.side_id = "side_a";
    blue.display_name = "  Blue  ";
    blank.side_id = "side_b";
    blank.display_name = " ";
    const std::vector<zorv_protocol::WorldRuntimeSideSnapshot> sides{blue, blank};
    const std::vector<zorv_protocol::WorldRuntimeSideSnapshot> none;
    // An id given to several sides names its first side only, blank or not.
    zorv_protocol::WorldRuntimeSideSnapshot green = blank, x1, x2;
    // Copied from blank, so green also has the id "side_b".
    green.display_name = "Green";
    x1.side_id = x2.side_id = "x";
    x1.display_name = "X1";
    x2.display_name = "X2";
    // x2 stands before x1, so "x" gives "X2". blank stands before green, so "side_b" finds a blank
    // name and falls back to the fixed "Central", not to "Green".
    const std::vector<zorv_protocol::WorldRuntimeSideSnapshot> repeated{x2, blank, x1, green, blue};
    std::vector<zorv_protocol::WorldRuntimeSideSnapshot> many;
    for (int i = 0; i < 100; ++i) {
        many.push_back(x1);
        many.back().side_id = "s" + std::to_string(i);
        many.back().display_name = "S" + std::to_string(i);
    }

    struct Case {
        std::optional<std::string> side;
        const std::vector<zorv_protocol::WorldRuntimeSideSnapshot>* sides;
        std::string text;
    };
    // The name is the world's trimmed one, else the fixed one for "side_a" or "side_b", else the
    // id itself. No side drops the team part, but an empty id is still a side and leaves two
    // spaces before "team".
    const Case cases[] = {
        {std::nullopt, &sides, " Ace joined"},
        {"side_a", &sides, " Ace joined the Blue team"},
        {"side_b", &sides, " Ace joined the Central team"},
        {"side_b", &none, " Ace joined the Central team"},
        {"side_a", &none, " Ace joined the Allied team"},
        {"side_c", &none, " Ace joined the side_c team"},
        {"side_b", &repeated, " Ace joined the Central team"},
        {"x", &repeated, " Ace joined the X2 team"},
        {"side_a", &repeated, " Ace joined the Blue team"},
        {"s0", &many, " Ace joined the S0 team"},
        {"s57", &many, " Ace joined the S57 team"},
        {"s99", &many, " Ace joined the S99 team"},
        {"s100", &many, " Ace joined the s100 team"},
        {"", &many, " Ace joined the  team"},
    };
    for (const Case& c : cases) {
        const auto m = member("p", " Ace", std::nullopt, c.side);
        EXPECT_EQ(member_joined_display_text(m, *c.sides), c.text);
        // The same through the sides looked up by id.
        EXPECT_EQ(member_joined_display_text(m, SideNames(*c.sides)), c.text);
    }
}

}  // namespace
}  // namespace zorv_client::state
