/*
 * Checks what a replay bundle on disk turns into when it is loaded: the frames, warnings and focus
 * ids of a sound one, the exact error message and kind of a damaged one. The usual path takes
 * ReplayFixture::standard(), hands its manifest and packed chunks to an edit before they are
 * written to a temporary folder, loads the result and compares. Single faults are rows of tables
 * run by one parameterised test. Loads that could take too much memory or time run in a forked
 * child under setrlimit, which sends its message back through a pipe. The keyframe index check,
 * path normalisation and focus ids are also called directly, on values built in memory.
 */
#include "zorv_client/replay/loaded_bundle.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cctype>

#include "hostile_sizes.hpp"
#include "replay_fixture.hpp"
#include "support/sanitizers.hpp"
#include "support/signal_cleanup.hpp"
#include "support/temp_dir.hpp"
#include "zorv_assets/sha256.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_replay/gzip.hpp"
#include "zorv_replay/held_bytes.hpp"

namespace zorv_client::replay {
namespace {

using namespace testing;
using zorv_client::testing::TempDir;
namespace hostile = hostile_replay_bundles;
using Edit = std::function<void(ReplayManifest&, std::vector<PackedChunk>&)>;

// Far above the fixture's chunks.
constexpr std::size_t kLimit = 1 << 20;

// Gives success and failure as one string, so a single comparison covers both outcomes. The
// error's kind is lost on the way; tests that care about it call load themselves.
std::string load_error(const fs::path& manifest_path, const ReplayLoadLimits& limits = {}) {
    auto loaded = LoadedReplayBundle::load(manifest_path, content_bundle(), limits);
    return loaded ? "(loaded)" : loaded.error().message();
}

std::vector<std::uint32_t> ticks_of(const LoadedReplayBundle& b) {
    std::vector<std::uint32_t> ticks;
    for (const auto& f : b.frames) ticks.push_back(f.frame.tick());
    return ticks;
}

// The chunk path and the frame's position within that chunk identify a frame where its tick
// cannot, since two frames may share a tick.
std::vector<std::pair<std::string, std::uint32_t>> origins_of(const LoadedReplayBundle& b) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (const auto& f : b.frames) out.emplace_back(f.chunk_path, f.frame_index);
    return out;
}

// Replaces a chunk's bytes and keeps its record true to them.
void replace_bytes(ReplayManifest& m, std::vector<PackedChunk>& packed, std::size_t i, std::vector<std::uint8_t> bytes) {
    // The bytes are moved first, so size and digest must be taken from packed[i], not from the
    // moved-from parameter. With the record kept true, a load gets past the size and digest checks
    // and reaches the fault that the test is about.
    packed[i].bytes = std::move(bytes);
    m.chunks[i].byte_size = packed[i].bytes.size();
    m.chunks[i].sha256 = zorv_assets::sha256_hex(packed[i].bytes);
}

TEST(ReplayBundleLoad, StandardFixtureLoadsInTickOrder) {
    TempDir dir;
    auto loaded = LoadedReplayBundle::load(ReplayFixture::standard().write(dir.path()), content_bundle());
    // The text after << is evaluated only when the assertion fails, so error() is not called on a
    // bundle that loaded.
    ASSERT_TRUE(loaded) << loaded.error().message();
    // Eleven frames: six of c0.json.gz at ticks 100 to 104, with 102 twice, then five of
    // sub/c1.json.gz at 105 to 108, with 106 twice.
    EXPECT_EQ(ticks_of(*loaded), (std::vector<std::uint32_t>{100, 101, 102, 102, 103, 104, 105, 106, 106, 107, 108}));
    // The delta of tick 102 stays before the events frame of that tick.
    EXPECT_EQ(loaded->frames[2].frame.kind(), ReplayFrame::Kind::delta);
    EXPECT_EQ(loaded->frames[3].frame.kind(), ReplayFrame::Kind::events);
    // Position 6 follows the six frames of the first chunk, and frame_index starts again from 0 in
    // the second.
    EXPECT_EQ(loaded->frames[6].chunk_path, "sub/c1.json.gz");
    EXPECT_EQ(loaded->frames[6].frame_index, 0u);
    // Participants first (a2, a9), then the frames' aircraft in order.
    EXPECT_EQ(loaded->focus_aircraft_ids, (std::vector<std::string>{"a2", "a9", "a1", "a3"}));
    // The fixture declares both the id and the hash of the content bundle; leaving them out would
    // give a warning for each.
    EXPECT_TRUE(loaded->warnings.empty());
    EXPECT_EQ(loaded->manifest.label, "Dusk patrol");
    EXPECT_EQ(loaded->manifest.chunks.size(), 2u);
}

TEST(ReplayBundleLoad, ChunksListedOutOfOrderSortWithTiesInLoadOrder) {
    auto fixture = ReplayFixture::standard();
    // The new frame becomes index 6 of c0.json.gz at tick 105, the tick at which sub/c1.json.gz
    // starts with its keyframe. That makes a tie between chunks, and end_tick moves along so that
    // the document's range covers the frame.
    fixture.chunks[0].document.frames.push_back(events(105, {}));
    fixture.chunks[0].document.end_tick = 105;
    for (bool reversed : {false, true}) {
        TempDir dir;
        auto path = fixture.write(dir.path(), [&](ReplayManifest& m, std::vector<PackedChunk>&) {
            if (reversed) std::ranges::reverse(m.chunks);
        });
        auto loaded = LoadedReplayBundle::load(path, content_bundle());
        ASSERT_TRUE(loaded) << loaded.error().message();
        EXPECT_TRUE(std::ranges::is_sorted(ticks_of(*loaded)));
        const auto origins = origins_of(*loaded);
        const std::pair<std::string, std::uint32_t> c0_events{"c0.json.gz", 6}, c1_keyframe{"sub/c1.json.gz", 0};
        // Positions 6 and 7 hold the two frames of tick 105. The sort by tick must keep equal
        // ticks in the order the manifest lists their chunks: c0 first as written, c1 first when
        // reversed. An unstable sort could pass one round and fail the other.
        EXPECT_EQ(origins[6], reversed ? c1_keyframe : c0_events) << reversed;
        EXPECT_EQ(origins[7], reversed ? c0_events : c1_keyframe) << reversed;
    }
}

TEST(ReplayBundleLoad, WithoutContentBundleIdAndHashTwoWarningsAndNoHashComputed) {
    // A content bundle whose payload hash cannot be computed: only its
    // manifest is there.
    TempDir content;
    fs::copy_file(content_bundle().root() / "manifest.json", content / "manifest.json");
    // Makes sure that the hash really cannot be computed here. Without this check, the successful
    // load below would prove nothing about the hash being left alone.
    ASSERT_FALSE(zorv_assets::compute_bundle_payload_sha256_hex(zorv_assets::AssetBundleLocator(content.path())));
    const zorv_assets::AssetBundleLocator bare(content.path());

    auto fixture = ReplayFixture::standard();
    // Clears the id and the hash together, so there is nothing to compare with the content bundle
    // and the load goes through with two warnings.
    fixture.manifest.world = {};
    TempDir dir;
    auto loaded = LoadedReplayBundle::load(fixture.write(dir.path()), bare);
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->warnings, (std::vector<std::string>{"replay manifest did not declare content_bundle_id",
                                                          "replay manifest did not declare content_bundle_hash"}));

