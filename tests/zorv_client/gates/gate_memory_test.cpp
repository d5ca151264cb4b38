/*
 * Checks the small JSON file in which the sign-in screen remembers the last email, the last
 * callsign and which accounts dismissed a confirmation. parse and pretty_text convert between text
 * and GateMemory; load and store wrap them with a path taken from the environment. In the cases
 * here load answers damage with an empty memory, while store returns an error text. The record
 * functions change only the GateMemory they are given, so a caller must store it afterwards. Times
 * are passed in by the caller, which lets the tests use fixed moments.
 */
#include "zorv_client/gates/gate_memory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace zorv_client::gate_memory {
namespace {

using std::chrono::seconds;
using zorv_client::testing::read_file;
using zorv_client::testing::TempDir;
using zorv_client::testing::write_file;

// Computed rather than written out, so the dismissal tests do not depend on the digest itself;
// AccountKeyFoldsAsciiCapitalsAndTrims pins that.
const std::string key_of_a = account_key("a@x.test");

// Counts from the Unix epoch: at(2000) is 33 minutes and 20 seconds into 1970.
WallTime at(std::int64_t unix_seconds) { return WallTime{} + seconds(unix_seconds); }

TEST(GateMemoryFile, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        // No value means the whole text is refused; nothing is salvaged from the parts that could
        // be read.
        std::optional<GateMemory> memory;
    };
    const ConfirmDismissal d{key_of_a, "2026-05-01T18:30:05Z"};
    // Missing object keys fall back to empty values, but an unknown, repeated, null or wrongly
    // typed one refuses everything. Arrays are treated unevenly: the top-level array may stop
    // early, as in ["e"], while a dismissal array needs exactly two items.
    const Case cases[] = {
        {"empty object", "{}", GateMemory{}},
        {"keys in any order", R"({"last_callsign":"Ace","last_email":"a@x.test"})", GateMemory{"a@x.test", "Ace", {}}},
        {"a dismissal", R"({"confirm_dismissals":[{"account_key":")" + key_of_a + R"(","dismissed_at":"2026-05-01T18:30:05Z"}]})",
         GateMemory{"", "", {d}}},
        {"array forms", R"(["e", "c", [[")" + key_of_a + R"(", "2026-05-01T18:30:05Z"]]])", GateMemory{"e", "c", {d}}},
        {"a short top-level array", R"(["e"])", GateMemory{"e", "", {}}},
        {"surrounding white space", " \n{} \n", GateMemory{}},
        {"one extra key", R"({"last_email":"e","extra":1})", std::nullopt},
        {"a key twice", R"({"last_email":"e","last_email":"f"})", std::nullopt},
        {"null", R"({"last_email":null})", std::nullopt},
        {"a wrong type", R"({"last_callsign":5})", std::nullopt},
        {"a dismissal without its time", R"({"confirm_dismissals":[{"account_key":"k"}]})", std::nullopt},
        {"a dismissal with an extra key", R"({"confirm_dismissals":[{"account_key":"k","dismissed_at":"t","x":1}]})",
         std::nullopt},
        {"a dismissal array of one", R"({"confirm_dismissals":[["k"]]})", std::nullopt},
        {"a dismissal array of three", R"({"confirm_dismissals":[["k","t","u"]]})", std::nullopt},
        {"a top-level array of four", R"(["e","c",[],1])", std::nullopt},
        {"text after the object", "{} x", std::nullopt},
        {"not JSON", "last_email=e", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.text), c.memory);
    }
}

TEST(GateMemoryFile, PrettyLayout) {
    // An empty list stays on one line as [], and the text ends without a newline.
    EXPECT_EQ(pretty_text(GateMemory{}),
              "{\n  \"last_email\": \"\",\n  \"last_callsign\": \"\",\n  \"confirm_dismissals\": []\n}");
    // The quotation mark in the email makes the test cover escaping, both in the text below and
    // when it is parsed back.
    GateMemory memory{"a\"b@x.test", "Ace", {{"k1", "t1"}, {"k2", "t2"}}};
    EXPECT_EQ(pretty_text(memory), "{\n"
                                   "  \"last_email\": \"a\\\"b@x.test\",\n"
                                   "  \"last_callsign\": \"Ace\",\n"
                                   "  \"confirm_dismissals\": [\n"
                                   "    {\n"
                                   "      \"account_key\": \"k1\",\n"
                                   "      \"dismissed_at\": \"t1\"\n"
                                   "    },\n"
                                   "    {\n"
                                   "      \"account_key\": \"k2\",\n"
                                   "      \"dismissed_at\": \"t2\"\n"
                                   "    }\n"
                                   "  ]\n"
                                   "}");
    EXPECT_EQ(parse(*pretty_text(memory)), memory);
}

