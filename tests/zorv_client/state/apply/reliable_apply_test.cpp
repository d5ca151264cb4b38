/*
 * Checks what the client's state holds after reliable frames and local chat or warning lines: the
 * feed, the notice, the chat log, the spawn retry tick and the session and player ids. Most tests
 * build a state with make_state, pass frames to apply_reliable_frame or call a push method, then
 * read the state's fields. The feed is shared ground: rejects, notices, broadcasts and local lines
 * all land in it, keyed so that a repeated key is refused, and it stops growing at 96 entries.
 * Table tests build a fresh state or feed for each case, so no case sees what another left behind.
 * Tests of the chat log capture its lines and compare them with their line feeds.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using testing::CapturedDiagnostics;
using testing::feed_texts;
using testing::make_state;

// Without a detail the optional stays empty, which is a case of its own: the notice then falls
// back to the code, as in "rejected: chat_flood".
ServerReject reject(std::string_view code, std::optional<std::string> detail = std::nullopt) {
    ServerReject r;
    r.reason = ServerRejectCode::from_text(code);
    r.detail = std::move(detail);
    return r;
}

// The id becomes the key of the feed line, so passing the same id twice is how a test repeats a
// broadcast.
ServerChatMessage chat(std::string id, std::string callsign, ChatChannel channel, std::string text) {
    ServerChatMessage m;
    m.message_id = std::move(id);
    m.callsign = std::move(callsign);
    m.channel = channel;
    m.text = std::move(text);
    return m;
}

// The keys fill0, fill1 and so on differ within one call, so each push adds a line. A second call
// on the same state would reuse them, and those still in the feed would be refused.
void fill_feed(ClientState& state, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) state.push_message_feed_entry("fill" + std::to_string(i), 5, 2, "f");
}

// ------------------------------------------------------------------ feed

TEST(MessageFeed, KeysDeduplicateAndCapacityDropsTheOldest) {
    ClientState state = make_state();
    // Set by hand so the accepted push has something to undo: a new line brings the view back to
    // offset 0.
    state.feed.scroll_offset = 3;
    state.tick = 9;
    state.push_message_feed_entry("k", 2, 2, "first");
    state.push_message_feed_entry("k", 2, 2, "second");
    ASSERT_EQ(state.feed.entries().size(), 1u);
    // The first text stays: a push under a key the feed holds is refused, not taken as an update.
    EXPECT_EQ(state.feed.entries()[0].text, "first");
    EXPECT_EQ(state.feed.scroll_offset, 0u);
    EXPECT_EQ(state.feed.last_push_tick, 9u);

    state.feed.scroll_offset = 2;
    state.tick = 10;
    state.push_message_feed_entry("k", 2, 2, "again");  // refused: nothing changes
    EXPECT_EQ(state.feed.scroll_offset, 2u);
    EXPECT_EQ(state.feed.last_push_tick, 9u);

    // "k" and 95 more make exactly 96 lines, so nothing is dropped yet and "k" is still in front.
    fill_feed(state, 95);
    EXPECT_EQ(state.feed.entries().size(), 96u);
    EXPECT_EQ(state.feed.entries().front().key, "k");
    // One line over the capacity pushes out one line, the oldest: "k" goes and fill0 becomes the
    // front.
    state.push_message_feed_entry("97th", 2, 2, "x");
    EXPECT_EQ(state.feed.entries().size(), 96u);
    EXPECT_EQ(state.feed.entries().front().key, "fill0");
    EXPECT_EQ(state.feed.entries().back().key, "97th");
}

TEST(MessageFeed, ServerFeedLineUsesItsClassPlusTwo) {
    ClientState state = make_state();
    FeedMessage m;
    m.feed_id = "srv-1";
    m.feed_class = FeedClass::neutral;
    m.text = "hello";
    state.push_server_feed_message(m);
    ASSERT_EQ(state.feed.entries().size(), 1u);
    // The whole entry is compared, so the feed_id must arrive as the key and the text unchanged.
    EXPECT_EQ(state.feed.entries()[0], (MessageFeedEntry{"srv-1", "hello", 0, 2, 5}));
}

// Lines the client numbers itself each get a serial of their own, not the
// entry count, which a full feed keeps the same: a second line in the same
// tick of a full feed is kept beside the first.
TEST(MessageFeed, LinesOfOneTickAreAllKeptOnAFullFeed) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers. The number
        // makes the texts of the two calls differ; the last two cases ignore it, so even two lines
        // of equal text must both be kept.
        void (*push)(ClientState&, int);
    };
    const Case cases[] = {
        {"notice",
         [](ClientState& s, int i) { s.apply_reliable_frame({ServerNotice{"n" + std::to_string(i)}}); }},
        {"local warning", [](ClientState& s, int i) { s.push_local_warning("w" + std::to_string(i)); }},
        {"chat echo", [](ClientState& s, int i) { s.push_local_chat_submission(0, "c" + std::to_string(i)); }},
        {"reject", [](ClientState& s, int i) { s.apply_reliable_frame({reject("join_denied", "r" + std::to_string(i))}); }},
        {"arena full", [](ClientState& s, int) { s.apply_reliable_frame({reject("arena_full")}); }},
        {"making room", [](ClientState& s, int) { s.apply_reliable_frame({reject("making_room")}); }},
    };
    for (const Case& c : cases) {
        ClientState state = make_state();
        // The tick stands still over both pushes and the full feed keeps its size, so neither can
        // tell the two keys apart.
        state.tick = 50;
        fill_feed(state, 96);
        c.push(state, 1);
        c.push(state, 2);
        ASSERT_EQ(state.feed.entries().size(), 96u) << c.name;
        EXPECT_NE(state.feed.entries()[94].key, state.feed.entries()[95].key) << c.name;
        // The feed held fill0 to fill95, and two accepted lines push out fill0 and fill1. Had the
        // second been refused, fill1 would be in front while the keys at 94 and 95 would still
        // differ, so this check is the one that catches it.
        EXPECT_EQ(state.feed.entries()[0].key, "fill2") << c.name;
    }
}

// The broadcast takes the echo out and adds its own line, so the feed holds one line before and
// after it, though a local line has been made in between.
TEST(MessageFeed, EchoRemovedBeforeTheNextLineKeepsBothLines) {
    ClientState state = make_state();
    state.tick = 5;
    state.push_local_chat_submission(1, "hi");
    state.apply_reliable_frame({chat("m1", "Zed", ChatChannel::team, "hi")});
    state.push_local_warning("careful");
    state.push_local_warning("careful again");
    EXPECT_EQ(feed_texts(state), (std::vector<std::string>{"Zed: hi", "careful", "careful again"}));
}

// A replay's jump back to a tick leaves the feed as it stood then: the
// lines of later ticks go, and the fade counts from the newest line kept.
TEST(MessageFeed, DroppingTheLinesAfterATick) {
    struct Case {
        const char* name;
        std::uint32_t tick;
        std::vector<std::string> kept;
        std::uint32_t last_push_tick;
        std::size_t scroll_offset;
    };
    // Lines of the target tick itself stay: a jump to 7 keeps both t7a and t7b. The fade tick is
    // that of the newest line kept, not the target, so a jump to 6 gives 5, and an emptied feed
    // gives 0. The scroll offset returns to 0 only where a line was dropped.
    const Case cases[] = {
        {"before every line", 4, {}, 0, 0},
        {"between lines", 6, {"t5"}, 5, 0},
        {"at a tick of two lines", 7, {"t5", "t7a", "t7b"}, 7, 0},
        {"at the newest line", 9, {"t5", "t7a", "t7b", "t9"}, 9, 2},
        {"after every line", 12, {"t5", "t7a", "t7b", "t9"}, 9, 2},
    };
    for (const Case& c : cases) {
        MessageFeed feed;
        // The first element spells out the pair type, and the braced ones after it are converted
        // to that type.
        for (const auto& [key, tick] : {std::pair{"t5", 5u}, {"t7a", 7u}, {"t7b", 7u}, {"t9", 9u}})
            feed.push(key, 2, 2, key, tick);
        // Set after the pushes, so that none of them can have changed it.
        feed.scroll_offset = 2;
        feed.drop_lines_after(c.tick);
        std::vector<std::string> kept;
        for (const auto& entry : feed.entries()) kept.push_back(entry.key);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(feed.last_push_tick, c.last_push_tick) << c.name;
        EXPECT_EQ(feed.scroll_offset, c.scroll_offset) << c.name;
        // A line that went can come again when its tick is played again.
        EXPECT_EQ(feed.push("t9", 2, 2, "t9", 9), c.tick < 9) << c.name;
    }
}

// ------------------------------------------------------------------ chat

TEST(ReliableChat, BroadcastReplacesThePendingEchoAndLogs) {
    CapturedDiagnostics diag;
    ClientState state = make_state(diag);
    state.push_local_chat_submission(1, "hi");
    ASSERT_EQ(feed_texts(state), (std::vector<std::string>{"PILOT: hi"}));
    EXPECT_EQ(state.feed.entries()[0].kind, 1);
    EXPECT_EQ(state.feed.entries()[0].channel, 1);
    EXPECT_EQ(state.notice, "connecting");  // the echo leaves the notice alone

    // The broadcast carries another callsign than the echo (Zed, not PILOT) and still replaces it:
    // the sender's name plays no part in the match.
    state.apply_reliable_frame({chat("m1", "Zed", ChatChannel::team, "hi")});
    EXPECT_EQ(feed_texts(state), (std::vector<std::string>{"Zed: hi"}));
    EXPECT_EQ(state.feed.entries()[0].key, "m1");
    EXPECT_EQ(state.notice, "Zed: hi");
    // The log gives the length of the text, 2 bytes for "hi", and not the text. It holds this line
    // alone, so the local echo wrote none.
    EXPECT_EQ(*diag.lines, (std::vector<std::string>{
                               "client_chat_event phase=broadcast message_id=m1 channel=team text_bytes=2\n"}));
}

TEST(ReliableChat, EchoMatchNeedsTheSameChannelAndText) {
    ClientState state = make_state();
    state.push_local_chat_submission(0, "hi");
    state.push_local_chat_submission(1, "hi");
    state.push_local_chat_submission(1, "hi");
    state.apply_reliable_frame({chat("m1", "Zed", ChatChannel::team, "hi")});
    // One team echo removed (the oldest), the global one kept.
    EXPECT_EQ(feed_texts(state), (std::vector<std::string>{"PILOT: hi", "PILOT: hi", "Zed: hi"}));
    EXPECT_EQ(state.feed.entries()[0].channel, 0);
    EXPECT_EQ(state.feed.entries()[1].channel, 1);

    // No echo has this text, so none is removed and the feed grows from three lines to four.
    state.apply_reliable_frame({chat("m2", "Zed", ChatChannel::team, "other")});
    EXPECT_EQ(state.feed.entries().size(), 4u);

    // A repeated message id adds nothing but still sets the notice and
    // removes an echo.
    state.apply_reliable_frame({chat("m1", "Zed", ChatChannel::team, "hi")});
    // The second team echo is gone and the global one remains. The line of m1 keeps its place
    // ahead of "Zed: other" instead of moving to the end.
    EXPECT_EQ(feed_texts(state), (std::vector<std::string>{"PILOT: hi", "Zed: hi", "Zed: other"}));
}

TEST(ReliableChat, DisplayHandleNamesTheEchoUnlessBlank) {
    ClientState state = make_state();
    ServerAuthenticationAck ack;
    ack.handle_display = " Ace ";
    state.apply_reliable_frame({ack});
    // The handle is taken as sent, spaces included, hence the two spaces after the colon.
    EXPECT_EQ(state.notice, "authenticated:  Ace ");
    EXPECT_EQ(state.server_display_name, " Ace ");
    state.push_local_chat_submission(0, "x");
    ack.handle_display = "   ";
    state.apply_reliable_frame({ack});
    // A handle of spaces alone clears the earlier one instead of leaving it, so the next echo
    // falls back to the callsign. The line already in the feed keeps the name it was made with.
    EXPECT_FALSE(state.server_display_name);
    state.push_local_chat_submission(0, "y");
    EXPECT_EQ(feed_texts(state), (std::vector<std::string>{" Ace : x", "PILOT: y"}));
}

// ------------------------------------------------------------------ acks

TEST(ReliableAck, SpawnAssignmentEndsRetriesAndClearsTheReadouts) {
    ClientState state = make_state();
    // The retry and the readouts are filled first, so that the checks below can see them cleared.
    state.spawn_retry_tick = 40;
    state.incoming_damage_feedback = DamageFeedback{};
    state.outgoing_damage_feedback = DamageFeedback{};
    state.damage_feedback_tick = 3;
    ServerAck ack;
    // An ack with a spawn assignment makes its notice from the assignment, and this text must not
    // show.
    ack.detail = "ignored";
    ack.spawn_assignment = SpawnAssignment{"a1", "f1", "s2", "side_a"};
    state.apply_reliable_frame({ack});
    EXPECT_EQ(state.notice, "spawn accepted for a1 at f1:s2");
    EXPECT_FALSE(state.spawn_retry_tick);
    EXPECT_FALSE(state.incoming_damage_feedback);
    EXPECT_FALSE(state.outgoing_damage_feedback);
    EXPECT_FALSE(state.damage_feedback_tick);
}

TEST(ReliableAck, DetailDrivesTheChatLogAndTheBombCue) {
    struct Case {
        std::string detail;
        bool chat_line;
        bool bomb_cue;
    };
    // The match is on the start of the detail, up to and including the space or the bracket: "chat
    // accepted " and "bomb loaded (" count with nothing after them, while the same words without
    // that last character do not.
    const Case cases[] = {
        {"chat accepted m7", true, false},
        {"chat accepted ", true, false},
        {"chat accepted", false, false},
        {"bomb loaded (1/1)", false, true},
        {"bomb loaded (", false, true},
        {"bomb loaded", false, false},
        {"side selected", false, false},
    };
    for (const Case& c : cases) {
        CapturedDiagnostics diag;
        ClientState state = make_state(diag);
        ServerAck ack;
        ack.detail = c.detail;
        state.apply_reliable_frame({ack});
        EXPECT_EQ(state.notice, c.detail);
        // An ack speaks through the notice only; unlike a reject, it adds no feed line.
        EXPECT_TRUE(state.feed.entries().empty());
        EXPECT_EQ(diag.lines->size(), c.chat_line ? 1u : 0u) << c.detail;
        if (c.chat_line) {
            EXPECT_EQ(diag.lines->at(0), "client_chat_event phase=ack detail=" + c.detail + "\n");
        }
        const std::vector<CombatFeedbackCue> bomb{{CombatFeedbackCueKind::BombLoaded, 0}};
        EXPECT_EQ(state.combat_feedback_cues, c.bomb_cue ? bomb : std::vector<CombatFeedbackCue>{}) << c.detail;
    }
}

// ------------------------------------------------------------------ rejects

TEST(ReliableReject, NoticesFeedKindsAndChatLogByCode) {
    struct Case {
        ServerReject message;
        std::string notice;
        std::uint8_t kind;
        std::string error_line;  // empty: none
    };
    // Codes with a fixed text ignore the detail, so "x" never shows. The others show "rejected: "
    // and the detail, or the code when there is none. A chat log line is expected where "chat"
    // stands in the detail ("no chat today") or in the code (chat_flood), and its detail is left
    // empty when none was sent.
    const Case cases[] = {
        {reject("client_update_required", "x"), std::string(kUpdateRequiredText), 3, ""},
        {reject("protocol_version_unsupported"), std::string(kUpdateRequiredText), 3, ""},
        {reject("arena_full", "x"), std::string(kArenaFullText), 3, ""},
        {reject("making_room"), std::string(kMakingRoomText), 4, ""},
        {reject("join_denied", "closed for maintenance"), "rejected: closed for maintenance", 3, ""},
        {reject("join_denied", "no chat today"), "rejected: no chat today", 3,
         "client_chat_event phase=rejected code=join_denied detail=no chat today\n"},
        {reject("chat_flood"), "rejected: chat_flood", 3, "client_chat_event phase=rejected code=chat_flood detail=\n"},
        {reject("join_denied"), "rejected: join_denied", 3, ""},
    };
    for (const Case& c : cases) {
        CapturedDiagnostics diag;
        ClientState state = make_state(diag);
        state.tick = 12;
        state.apply_reliable_frame({c.message});
        EXPECT_EQ(state.notice, c.notice);
        EXPECT_EQ(state.notice_tick, 12u);
        ASSERT_EQ(state.feed.entries().size(), 1u) << c.notice;
        EXPECT_EQ(state.feed.entries()[0].text, c.notice);
        EXPECT_EQ(state.feed.entries()[0].kind, c.kind) << c.notice;
        EXPECT_EQ(state.feed.entries()[0].channel, 2);
        EXPECT_EQ(*diag.lines, c.error_line.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.error_line})
            << c.notice;
    }
}

TEST(ReliableReject, MakingRoomArmsTheRetrySaturatingAndArenaFullEndsIt) {
    ClientState state = make_state();
    // The retry is due 30 ticks on, and 4294967280 + 30 passes the largest 32-bit value,
    // 4294967295. A wrapped sum would be 14, far behind the current tick, so the result is held at
    // the maximum.
    state.tick = 4294967280u;
    state.apply_reliable_frame({reject("making_room")});
    EXPECT_EQ(state.spawn_retry_tick, std::numeric_limits<std::uint32_t>::max());
    // Spelled out here, where the table above compares with the constant, so a change of the
    // wording itself is noticed.
    EXPECT_EQ(state.notice, "Making room... bots are leaving; spawn will retry automatically.");
    ASSERT_EQ(state.feed.entries().size(), 1u);
    EXPECT_EQ(state.feed.entries()[0].kind, 4);
    EXPECT_EQ(state.feed.entries()[0].channel, 2);

    state.tick = 100;
    state.apply_reliable_frame({reject("making_room")});
    // A later reject sets the retry anew from the current tick, 100 + 30, even when that is lower
    // than the tick already armed.
    EXPECT_EQ(state.spawn_retry_tick, 130u);
    state.apply_reliable_frame({reject("arena_full")});
    EXPECT_FALSE(state.spawn_retry_tick);
}

TEST(ReliableReject, SpawnRejectionUpdatesTheAvailabilityField) {
    ClientState state = make_state();
    WorldRuntimeFieldSnapshot f1, f2;
    f1.field_id = "f1";
    f1.spawn_slot_capacity = 4;
    f1.available_spawn_slot_count = 0;
    f2.field_id = "f2";
    state.world.fields = {f1, f2};

    ServerReject r = reject("field_full", "hidden detail");
    // The rejection names f1 but the availability names f2, to tell apart which id is used where:
    // the notice speaks of f1, while the counts (capacity 8, available 3, reserved 1, occupied 4)
    // go to f2.
    r.spawn_rejection = SpawnRejection{"f1", std::nullopt, true, false, SpawnFieldAvailability{"f2", 8, 3, 1, 4}};
    state.apply_reliable_frame({r});

    EXPECT_EQ(state.notice, "rejected: field_full for f1 (3/8 slots available)");
    // Compared whole: the field named in the rejection is left as it was.
    EXPECT_EQ(state.world.fields[0], f1);
    EXPECT_EQ(state.world.fields[1].spawn_slot_capacity, 8u);
    EXPECT_EQ(state.world.fields[1].available_spawn_slot_count, 3u);
    EXPECT_EQ(state.world.fields[1].reserved_spawn_slot_count, 1u);
    EXPECT_EQ(state.world.fields[1].occupied_spawn_slot_count, 4u);

    // With no availability the notice loses its slot counts. The detail still does not show, as a
    // spawn rejection is described by its code and field.
    r.spawn_rejection->availability.reset();
    state.apply_reliable_frame({r});
    EXPECT_EQ(state.notice, "rejected: field_full for f1");
}

// ------------------------------------------------------------------ the rest

TEST(ReliableOther, AuthRejectLeaderboardNoticeAndLifecycle) {
    ClientState state = make_state();
    ServerAuthenticationReject auth;
    auth.code = ServerRejectCode::from_text("access_token_expired");
    state.apply_reliable_frame({auth});
    EXPECT_EQ(state.notice, "authentication rejected: access_token_expired");
    auth.code = ServerRejectCode::from_text("client_update_required");
    state.apply_reliable_frame({auth});
    EXPECT_EQ(state.notice, kUpdateRequiredText);
    // Authentication rejects set the notice but add no feed line, not even for the update text
    // that a server reject would also put in the feed.
    EXPECT_TRUE(state.feed.entries().empty());

    LeaderboardSnapshot board;
    board.rows.resize(3);
    state.apply_reliable_frame({board});
    EXPECT_EQ(state.notice, "leaderboard updated: 3 rows");
    EXPECT_EQ(state.leaderboard.size(), 3u);

    state.apply_reliable_frame({ServerNotice{"maintenance at noon"}});
    EXPECT_EQ(state.notice, "maintenance at noon");
    ASSERT_EQ(state.feed.entries().size(), 1u);
    EXPECT_EQ(state.feed.entries()[0].kind, 4);

    // On a join the detail is the player's id, not a message, so the notice stays as it was.
    state.apply_reliable_frame({SessionLifecycleNotice{"s1", SessionLifecycleState::joined, "p7"}});
    EXPECT_EQ(state.session_id, "s1");
    EXPECT_EQ(state.local_player_id, "p7");
    EXPECT_EQ(state.notice, "maintenance at noon");

    // On leaving, the detail is the text for the notice. The session id follows the frame, but the
    // player id of the earlier join is kept.
    state.apply_reliable_frame({SessionLifecycleNotice{"s2", SessionLifecycleState::left, "bye"}});
    EXPECT_EQ(state.session_id, "s2");
    EXPECT_EQ(state.local_player_id, "p7");
    EXPECT_EQ(state.notice, "bye");

    // A join without an id clears the old one, so p7 is not carried into the new session, and the
    // label goes to "joining".
    state.apply_reliable_frame({SessionLifecycleNotice{"s3", SessionLifecycleState::joined, std::nullopt}});
    EXPECT_FALSE(state.local_player_id);
    EXPECT_EQ(state.player_state_label(), "joining");

    // A capture status carries no session, so the session id must come through unchanged.
    state.apply_reliable_frame({ReplayCaptureStatus{}});
    EXPECT_EQ(state.session_id, "s3");
}

}  // namespace
}  // namespace zorv_client::state
