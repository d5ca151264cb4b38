// The sound library's messages, gathered through a stand-in for its
// snd_lib_error_set_handler: the test calls the handler it was given as the
// library calls it, printf-style, so that what is passed on to the log sink
// and what a device's failure says are checked on any machine, with or
// without a sound card or the library.
#include "zorv_client/platform/alsa_messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorv_client::platform {
namespace {

// What the stand-in was last handed (null: the library's own handler back)
// and how often it was called.
AlsaMessages::ErrorHandler installed = nullptr;
int set_handler_calls = 0;

int stand_in_set_handler(AlsaMessages::ErrorHandler handler) {
    installed = handler;
    ++set_handler_calls;
    return 0;
}

struct AlsaMessagesTest : ::testing::Test {
    void SetUp() override {
        installed = nullptr;
        set_handler_calls = 0;
    }

    LogSink sink() {
        return [this](std::string_view line) { lines.emplace_back(line); };
    }

    std::vector<std::string> lines;
};

TEST_F(AlsaMessagesTest, EachMessageIsPassedOnToTheSinkAsTheLibraryWritesItWithItsControlsEscaped) {
    struct Case {
        const char* file;
        int line;
        const char* function;
        int error;
        const char* format;
        const char* argument;
        std::string passed_on;
    };
    const Case cases[] = {
        {"pcm.c", 2666, "snd_pcm_open_noupdate", 0, "Unknown PCM %s", "default",
         "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default"},
        // The error code is the library's negative errno, written after the text.
        {"confmisc.c", 855, "parse_card", -2, "cannot find card '%s'", "0",
         "ALSA lib confmisc.c:855:(parse_card) cannot find card '0': No such file or directory"},
        // Controls in the text and the source position cannot end the line
        // or act on the terminal.
        {"pcm\n.c", 1, "open\x1b[2J", 0, "card %s\n", "0\x1b[31m",
         "ALSA lib pcm\\x0a.c:1:(open\\x1b[2J) card 0\\x1b[31m\\x0a"},
        // Bytes that are not UTF-8, a C1 control and a bidirectional override.
        {"conf.c", 7, "parse", 0, "name %s", "\xff\xfe \xc2\x9b \xe2\x80\xaetxt",
         "ALSA lib conf.c:7:(parse) name \\xff\\xfe \\u009b \\u202etxt"},
        // Text that is well-formed UTF-8 is kept as it is.
        {"conf.c", 8, "parse", 0, "carte %s", "\xc3\xa9" "cran",
         "ALSA lib conf.c:8:(parse) carte \xc3\xa9" "cran"},
        {nullptr, 9, nullptr, 0, "%s", "no position", "ALSA lib ?:9:(?) no position"},
    };
    AlsaMessages messages(&stand_in_set_handler, sink());
    ASSERT_NE(installed, nullptr);
    for (const auto& c : cases) installed(c.file, c.line, c.function, c.error, c.format, c.argument);
    EXPECT_TRUE(lines.empty()) << "nothing is written while the device opens";
    messages.pass_on();
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.passed_on);
    EXPECT_EQ(lines, expected);

    // Passed on once: forgotten afterwards.
    lines.clear();
    messages.pass_on();
    EXPECT_TRUE(lines.empty());
}

// The device's failure names the library's first message, its text without
// the source position; the audio summary that quotes it escapes it.
TEST_F(AlsaMessagesTest, AFailureSaysTheFirstMessageGathered) {
    AlsaMessages messages(&stand_in_set_handler, sink());
    EXPECT_EQ(messages.with_cause("ALSA: Couldn't open audio device"), "ALSA: Couldn't open audio device")
        << "nothing gathered: SDL's text alone";
    installed("confmisc.c", 855, "parse_card", -2, "cannot find card '%s'", "0\x1b");
    installed("pcm.c", 2666, "snd_pcm_open_noupdate", 0, "Unknown PCM %s", "default");
    EXPECT_EQ(messages.with_cause("ALSA: Couldn't open audio device"),
              "ALSA: Couldn't open audio device (the sound library says: cannot find card '0\x1b': No such file or "
              "directory)");
    EXPECT_TRUE(lines.empty());
}

TEST_F(AlsaMessagesTest, TheHandlerIsTheLibrarysOnlyWhileTheObjectLives) {
    {
        AlsaMessages first(&stand_in_set_handler, sink());
        EXPECT_NE(installed, nullptr);
        installed("pcm.c", 1, "open", 0, "%s", "left behind");
    }
    EXPECT_EQ(installed, nullptr) << "the library's own handler is given back";
    EXPECT_EQ(set_handler_calls, 2);

    // What an earlier opening gathered and did not pass on is not this one's.
    AlsaMessages second(&stand_in_set_handler, sink());
    EXPECT_EQ(second.with_cause("failed"), "failed");
    second.pass_on();
    EXPECT_TRUE(lines.empty());
}

// Where the library is not loaded there is no setter: nothing is gathered
// and nothing passed on.
TEST_F(AlsaMessagesTest, WithoutTheLibraryNothingIsGathered) {
    AlsaMessages messages(nullptr, sink());
    EXPECT_EQ(set_handler_calls, 0);
    EXPECT_EQ(messages.with_cause("failed"), "failed");
    messages.pass_on();
    EXPECT_TRUE(lines.empty());
}

// A long message is cut to the handler's buffer; a flood of them to the
// first few dozen, the first one (the cause) among them.
TEST_F(AlsaMessagesTest, LongAndManyMessagesAreCut) {
    AlsaMessages messages(&stand_in_set_handler, sink());
    const std::string long_text(5000, 'a');
    installed("pcm.c", 1, "open", 0, "%s", long_text.c_str());
    for (int i = 1; i < 100; ++i) installed("pcm.c", i + 1, "open", 0, "message %s", std::to_string(i).c_str());
    messages.pass_on();
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines.front(), "ALSA lib pcm.c:1:(open) " + std::string(1023, 'a'));
    EXPECT_EQ(lines.back(), "ALSA lib pcm.c:64:(open) message 63");
}

}  // namespace
}  // namespace zorv_client::platform