TEST(GateMemoryFile, PathFromTheVariableOrHome) {
    // The variable beats HOME and is used exactly as given: the leading space stays part of the
    // path.
    EXPECT_EQ(memory_path(Environment::from_map({{"ZORV_GATE_MEMORY_PATH", " /tmp/m.json"}, {"HOME", "/h"}})),
              std::filesystem::path(" /tmp/m.json"));
    EXPECT_EQ(memory_path(Environment::from_map({{"HOME", "/h"}})),
              std::filesystem::path("/h/Library/Application Support/ZORV/account-gate.json"));
    EXPECT_EQ(memory_path(Environment::from_map({})), std::nullopt);
}

TEST(GateMemoryFile, StoreCreatesTheFolderAndAPrivateFileThatLoadsBack) {
    TempDir dir;
    // Neither "new" nor "folder" exists yet, so store has to create both levels.
    std::filesystem::path file = dir.path() / "new" / "folder" / "gate.json";
    Environment env = Environment::from_map({{"ZORV_GATE_MEMORY_PATH", file.string()}});
    GateMemory memory;
    remember_authentication(memory, "  Pilot@X.test \n", " Ace ");
    ASSERT_TRUE(store(memory, env));
    EXPECT_EQ(read_file(file), *pretty_text(memory));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(load(env), memory);
    // Only the file is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(GateMemoryFile, DamagedOrMissingFilesLoadAsEmpty) {
    TempDir dir;
    std::filesystem::path file = dir.path() / "gate.json";
    Environment env = Environment::from_map({{"ZORV_GATE_MEMORY_PATH", file.string()}});
    EXPECT_EQ(load(env), GateMemory{});
    // The JSON structure is sound; only the byte FF, which is not valid UTF-8, spoils it.
    write_file(file, "{\"last_email\":\"\xFF\"}");
    EXPECT_EQ(load(env), GateMemory{});
    // The known email is lost along with the unknown key, because load follows parse's
    // all-or-nothing rule.
    write_file(file, R"({"last_email":"e","unknown":true})");
    EXPECT_EQ(load(env), GateMemory{});
    std::filesystem::remove(file);
    // A folder now stands where the file should be, so the path exists but cannot be read as a
    // file.
    std::filesystem::create_directory(file);
    EXPECT_EQ(load(env), GateMemory{});
    EXPECT_EQ(load(Environment::from_map({})), GateMemory{});
    EXPECT_EQ(load(Environment::from_map({{"ZORV_GATE_MEMORY_PATH", ""}})), GateMemory{});
}

TEST(GateMemoryFile, StoreFailuresLeaveTheOldFile) {
    TempDir dir;
    // Without any path nothing is written and that is no failure.
    EXPECT_TRUE(store(GateMemory{"e", "", {}}, Environment::from_map({})));
    // An empty variable still counts as a given path, one that cannot be written. That is a
    // failure, unlike the unset variable above.
    EXPECT_FALSE(store(GateMemory{}, Environment::from_map({{"ZORV_GATE_MEMORY_PATH", ""}})));

    // A regular file cannot serve as the parent folder of m.json, so store already fails at
    // creating the folder.
    write_file(dir / "plain", "x");
    auto blocked = store(GateMemory{}, Environment::from_map({{"ZORV_GATE_MEMORY_PATH", (dir / "plain" / "m.json").string()}}));
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().starts_with("failed to create " + (dir / "plain").string() + ": ")) << blocked.error();

    // A folder in the file's place cannot be replaced; the temporary file goes.
    std::filesystem::create_directories(dir / "taken" / "m.json" / "keep");
    auto replaced = store(GateMemory{}, Environment::from_map({{"ZORV_GATE_MEMORY_PATH", (dir / "taken" / "m.json").string()}}));
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().starts_with("failed to replace ")) << replaced.error();
    // The one entry left is the m.json folder itself; a forgotten temporary file would make it
    // two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "taken"), {}), 1);

    // Text that is not UTF-8 is refused, and no file appears under the target name.
    auto not_utf8 = store(GateMemory{"\xFF", "", {}}, Environment::from_map({{"ZORV_GATE_MEMORY_PATH", (dir / "u.json").string()}}));
    ASSERT_FALSE(not_utf8);
    EXPECT_FALSE(std::filesystem::exists(dir / "u.json"));
}

