// The callsign check of the create-account screen, driven through its two
// channels with chosen instants: when a check is sent, which answers land
// on the form, and that a callsign with an answer is not asked about again.
#include "zorv_client/gates/callsign_check.hpp"

#include <gtest/gtest.h>

namespace zorv_client::gates {
namespace {

using Availability = CallsignAvailabilityState::Kind;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Plays both the user typing and the worker answering, so the controller's timing can be tested
// without threads or sleeping. The fixture keeps the worker's ends of the two channels and gives
// the controller the others. A test edits the form, runs frames at chosen offsets from this
// instant, reads the requests that went out and puts answers in. An answer is seen by the form
// only at the next frame, so each `answer` is followed by one.
const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);

// The public constructor makes both channels and delegates to the private one, which can then
// split each pair: the request receiver and the result sender stay here, the opposite ends move
// into the controller.
class CallsignCheck : public ::testing::Test {
protected:
    CallsignCheck() : CallsignCheck(auth::make_channel<std::string>(),
                                    auth::make_channel<auth::CallsignAvailabilityWorkerResult>()) {}

    // Types `callsign` at `at` and runs one frame's check steps.
    void frame(milliseconds at) {
        // The edit is observed before the poll and at the same instant, so the poll works with the
        // text the form holds in this frame.
        controller.observe(form, t0 + at);
        controller.poll(form, t0 + at);
    }
    std::vector<std::string> sent() {
        std::vector<std::string> all;
        // Empties the channel, so a second call reports only what was sent since the first. Any
        // result other than a string, such as nothing waiting, ends the loop.
        for (;;) {
            auto polled = requests.try_receive();
            auto* value = std::get_if<std::string>(&polled);
            if (value == nullptr) return all;
            all.push_back(*value);
        }
    }
    void answer(std::string callsign, bool available, std::vector<std::string> suggestions = {}) {
        auth::CallsignAvailability reply;
        reply.schema_version = 1;
        reply.state = "callsign_availability";
        reply.callsign = std::move(callsign);
        reply.available = available;
        reply.suggestions = std::move(suggestions);
        results.send(std::move(reply));
    }

