/*
 * Checks where the player's settings are kept, how they are read and how they are stored, with
 * real files in temporary folders. The path cases pass in a made-up environment. The load cases
 * write one text after another to the same file and compare the result, with the default settings
 * standing for all that is rejected. The store cases compare the exact bytes and then read them
 * back through load, so both directions must agree on the format. The failure cases also look at
 * the folder, because a failed store may leave neither a changed file nor a temporary one.
 */
#include "zorv_client/shell/player_settings.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "support/temp_dir.hpp"

namespace zorv_client::player_settings {
namespace {

using testing::TempDir;

const PlayerSettings defaults{};

// An override that is blank once trimmed, or is not UTF-8, counts as unset and the search goes on
// to HOME. HOME is taken as it stands, so " /home/p" keeps its space. With neither variable the
// answer is nullopt, not an empty path.
TEST(PlayerSettingsPath, OverrideThenHomeThenNothing) {
    using Vars = std::map<std::string, std::string, std::less<>>;
    struct Case {
        const char* name;
        Vars vars;
        std::optional<std::filesystem::path> want;
    };
    const Case cases[] = {
        {"override trimmed", {{"ZORV_PLAYER_SETTINGS_PATH", "  /tmp/x.json \n"}, {"HOME", "/home/p"}},
         "/tmp/x.json"},
        {"blank override ignored", {{"ZORV_PLAYER_SETTINGS_PATH", "   "}, {"HOME", "/home/p"}},
         "/home/p/Library/Application Support/ZORV/player-settings.json"},
        {"home used untrimmed", {{"HOME", " /home/p"}},
         " /home/p/Library/Application Support/ZORV/player-settings.json"},
        {"override not UTF-8", {{"ZORV_PLAYER_SETTINGS_PATH", "/tmp/\xff.json"}, {"HOME", "/h"}},
         "/h/Library/Application Support/ZORV/player-settings.json"},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings_path(Environment::from_map(c.vars)), c.want);
    }
}

// The two fields fail differently. A missing, unknown or wrongly typed target drops the whole
// record, even a valid mode beside it. A missing, null or unrecognised mode only becomes windowed,
// but a mode that is no string (1) drops the record too.
TEST(PlayerSettingsLoad, ReadsWhatIsValidAndDefaultsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        PlayerSettings want;
    };
    // The wanted values name the mode first and the target second. The array form has the opposite
    // order: target, then mode.
    const Case cases[] = {
        {"both", R"({"render_target":"1920x1440","window_mode":"fullscreen"})",
         {WindowMode::fullscreen, RenderTarget::hi_1920()}},
        {"alias in capitals, padded", R"({"window_mode":"windowed","render_target":" HI-1024 "})",
         {WindowMode::windowed, RenderTarget::hi_1024()}},
        {"unknown target resets both", R"({"render_target":"800x600","window_mode":"fullscreen"})", defaults},
        {"mode in capitals is windowed", R"({"render_target":"1280x960","window_mode":"FULLSCREEN"})",
         {WindowMode::windowed, RenderTarget::hi_1280()}},
        {"target only", R"({"render_target":"1280x960"})", {WindowMode::windowed, RenderTarget::hi_1280()}},
        {"null mode", R"({"render_target":"1280x960","window_mode":null})",
         {WindowMode::windowed, RenderTarget::hi_1280()}},
        {"unknown keys skipped", R"({"volume":3,"render_target":"1024x768","window_mode":"fullscreen"})",
         {WindowMode::fullscreen, RenderTarget::hi_1024()}},
        {"array form", R"(["1920x1440","fullscreen"])", {WindowMode::fullscreen, RenderTarget::hi_1920()}},
        {"missing target", R"({"window_mode":"fullscreen"})", defaults},
        {"repeated key", R"({"render_target":"1280x960","render_target":"1280x960"})", defaults},
        {"wrong type", R"({"render_target":1280,"window_mode":"fullscreen"})", defaults},
        {"mode of wrong type", R"({"render_target":"1280x960","window_mode":1})", defaults},
        {"not JSON", "render_target=1280x960", defaults},
        {"not UTF-8", "{\"render_target\":\"1280x960\",\"x\":\"\xff\"}", defaults},
        {"empty", "", defaults},
    };
    TempDir dir;
    const auto path = dir / "player-settings.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::write_file(path, c.text);
        EXPECT_EQ(load(path), c.want);
    }
    EXPECT_EQ(load(dir / "missing.json"), defaults);
    EXPECT_EQ(load(dir.path()), defaults);  // a folder
    EXPECT_EQ(load(std::nullopt), defaults);
}

