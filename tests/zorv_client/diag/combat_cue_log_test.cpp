/*
 * Drives the combat cue log from end to end: it is opened from environment variables, fed cues in
 * batches at fixed instants, and its file is read back and compared line by line. A separate check
 * walks the cue kinds and makes sure that no two share a word.
 */
#include "zorv_client/diag/combat_cue_log.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using state::CombatFeedbackCue;
using K = state::CombatFeedbackCueKind;

// A start other than zero shows that t counts from the start: 51.5 s minus 50 s gives t=1.500.
const MonoInstant cue_log_start = MonoInstant{} + 50s;

TEST(CombatCueLog, OneLinePerCueInOrderWithTheTickAndItsValue) {
    testing::TempDir dir;
    const auto path = dir / "cues.log";
    std::ostringstream err;
    auto log = combat_cue_log_from_env(
        Environment::from_map({{"ZORV_COMBAT_CUE_LOG", "1"}, {"ZORV_COMBAT_CUE_LOG_PATH", path.string()}}),
        cue_log_start, err);
    ASSERT_TRUE(log);
    EXPECT_EQ(err.str(), "combat_cue_log enabled=1 path=" + path.string() + "\n");
    const CombatFeedbackCue cues[] = {{K::BombImpact, 0}, {K::BombExplosion, 123'456}, {K::Hit, 0}};
    log->observe_cues(cues, 4'321, cue_log_start + 1500ms, err);
    // An empty batch adds no line; the exact list below would show one.
    log->observe_cues({}, 4'322, cue_log_start + 1600ms, err);
    EXPECT_EQ(testing::lines_of(testing::read_file(path)),
              (std::vector<std::string>{"combat_cue_log enabled=1 env=ZORV_COMBAT_CUE_LOG path=" + path.string(),
                                        "combat_cue t=1.500 tick=4321 kind=bomb_impact value=0",
                                        "combat_cue t=1.500 tick=4321 kind=bomb_explosion value=123456",
                                        "combat_cue t=1.500 tick=4321 kind=hit value=0"}));
    // Off unless switched on.
    std::ostringstream quiet;
    EXPECT_FALSE(combat_cue_log_from_env(Environment::from_map({{"ZORV_COMBAT_CUE_LOG_PATH", path.string()}}),
                                         cue_log_start, quiet));
    EXPECT_EQ(quiet.str(), "");
}

TEST(CombatCueLog, EveryKindHasItsOwnWord) {
    std::set<std::string_view> words;
    // The bound relies on BombImpact having the highest value and on the values running from 0
    // without a gap.
    for (std::uint32_t kind = 0; kind <= static_cast<std::uint32_t>(K::BombImpact); ++kind) {
        const std::string_view word = combat_cue_word(static_cast<K>(kind));
        EXPECT_NE(word, "unknown") << kind;
        words.insert(word);
    }
    // The set drops duplicates, so two kinds with the same word would leave it smaller than the
    // number of kinds.
    EXPECT_EQ(words.size(), static_cast<std::size_t>(K::BombImpact) + 1);
}

}  // namespace
}  // namespace zorv_client
