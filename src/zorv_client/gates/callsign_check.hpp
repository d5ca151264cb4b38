// The background callsign check of the create-account screen: a callsign is
// sent to the callsign worker once it is locally valid and has stood for
// 400 ms, one check at a time; the newest callsign typed during a check
// waits for its answer. A callsign that has its answer is not asked about
// again until it changes.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "zorv_client/auth/native_account_api.hpp"
#include "zorv_client/auth/signin_workers.hpp"
#include "zorv_client/auth/worker_channel.hpp"
#include "zorv_client/gates/gate_state.hpp"

namespace zorv_client::gates {

inline constexpr std::chrono::milliseconds callsign_check_delay{400};

class CallsignAvailabilityController {
public:
    using Clock = std::chrono::steady_clock;

    CallsignAvailabilityController(auth::Sender<std::string> requests,
                                   auth::Receiver<auth::CallsignAvailabilityWorkerResult> results, Clock::time_point now);

    // A controller with its own callsign worker, which owns a copy of `api`
    // and ends once the controller is gone.
    static CallsignAvailabilityController spawn(const auth::NativeAccountApi& api, Clock::time_point now);

    // Notes a change of the typed callsign (the availability goes back to
    // idle).
    void observe(GateState& form, Clock::time_point now);
    // Applies every answer that has arrived, then sends a check when one is
    // due.
    void poll(GateState& form, Clock::time_point now);

    const std::optional<std::string>& in_flight() const { return in_flight_; }
    const std::optional<std::string>& pending() const { return pending_; }

private:
    void apply(GateState& form, const auth::CallsignAvailabilityWorkerResult& result);
    void send_due_check(GateState& form, Clock::time_point now);

    auth::Sender<std::string> requests_;
    auth::Receiver<auth::CallsignAvailabilityWorkerResult> results_;
    std::string last_observed_;
    std::optional<std::string> in_flight_;
    std::optional<std::string> pending_;
    // The last answer applied and what it showed; the callsign is not sent
    // again while the form still shows that.
    struct Answer {
        std::string callsign;
        CallsignAvailabilityState shown;
    };
    std::optional<Answer> answered_;
    Clock::time_point last_edit_at_;
};

}  // namespace zorv_client::gates
