// Reading a chunk document frame by frame: each frame is handed over as soon
// as it is read, so that the caller can weigh it, keep it or stop before the
// next one is read, and a frame whose text is too long is refused unread.
// Memory then follows what the caller keeps, not what the document holds.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "zorv_replay/records.hpp"

namespace zorv_replay {

// Why a chunk document was not read to its end.
class ChunkReadError {
public:
    // The document is not a chunk: the JSON reader's error.
    struct Json {
        DecodeError error;
        friend bool operator==(const Json& a, const Json& b) {
            return a.error.kind == b.error.kind && a.error.text == b.error.text && a.error.line == b.error.line &&
                   a.error.column == b.error.column;
        }
    };
    // The text of frame `index` (from 0) is longer than `limit` bytes.
    struct FrameTooLarge {
        std::size_t index = 0;
        std::size_t limit = 0;
        friend bool operator==(const FrameTooLarge&, const FrameTooLarge&) = default;
    };
    // The taker refused frame `index`.
    struct Stopped {
        std::size_t index = 0;
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };
    using Variant = std::variant<Json, FrameTooLarge, Stopped>;

    ChunkReadError(Variant v) : value(std::move(v)) {}

    // The JSON reader's message, "frame {index} is longer than {limit}
    // bytes" or "reading stopped at frame {index}".
    std::string message() const;

    friend bool operator==(const ChunkReadError&, const ChunkReadError&) = default;
    Variant value;
};

// Takes one frame as it is read, with its position in the chunk's frames;
// false stops the reading.
using ChunkFrameTaker = std::function<bool(ReplayFrame&& frame, std::size_t index)>;

// Reads `text` as ReplayChunk::from_json does, with the same outcome and the
// same errors, except that the frames are handed to `take` in order as each
// is read instead of being kept (the chunk returned holds none), and that a
// frame of more than `max_frame_bytes` bytes of text is refused before it is
// read. The frames before a failure have been handed over.
std::expected<ReplayChunk, ChunkReadError> read_chunk_frames(std::string_view text, std::size_t max_frame_bytes,
                                                             const ChunkFrameTaker& take);

}  // namespace zorv_replay