    // With the hash declared again, the load has to compute the one of the content bundle, and the
    // same folder that passed above now fails. The kind is ContentBundleHash, for a hash that
    // could not be had, as opposed to ContentBundleHashMismatch for one that differs.
    fixture.manifest.world.content_bundle_hash = content_bundle_hash();
    TempDir dir2;
    auto refused = LoadedReplayBundle::load(fixture.write(dir2.path()), bare);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ReplayLoadError::Kind::ContentBundleHash);
    EXPECT_TRUE(refused.error().message().starts_with("failed to compute content bundle hash: "))
        << refused.error().message();
}

TEST(ReplayBundleLoad, ProtocolVersionsNineAndTen) {
    // Both ends of the accepted range; the faults protocol_8 and protocol_11 below try the
    // versions just outside it.
    for (std::uint16_t version : {9, 10}) {
        auto fixture = ReplayFixture::standard();
        fixture.manifest.protocol_schema_version = version;
        TempDir dir;
        EXPECT_EQ(load_error(fixture.write(dir.path())), "(loaded)") << version;
    }
}

TEST(ReplayBundleLoad, NormalisedChunkPathsNameOneFile) {
    for (const char* text : {"a/./b", "a//b", "a/b/", "a/b"}) {
        TempDir dir;
        // The file is written under the plain path while the manifest spells it otherwise. The
        // keyframe entry needs the same spelling as the chunk record, because the index compares
        // paths as text, as the fault other_spelling shows.
        auto path = ReplayFixture::standard().write(dir.path(), [&](ReplayManifest& m, std::vector<PackedChunk>& p) {
            p[0].record.path = "a/b";  // where the file is written
            m.chunks[0].path = text;
            m.keyframes[0].chunk_path = text;
        });
        auto loaded = LoadedReplayBundle::load(path, content_bundle());
        ASSERT_TRUE(loaded) << text << ": " << loaded.error().message();
        // Normalisation serves to find the file; the frame keeps the manifest's own spelling.
        EXPECT_EQ(loaded->frames[0].chunk_path, text);
    }
}

// A recorder writes each chunk once: a second record naming a file already
// listed, however its path is spelt, is refused before the file is opened
// again (its size is wrong here, which a read would find first).
TEST(ReplayBundleLoad, TwoSpellingsOfOneFileAreADuplicate) {
    for (const char* spelling : {"c0.json.gz", "c0.json.gz/", "c0.json.gz/."}) {
        TempDir dir;
        auto path = ReplayFixture::standard().write(dir.path(), [&](ReplayManifest& m, std::vector<PackedChunk>&) {
            // The second record becomes a copy of the first under another spelling, with a size
            // one too large. Had the loader gone on to the file, the error would be about its size
            // and not DuplicateChunk. The keyframe entry of the replaced chunk goes with it.
            m.chunks[1] = m.chunks[0];
            m.chunks[1].path = spelling;
            m.chunks[1].byte_size += 1;
            m.keyframes.pop_back();
        });
        auto loaded = LoadedReplayBundle::load(path, content_bundle());
        ASSERT_FALSE(loaded) << spelling;
        EXPECT_EQ(loaded.error().kind(), ReplayLoadError::Kind::DuplicateChunk) << spelling;
        EXPECT_EQ(loaded.error().message(), std::string("duplicate replay chunk record ") + spelling);
    }
    // In the second pair neither spelling is the plain one, so both sides have to be normalised
    // before they are compared. The message names the later record.
    for (const auto& [first, second] : {std::pair{"sub/c1.json.gz", "sub//c1.json.gz"},
                                        std::pair{"sub//c1.json.gz", "sub/./c1.json.gz/"}}) {
        TempDir dir;
        auto path = ReplayFixture::standard().write(dir.path(), [&](ReplayManifest& m, std::vector<PackedChunk>&) {
            m.chunks[1].path = first;
            m.keyframes[1].chunk_path = first;
            // The copy is taken after the path was changed, so it carries the first spelling until
            // the next line gives it the second.
            m.chunks.push_back(m.chunks[1]);
            m.chunks[2].path = second;
        });
        EXPECT_EQ(load_error(path), std::string("duplicate replay chunk record ") + second) << first;
    }
}

TEST(ReplayBundleLoad, BareManifestNameReadsChunksFromTheWorkingDirectory) {
    TempDir dir;
    ReplayFixture::standard().write(dir.path());
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // A bare file name has no parent folder, so the chunk paths have to resolve against the
    // working directory.
    auto loaded = LoadedReplayBundle::load("replay.json", content_bundle());
    // The working directory belongs to the whole process. It is restored before the first
    // assertion, since a failing ASSERT returns at once and would leave later tests in a folder
    // that is removed with dir.
    fs::current_path(before);
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->frames.size(), 11u);
}

TEST(ReplayBundleLoad, TheManifestFileItself) {
    TempDir dir;
    const fs::path missing = dir / "nothing.json";
    EXPECT_EQ(load_error(missing), "failed to read replay manifest " + missing.string() + ": No such file or directory");
    EXPECT_EQ(load_error(dir.path()), "failed to read replay manifest " + dir.path().string() + ": Is a directory");
    // A FIFO without a writer is refused at once rather than waited on.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    EXPECT_EQ(load_error(dir / "fifo.json"),
              "failed to read replay manifest " + (dir / "fifo.json").string() + ": not a regular file");

    // A manifest past the limit is refused by its size, unread.
    const fs::path large = ReplayFixture::standard().write(dir.path());
    const std::string text = zorv_client::testing::read_file(large);
    // JSON allows white space after the value, so padding with spaces changes the size and not the
    // meaning. A file of exactly kMaxManifestBytes loads; one more space refuses it, so the limit
    // is inclusive.
    zorv_client::testing::write_file(large, text + std::string(kMaxManifestBytes - text.size(), ' '));
    EXPECT_EQ(load_error(large), "(loaded)");
    zorv_client::testing::write_file(large, text + std::string(kMaxManifestBytes - text.size() + 1, ' '));
    EXPECT_EQ(load_error(large), "failed to read replay manifest " + large.string() + ": file exceeds the limit of " +
                                     std::to_string(kMaxManifestBytes) + " bytes");

    // In UTF-8 the byte 0xe9 opens a sequence of three bytes, but a quote follows it here, which
    // cannot continue one. The load stops at the encoding, before any missing field is noticed.
    zorv_client::testing::write_file(dir / "latin1.json", "{\"label\":\"caf\xe9\"}");
    EXPECT_EQ(load_error(dir / "latin1.json"),
              "failed to read replay manifest " + (dir / "latin1.json").string() + ": stream did not contain valid UTF-8");
    // The text is 20 characters long, and column 20 is its closing brace: the place where the
    // object ends with the field still absent.
    zorv_client::testing::write_file(dir / "bad.json", "{\"format_version\":1}");
    EXPECT_EQ(load_error(dir / "bad.json"), "failed to parse replay manifest " + (dir / "bad.json").string() +
                                                ": missing field `protocol_schema_version` at line 1 column 20");
}

