// Which connection attempts the test game server takes (limits.hpp has the
// numbers). Established connections, those whose handshake has completed,
// are kept up to a number from one address and a number in all; handshakes
// under way have a small budget of their own and count against neither, so
// that attempts which never complete (replayed client Initials, a client
// that gave up) cannot keep a pilot out of an address. While that budget is
// full, an attempt is answered with a Retry, which holds nothing: a client
// that answers it has shown that the address is its own, and takes the
// place of the oldest handshake whose client has not sent its handshake
// flight, one whose client did not answer a Retry first. A handshake whose
// client's flight has arrived is never let go for another attempt, and one
// younger than its grace (the time a client takes to send its flight) only
// for a client trying again: while every other handshake is that young, an
// answered Retry is dropped unanswered, and the client that sent it, whose
// Initial goes unanswered, sends it again and takes a place then. Attempts
// that answer every Retry and go no further (a flood of them) so take each
// other's places a few at a time, not that of a client that is completing
// its handshake, and leave the server the time to complete it.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace test_game_server {

// A connection the server holds, as the admission weighs it.
struct HeldConnection {
    std::string_view host;  // its address without the port
    bool established = false;
    // Its client answered a Retry.
    bool validated = false;
    // Its client's handshake flight has arrived.
    bool progressed = false;
    // How long its handshake has been under way.
    std::chrono::nanoseconds age{0};
};

// What becomes of a connection attempt.
struct Admission {
    enum class Kind {
        admit,              // a handshake begins
        retry,              // it is answered with a Retry, and nothing is kept
        admit_in_place,     // a handshake begins; the one at `in_place_of` ends
        refuse,             // it is refused with `reason`, and nothing is kept
        drop,               // it goes unanswered, and nothing is kept
    };
    Kind kind = Kind::admit;
    std::size_t in_place_of = 0;
    std::string reason{};
};

// What an attempt carries.
struct Attempt {
    // A valid Retry token.
    bool validated = false;
    // It is the Initial of an answered Retry sent again: the first one was
    // dropped.
    bool again = false;
};

// The admission of an attempt from `host` (`host_text` as a reason names
// it) beside the connections held, oldest first.
Admission admit(std::span<const HeldConnection> held, std::string_view host, std::string_view host_text,
                Attempt attempt);

// The answered Retries the server dropped, by the connection id each gives,
// so that the same Initial sent again is known (`Attempt::again`). At most
// `limit` are kept, the oldest forgotten first, so that a flood of answered
// Retries cannot grow it without end.
class DroppedRetries {
public:
    explicit DroppedRetries(std::size_t limit) : limit_(limit) {}

    bool contains(const std::string& id) const { return places_.contains(id); }
    // Remembers `id` as the newest, unless it is remembered already.
    void remember(const std::string& id);
    // Forgets `id` and its place: remembered again, it is the newest.
    void forget(const std::string& id);
    std::size_t size() const { return places_.size(); }

private:
    std::size_t limit_;
    // The remembered ids, oldest first, and where each is in that list.
    std::list<std::string> order_;
    std::map<std::string, std::list<std::string>::iterator, std::less<>> places_;
};

// Why the connection at `index`, whose handshake has just completed, cannot
// be kept: the established ones already fill its address's or the server's
// number (handshakes completed side by side may pass it). None when it is
// kept.
std::optional<std::string> refusal_once_established(std::span<const HeldConnection> held, std::size_t index,
                                                    std::string_view host_text);

}  // namespace test_game_server
