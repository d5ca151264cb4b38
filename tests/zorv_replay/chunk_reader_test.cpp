/*
 * Checks that reading a replay chunk frame by frame agrees with reading the whole document at
 * once. The builders make a chunk's text in object or array form, and read() passes it to
 * read_chunk_frames with a callback that logs what it is given in a Taken. The tests compare that
 * log, the returned chunk and its error with written-out values, or with what the whole-document
 * reader makes of the same text.
 */
#include "zorv_replay/chunk_reader.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "zorv_json/codec.hpp"

namespace zorv_replay {
namespace {

// Serves both as a byte limit no frame reaches and as a refuse position no frame has.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Events frames of ticks 1, 2, ... in the object form; `fat` of them
// carries a long session id.
std::string frame_text(std::uint32_t tick, std::size_t fat = 0) {
    return R"({"type":"events","payload":{"session_id":")" + std::string(fat, 's') + R"(","tick":)" +
           std::to_string(tick) + R"(,"events":[]}})";
}

// `tail` lands after the frames' closing bracket but still inside the object, so it has to start
// with a comma to add a field.
std::string object_chunk(const std::vector<std::string>& frames, std::string_view tail = "") {
    std::string text = R"({"format_version":1,"capture_id":"c","session_id":"s","chunk_index":3,"start_tick":1,)"
                       R"("end_tick":9,"frames":[)";
    for (std::size_t i = 0; i < frames.size(); ++i) text += (i == 0 ? "" : ",") + frames[i];
    return text + "]" + std::string(tail) + "}";
}

std::string array_chunk(const std::vector<std::string>& frames) {
    std::string text = R"([1,"c","s",3,1,9,[)";
    for (std::size_t i = 0; i < frames.size(); ++i) text += (i == 0 ? "" : ",") + frames[i];
    return text + "]]";
}

struct Taken {
    std::vector<std::uint32_t> ticks;
    std::vector<std::size_t> indices;
};

// Reads with a taker that keeps the ticks and refuses the frame at
// position `refuse`.
std::expected<ReplayChunk, ChunkReadError> read(const std::string& text, Taken& taken, std::size_t max_frame_bytes,
                                                std::size_t refuse = kNoLimit) {
    return read_chunk_frames(text, max_frame_bytes, [&](ReplayFrame&& frame, std::size_t index) {
        // The refusal comes before the log is touched, so a refused frame is in neither list:
        // refusing index 1 of three frames leaves ticks {1}.
        if (index == refuse) return false;
        taken.ticks.push_back(frame.tick());
        taken.indices.push_back(index);
        return true;
    });
}

TEST(ChunkFrameReading, HandsEachFrameOverInOrderInBothForms) {
    // The middle frame is in the array form, so each chunk form is read with both frame forms
    // inside it.
    const std::vector<std::string> frames{frame_text(1), R"(["events",["s",2,[]]])", frame_text(3)};
    for (const std::string& text : {object_chunk(frames), array_chunk(frames)}) {
        Taken taken;
        auto chunk = read(text, taken, kNoLimit);
        ASSERT_TRUE(chunk) << chunk.error().message();
        EXPECT_EQ(taken.ticks, (std::vector<std::uint32_t>{1, 2, 3})) << text;
        EXPECT_EQ(taken.indices, (std::vector<std::size_t>{0, 1, 2})) << text;
        // Frames go to the callback alone; the returned chunk carries just the fields around them.
        EXPECT_TRUE(chunk->frames.empty());
        EXPECT_EQ(chunk->chunk_index, 3u);
        EXPECT_EQ(chunk->end_tick, 9u);
        // The whole-document reader keeps the same frames.
        auto whole = ReplayChunk::from_json(text);
        ASSERT_TRUE(whole);
        ASSERT_EQ(whole->frames.size(), 3u);
        EXPECT_EQ(whole->frames[1].tick(), 2u);
    }
}

TEST(ChunkFrameReading, StopsWhereItIsToldOrAtAFrameTooLong) {
    const std::size_t fat = 200;
    const std::vector<std::string> frames{frame_text(1), frame_text(2, fat), frame_text(3)};
    const std::string text = object_chunk(frames);
    struct Case {
        const char* name;
        std::size_t max_frame_bytes;
        std::size_t refuse;
        std::vector<std::uint32_t> ticks;
        std::optional<ChunkReadError> error;
    };
    const std::size_t fat_size = frame_text(2, fat).size();
    // The limit is inclusive and counts the frame's own text. The second frame is 66 + 200 = 266
    // bytes: it passes at 266 and fails at 265, and the error names its index and the limit, not
    // its size. The first frame has been handed over by then, so its tick stays in the log.
    const Case cases[] = {
        {"read whole", fat_size, kNoLimit, {1, 2, 3}, std::nullopt},
        {"refused at the second", kNoLimit, 1, {1}, ChunkReadError(ChunkReadError::Stopped{1})},
        {"refused at the last", kNoLimit, 2, {1, 2}, ChunkReadError(ChunkReadError::Stopped{2})},
        {"one byte too long", fat_size - 1, kNoLimit, {1}, ChunkReadError(ChunkReadError::FrameTooLarge{1, fat_size - 1})},
    };
    for (const Case& c : cases) {
        Taken taken;
        auto chunk = read(text, taken, c.max_frame_bytes, c.refuse);
        EXPECT_EQ(taken.ticks, c.ticks) << c.name;
        if (c.error) {
            ASSERT_FALSE(chunk) << c.name;
            EXPECT_EQ(chunk.error(), *c.error) << c.name;
        } else {
            // GoogleTest builds the streamed text only on failure, so error() is not called on a
            // chunk that holds a value.
            EXPECT_TRUE(chunk) << c.name << ": " << chunk.error().message();
        }
    }
    EXPECT_EQ(ChunkReadError(ChunkReadError::FrameTooLarge{1, 9}).message(), "frame 1 is longer than 9 bytes");
    EXPECT_EQ(ChunkReadError(ChunkReadError::Stopped{4}).message(), "reading stopped at frame 4");
}

// A frame that breaks off is measured to where it breaks: a long one is
// too long, a short one is the reader's fault as usual.
TEST(ChunkFrameReading, ABrokenFrameIsMeasuredToItsFault) {
    // The comma missing after the session id lies more than 300 bytes into the frame, past the
    // limit of 100, so the size is reported and not the syntax. The first frame is 66 bytes and
    // passes.
    const std::string long_broken = object_chunk({frame_text(1), R"({"type":"events","payload":{"session_id":")" +
                                                                     std::string(300, 's') + R"(" "tick":1}})"});
    Taken taken;
    auto chunk = read(long_broken, taken, 100);
    ASSERT_FALSE(chunk);
    EXPECT_EQ(chunk.error(), ChunkReadError(ChunkReadError::FrameTooLarge{1, 100}));