TEST(PlayerSettingsLoad, ReadsOnlyARegularFileWithinTheLimit) {
    TempDir dir;
    const auto path = dir / "player-settings.json";
    const std::string record = R"({"render_target":"1280x960"})";
    const PlayerSettings read{WindowMode::windowed, RenderTarget::hi_1280()};
    // Trailing spaces are valid JSON whitespace, so the padding changes only the size: the
    // record's 28 bytes plus limit - 28 spaces make exactly the limit, which is still read.
    testing::write_file(path, record + std::string(settings_file_limit - record.size(), ' '));
    EXPECT_EQ(load(path), read);
    // One byte more is not read at all, however valid.
    testing::write_file(path, record + std::string(settings_file_limit - record.size() + 1, ' '));
    EXPECT_EQ(load(path), defaults);

    // A FIFO without a writer gives the defaults at once instead of keeping
    // the start-up waiting.
    const auto fifo = dir / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO to read blocks until a writer comes, so load runs on its own thread, where
    // the wait can be timed.
    auto loaded = std::async(std::launch::async, [&] { return load(fifo); });
    const bool answered = loaded.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // A future from std::async waits for its thread in get and in its destructor, so a stuck
    // reader must be released here or the test would never end.
    if (!answered) {
        // Let the waiting reader go: a writer that closes at once.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(answered) << "load waited for a writer of the FIFO";
    EXPECT_EQ(loaded.get(), defaults);
}

TEST(PlayerSettingsStore, WritesFourLinesWithoutFinalNewlineAndReadsBack) {
    TempDir dir;
    // None of these folders exists yet, so store has to create all three.
    const auto path = dir / "Library" / "Application Support" / "ZORV" / "player-settings.json";
    const PlayerSettings kept{WindowMode::fullscreen, RenderTarget::hi_1920()};
    ASSERT_TRUE(store(path, kept));
    EXPECT_EQ(testing::read_file(path),
              "{\n  \"render_target\": \"1920x1440\",\n  \"window_mode\": \"fullscreen\"\n}");
    EXPECT_EQ(load(path), kept);

    // This text is shorter than the first, so an overwrite that did not truncate would leave old
    // bytes at the end.
    ASSERT_TRUE(store(path, {WindowMode::windowed, RenderTarget::classic_640()}));
    EXPECT_EQ(testing::read_file(path), "{\n  \"render_target\": \"640x480\",\n  \"window_mode\": \"windowed\"\n}");
    // Only the settings file is left in the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);

    EXPECT_TRUE(store(std::nullopt, kept));  // no home: nothing to do
}

TEST(PlayerSettingsStore, FailuresLeaveTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    // The folder cannot be created: a file stands in its place.
    testing::write_file(dir / "blocker", "x");
    auto blocked = store(dir / "blocker" / "player-settings.json", {});
    ASSERT_FALSE(blocked);

    // The rename fails: the settings path is a non-empty folder.
    const auto taken = dir / "taken";
    std::filesystem::create_directories(taken / "inside");
    auto renamed = store(taken, {WindowMode::fullscreen, RenderTarget::hi_1280()});
    ASSERT_FALSE(renamed);
    // Neither "blocker" nor "taken" has an extension, so an entry with one is a leftover temporary
    // file.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().extension(), "") << entry.path();

    // Root is not held back by permission bits, so the store below would succeed for it.
    if (::geteuid() != 0) {
        // The temporary file cannot be written: a read-only folder.
        const auto locked = dir / "locked";
        std::filesystem::create_directories(locked);
        const auto path = locked / "player-settings.json";
        ASSERT_TRUE(store(path, {WindowMode::windowed, RenderTarget::hi_1024()}));
        ::chmod(locked.c_str(), 0555);
        auto failed = store(path, {WindowMode::fullscreen, RenderTarget::hi_1920()});
        ::chmod(locked.c_str(), 0755);
        // Asserted only once the folder is writable again: a fatal failure returns at once, and
        // the folder's contents could not then be removed.
        ASSERT_FALSE(failed);
        EXPECT_EQ(load(path), (PlayerSettings{WindowMode::windowed, RenderTarget::hi_1024()}));
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(locked)) ++entries;
        EXPECT_EQ(entries, 1u);
    }
}

}  // namespace
}  // namespace zorv_client::player_settings
