// Finding browser callbacks (the variable, the hand-off file) and what the
// login form does with each one.
#include "zorv_client/gates/gate_callback.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace zorv_client::gates {
namespace {

using zorv_client::testing::TempDir;
using zorv_client::testing::write_file;

// These values pass the callback parser, whereas the "code=short" case further down is refused as
// invalid PKCE material. Shortening them could turn every matching callback here into an error.
const std::string state_a = "state_AAAAAAAAAAAAAAAA";
const std::string state_b = "state_BBBBBBBBBBBBBBBB";
const std::string code = "code_CCCCCCCCCCCCCCCC";

// Only the state varies, so two of these URLs differ exactly when they answer different sign-in
// attempts, and the tests can compare whole URLs as text.
std::string callback(const std::string& state) { return "zorv://auth/callback?code=" + code + "&state=" + state; }

class Callbacks : public ::testing::Test {
protected:
    // The hand-off path is added with emplace, which leaves an existing key alone, so a test that
    // passes its own path keeps it. The path is set whether or not the file exists.
    Environment env(std::map<std::string, std::string, std::less<>> extra = {}) const {
        extra.emplace("ZORV_CLIENT_AUTH_CALLBACK_FILE", file().string());
        return Environment::from_map(std::move(extra));
    }
    std::filesystem::path file() const { return dir_.path() / "cb.url"; }
    // symlink_status looks at the directory entry itself and does not follow or open it, so a
    // dangling link would still count as present and a pipe can be checked without blocking.
    bool file_exists() const { return std::filesystem::exists(std::filesystem::symlink_status(file())); }

    TempDir dir_;
};

// Three inboxes look at the same file in turn: one with a URL in the variable, one with a blank
// variable and one without it. Deletion is allowed only for the last, so the file has to survive
// until then.
TEST_F(Callbacks, TheVariableWinsOverTheFileAndProtectsIt) {
    write_file(file(), callback(state_a));
    // The spaces and the newline around the URL are trimmed, so poll gives back the bare URL.
    CallbackInbox inbox(env({{"ZORV_CLIENT_AUTH_CALLBACK_URL", "  " + callback(state_b) + "\n"}}));
    EXPECT_EQ(inbox.poll(), CallbackInbox::Polled(CallbackInbox::Found{callback(state_b)}));
    EXPECT_FALSE(inbox.may_delete_handoff_file());
    // The call is accepted but does nothing here, so callers need not ask may_delete_handoff_file
    // first.
    inbox.remove_handoff_file();
    EXPECT_TRUE(file_exists());

    // Blank: the file is read, but still never deleted.
    CallbackInbox blank(env({{"ZORV_CLIENT_AUTH_CALLBACK_URL", " "}}));
    EXPECT_EQ(blank.poll(), CallbackInbox::Polled(CallbackInbox::Found{callback(state_a)}));
    blank.remove_handoff_file();
    EXPECT_TRUE(file_exists());

    CallbackInbox plain(env());
    EXPECT_TRUE(plain.may_delete_handoff_file());
    plain.remove_handoff_file();
    EXPECT_FALSE(file_exists());
    // A missing file is the normal state between sign-ins and gives Nothing, not Unreadable.
    EXPECT_EQ(plain.poll(), CallbackInbox::Polled(CallbackInbox::Nothing{}));
}

TEST_F(Callbacks, TheFileIsReadTrimmedAndBlankFilesIgnored) {
    CallbackInbox inbox(env());
    write_file(file(), "\n " + callback(state_a) + " \r\n");
    EXPECT_EQ(inbox.poll(), CallbackInbox::Polled(CallbackInbox::Found{callback(state_a)}));
    // It stays in place while it is handled.
    EXPECT_TRUE(file_exists());
    // The same inbox has just returned a URL. It reads the file afresh on this poll, and white
    // space alone counts as no callback rather than as an error.
    write_file(file(), " \n");
    EXPECT_EQ(inbox.poll(), CallbackInbox::Polled(CallbackInbox::Nothing{}));

    // With neither the variable nor a path there is nowhere to look, which is also Nothing.
    CallbackInbox no_path(Environment::from_map({}));
    EXPECT_EQ(no_path.poll(), CallbackInbox::Polled(CallbackInbox::Nothing{}));
}

TEST_F(Callbacks, AnUnreadableFileIsReportedOnceAndRemoved) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; each
        // receives the path to fill.
        void (*make)(const std::filesystem::path&);
        std::string error;
    };
    // The byte FF cannot occur in UTF-8. 65537 bytes is one more than the limit of 65536. The pipe
    // has to be refused by its type, since an ordinary blocking open for reading would wait for a
    // writer that never comes.
    const Case cases[] = {
        {"not UTF-8", [](const std::filesystem::path& p) { write_file(p, "zorv://\xFF"); },
         "stream did not contain valid UTF-8"},
        {"too large", [](const std::filesystem::path& p) { write_file(p, std::string(65537, 'x')); },
         "file is larger than 65536 bytes"},
        {"a pipe", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(file());
        CallbackInbox inbox(env());
        EXPECT_EQ(inbox.poll(), CallbackInbox::Polled(CallbackInbox::Unreadable{
                                    "FAILED TO READ NATIVE AUTH CALLBACK FILE " + file().string() + ": " + c.error}));
        // Reporting the error also removed the file, pipe included, so the next poll has nothing
        // left to complain about.
        EXPECT_FALSE(file_exists());
        EXPECT_EQ(inbox.poll(), CallbackInbox::Polled(CallbackInbox::Nothing{}));
    }

    // Where the file may not be deleted it stays, and is reported once.
    write_file(file(), "\xFF");
    // Even an empty variable protects the file. The inbox therefore has to remember that it has
    // reported the problem, or the same error would come back on every poll.
    CallbackInbox kept(env({{"ZORV_CLIENT_AUTH_CALLBACK_URL", ""}}));
    EXPECT_TRUE(std::holds_alternative<CallbackInbox::Unreadable>(kept.poll()));
    EXPECT_EQ(kept.poll(), CallbackInbox::Polled(CallbackInbox::Nothing{}));
    EXPECT_TRUE(file_exists());
    // Once readable again it is found.
    write_file(file(), callback(state_a));
    EXPECT_EQ(kept.poll(), CallbackInbox::Polled(CallbackInbox::Found{callback(state_a)}));
}

