#include "zorv_client/gates/gate_text.hpp"

#include <gtest/gtest.h>

namespace zorv_client::gates {
namespace {

TEST(CallsignRule, ThreeToSixteenAsciiLettersDigitsUnderscoresAndHyphens) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"ab_", true},
        {"Zz-09", true},
        {std::string(16, 'q'), true},
        {"ab", false},
        {std::string(17, 'q'), false},
        {"caf\xC3\xA9", false},  // an accented letter
        {"ab c", false},
        {" abc", false},  // no trimming
        {"ab.c", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(callsign_is_locally_valid(c.text), c.valid) << c.text;
}

TEST(ActionCode, TakesTheCodeOutOfAPastedLink) {
    struct Case {
        std::string pasted;
        std::string code;
    };
    const Case cases[] = {
        // Not a URL: the trimmed text.
        {"  ABC-123 \n", "ABC-123"},
        {"\xE2\x80\x83" "code\xC2\xA0", "code"},  // Unicode blanks count as white space
        // The key order decides, not the pair order.
        {"https://web.test/confirm?token=T1&code=C1", "C1"},
        {"https://web.test/confirm?code=C1&reset_code=R1&confirmation_code=K1", "K1"},
        {"https://web.test/reset?token=T1&reset_code=R1", "R1"},
        // Only the first pair of a name counts; an empty one moves on to the next name.
        {"https://web.test/confirm?code=&code=LATER", "https://web.test/confirm?code=&code=LATER"},
        {"https://web.test/confirm?code=&token=T2", "T2"},
        {"https://web.test/confirm?code=C1&code=C2", "C1"},
        // Form-decoded, then trimmed.
        {"https://web.test/confirm?code=%20%20inner%2Bcode+x%20", "inner+code x"},
        {"https://web.test/confirm?code=+++", "https://web.test/confirm?code=+++"},
        // A URL without any of the keys stays whole, trimmed.
        {"  https://web.test/confirm?other=1  ", "https://web.test/confirm?other=1"},
        {"zorv://x?token=opaque", "opaque"},
    };
    for (const auto& c : cases) EXPECT_EQ(native_account_action_code(c.pasted), c.code) << c.pasted;
}

TEST(InputFilter, DropsControlsAndStopsAtTheCapacity) {
    struct Case {
        std::string typed;
        std::size_t capacity;
        std::string accepted;
    };
    const Case cases[] = {
        {"a\tb\nc\x7F" "d", 100, "abcd"},
        {"x\xC2\x85y\xC2\xA0", 100, "xy\xC2\xA0"},  // C1 control dropped, no-break space kept
        {"abcdef", 4, "abcd"},
        // A two-byte character that would pass the capacity stops the walk;
        // the one-byte characters after it are not tried.
        {"ab\xC3\xA9" "cd", 3, "ab"},
        {"\xC3\xA9\xC3\xA9", 4, "\xC3\xA9\xC3\xA9"},
        // A malformed byte comes out as U+FFFD.
        {"a\xFF" "b", 100, "a\xEF\xBF\xBD" "b"},
        {"\n\t", 100, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(filter_gate_input_chars(c.typed, c.capacity), c.accepted) << c.typed;
}

}  // namespace
}  // namespace zorv_client::gates