    GateState form;
    auth::Receiver<std::string> requests;
    auth::Sender<auth::CallsignAvailabilityWorkerResult> results;
    CallsignAvailabilityController controller;

private:
    CallsignCheck(std::pair<auth::Sender<std::string>, auth::Receiver<std::string>> request_channel,
                  std::pair<auth::Sender<auth::CallsignAvailabilityWorkerResult>,
                            auth::Receiver<auth::CallsignAvailabilityWorkerResult>>
                      result_channel)
        : requests(std::move(request_channel.second)),
          results(std::move(result_channel.first)),
          controller(std::move(request_channel.first), std::move(result_channel.second), t0) {
        form.set_screen(GateScreen::CreateAccount);
    }
};

TEST_F(CallsignCheck, WaitsFourHundredMillisecondsAfterTheLastEdit) {
    form.callsign = "Fal";
    frame(milliseconds(0));
    form.callsign = "Falcon";
    frame(milliseconds(100));
    // This is 399 ms after the edit at 100, one short of the delay. The edit to "Falcon" restarted
    // the wait begun by "Fal"; otherwise a request would have gone out at 400.
    frame(milliseconds(499));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(form.callsign_availability.kind, Availability::Idle);
    frame(milliseconds(500));
    EXPECT_EQ(sent(), std::vector<std::string>{"Falcon"});
    EXPECT_EQ(form.callsign_availability.kind, Availability::Checking);
    EXPECT_EQ(controller.in_flight(), "Falcon");
}

TEST_F(CallsignCheck, LocallyInvalidCallsignsAreNeverSent) {
    // One callsign is too short, one has a character that is not allowed and one is 17 characters
    // long. The same controller serves all three with offsets starting again at zero, and 1000 ms
    // is well past the delay, so silence means rejection and not waiting.
    for (std::string callsign : {"Fa", "Falcon!", "seventeen_letters"}) {
        form.callsign = callsign;
        frame(milliseconds(0));
        frame(milliseconds(1000));
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(CallsignCheck, AnswersLandOnTheFormForTheTypedCallsignOnly) {
    form.callsign = "Falcon";
    frame(milliseconds(0));
    frame(milliseconds(400));
    // Checking the request also removes it from the channel.
    ASSERT_EQ(sent().size(), 1U);
    answer("Falcon", false, {"Falcon1", "Falcon_2"});
    frame(milliseconds(450));
    EXPECT_EQ(form.callsign_availability, (CallsignAvailabilityState{Availability::Taken, {"Falcon1", "Falcon_2"}}));
    EXPECT_EQ(controller.in_flight(), std::nullopt);

    // An answer about another callsign changes nothing.
    answer("Eagle", true);
    frame(milliseconds(500));
    EXPECT_EQ(form.callsign_availability.kind, Availability::Taken);
}

TEST_F(CallsignCheck, AnAnsweredCallsignIsNotSentAgain) {
    form.callsign = "Falcon";
    frame(milliseconds(0));
    frame(milliseconds(400));
    answer("Falcon", true);
    // Frames 16 ms apart run through several further delays, so a controller that forgot its
    // answer would send again.
    for (int ms = 416; ms < 2000; ms += 16) frame(milliseconds(ms));
    EXPECT_EQ(sent(), std::vector<std::string>{"Falcon"});
    EXPECT_EQ(form.callsign_availability.kind, Availability::Available);

    // A change and back asks again.
    form.callsign = "Falcon2";
    frame(milliseconds(2000));
    form.callsign = "Falcon";
    frame(milliseconds(2100));
    frame(milliseconds(2500));
    // The earlier read emptied the channel, so this single "Falcon" is a new request, sent exactly
    // 400 ms after the change back at 2100. "Falcon2" stood for only 100 ms and was never sent.
    EXPECT_EQ(sent(), std::vector<std::string>{"Falcon"});
}

TEST_F(CallsignCheck, AFailedCheckShowsIdleAndIsNotRepeatedUntilAnEdit) {
    form.callsign = "Falcon";
    frame(milliseconds(0));
    frame(milliseconds(400));
    // A plain string in place of a reply reports a failed check and names its callsign. The form
    // then shows Idle, as before any check, so the controller itself must remember not to retry.
    results.send(std::string("Falcon"));
    for (int ms = 416; ms < 1500; ms += 16) frame(milliseconds(ms));
    EXPECT_EQ(sent(), std::vector<std::string>{"Falcon"});
    EXPECT_EQ(form.callsign_availability.kind, Availability::Idle);
}

TEST_F(CallsignCheck, AnAnswerClearedByAScreenChangeIsAskedForAgain) {
    form.callsign = "Falcon";
    frame(milliseconds(0));
    frame(milliseconds(400));
    answer("Falcon", true);
    frame(milliseconds(416));
    // No frame runs between the two screen changes, so the controller sees the same text with its
    // answer gone. It asks again at 432 without a new delay, because the last edit is already 432
    // ms old.
    form.set_screen(GateScreen::SignIn);
    form.set_screen(GateScreen::CreateAccount);
    frame(milliseconds(432));
    EXPECT_EQ(sent(), (std::vector<std::string>{"Falcon", "Falcon"}));
}

TEST_F(CallsignCheck, TypingDuringACheckQueuesTheNewestCallsign) {
    form.callsign = "Falcon";
    frame(milliseconds(0));
    frame(milliseconds(400));
    form.callsign = "Falcon7";
    frame(milliseconds(450));
    form.callsign = "Falcon77";
    frame(milliseconds(500));
    // One check runs at a time and only one callsign waits behind it: "Falcon77" overwrites
    // "Falcon7", which is never sent. Its delay runs from its own edit at 500, so the answer at
    // 600 frees the way but the request leaves at 900.
    EXPECT_EQ(controller.pending(), "Falcon77");
    answer("Falcon", true);
    frame(milliseconds(600));
    // The stale answer is not shown; the queued callsign waits for its delay.
    EXPECT_EQ(form.callsign_availability.kind, Availability::Idle);
    frame(milliseconds(900));
    EXPECT_EQ(sent(), (std::vector<std::string>{"Falcon", "Falcon77"}));
    EXPECT_EQ(form.callsign_availability.kind, Availability::Checking);
}

TEST_F(CallsignCheck, TypingAnInvalidCallsignDuringACheckDropsTheQueue) {
    form.callsign = "Falcon";
    frame(milliseconds(0));
    frame(milliseconds(400));
    form.callsign = "Falcon7";
    frame(milliseconds(450));
    form.callsign = "F";
    frame(milliseconds(460));
    // The invalid text must clear the queue as well. If "Falcon7" stayed pending, the answer below
    // would release it and a callsign no longer in the form would be sent.
    EXPECT_EQ(controller.pending(), std::nullopt);
    answer("Falcon", true);
    frame(milliseconds(1000));
    EXPECT_EQ(sent(), std::vector<std::string>{"Falcon"});
    EXPECT_EQ(form.callsign_availability.kind, Availability::Idle);
}

TEST_F(CallsignCheck, AGoneWorkerLeavesTheAvailabilityAsItIs) {
    form.callsign = "Falcon";
    frame(milliseconds(0));
    requests = auth::make_channel<std::string>().second;  // the worker's end is gone
    frame(milliseconds(400));
    // With the receiver gone the send fails, and the controller must not record a check in flight,
    // since no answer could ever end it.
    EXPECT_EQ(form.callsign_availability.kind, Availability::Idle);
    EXPECT_EQ(controller.in_flight(), std::nullopt);
}

}  // namespace
}  // namespace zorv_client::gates
