/*
 * Weighs each connection attempt against a list of held connections and turns it into a verdict,
 * changing nothing itself. Completed connections are counted first, in all and for the address,
 * then handshakes under way. Only when the handshake budget is full does it matter whether the
 * attempt carries a token and which handshake may give way. The count of completed connections
 * runs again when a handshake completes, because several may finish after being admitted side by
 * side. A bounded memory of dropped ids stands beside this, a list for age and a map for lookup,
 * kept in step.
 */
#include "admission.hpp"

#include <algorithm>

#include "limits.hpp"

namespace test_game_server {

namespace {

// Why one more established connection from `host` cannot be kept beside
// those held (the one at `skip` aside), if it cannot.
std::optional<std::string> established_refusal(std::span<const HeldConnection> held, std::string_view host,
                                               std::string_view host_text, std::optional<std::size_t> skip) {
    std::size_t in_all = 0, from_host = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        // An empty `skip` equals no index, so nothing is set aside then.
        if (i == skip || !held[i].established) continue;
        ++in_all;
        if (held[i].host == host) ++from_host;
    }
    if (in_all >= limits::max_connections)
        return "the server holds " + std::to_string(in_all) + " connections, its limit";
    if (from_host >= limits::max_connections_per_address)
        return "the server holds " + std::to_string(from_host) + " connections from " + std::string(host_text) +
               ", its limit for one address";
    return std::nullopt;
}

}  // namespace

Admission admit(std::span<const HeldConnection> held, std::string_view host, std::string_view host_text,
                Attempt attempt) {
    if (auto reason = established_refusal(held, host, host_text, std::nullopt))
        return {Admission::Kind::refuse, 0, std::move(*reason)};
    const auto handshakes = static_cast<std::size_t>(std::ranges::count(held, false, &HeldConnection::established));
    if (handshakes < limits::max_handshakes) return {Admission::Kind::admit, 0, {}};
    // Without a token an attempt never displaces anyone, however stalled the others are.
    if (!attempt.validated) return {Admission::Kind::retry, 0, {}};
    // The handshakes that may go, whose clients have sent nothing since
    // their first Initial: those past their grace, or any for a client
    // trying again; of clients that did not answer a Retry first.
    const auto stalled = [](bool validated, bool young_too) {
        return [=](const HeldConnection& c) {
            return !c.established && !c.progressed && c.validated == validated &&
                   (young_too || c.age >= limits::handshake_grace);
        };
    };
    // Unvalidated clients go first. Since `held` runs oldest first, the first match in each pass
    // is the oldest.
    for (const bool validated : {false, true}) {
        const auto oldest = std::ranges::find_if(held, stalled(validated, attempt.again));
        if (oldest != held.end())
            return {Admission::Kind::admit_in_place, static_cast<std::size_t>(oldest - held.begin()), {}};
    }
    // Reached with a stalled handshake left only if it is within its grace and this attempt is not
    // a repeat.
    if (std::ranges::any_of(held, [](const HeldConnection& c) { return !c.established && !c.progressed; }))
        return {Admission::Kind::drop, 0, {}};
    return {Admission::Kind::refuse, 0,
            "the server has " + std::to_string(handshakes) + " handshakes under way, its limit"};
}

std::optional<std::string> refusal_once_established(std::span<const HeldConnection> held, std::size_t index,
                                                    std::string_view host_text) {
    // Leaves out `index` itself, which must lie within `held`, so it does not count against its
    // own place.
    return established_refusal(held, held[index].host, host_text, index);
}

void DroppedRetries::remember(const std::string& id) {
    if (places_.contains(id)) return;
    places_.emplace(id, order_.insert(order_.end(), id));
    if (order_.size() > limit_) {
        // The map entry goes first, while the list still holds its key.
        places_.erase(order_.front());
        order_.pop_front();
    }
}

void DroppedRetries::forget(const std::string& id) {
    const auto place = places_.find(id);
    if (place == places_.end()) return;
    order_.erase(place->second);
    places_.erase(place);
}

}  // namespace test_game_server