// ------------------------------------------------------------ handling

struct Started {
    // Each entry joins the URL and the state of the attempt it was started with, so one comparison
    // shows that the exchange got the waiting attempt.
    std::vector<std::string> urls;
    // The starter records the call instead of contacting a server. It captures this, so the
    // Started object must outlive every starter taken from it.
    ExchangeStarter starter() {
        return [this](std::string url, auth::NativeAuthPkceSession attempt) {
            urls.push_back(url + " with " + attempt.state);
        };
    }
};

// Only the state is filled in, because that is all the recording starter reads from the attempt;
// the other fields keep their defaults.
GateState waiting_for(const std::string& state) {
    GateState form;
    auth::NativeAuthPkceSession attempt;
    attempt.state = state;
    form.begin_browser_wait(attempt, "https://web.test/login", {});
    return form;
}

// Two guards are at work: last_callback stops the same URL from being used twice, and
// exchange_started stops any other URL while an exchange runs.
TEST_F(Callbacks, AMatchingCallbackStartsOneExchange) {
    CallbackInbox inbox(env());
    GateState form = waiting_for(state_a);
    CallbackExchangeTracker tracker;
    Started started;
    EXPECT_EQ(handle_gate_callback(form, tracker, callback(state_a), inbox, started.starter()),
              CallbackHandling::ExchangeStarted);
    // The same URL on later frames, or another one while the exchange runs, is ignored.
    EXPECT_EQ(handle_gate_callback(form, tracker, callback(state_a), inbox, started.starter()), CallbackHandling::Ignored);
    // With no exchange running, this foreign state would show an error on the wait, as the next
    // test expects. During an exchange it is dropped silently and does not replace last_callback.
    EXPECT_EQ(handle_gate_callback(form, tracker, callback(state_b), inbox, started.starter()), CallbackHandling::Ignored);
    EXPECT_EQ(started.urls, std::vector<std::string>{callback(state_a) + " with " + state_a});
    EXPECT_EQ(tracker.last_callback, callback(state_a));

    // After a failed exchange the same URL is still ignored; a new one is taken.
    tracker.exchange_started = false;
    EXPECT_EQ(handle_gate_callback(form, tracker, callback(state_a), inbox, started.starter()), CallbackHandling::Ignored);
    // The extra parameter leaves code and state unchanged but makes the text different, which
    // shows that repeats are recognised by the whole URL.
    std::string second = callback(state_a) + "&again=1";
    EXPECT_EQ(handle_gate_callback(form, tracker, second, inbox, started.starter()), CallbackHandling::ExchangeStarted);
    EXPECT_EQ(started.urls.size(), 2u);
}

