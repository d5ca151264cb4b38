#include "zorv_replay/chunk_reader.hpp"

#include <optional>
#include <utility>

#include "zorv_json/codec.hpp"

namespace zorv_replay {

std::string ChunkReadError::message() const {
    struct Visitor {
        std::string operator()(const Json& e) const { return e.error.message(); }
        std::string operator()(const FrameTooLarge& e) const {
            return "frame " + std::to_string(e.index) + " is longer than " + std::to_string(e.limit) + " bytes";
        }
        std::string operator()(const Stopped& e) const {
            return "reading stopped at frame " + std::to_string(e.index);
        }
    };
    return std::visit(Visitor{}, value);
}

namespace {

// The straight text reader, read through by the record readers as usual,
// which also watches the chunk's frames list: the only container that the
// chunk's own object or array holds. Each time that list moves on to its
// next element, the frame just read is taken out of the list being filled
// and handed over, so the list never holds more than the frame in reading;
// and before an element is read its text is measured.
class FrameHandingReader {
public:
    static constexpr bool buffered = json::TextReader::buffered;
    using Cursor = json::TextReader::Cursor;

    FrameHandingReader(std::string_view text, std::vector<ReplayFrame>& frames, std::size_t max_frame_bytes,
                       const ChunkFrameTaker& take)
        : text_(text), frames_(frames), max_frame_bytes_(max_frame_bytes), take_(take) {}

    // Why the reading was stopped from here, if it was.
    const std::optional<ChunkReadError>& stop() const { return stop_; }

    Result<json::Token> peek_value() { return text_.peek_value(); }
    json::DecodeError invalid_type(std::string_view expected) { return text_.invalid_type(expected); }

    Result<bool> take_null() { return text_.take_null(); }
    Result<json::Number> read_number(std::string_view expected) { return text_.read_number(expected); }
    template <json::Integer T>
    Result<void> read_integer(T& out) {
        return text_.read_integer(out);
    }
    Result<void> read_bool(bool& out) { return text_.read_bool(out); }
    Result<void> read_string(std::string& out) { return text_.read_string(out); }
    Result<std::size_t> read_word(std::span<const std::string_view> words) { return text_.read_word(words); }
    Result<std::size_t> read_identifier(std::span<const std::string_view> words) {
        return text_.read_identifier(words);
    }
    Result<void> read_unit(std::string_view expected) { return text_.read_unit(expected); }

    Result<Cursor> enter_array() {
        auto cursor = text_.enter_array();
        if (cursor && ++depth_ == kFramesDepth) in_frames_ = true;
        return cursor;
    }
    Result<bool> next_element(Cursor& cursor) {
        if (!in_frames_ || depth_ != kFramesDepth) return text_.next_element(cursor);
        if (!hand_over()) return std::unexpected(halt(ChunkReadError::Stopped{handed_}));
        auto more = text_.next_element(cursor);
        if (more && *more && !next_frame_fits())
            return std::unexpected(halt(ChunkReadError::FrameTooLarge{handed_, max_frame_bytes_}));
        return more;
    }
    Result<void> end_array(Cursor& cursor, std::size_t consumed) {
        auto end = text_.end_array(cursor, consumed);
        if (end) leave();
        return end;
    }
    Result<Cursor> enter_object() {
        auto cursor = text_.enter_object();
        if (cursor) ++depth_;
        return cursor;
    }
    Result<std::optional<std::string_view>> next_key(Cursor& cursor) { return text_.next_key(cursor); }
    Result<void> end_object(Cursor& cursor) {
        auto end = text_.end_object(cursor);
        if (end) leave();
        return end;
    }
    void abandon_array() {
        text_.abandon_array();
        leave();
    }
    void abandon_object() {
        text_.abandon_object();
        leave();
    }

    Result<void> skip_value() { return text_.skip_value(); }
    Result<json::Value> parse_value() { return text_.parse_value(); }
    Result<void> check_value() { return text_.check_value(); }
    Result<void> finish() { return text_.finish(); }
    json::DecodeError fix(json::DecodeError error) const { return text_.fix(std::move(error)); }
    std::size_t offset() const { return text_.offset(); }
    std::string_view text() const { return text_.text(); }

private:
    // The chunk's object or array is depth 1, its frames list depth 2.
    static constexpr int kFramesDepth = 2;

    void leave() {
        if (depth_-- == kFramesDepth) in_frames_ = false;
    }

    bool hand_over() {
        if (frames_.empty()) return true;
        ReplayFrame frame = std::move(frames_.back());
        frames_.clear();
        if (!take_(std::move(frame), handed_)) return false;
        ++handed_;
        return true;
    }

    // Whether the value at the reader's position, the next frame, is at
    // most the limit long; a value that breaks off is measured to where it
    // breaks, and the reader then reports the fault itself.
    bool next_frame_fits() const {
        const std::string_view rest = text_.text().substr(text_.offset());
        if (rest.size() <= max_frame_bytes_) return true;
        json::TextReader probe(rest);
        (void)probe.skip_value();
        return probe.offset() <= max_frame_bytes_;
    }

    json::DecodeError halt(ChunkReadError::Variant why) {
        stop_ = ChunkReadError(std::move(why));
        return json::DecodeError::syntax(json::SyntaxCode::eof_while_parsing_list);
    }

    json::TextReader text_;
    std::vector<ReplayFrame>& frames_;
    std::size_t max_frame_bytes_;
    const ChunkFrameTaker& take_;
    int depth_ = 0;
    bool in_frames_ = false;
    std::size_t handed_ = 0;
    std::optional<ChunkReadError> stop_;
};

}  // namespace

std::expected<ReplayChunk, ChunkReadError> read_chunk_frames(std::string_view text, std::size_t max_frame_bytes,
                                                             const ChunkFrameTaker& take) {
    ReplayChunk chunk;
    FrameHandingReader reader(text, chunk.frames, max_frame_bytes, take);
    auto read = json::read_into(reader, chunk);
    if (reader.stop()) return std::unexpected(*reader.stop());
    if (!read) return std::unexpected(ChunkReadError(ChunkReadError::Json{std::move(read.error())}));
    if (auto end = reader.finish(); !end)
        return std::unexpected(ChunkReadError(ChunkReadError::Json{std::move(end.error())}));
    return chunk;
}

}  // namespace zorv_replay
