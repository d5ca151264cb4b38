/*
 * Runs the availability check of a typed callsign against a background worker, without ever
 * waiting for it. The caller reports the form's text through observe, which notes the time of an
 * edit, and calls poll, which takes in answers before deciding whether to send. The in-flight
 * callsign limits the work to one request at a time, and the stored answer stops the same text
 * from being asked again. Answers are matched to the form by callsign, so a late one cannot
 * overwrite the state of newer text.
 */
#include "zorv_client/gates/callsign_check.hpp"

#include <utility>
#include <variant>

#include "zorv_client/gates/gate_text.hpp"

namespace zorv_client::gates {

CallsignAvailabilityController::CallsignAvailabilityController(
    auth::Sender<std::string> requests, auth::Receiver<auth::CallsignAvailabilityWorkerResult> results,
    Clock::time_point now)
    : requests_(std::move(requests)), results_(std::move(results)), last_edit_at_(now) {}

CallsignAvailabilityController CallsignAvailabilityController::spawn(const auth::NativeAccountApi& api,
                                                                     Clock::time_point now) {
    auto [request_sender, request_receiver] = auth::make_channel<std::string>();
    auto [result_sender, result_receiver] = auth::make_channel<auth::CallsignAvailabilityWorkerResult>();
    auth::spawn_callsign_worker(api, std::move(request_receiver), std::move(result_sender));
    return CallsignAvailabilityController(std::move(request_sender), std::move(result_receiver), now);
}

void CallsignAvailabilityController::observe(GateState& form, Clock::time_point now) {
    // Unchanged text returns before the edit time is touched; otherwise calling this on each frame
    // would keep restarting the delay and no check would ever fall due.
    if (form.callsign == last_observed_) return;
    last_observed_ = form.callsign;
    last_edit_at_ = now;
    answered_.reset();
    form.callsign_availability = {};
    if (!callsign_is_locally_valid(form.callsign)) {
        pending_.reset();
    } else if (in_flight_) {
        // Overwritten by each further valid edit during a check, so intermediate callsigns are
        // skipped and just the newest one waits.
        pending_ = form.callsign;
    }
}

void CallsignAvailabilityController::poll(GateState& form, Clock::time_point now) {
    for (;;) {
        auto polled = results_.try_receive();
        auto* result = std::get_if<auth::CallsignAvailabilityWorkerResult>(&polled);
        if (result == nullptr) break;
        apply(form, *result);
    }
    send_due_check(form, now);
}

void CallsignAvailabilityController::apply(GateState& form, const auth::CallsignAvailabilityWorkerResult& result) {
    const auto* reply = std::get_if<auth::CallsignAvailability>(&result);
    const std::string& callsign = reply != nullptr ? reply->callsign : std::get<std::string>(result);
    // Cleared even when the form has moved on to other text, because a callsign left in flight
    // would block all later checks.
    if (in_flight_ == callsign) in_flight_.reset();
    if (callsign != form.callsign) return;
    using Kind = CallsignAvailabilityState::Kind;
    // A failed check arrives as the bare callsign and puts the form back to idle. It is still
    // stored as an answer below, so a failure is not retried on every poll.
    if (reply == nullptr) {
        form.callsign_availability = {};
    } else if (reply->available) {
        form.callsign_availability = {Kind::Available, {}};
    } else {
        form.callsign_availability = {Kind::Taken, reply->suggestions};
    }
    answered_ = Answer{callsign, form.callsign_availability};
}

void CallsignAvailabilityController::send_due_check(GateState& form, Clock::time_point now) {
    if (in_flight_ || !callsign_is_locally_valid(form.callsign)) return;
    if (now - last_edit_at_ < callsign_check_delay) return;
    // Asked already, unless something else (a screen change) has since
    // cleared the answer from the form.
    if (answered_ && answered_->callsign == form.callsign && answered_->shown == form.callsign_availability) return;
    std::string next = pending_ ? std::move(*pending_) : form.callsign;
    pending_.reset();
    // A queued callsign that is no longer typed is dropped; the current one
    // goes on the next frame.
    if (next != form.callsign) return;
    // A failed send leaves the form and the in-flight slot as they were, so a later poll tries
    // again.
    if (requests_.send(next)) {
        in_flight_ = std::move(next);
        form.callsign_availability = {CallsignAvailabilityState::Kind::Checking, {}};
    }
}

}  // namespace zorv_client::gates