    // Here the fault is the brace where the tick's value belongs, the 36th byte of the frame. The
    // limit of 100 is not reached, so the parse error comes through.
    const std::string short_broken = object_chunk({frame_text(1), R"({"type":"events","payload":{"tick":}})"});
    chunk = read(short_broken, taken, 100);
    ASSERT_FALSE(chunk);
    const auto whole = json::read_text<ReplayChunk>(short_broken);
    ASSERT_FALSE(whole);
    EXPECT_EQ(chunk.error(), ChunkReadError(ChunkReadError::Json{whole.error()}));
}

// The chunk's own fields are read and checked as by the whole-document
// reader, before and after its frames.
TEST(ChunkFrameReading, TheDocumentsFaultsAreTheReadersFaults) {
    // No outcome is written down for these texts: the whole-document reader decides which of them
    // read and with what error.
    const std::string cases[] = {
        object_chunk({frame_text(1)}, R"(,"frames":[])"),
        object_chunk({frame_text(1)}, R"(,"extra":[[1],{"a":2}])"),
        R"({"format_version":1,"frames":[]})",
        R"({"format_version":[],"capture_id":"c","session_id":"s","chunk_index":0,"start_tick":1,"end_tick":1,"frames":[]})",
        R"({"format_version":1,"capture_id":"c","session_id":"s","chunk_index":0,"start_tick":1,"end_tick":1,"frames":{}})",
        R"([1,"c","s",3,1,9,[],7])",
        array_chunk({frame_text(1)}) + " x",
    };
    for (const std::string& text : cases) {
        Taken taken;
        auto chunk = read(text, taken, kNoLimit);
        const auto whole = json::read_text<ReplayChunk>(text);
        // Has to stop the test on a mismatch, since calling error() on an expected that holds a
        // value is undefined.
        ASSERT_EQ(chunk.has_value(), whole.has_value()) << text;
        if (!whole) {
            EXPECT_EQ(chunk.error(), ChunkReadError(ChunkReadError::Json{whole.error()})) << text;
        }
    }
}

}  // namespace
}  // namespace zorv_replay