// The load's error, run in a child process under a limit of `resource`
// (setrlimit) to `amount`: a load that tries to take more ends the child
// instead of the test. A child that the processor time limit ends (SIGXCPU)
// reports that; one that ends otherwise, that it ended.
std::string load_error_within(const fs::path& manifest_path, int resource, rlim_t amount) {
    (void)content_bundle();  // written here, not in the child, which leaves without removing it
    // Carries the child's message to the parent: the child writes to out[1], the parent reads from
    // out[0].
    int out[2];
    if (::pipe(out) != 0) return "(no pipe)";
    // Taken before the fork, because a child that asked for its parent's id later could get that
    // of another process if the parent had ended in between.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        zorv_client::testing::end_with_parent(parent, SIGKILL);
        ::close(out[0]);
        // Past a processor time limit the kernel sends SIGXCPU, unless the
        // hard limit is passed at the same time: that one is set a little
        // higher, for a child that would go on.
        const rlimit limit{amount, resource == RLIMIT_CPU ? amount + 5 : amount};
        ::setrlimit(resource, &limit);
        // Runs after setrlimit, so the whole load counts against the limit. The parent's own
        // limits stay as they were, since the call was made in the child.
        const std::string message = load_error(manifest_path);
        // A write that fails or is cut short becomes exit status 1, so the parent does not take
        // part of a message for the whole. The child leaves through _exit, which skips the
        // destructors and exit handlers it inherited from the test program.
        const bool written = ::write(out[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string message;
    char buffer[4096];
    // Reading ends when the last write end of the pipe is closed. The parent has closed its own
    // above, or this loop would wait for ever. It also reads before it waits for the child,
    // because a child blocked on a full pipe could not end.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Checked before the general case: a child ended by SIGXCPU has not exited either, so the next
    // test would report it as any other ended process.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        return "(the load passed its limit of " + std::to_string(amount) + " s of processor time)";
    // Takes in other signals as well as a non-zero exit status. What was read from the pipe until
    // then is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the load ended its process)";
    return message;
}

// The same within an address space of `memory` bytes (without a limit under
// a sanitizer, which needs far more).
std::string load_error_within_memory(const fs::path& manifest_path, rlim_t memory) {
    // Past RLIMIT_AS the kernel refuses new mappings and sends no signal of its own. A load that
    // asks for too much therefore fails in its allocation, and shows as another message or as a
    // child that ended.
    return load_error_within(manifest_path, RLIMIT_AS,
                             zorv_client::testing::under_memory_sanitizer ? RLIM_INFINITY : memory);
}

// The same within `seconds` of processor time.
std::string load_error_within_cpu(const fs::path& manifest_path, rlim_t seconds) {
    // Processor time, not time on the clock, so a busy machine does not make a test fail. A forked
    // child starts its count from zero, so what earlier tests used is not charged to it.
    return load_error_within(manifest_path, RLIMIT_CPU, seconds);
}

// A load that takes longer than its limit (here one of 128 MiB of events
// frames, seconds of work, under a limit of one second) is reported as such,
// not as a load that ended its process otherwise.
TEST(ReplayBundleLoad, ALoadBeyondItsProcessorTimeLimitIsReportedAsSuch) {
    TempDir dir;
    const fs::path path = write_swelling_bundle(dir.path(), 1, std::size_t{128} << 20);
    // Tests the helper itself: the time-limited tests further down rely on it to tell a slow load
    // from a crashed one.
    EXPECT_EQ(load_error_within_cpu(path, 1), "(the load passed its limit of 1 s of processor time)");
}

TEST(ReplayBundleLoad, AChunkFileLargerThanDeclaredIsRefusedUnread) {
    TempDir dir;
    const fs::path path = ReplayFixture::standard().write(dir.path());
    const fs::path chunk = dir / "c0.json.gz";
    // Read before the file grows, while it still equals the size in the manifest; the expected
    // message needs that number.
    const std::uintmax_t declared = fs::file_size(chunk);
    // Eight gibibytes that take no room on disk.
    fs::resize_file(chunk, std::uintmax_t{8} << 30);
    // 8 << 30 is 8589934592 bytes, four times the address space allowed here, so a load that tried
    // to hold the file could not come back with this message.
    EXPECT_EQ(load_error_within_memory(path, rlim_t{2} << 30),
              "replay chunk c0.json.gz has 8589934592 bytes but manifest expected " + std::to_string(declared));
}

TEST(ReplayBundleLoad, OneChunkListedManyTimesIsBoundedInTotal) {
    TempDir dir;
    std::size_t inflated = 0;
    // The chunk itself and 20 links to it. Link i is named after i + 1, its place in the list
    // counted from 1, so the last one is link21.json.gz.
    constexpr std::size_t listed = 21;
    // The name of the `i`th link to the one file (from 1).
    const auto link_name = [](std::size_t i) { return fs::path("link" + std::to_string(i + 1) + ".json.gz"); };
    const fs::path path =
        ReplayFixture::standard().write(dir.path(), [&](ReplayManifest& m, std::vector<PackedChunk>& p) {
            // The exact inflated size sets the limits below to the byte. It is filled in while
            // write runs the edit, so it may be used only after that call.
            inflated = zorv_replay::gunzip(p[0].bytes, kLimit).value().size();
            m.chunks.resize(1);
            m.keyframes.resize(1);
            // Links to the one file under other names, none of them a duplicate.
            for (std::size_t i = 1; i < listed; ++i) {
                m.chunks.push_back(m.chunks[0]);
                m.chunks.back().path = link_name(i).string();
            }
        });
    // The links can be made only now, once write has put c0.json.gz on disk.
    for (std::size_t i = 1; i < listed; ++i) fs::create_hard_link(dir / "c0.json.gz", dir / link_name(i));
    // The first limit is for one chunk, the second for the sum. 21 chunks at exactly 21 times the
    // inflated size still fit, so the total is inclusive.
    auto loaded = LoadedReplayBundle::load(path, content_bundle(), ReplayLoadLimits{kLimit, listed * inflated});
    ASSERT_TRUE(loaded) << loaded.error().message();
    // 21 listings of a chunk of six frames give 126 frames: the content counts again under each
    // name.
    EXPECT_EQ(loaded->frames.size(), listed * 6);

    // One byte less is enough for the first 20 chunks but not for the last, so the message names
    // link21.json.gz.
    auto refused = LoadedReplayBundle::load(path, content_bundle(), ReplayLoadLimits{kLimit, listed * inflated - 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ReplayLoadError::Kind::BundleTooLarge);
    EXPECT_EQ(refused.error().message(), "replay chunks inflate to more than " + std::to_string(listed * inflated - 1) +
                                             " bytes in total, reached at " +
                                             (dir / ("link" + std::to_string(listed) + ".json.gz")).string());
    // The default total limit holds a long session.
    EXPECT_EQ(kMaxInflatedBundleBytes, std::size_t{1} << 30);
}

// The chunk files' bytes are counted against the bundle's budget from their
// records, before each is read.
TEST(ReplayBundleLoad, TheChunkFilesAreReadWithinABudgetInTotal) {
    struct Case {
        const char* name;
        // The budget less the two chunk files' sizes.
        std::int64_t beyond_both;
        // What is done to the written bundle.
        std::function<void(const fs::path& dir, ReplayManifest& m)> change;
        std::string reached;  // empty: it loads
    };
    const auto as_fifo = [](const fs::path& dir, ReplayManifest&) {
        // The second chunk's file gives way to a FIFO, while its record keeps the size it had. The
        // budget is reckoned from that record.
        fs::remove(dir / "sub" / "c1.json.gz");
        ASSERT_EQ(::mkfifo((dir / "sub" / "c1.json.gz").c_str(), 0600), 0);
    };
    // The first chunk again, under the name of a link to it.
    const auto linked = [](const fs::path& dir, ReplayManifest& m) {
        // The link takes no new room on disk, yet its record adds the size of c0.json.gz once
        // more. With a budget of exactly the two files, the third record is the one that goes
        // beyond it.
        fs::create_hard_link(dir / "c0.json.gz", dir / "again.json.gz");
        m.chunks.push_back(m.chunks[0]);
        m.chunks.back().path = "again.json.gz";
    };
    const Case cases[] = {
        {"both fit", 0, {}, ""},
        {"one byte short", -1, {}, "sub/c1.json.gz"},
        // Never opened: a read would refuse a FIFO with another error.
        {"one byte short of a fifo", -1, as_fifo, "sub/c1.json.gz"},
        {"a link counts again", 0, linked, "again.json.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ReplayManifest m;
        // Keeps a copy of the manifest as it was written, so that a case can change it and write
        // it again.
        const fs::path path = ReplayFixture::standard().write(dir.path(), [&](ReplayManifest& written, auto&) { m = written; });
        // With files of, say, 700 and 500 bytes the budget is 1200 for the cases at 0 and 1199 for
        // those at -1: the first chunk leaves 499, and the second needs 500.
        const std::int64_t budget = static_cast<std::int64_t>(fs::file_size(dir / "c0.json.gz") +
                                                              fs::file_size(dir / "sub" / "c1.json.gz")) +
                                    c.beyond_both;
        // The changes work on files that must already exist, so they follow the write, and the
        // manifest is then written once more over the old one. Cases with an empty function skip
        // both steps.
        if (c.change) {
            c.change(dir.path(), m);
            zorv_client::testing::write_file(path, zorv_replay::to_json(m).value());
        }
        ReplayLoadLimits limits;
        limits.max_stored_bundle_bytes = static_cast<std::size_t>(budget);
        auto loaded = LoadedReplayBundle::load(path, content_bundle(), limits);
        if (c.reached.empty()) {
            EXPECT_TRUE(loaded) << loaded.error().message();
            continue;
        }
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind(), ReplayLoadError::Kind::BundleFilesTooLarge);
        EXPECT_EQ(loaded.error().message(), "replay chunk files hold more than " + std::to_string(budget) +
                                                " bytes in total, reached at " + (dir / c.reached).string());
    }
}

// One chunk file listed under many spellings, 16 MiB of zeros after its
// content: the second spelling is refused before the file is read again,
// well within a minute of processor time (reading and hashing the file for
// each record would take half an hour).
TEST(ReplayBundleLoad, OneFileUnderManySpellingsIsRefusedWithinSeconds) {
    TempDir dir;
    const fs::path path = hostile::write_chunk_spellings(dir.path()).value();
    // Spellings are counted from 0, so number 1 is the second record. The exact message also shows
    // that the load was ended by its own check, not by the limit of 60 seconds.
    EXPECT_EQ(load_error_within_cpu(path, 60),
              "duplicate replay chunk record " + hostile::chunk_spelling(1, hostile::kChunkSpellingsDepth));
}

// Each entry finds the first frame, in load order, of its chunk path and
// position, as a scan of the frames would, but through a lookup: an index
// naming the last of many frames over and over loads within a minute of
// processor time (a scan per entry would take hours).
TEST(ReplayKeyframeIndex, EachEntryNamesTheFirstFrameAtItsPlaceThroughALookup) {
    // The order of this list is the load order that the index check has to respect. The cases
    // below depend on two places that occur twice, a:0 and c:0.
    std::vector<LoadedReplayFrame> frames;
    frames.push_back({"a", 0, keyframe(10, {})});
    frames.push_back({"a", 1, delta(11, {})});
    frames.push_back({"b", 0, keyframe(20, {})});
    frames.push_back({"a", 2, keyframe(30, {})});  // a later run of "a"
    // A lookup of a:0 must give the frame of tick 10, so an entry for a:0 at tick 40 counts as
    // missing although this frame would fit it.
    frames.push_back({"a", 0, keyframe(40, {})});  // the place of the first frame again
    // The delta comes first at c:0 and hides the keyframe after it, even though both have tick 50.
    // A lookup that kept the last frame of a place would wrongly accept the entry.
    frames.push_back({"c", 0, delta(50, {})});
    frames.push_back({"c", 0, keyframe(50, {})});
    using E = ReplayKeyframeIndexEntry;
    struct Case {
        const char* name;
        std::vector<E> entries;
        std::string error;  // empty: it passes
    };
    // An entry holds its tick, chunk path and frame index first. In the last case b:0 passes, a:9
    // names no frame and a:1 is a delta; the error is about a:9, so entries are judged in the
    // order given and the first failure ends the check.
    const Case cases[] = {
        {"no entries", {}, ""},
        {"in each run", {{10, "a", 0, 0}, {20, "b", 0, 0}, {30, "a", 2, 0}}, ""},
        {"an entry twice", {{20, "b", 0, 0}, {20, "b", 0, 0}}, ""},
        {"the later of two frames at a place", {{40, "a", 0, 0}},
         "replay keyframe index references missing frame a:0 at tick 40"},
        {"a delta before a keyframe at one place", {{50, "c", 0, 0}},
         "replay keyframe index references non-keyframe c:0"},
        {"a delta", {{11, "a", 1, 0}}, "replay keyframe index references non-keyframe a:1"},
        {"beyond a chunk", {{10, "a", 3, 0}}, "replay keyframe index references missing frame a:3 at tick 10"},
        {"an unknown chunk", {{10, "d", 0, 0}}, "replay keyframe index references missing frame d:0 at tick 10"},
        {"the first failing entry in manifest order", {{20, "b", 0, 0}, {10, "a", 9, 0}, {11, "a", 1, 0}},
         "replay keyframe index references missing frame a:9 at tick 10"},
    };
    for (const Case& c : cases) {
        const auto checked = validate_keyframe_index(c.entries, frames);
        EXPECT_EQ(checked ? "" : checked.error().message(), c.error) << c.name;
    }
    // With no frames at all, an entry is still an ordinary missing frame. The kind is checked here
    // because the table compares messages alone.
    const auto none = validate_keyframe_index(std::vector<E>{{10, "a", 0, 0}}, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind(), ReplayLoadError::Kind::KeyframeIndexMissingFrame);

    // An index naming the last of 200,000 frames 700,000 times.
    TempDir dir;
    const fs::path path = hostile::write_index_pile(dir.path(), index_pile_frames, index_pile_entries).value();
    // A manifest over the limit would be refused by its size, and the lookup that this test is
    // about would not run.
    ASSERT_LE(fs::file_size(path), kMaxManifestBytes);
    EXPECT_EQ(load_error_within_cpu(path, 60), "(loaded)");
}

// What the standard fixture takes once loaded, counted as the loader
// counts it: the manifest's blocks, the frame list's first block (room for
// 1024 frames) and every frame's blocks.
struct StandardNeeds {
    std::size_t manifest = 0;
    // One block is enough for the fixture: its 11 frames fit in the room for 1024, so the list
    // does not grow and no second block has to be counted.
    std::size_t list = zorv_replay::heap_block_bytes(1024 * sizeof(LoadedReplayFrame));
    std::size_t frames = 0;
    std::size_t longest_frame_text = 0;
};

// Measures a bundle by loading it under the default limits, so that the tests can set limits to
// the exact byte without fixed numbers that would change with the library.
StandardNeeds standard_needs(const fs::path& manifest_path) {
    StandardNeeds needs;
    auto loaded = LoadedReplayBundle::load(manifest_path, content_bundle());
    EXPECT_TRUE(loaded);
    needs.manifest = zorv_replay::held_bytes(loaded->manifest);
    for (const auto& f : loaded->frames) {
        // The chunk path is counted once per frame, since each loaded frame holds its own string.
        // The frame object itself lies in the list's block and is not added here.
        needs.frames += zorv_replay::held_bytes(f.frame) + zorv_replay::held_bytes(f.chunk_path);
        std::string text;
        // Writes the frame back to JSON to learn its length as text, which the frame length limit
        // is measured in.
        EXPECT_TRUE(zorv_protocol::json::write(f.frame, text));
        needs.longest_frame_text = std::max(needs.longest_frame_text, text.size());
    }
    return needs;
}

// The memory the manifest and the frames take is counted as they are read:
// one byte short of what the bundle needs refuses it where it ran out.
TEST(ReplayBundleLoad, WhatTheLoadKeepsIsBoundedInMemory) {
    TempDir dir;
    const fs::path path = ReplayFixture::standard().write(dir.path());
    const StandardNeeds needs = standard_needs(path);
    // If the frames took nothing, one byte short of the whole would already fail at the list, and
    // two of the cases would test the same thing.
    ASSERT_GT(needs.frames, 0u);
    struct Case {
        const char* name;
        std::size_t limit;
        std::string reached;  // empty: it loads
    };
    const std::size_t all = needs.manifest + needs.list + needs.frames;
    // The bytes are taken in the order manifest, frame list, frames, so the limit decides where
    // the load stops. One byte under the manifest's share stops at the manifest, one under
    // manifest plus list at the first chunk, and one under the sum in the second chunk, where the
    // last frames are read.
    const Case cases[] = {
        {"all it needs", all, ""},
        {"one byte short", all - 1, (dir / "sub" / "c1.json.gz").string()},
        {"no room for the frame list", needs.manifest + needs.list - 1, (dir / "c0.json.gz").string()},
        {"not even the manifest", needs.manifest - 1, path.string()},
    };
    for (const Case& c : cases) {
        // Sets the limit for one chunk and leaves the others at their defaults, so that
        // max_loaded_bytes is the one that decides.
        ReplayLoadLimits limits{kLimit};
        limits.max_loaded_bytes = c.limit;
        auto loaded = LoadedReplayBundle::load(path, content_bundle(), limits);
        if (c.reached.empty()) {
            EXPECT_TRUE(loaded) << c.name << ": " << loaded.error().message();
            continue;
        }
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().kind(), ReplayLoadError::Kind::LoadedTooLarge) << c.name;
        EXPECT_EQ(loaded.error().message(), "loaded replay takes more than " + std::to_string(c.limit) +
                                                " bytes of memory, reached at " + c.reached)
            << c.name;
    }
}

// A frame's text is measured before it is read.
TEST(ReplayBundleLoad, AFrameLongerThanTheLimitIsRefusedUnread) {
    TempDir dir;
    const fs::path path = ReplayFixture::standard().write(dir.path());
    const StandardNeeds needs = standard_needs(path);
    ReplayLoadLimits limits{kLimit};
    // A limit equal to the longest frame still loads the bundle, so the limit is inclusive.
    limits.max_frame_text_bytes = needs.longest_frame_text;
    EXPECT_EQ(load_error(path, limits), "(loaded)");
    // The opening {"type":"keyframe" alone is longer than 10 bytes, so the very first frame is
    // refused.
    limits.max_frame_text_bytes = 10;
    auto refused = LoadedReplayBundle::load(path, content_bundle(), limits);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ReplayLoadError::Kind::FrameTooLarge);
    EXPECT_EQ(refused.error().message(),
              "replay chunk " + (dir / "c0.json.gz").string() + " frame 0 is longer than the limit of 10 bytes");
}

// Frames of a few dozen bytes that take several hundred each once read:
// four chunks of 250 MiB of them are within every size limit but would take
// more than 4 GB. Under a 2 GiB address space (where no sanitizer needs
// more) the load refuses them with its error.
TEST(ReplayBundleLoad, SmallFramesThatSwellAreRefusedWithinTwoGibibytes) {
    TempDir dir;
    // 4 times 250 MiB is 1000 MiB, just under the 1024 MiB that the chunks may inflate to in
    // total. That leaves the limit on loaded memory to stop the load.
    const fs::path path = write_swelling_bundle(dir.path(), 4, std::size_t{250} << 20);
    // Getting the message back at all shows that the count stopped the load before the address
    // space ran out; otherwise the child would have failed in an allocation. The limit is passed
    // within the first of the four chunks.
    EXPECT_EQ(load_error_within_memory(path, rlim_t{2} << 30),
              "loaded replay takes more than " + std::to_string(kMaxLoadedReplayBytes) +
                  " bytes of memory, reached at " + (dir / "c0.json.gz").string());
}

TEST(ReplayBundleLoad, ChunkPathsThatLeadOutOfTheFolderAreRefused) {
    TempDir dir, elsewhere;
    const fs::path path = ReplayFixture::standard().write(dir.path());
    // The chunk file moved out of the folder and linked back in.
    fs::rename(dir / "c0.json.gz", elsewhere / "c0.json.gz");
    // The path in the manifest is unchanged and harmless as text. The fault shows only once the
    // link is resolved, so a check of the spelling alone would let it pass.
    fs::create_symlink(elsewhere / "c0.json.gz", dir / "c0.json.gz");
    auto refused = LoadedReplayBundle::load(path, content_bundle());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ReplayLoadError::Kind::ChunkOutsideFolder);
    EXPECT_EQ(refused.error().message(), "replay chunk c0.json.gz resolves outside the replay folder");

    // A linked folder that leads out.
    fs::remove(dir / "c0.json.gz");
    // The first chunk goes back in place, so that the linked folder is the one fault left and the
    // error names sub/c1.json.gz.
    fs::rename(elsewhere / "c0.json.gz", dir / "c0.json.gz");
    fs::rename(dir / "sub", elsewhere / "sub");
    fs::create_directory_symlink(elsewhere / "sub", dir / "sub");
    EXPECT_EQ(load_error(path), "replay chunk sub/c1.json.gz resolves outside the replay folder");
    // Removes the link and not the folder it points to, which is then moved back under the same
    // name.
    fs::remove(dir / "sub");
    fs::rename(elsewhere / "sub", dir / "sub");

    // Links that stay inside are followed, and so is a link to the folder.
    fs::rename(dir / "c0.json.gz", dir / "sub" / "real.json.gz");
    // The target of a relative link is read from the folder that holds the link, so this leads to
    // sub/real.json.gz within the bundle.
    fs::create_symlink("sub/real.json.gz", dir / "c0.json.gz");
    EXPECT_EQ(load_error(path), "(loaded)");
    TempDir links;
    // Here the bundle's folder is itself reached through a link. Chunks resolve to the real
    // folder, so they have to be compared with the resolved folder; against the path as given,
    // they would seem to lie outside.
    fs::create_directory_symlink(dir.path(), links / "replay");
    EXPECT_EQ(load_error(links / "replay" / "replay.json"), "(loaded)");
}

