// What the test game server allows its clients, and the codes with which it
// ends their connections: named once here, for the server and its tests.
//
// No client can take another's session or the server's memory and disk: a
// frame announced past the protocol's limit, a downlink backlog past its
// bound, or unfinished uplink frames that hold more than the server keeps
// for all clients together end a connection with the refusal code and the
// reason; a connection past the number kept for one address or for all is
// refused before its handshake, and handshakes under way have a budget of
// their own; the record files stop at their sizes and their number.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "zorv_protocol/frame_codec.hpp"

namespace test_game_server::limits {

inline constexpr std::size_t mebibyte = std::size_t{1} << 20;

// The largest frame body of either direction: the protocol's.
inline constexpr std::uint32_t max_frame_body_bytes = zorv_protocol::max_frame_body_bytes;

// The bytes of a connection's frames that wait for its client's flow
// control to let them out. A client that does not read its lanes is ended
// once more wait, so that it cannot fill the server's memory. The frames of
// a hostile fault (hostile_frames.hpp), up to the protocol's limit each, do
// not count: the server keeps one of them waiting on a lane at most, the
// next made once the one before has gone.
inline constexpr std::size_t max_unsent_bytes = 4 * mebibyte;

// The bytes of uplink frames that have begun to arrive and are not whole
// yet, over every lane of every connection. Each lane may hold up to one
// frame of the protocol's limit; once the sum passes this, the connection
// that holds the most is ended, so that a client that sends small frames
// whole keeps its session.
inline constexpr std::size_t max_unfinished_frame_bytes = 64 * mebibyte;

// Established connections (their handshake completed) from one address
// (all ports of it) and in all. An attempt past either is refused at once,
// before any of its state is kept (admission.hpp).
inline constexpr std::size_t max_connections_per_address = 8;
inline constexpr std::size_t max_connections = 64;

// Handshakes under way, from every address together: they count against
// neither number above. While this many are under way, an attempt is
// answered with a Retry and holds nothing; one that comes back with the
// Retry's token takes the place of the oldest handshake whose client has
// not sent its handshake flight (first of those whose client did not answer
// a Retry), so that attempts that never complete cannot keep a client out.
// A handshake is let go so only once it has been under way for its grace,
// time enough for a client on loopback to send its flight on a busy
// machine (a sanitized client beside a flood, on two cores that other
// programs keep busy, has taken several hundred milliseconds); an answered Retry that finds none past it goes unanswered, and
// takes the oldest place when its client sends it again. The server
// remembers so many of the answered Retries it dropped.
inline constexpr std::size_t max_handshakes = 16;
inline constexpr std::chrono::milliseconds handshake_grace{1000};
inline constexpr std::size_t max_dropped_remembered = 8192;
// A Retry's token is taken back for this long.
inline constexpr std::chrono::seconds retry_token_lifetime{10};

// A connection whose handshake has not completed by then ends, its client
// told why: on loopback a handshake takes milliseconds, and an attempt that
// a client gave up, or that came from a forged address, holds nothing for
// long.
inline constexpr std::chrono::seconds handshake_time_limit{2};

// Each transcript and summary file stops short of this many bytes, and all
// of them together at the second; a file's last line then says where it
// was cut. A run replaces the files that runs before it left beside its
// paths, so that a folder of record files holds no more than one run's.
inline constexpr std::size_t max_record_file_bytes = 32 * mebibyte;
inline constexpr std::size_t max_record_bytes = 256 * mebibyte;
// Record files are made for pilots who join the session, the first this
// many of them: a client that connects again and again, or joins again and
// again, does not add files without end. A connection keeps the lines of
// each of its files before its join in memory, up to this many bytes.
inline constexpr std::size_t max_recorded_pilots = 16;
inline constexpr std::size_t max_held_record_bytes = 64 * 1024;

// The account rule: a callsign has 1 to 16 bytes.
inline constexpr std::size_t max_callsign_bytes = 16;

// The largest UDP datagram the server writes: a QUIC packet that fits the
// smallest path MTU QUIC allows for IPv6 with room to spare.
inline constexpr std::size_t max_datagram_bytes = 1452;

// The application error codes with which the server ends a connection: the
// orderly close of the "close" fault, and the end of a client that broke a
// limit above.
inline constexpr std::uint64_t close_code = 7;
inline constexpr std::uint64_t refusal_code = 8;
// The transport error code with which an attempt is refused before its
// handshake, let go for a newer one, or ended at its time limit, with the
// reason: QUIC's CONNECTION_REFUSED; and the one with which an attempt
// whose Retry token does not hold is refused: QUIC's INVALID_TOKEN.
inline constexpr std::uint64_t refused_attempt_code = 0x2;
inline constexpr std::uint64_t invalid_token_code = 0xb;

}  // namespace test_game_server::limits