// The key is the SHA-256 digest, in lower-case hex, of the trimmed and folded email. Stored
// dismissals are found again only through this key, so changing the trimming or folding would
// orphan the existing ones.
TEST(GateMemoryRecords, AccountKeyFoldsAsciiCapitalsAndTrims) {
    EXPECT_EQ(account_key(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(account_key("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(account_key(" \tABC\n"), account_key("abc"));
    // Capitals outside ASCII stay distinct.
    EXPECT_NE(account_key("\xC3\x89"), account_key("\xC3\xA9"));
}

// The two fields follow different rules: a blank callsign keeps the old one, whereas the email is
// always overwritten, even by an empty one.
TEST(GateMemoryRecords, RememberingKeepsTheCallsignWhenNoneIsGiven) {
    GateMemory memory{"old@x.test", "Old", {}};
    remember_authentication(memory, " new@x.test ", "  ");
    EXPECT_EQ(memory, (GateMemory{"new@x.test", "Old", {}}));
    remember_authentication(memory, "", "New");
    EXPECT_EQ(memory, (GateMemory{"", "New", {}}));
}

TEST(GateMemoryRecords, DismissalsReplaceTheirAccountsEntry) {
    GateMemory memory;
    dismiss_confirmation(memory, "a@x.test", at(1000));
    dismiss_confirmation(memory, "b@x.test", at(2000));
    dismiss_confirmation(memory, " A@X.TEST", at(1777660205));
    ASSERT_EQ(memory.confirm_dismissals.size(), 2u);
    EXPECT_EQ(memory.confirm_dismissals[0], (ConfirmDismissal{account_key("b@x.test"), "1970-01-01T00:33:20Z"}));
    EXPECT_EQ(memory.confirm_dismissals[1], (ConfirmDismissal{key_of_a, "2026-05-01T18:30:05Z"}));
    // Before 1970 the stamp is the epoch.
    GateMemory early;
    // Clamping keeps the stamp readable, since dismissal_active does not accept years before 1970.
    dismiss_confirmation(early, "a@x.test", at(-5));
    EXPECT_EQ(early.confirm_dismissals[0].dismissed_at, "1970-01-01T00:00:00Z");
}

TEST(GateMemoryRecords, ADismissalHoldsForSevenDays) {
    // 2026-05-01 is day 20574, so 20574 * 86400 + 66605 seconds for 18:30:05 gives this number.
    const std::int64_t stamp = 1777660205;  // 2026-05-01T18:30:05Z
    struct Case {
        const char* name;
        std::string dismissed_at;
        std::int64_t now;
        bool active;
    };
    // Seven days are 7 * 86400 = 604800 seconds, and that last second still counts. A stamp in the
    // future is active, while one that cannot be read counts as no dismissal.
    const Case cases[] = {
        {"just dismissed", "2026-05-01T18:30:05Z", stamp, true},
        {"exactly seven days", "2026-05-01T18:30:05Z", stamp + 604800, true},
        {"one second more", "2026-05-01T18:30:05Z", stamp + 604801, false},
        {"in the future", "2027-01-01T00:00:00Z", stamp, true},
        {"signed numbers are read", "+026-05-01T18:30:05Z", stamp, false},
        {"the 30th of February", "2026-02-30T00:00:00Z", stamp, false},
        {"month 13", "2026-13-01T00:00:00Z", stamp, false},
        {"hour 24", "2026-05-01T24:00:00Z", stamp, false},
        {"fractional seconds", "2026-05-01T18:30:05.5Z", stamp, false},
        {"too short", "2026-05-01T18:30Z", stamp, false},
        {"a year before 1970", "1969-12-31T23:59:59Z", stamp, false},
        {"letters", "2026-0x-01T18:30:05Z", stamp, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GateMemory memory{"", "", {{key_of_a, c.dismissed_at}}};
        EXPECT_EQ(dismissal_active(memory, "a@x.test", at(c.now)), c.active);
        EXPECT_FALSE(dismissal_active(memory, "b@x.test", at(c.now)));
    }
    // A broken entry is skipped, not the end of the search.
    GateMemory memory{"", "", {{key_of_a, "garbage"}, {key_of_a, "2026-05-01T18:30:05Z"}}};
    EXPECT_TRUE(dismissal_active(memory, "a@x.test", at(stamp)));
    // The second entry lies in the future of this moment, which would normally make it active, but
    // a current time before 1970 turns every dismissal off.
    EXPECT_FALSE(dismissal_active(memory, "a@x.test", at(-1)));
}

TEST(GateMemoryRecords, CivilDays) {
    struct Case {
        std::int64_t y, m, d;
        std::optional<std::int64_t> days;
    };
    // Days count from 1970-01-01. 2000 is a leap year because 400 divides it, so 29 February is
    // 11016 and 1 March 11017; 1900 is not. Zero and negative years are valid, and dates that do
    // not exist give no value.
    const Case cases[] = {
        {1970, 1, 1, 0},          {2000, 3, 1, 11017},      {2026, 5, 1, 20574},  {1969, 12, 31, -1},
        {2024, 2, 29, 19782},     {2023, 2, 29, std::nullopt}, {1900, 2, 29, std::nullopt}, {2000, 2, 29, 11016},
        {2026, 4, 31, std::nullopt}, {2026, 13, 1, std::nullopt}, {0, 3, 1, -719468},  {-1, 1, 1, -719893},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(days_from_civil(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
    }
    // 951782400 is 11016 * 86400, the leap day from the table above at midnight.
    EXPECT_EQ(utc_timestamp(at(951782400)), "2000-02-29T00:00:00Z");
    EXPECT_EQ(utc_timestamp(at(4102444799)), "2099-12-31T23:59:59Z");
}

}  // namespace
}  // namespace zorv_client::gate_memory