TEST(ReplayBundleLoad, ContentBundleManifestMissing) {
    TempDir dir, empty;
    auto loaded =
        LoadedReplayBundle::load(ReplayFixture::standard().write(dir.path()), zorv_assets::AssetBundleLocator(empty.path()));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(),
              "failed to load content bundle manifest: asset bundle manifest does not exist: " +
                  (empty / "manifest.json").string());
}

std::string upper(std::string s) {
    // toupper takes the value of an unsigned char; a negative char passed as it is would be
    // undefined behaviour.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One way to spoil the standard fixture and the error it must give. The edit runs on the manifest
// and the packed chunks before they are written, so a row needs no files of its own.
struct Fault {
    const char* name;
    Edit edit;
    std::string message;  // "{dir}": the bundle's folder; "{hash}", "{HASH}": the content hash
    ReplayLoadError::Kind kind;
};

// A case is named by its name alone, not by its bytes.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

// Holds no state of its own. Each group of faults below is instantiated on it, and the names of
// the rows become the names of the tests.
class ReplayBundleFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(ReplayBundleFaults, StopTheLoadWithTheirMessage) {
    TempDir dir;
    // The chunk limit of 1 MiB keeps the oversized cases small and is the number that their
    // messages quote.
    auto loaded = LoadedReplayBundle::load(ReplayFixture::standard().write(dir.path(), GetParam().edit),
                                           content_bundle(), ReplayLoadLimits{kLimit});
    ASSERT_FALSE(loaded);
    std::string expected = GetParam().message;
    // Replaces the first occurrence of a placeholder and does nothing when there is none, so a
    // message can use each placeholder once.
    auto fill = [&](std::string_view name, const std::string& value) {
        if (auto at = expected.find(name); at != std::string::npos) expected.replace(at, name.size(), value);
    };
    fill("{dir}", dir.path().string());
    // The hash is fetched only for messages that show it. The test looks for {hash} alone, so a
    // row that uses {HASH} has to contain {hash} too.
    if (expected.find("{hash}") != std::string::npos) {
        fill("{HASH}", upper(content_bundle_hash()));
        fill("{hash}", content_bundle_hash());
    }
    EXPECT_EQ(loaded.error().message(), expected);
    EXPECT_EQ(loaded.error().kind(), GetParam().kind);
}

using K = ReplayLoadError::Kind;

// For faults in the manifest alone: the packed chunks stay as they were. The function is captured
// by value because the edit runs long after this call has returned.
Edit on_manifest(std::function<void(ReplayManifest&)> f) {
    return [f](ReplayManifest& m, std::vector<PackedChunk>&) { f(m); };
}

// Changes the path in the first record and nothing else. The file is still written as c0.json.gz,
// and the keyframe index still names it so.
Edit with_chunk_path(std::string path) {
    return on_manifest([path](ReplayManifest& m) { m.chunks[0].path = path; });
}

// For faults inside a chunk that is otherwise well formed: a fresh copy of the first document is
// changed, packed and put in place with its size and digest corrected, so the load gets as far as
// the document's content.
Edit with_document(std::function<void(ReplayChunk&)> change) {
    return [change](ReplayManifest& m, std::vector<PackedChunk>& p) {
        auto fixture = ReplayFixture::standard();
        change(fixture.chunks[0].document);
        // Only the bytes are used. The manifest keeps the counts and ticks it had, which is what
        // the changed document is compared with.
        auto packed = pack_chunk("c0.json.gz", fixture.chunks[0].document).value();
        replace_bytes(m, p, 0, packed.bytes);
    };
}

// Faults in the manifest's own fields. Codec and content hash are compared exactly, so the right
// value in another case is refused. In playable_range the start 108 lies after the end 107
// although a frame exists at tick 108; in start_after_last_frame 200 lies after 108, the tick of
// the last frame.
INSTANTIATE_TEST_SUITE_P(
    Manifest, ReplayBundleFaults,
    ::testing::Values(
        Fault{"format", on_manifest([](ReplayManifest& m) { m.format_version = 2; }),
              "unsupported replay format version 2; expected 1", K::UnsupportedFormatVersion},
        Fault{"codec_case", on_manifest([](ReplayManifest& m) { m.codec = "JSON-GZIP"; }),
              "unsupported replay codec JSON-GZIP; expected json-gzip", K::UnsupportedCodec},
        Fault{"protocol_11", on_manifest([](ReplayManifest& m) { m.protocol_schema_version = 11; }),
              "unsupported replay protocol version 11; supported range is 9..=10", K::UnsupportedProtocolVersion},
        Fault{"protocol_8", on_manifest([](ReplayManifest& m) { m.protocol_schema_version = 8; }),
              "unsupported replay protocol version 8; supported range is 9..=10", K::UnsupportedProtocolVersion},
        Fault{"bundle_id", on_manifest([](ReplayManifest& m) { m.world.content_bundle_id = "other"; }),
              "replay requires content bundle id other, but loaded replay_test_content", K::ContentBundleIdMismatch},
        Fault{"bundle_hash_case",
              on_manifest([](ReplayManifest& m) { m.world.content_bundle_hash = upper(content_bundle_hash()); }),
              "replay requires content bundle hash {HASH}, but loaded {hash}", K::ContentBundleHashMismatch},
        Fault{"no_chunks", on_manifest([](ReplayManifest& m) { m.chunks.clear(); }), "replay bundle contains no frames",
              K::NoFrames},
        Fault{"empty_chunks_only",
              [](ReplayManifest& m, std::vector<PackedChunk>& p) {
                  // A sound chunk without frames. Its record's counts are set to 0 to match, or
                  // the load would stop at the frame count; the other chunk and the keyframe index
                  // go too, so that the lack of frames is what remains.
                  replace_bytes(m, p, 0, pack_chunk("c0.json.gz", chunk_document(0, {})).value().bytes);
                  m.chunks[0].frame_count = 0;
                  m.chunks[0].keyframe_count = 0;
                  m.chunks.pop_back();
                  m.keyframes.clear();
              },
              "replay bundle contains no frames", K::NoFrames},
        Fault{"playable_range", on_manifest([](ReplayManifest& m) { m.start_tick = 108, m.end_tick = 107; }),
              "replay start tick 108 is after its end tick 107", K::PlayableRange},
        Fault{"start_after_last_frame", on_manifest([](ReplayManifest& m) { m.start_tick = 200; }),
              "replay start tick 200 is after its end tick 108", K::PlayableRange}),
    [](const auto& info) { return std::string(info.param.name); });

// Path faults are judged by the spelling: sub/../c0.json.gz is refused although it would lead back
// to an existing file. The string with a NUL byte is given its length, 12, for ten characters of
// the name, the NUL and the x; without it the text would end at the NUL and be a sound path.
INSTANTIATE_TEST_SUITE_P(
    ChunkPaths, ReplayBundleFaults,
    ::testing::Values(Fault{"dot_first", with_chunk_path("./c0.json.gz"), "unsafe replay chunk path ./c0.json.gz",
                            K::UnsafeChunkPath},
                      Fault{"parent", with_chunk_path("../x"), "unsafe replay chunk path ../x", K::UnsafeChunkPath},
                      Fault{"parent_later", with_chunk_path("sub/../c0.json.gz"),
                            "unsafe replay chunk path sub/../c0.json.gz", K::UnsafeChunkPath},
                      Fault{"absolute", with_chunk_path("/x"), "unsafe replay chunk path /x", K::UnsafeChunkPath},
                      Fault{"empty", with_chunk_path(""), "unsafe replay chunk path ", K::UnsafeChunkPath},
                      Fault{"only_separators", with_chunk_path("//"), "unsafe replay chunk path //", K::UnsafeChunkPath},
                      // The repeated record's size is wrong: it is never opened.
                      Fault{"duplicate",
                            on_manifest([](ReplayManifest& m) {
                                // The fixture lists two chunks, so the copy lands at index 2.
                                m.chunks.push_back(m.chunks[0]);
                                m.chunks[2].byte_size = 1;
                            }),
                            "duplicate replay chunk record c0.json.gz", K::DuplicateChunk},
                      Fault{"missing_file", with_chunk_path("gone.json.gz"),
                            "failed to read replay chunk {dir}/gone.json.gz: No such file or directory", K::ChunkRead},
                      // Control bytes of a path are escaped, so the message
                      // stays one line and cannot steer a terminal.
                      Fault{"unsafe_with_control_bytes", with_chunk_path("../\x1b[2J\r"),
                            "unsafe replay chunk path ../\\x1b[2J\\x0d", K::UnsafeChunkPath},
                      Fault{"missing_with_control_bytes", with_chunk_path("gone\n\x7f.json.gz"),
                            "failed to read replay chunk {dir}/gone\\x0a\\x7f.json.gz: No such file or directory",
                            K::ChunkRead},
                      // The file system would read the file c0.json.gz.
                      Fault{"nul_byte", with_chunk_path(std::string("c0.json.gz\0x", 12)),
                            "unsafe replay chunk path c0.json.gz\\x00x", K::UnsafeChunkPath},
                      Fault{"nul_byte_alone", with_chunk_path(std::string("\0", 1)), "unsafe replay chunk path \\x00",
                            K::UnsafeChunkPath}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults that follow a chunk from its stored size through inflating and parsing to its identity,
// counts and ticks. An edit has to leave the earlier steps in order, which is why those that
// change the bytes mostly go through replace_bytes.
INSTANTIATE_TEST_SUITE_P(
    ChunkFiles, ReplayBundleFaults,
    ::testing::Values(
        // The digest is wrong as well, but the size is checked first.
        Fault{"byte_size",
              [](ReplayManifest& m, std::vector<PackedChunk>& p) {
                  // The bytes are changed directly here, without replace_bytes, so the digest in
                  // the record stays that of the old content.
                  p[0].bytes.resize(100);
                  m.chunks[0].byte_size = 101;
              },
              "replay chunk c0.json.gz has 100 bytes but manifest expected 101", K::ChunkByteSize},
        Fault{"not_gzip",
              [](ReplayManifest& m, std::vector<PackedChunk>& p) {
                  // Plain text in place of a gzip file, which would begin with the bytes 1f 8b.
                  // Size and digest fit it, so the header is the first thing found wrong.
                  replace_bytes(m, p, 0, {'{', '}', '\n', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '});
              },
              "failed to gunzip replay chunk {dir}/c0.json.gz: incorrect header check", K::ChunkGunzip},
        Fault{"cut_short",
              [](ReplayManifest& m, std::vector<PackedChunk>& p) {
                  // Half of a sound file keeps its header, so inflating starts and then runs out
                  // of input; that gives another message than a wrong header does.
                  auto bytes = p[0].bytes;
                  bytes.resize(bytes.size() / 2);
                  replace_bytes(m, p, 0, bytes);
              },
              "failed to gunzip replay chunk {dir}/c0.json.gz: unexpected end of file", K::ChunkGunzip},
        Fault{"too_large",
              [](ReplayManifest& m, std::vector<PackedChunk>& p) {
                  // 1048577 spaces, one byte over the limit, shrink to a small file. The stored
                  // size passes, and the excess shows only while inflating.
                  replace_bytes(m, p, 0, zorv_replay::gzip(std::string(kLimit + 1, ' ')));
              },
              "replay chunk {dir}/c0.json.gz inflates to more than 1048576 bytes", K::ChunkTooLarge},
        // Refused by its size before it is read or inflated.
        Fault{"file_beyond_limit",
              [](ReplayManifest& m, std::vector<PackedChunk>& p) {
                  // The opposite of the case above: the content is exactly kLimit bytes, which
                  // would be allowed, but the stored file comes out larger.
                  std::string noise(kLimit, '\0');
                  std::uint32_t x = 12345;
                  // Pseudo-random bytes do not compress, so the gzip header and block data push
                  // the file over the limit. The arithmetic wraps modulo 2^32, which is defined
                  // for unsigned values. The top byte is taken because the low bits of such a
                  // generator repeat quickly. The fixed start value gives the same bytes in each
                  // run.
                  for (char& c : noise) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
                  replace_bytes(m, p, 0, zorv_replay::gzip(noise, 1));
              },
              "replay chunk {dir}/c0.json.gz is larger than the limit of 1048576 bytes", K::ChunkFileTooLarge},
        Fault{"not_a_chunk",
              [](ReplayManifest& m, std::vector<PackedChunk>& p) { replace_bytes(m, p, 0, zorv_replay::gzip("{}")); },
              "failed to parse replay chunk {dir}/c0.json.gz: missing field `format_version` at line 1 column 2",
              K::ChunkParse},
        Fault{"bad_frame",
              [](ReplayManifest& m, std::vector<PackedChunk>& p) {
                  // Column 130 is the closing quote of "movement": the first line of the text is
                  // 58 characters, the second 44, and 28 more lead up to there. The type is thus
                  // refused as soon as it is read, before the payload.
                  replace_bytes(m, p, 0,
                                zorv_replay::gzip(R"({"format_version":1,"capture_id":"cap1","session_id":"s1",)"
                                                  R"("chunk_index":0,"start_tick":0,"end_tick":0,)"
                                                  R"("frames":[{"type":"movement","payload":{}}]})"));
              },
              "failed to parse replay chunk {dir}/c0.json.gz: unknown variant `movement`, expected one of "
              "`keyframe`, `delta`, `events` at line 1 column 130",
              K::ChunkParse},
        Fault{"chunk_format", with_document([](ReplayChunk& c) { c.format_version = 2; }),
              "replay chunk c0.json.gz format 2 did not match manifest format 1", K::ChunkFormatVersion},
        Fault{"chunk_capture", with_document([](ReplayChunk& c) { c.capture_id = "cap2"; }),
              "replay chunk c0.json.gz does not match manifest session/capture", K::ChunkIdentity},
        Fault{"chunk_session", with_document([](ReplayChunk& c) { c.session_id = "s2"; }),
              "replay chunk c0.json.gz does not match manifest session/capture", K::ChunkIdentity},
        Fault{"frame_count", on_manifest([](ReplayManifest& m) { m.chunks[0].frame_count = 5; }),
              "replay chunk c0.json.gz has 6 frames but manifest expected 5", K::ChunkFrameCount},
        Fault{"keyframe_count", on_manifest([](ReplayManifest& m) { m.chunks[0].keyframe_count = 2; }),
              "replay chunk c0.json.gz has 1 keyframes but manifest expected 2", K::ChunkKeyframeCount},
        Fault{"record_tick_range", on_manifest([](ReplayManifest& m) { m.chunks[1].start_tick = 109; }),
              "replay chunk sub/c1.json.gz starts at tick 109 after its end tick 108", K::ChunkTickRange},
        Fault{"document_tick_range", with_document([](ReplayChunk& c) { c.end_tick = 99; }),
              "replay chunk c0.json.gz starts at tick 100 after its end tick 99", K::ChunkTickRange}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    KeyframeIndex, ReplayBundleFaults,
    ::testing::Values(Fault{"at_delta", on_manifest([](ReplayManifest& m) { m.keyframes.push_back({101, "c0.json.gz", 1, 0}); }),
                            "replay keyframe index references non-keyframe c0.json.gz:1", K::KeyframeIndexNonKeyframe},
                      Fault{"other_tick", on_manifest([](ReplayManifest& m) { m.keyframes[1].tick = 104; }),
                            "replay keyframe index references missing frame sub/c1.json.gz:0 at tick 104",
                            K::KeyframeIndexMissingFrame},
                      Fault{"beyond_chunk", on_manifest([](ReplayManifest& m) { m.keyframes[0].frame_index = 6; }),
                            "replay keyframe index references missing frame c0.json.gz:6 at tick 100",
                            K::KeyframeIndexMissingFrame},
                      Fault{"other_spelling", on_manifest([](ReplayManifest& m) { m.keyframes[1].chunk_path = "sub//c1.json.gz"; }),
                            "replay keyframe index references missing frame sub//c1.json.gz:0 at tick 105",
                            K::KeyframeIndexMissingFrame},
                      Fault{"control_bytes", on_manifest([](ReplayManifest& m) { m.keyframes[1].chunk_path = "c\x07\n"; }),
                            "replay keyframe index references missing frame c\\x07\\x0a:0 at tick 105",
                            K::KeyframeIndexMissingFrame}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayBundleLoad, UpperCaseChunkDigestNamesBothDigests) {
    TempDir dir;
    std::string lower;
    auto path = ReplayFixture::standard().write(dir.path(), [&](ReplayManifest& m, std::vector<PackedChunk>&) {
        // The digest is saved before it is overwritten, as the message quotes both forms: the
        // computed one in lower case and the manifest's as it stands. The comparison is exact, so
        // the same digest in upper case fails.
        lower = m.chunks[0].sha256;
        m.chunks[0].sha256 = upper(lower);
    });
    EXPECT_EQ(load_error(path), "replay chunk c0.json.gz sha256 " + lower + " did not match manifest " + upper(lower));
}

TEST(ReplayChunkPaths, Normalisation) {
    struct Case {
        std::string_view path;
        // The components left after normalisation, or nullopt for a path that is refused.
        std::optional<std::vector<std::string_view>> pieces;
    };
    using V = std::vector<std::string_view>;
    // A dot component is dropped later in a path but refused at its start, and a parent component
    // is refused wherever it stands. Components are compared whole, so ..a is an ordinary name.
    // The explicit lengths 5 and 2 bring the NUL bytes into the views.
    const Case cases[] = {
        {"a", V{"a"}},        {"a/./b", V{"a", "b"}}, {"a//b", V{"a", "b"}}, {"a/b/", V{"a", "b"}},
        {"a/.", V{"a"}},      {"./a", std::nullopt},  {".", std::nullopt},    {"../x", std::nullopt},
        {"a/..", std::nullopt}, {"/x", std::nullopt}, {"", std::nullopt},     {"//", std::nullopt},
        {"..a/b", V{"..a", "b"}}, {std::string_view("a/b\0x", 5), std::nullopt}, {std::string_view("a\0", 2), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalized_chunk_path(c.path), c.pieces) << c.path;
}

TEST(ReplayFocusIds, ParticipantsThenAircraftOfKeyframesAndDeltas) {
    std::vector<LoadedReplayFrame> frames;
    // k2 stands before k1 so that a sorted result would differ from one in order of appearance.
    frames.push_back({"c", 0, keyframe(1, {"k2", "k1"})});
    frames.push_back({"c", 1, events(2, {spawned("e1")})});
    frames.push_back({"c", 2, delta(3, {"k1", "d1", "p1"})});
    // The first and third participants share the aircraft p1 and the second has none, which covers
    // a repeated id and an absent one.
    const std::vector<ReplayParticipant> participants{{"x", {}, "X", "p1", {}}, {"y", {}, "Y", {}, {}},
                                                      {"z", {}, "Z", "p1", {}}};
    // p1 comes from the participants, once. The keyframe adds k2 and k1, the events frame adds
    // nothing for its spawned e1, and the delta adds d1 alone, since k1 and p1 are already there.
    EXPECT_EQ(replay_focus_aircraft_ids(participants, frames), (std::vector<std::string>{"p1", "k2", "k1", "d1"}));
    EXPECT_TRUE(replay_focus_aircraft_ids({}, {}).empty());
}

}  // namespace
}  // namespace zorv_client::replay