TEST_F(Callbacks, UnusableCallbacksShowTheirReasonOnTheWait) {
    struct Case {
        const char* name;
        std::string url;
        std::string error;
    };
    // A rejection that names no state is taken as this attempt's answer, but one naming another
    // state is not. In the last case %0A, %0D and %09 decode to line feed, carriage return and
    // tab, which are dropped, leaving "deniedbyyou".
    const Case cases[] = {
        {"another attempt's state", callback(state_b), "This browser response belongs to a different sign-in attempt."},
        {"unparsable", "zorv://auth/callback?code=short&state=" + state_a,
         "invalid native auth callback URL: callback code/state contains invalid PKCE material"},
        {"a browser rejection", "zorv://auth/callback?error=access_denied&state=" + state_a,
         "native auth browser authorization rejected: access_denied"},
        {"a rejection without a state", "zorv://auth/callback?error=access_denied",
         "native auth browser authorization rejected: access_denied"},
        {"a rejection of another attempt", "zorv://auth/callback?error=access_denied&state=" + state_b,
         "This browser response belongs to a different sign-in attempt."},
        // The rejection text comes from the URL: its first 160 printable
        // characters are shown, so the wait's keys stay on the screen.
        {"a long rejection", "zorv://auth/callback?error=" + std::string(5'000, 'x') + "&state=" + state_a,
         "native auth browser authorization rejected: " + std::string(160, 'x')},
        {"a rejection with line breaks", "zorv://auth/callback?error=denied%0A%0Dby%09you&state=" + state_a,
         "native auth browser authorization rejected: deniedbyyou"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CallbackInbox inbox(env());
        GateState form = waiting_for(state_a);
        CallbackExchangeTracker tracker;
        Started started;
        EXPECT_EQ(handle_gate_callback(form, tracker, c.url, inbox, started.starter()), CallbackHandling::WaitErrorShown);
        // The next line dereferences browser_wait, so the test must stop here if the error ended
        // the wait.
        ASSERT_TRUE(form.browser_wait);
        EXPECT_EQ(form.browser_wait->open_error, c.error);
        EXPECT_TRUE(started.urls.empty());
        // The wait goes on: the right callback still signs in.
        EXPECT_EQ(handle_gate_callback(form, tracker, callback(state_a), inbox, started.starter()),
                  CallbackHandling::ExchangeStarted);
    }
}

TEST_F(Callbacks, WithoutAWaitOnlyACancelledAttemptsAnswerRemovesTheFile) {
    CallbackExchangeTracker tracker;
    Started started;
    GateState form = waiting_for(state_a);
    // Cancelling ends the wait, but the form still recognises state_a afterwards; the results
    // below depend on that.
    form.cancel_browser_wait();

    // The content does not matter: the URL is passed in directly, and the file is only there to
    // show whether it gets removed.
    write_file(file(), "x");
    CallbackInbox inbox(env());
    // This state belongs to no attempt the form knows, so the file is left alone.
    EXPECT_EQ(handle_gate_callback(form, tracker, callback(state_b), inbox, started.starter()), CallbackHandling::Ignored);
    EXPECT_TRUE(file_exists());
    EXPECT_EQ(handle_gate_callback(form, tracker, callback(state_a), inbox, started.starter()),
              CallbackHandling::HandoffDiscarded);
    EXPECT_FALSE(file_exists());

    write_file(file(), "x");
    EXPECT_EQ(handle_gate_callback(form, tracker, "zorv://auth/callback?error=denied&state=" + state_a, inbox,
                                   started.starter()),
              CallbackHandling::HandoffDiscarded);
    EXPECT_FALSE(file_exists());

    write_file(file(), "x");
    CallbackInbox protected_inbox(env({{"ZORV_CLIENT_AUTH_CALLBACK_URL", ""}}));
    // The URL was already handled above, yet it is not ignored as a repeat. The result is still
    // HandoffDiscarded although this inbox keeps the file, so the result alone does not prove a
    // deletion.
    EXPECT_EQ(handle_gate_callback(form, tracker, callback(state_a), protected_inbox, started.starter()),
              CallbackHandling::HandoffDiscarded);
    EXPECT_TRUE(file_exists());
    EXPECT_TRUE(started.urls.empty());
}

TEST_F(Callbacks, ANewWaitRemovesAnEarlierHandoffFile) {
    write_file(file(), callback(state_b));
    CallbackInbox inbox(env());
    GateState form;
    // The tracker starts as an earlier exchange would leave it. Were it not reset,
    // exchange_started would make the new wait ignore its own callback.
    CallbackExchangeTracker tracker{callback(state_b), true};
    auth::LoginGateHandoff handoff;
    handoff.url = "https://web.test/login";
    handoff.attempt.state = state_a;
    start_browser_wait(form, tracker, inbox, handoff, {});
    EXPECT_FALSE(file_exists());
    EXPECT_EQ(tracker.last_callback, std::nullopt);
    EXPECT_FALSE(tracker.exchange_started);
    ASSERT_TRUE(form.browser_wait);
    EXPECT_EQ(form.browser_wait->attempt.state, state_a);
    // With the old file gone, the stale state_b callback cannot surface as an error on the new
    // wait.
    EXPECT_EQ(inbox.poll(), CallbackInbox::Polled(CallbackInbox::Nothing{}));
}

}  // namespace
}  // namespace zorv_client::gates
