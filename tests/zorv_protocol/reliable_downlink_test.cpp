/*
 * Checks how messages on the reliable downlink are read, from the innermost records up to whole
 * length-prefixed frames. Early tests feed tables of JSON text to one record at a time and compare
 * a compact dump or an error text. Later ones read the tagged message union, wrap it in a
 * versioned envelope, decode it from bytes, and finally run the probe program on similar input.
 * Array length, defaults, nulls and enum words are the recurring themes, and dumps list keys in
 * record order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tests/zorv_protocol/probe_run.hpp"
#include "support/read_table.hpp"
#include "zorv_protocol/codec.hpp"
#include "zorv_protocol/frame_codec.hpp"
#include "zorv_protocol/reliable_downlink.hpp"

namespace {

using namespace zorv_protocol;
using zorv_test::check_fails;
using zorv_test::check_reads;

// The correlation id may be missing from an object but not from an array: [] fails at index 0 with
// length 0, and [null] gets one element further and fails at detail. The assignment, last in the
// record, may be left off in both forms.
TEST(ServerAckReading, Cases) {
    constexpr std::string_view bare = R"({"correlation_id":null,"detail":"ok","spawn_assignment":null})";
    check_reads<ServerAck>({
        {R"({"detail":"ok"})", bare},
        {R"({"correlation_id":null,"detail":"ok","spawn_assignment":null,"extra":[{"x":[1]}]})", bare},
        {R"([null,"ok"])", bare},
        {R"(["c1","placed",["a1","f1","s1"]])",
         R"({"correlation_id":"c1","detail":"placed","spawn_assignment":)"
         R"({"aircraft_id":"a1","field_id":"f1","slot_id":"s1","side_id":null}})"},
        {R"({"spawn_assignment":{"aircraft_id":"a1","field_id":"f1","slot_id":"s1"}})",
         "error: missing field `detail`"},
        {R"({"detail":null})", "error: invalid type: null, expected a string"},
        {"[null]", "error: invalid length 1, expected struct ServerAck with 3 elements"},
        {"[]", "error: invalid length 0, expected struct ServerAck with 3 elements"},
        {R"({"detail":"a","detail":"a"})", "error: duplicate field `detail`"},
        {"7", "error: invalid type: integer `7`, expected struct ServerAck"},
    });
    // One element more than the record has must fail; no error text is pinned for it.
    check_fails<ServerAck>({R"([null,"ok",null,1])"});
}

TEST(SpawnAssignmentReading, Cases) {
    check_reads<SpawnAssignment>({
        {R"(["a1","f1","s1"])", R"({"aircraft_id":"a1","field_id":"f1","slot_id":"s1","side_id":null})"},
        {R"({"side_id":"red","slot_id":"s1","field_id":"f1","aircraft_id":"a1"})",
         R"({"aircraft_id":"a1","field_id":"f1","slot_id":"s1","side_id":"red"})"},
        {R"(["a1","f1"])", "error: invalid length 2, expected struct SpawnAssignment with 4 elements"},
        {R"({"aircraft_id":"a1","field_id":"f1"})", "error: missing field `slot_id`"},
    });
}

// The reason is an open set of words: an unfamiliar or empty text reads and keeps its spelling,
// while a number or null is refused. The nested rejection is given as an array of four, so its own
// last member, the availability, falls back to null inside an outer record given in full.
TEST(ServerRejectReading, Cases) {
    check_reads<ServerReject>({
        {R"({"reason":"field_full"})",
         R"({"correlation_id":null,"reason":"field_full","detail":null,"spawn_rejection":null})"},
        {R"({"reason":"Field_Full","detail":null,"correlation_id":null})",
         R"({"correlation_id":null,"reason":"Field_Full","detail":null,"spawn_rejection":null})"},
        {R"({"reason":""})", R"({"correlation_id":null,"reason":"","detail":null,"spawn_rejection":null})"},
        {R"([null,"arena_full"])",
         R"({"correlation_id":null,"reason":"arena_full","detail":null,"spawn_rejection":null})"},
        {R"(["c","field_full","full",["f1",null,true,false]])",
         R"({"correlation_id":"c","reason":"field_full","detail":"full","spawn_rejection":)"
         R"({"field_id":"f1","side_id":null,"selected_field_full":true,"all_same_side_spawn_fields_full":false,)"
         R"("availability":null}})"},
        {R"({"detail":"x"})", "error: missing field `reason`"},
        {R"({"reason":17})", "error: invalid type: integer `17`, expected a string"},
        {R"({"reason":null})", "error: invalid type: null, expected a string"},
        {"[null]", "error: invalid length 1, expected struct ServerReject with 4 elements"},
    });
    // The table compares dumps, which show just the text. This looks at the kind too, since
    // Field_Full must not be folded to field_full.
    auto reject = from_json<ServerReject>(R"({"reason":"Field_Full"})");
    ASSERT_TRUE(reject);
    EXPECT_EQ(reject->reason.kind(), ServerRejectCode::Kind::other);
    EXPECT_EQ(reject->reason.text(), "Field_Full");
}

// Both ["f1"] and ["f1",null] report length 2. The side takes its default when the array ends, so
// the shorter text also gets as far as the flag at index 2 before it fails. With three elements
// the failure moves to the second flag and the length to 3.
TEST(SpawnRejectionReading, Cases) {
    // The dump of the nested availability, kept apart so that it can be spliced into the outer
    // record's dump, which then needs one more closing brace.
    constexpr std::string_view counts =
        R"({"field_id":"f1","spawn_slot_capacity":4,"available_spawn_slot_count":0,)"
        R"("reserved_spawn_slot_count":1,"occupied_spawn_slot_count":3})";
    check_reads<SpawnRejection>({
        {R"(["f1",null,true,true])",
         R"({"field_id":"f1","side_id":null,"selected_field_full":true,"all_same_side_spawn_fields_full":true,)"
         R"("availability":null})"},
        {R"({"all_same_side_spawn_fields_full":false,"selected_field_full":true,"field_id":"f1","side_id":"red",)"
         R"("availability":["f1",4,0,1,3]})",
         std::string(R"({"field_id":"f1","side_id":"red","selected_field_full":true,)"
                     R"("all_same_side_spawn_fields_full":false,"availability":)") +
             std::string(counts) + "}"},
        {R"(["f1"])", "error: invalid length 2, expected struct SpawnRejection with 5 elements"},
        {R"(["f1",null])", "error: invalid length 2, expected struct SpawnRejection with 5 elements"},
        {R"(["f1",null,true])", "error: invalid length 3, expected struct SpawnRejection with 5 elements"},
        {R"({"field_id":"f1","selected_field_full":1,"all_same_side_spawn_fields_full":true})",
         "error: invalid type: integer `1`, expected a boolean"},
        {R"({"field_id":"f1","selected_field_full":true})", "error: missing field `all_same_side_spawn_fields_full`"},
    });
}

// The counts are not checked against each other: a capacity of 0 next to 4294967295 available
// slots reads. When several members are missing the error names the first in record order, so a
// text with just the available count complains of field_id. A whole number outside u32 is an
// invalid value, whereas 1.5 and "1" are invalid types.
TEST(SpawnFieldAvailabilityReading, Cases) {
    check_reads<SpawnFieldAvailability>({
        {R"(["f1",0,4294967295,0,0])",
         R"({"field_id":"f1","spawn_slot_capacity":0,"available_spawn_slot_count":4294967295,)"
         R"("reserved_spawn_slot_count":0,"occupied_spawn_slot_count":0})"},
        {R"({"available_spawn_slot_count":1})", "error: missing field `field_id`"},
        {R"({"field_id":"f1"})", "error: missing field `spawn_slot_capacity`"},
        {R"(["f1",1,2,3])", "error: invalid length 4, expected struct SpawnFieldAvailability with 5 elements"},
        {R"(["f1",-1,0,0,0])", "error: invalid value: integer `-1`, expected u32"},
        {R"(["f1",4294967296,0,0,0])", "error: invalid value: integer `4294967296`, expected u32"},
        {R"(["f1",1.5,0,0,0])", "error: invalid type: floating point `1.5`, expected u32"},
        {R"(["f1","1",0,0,0])", R"(error: invalid type: string "1", expected u32)"},
    });
}

// An avatar of {} differs from no avatar: it reads as a snapshot whose image_url is null, where a
// missing one dumps as null itself. An array may stop after the sixth element, since the token and
// avatar have defaults, but the leading correlation id must be present.
TEST(ServerAuthenticationAckReading, Cases) {
    constexpr std::string_view minimal =
        R"({"correlation_id":null,"account_id":7,"handle_display":"Ace","handle_normalized":"ace",)"
        R"("client_version":"0.3.2","authenticated_at":"t","local_resume_token":null,"avatar":null})";
    // 18446744073709551615 is the largest account id. One more does not fit in 64 bits, so the
    // number is carried as floating point and fails as a wrong type, printed in rounded form; -1
    // still counts as an integer and fails as an invalid value.
    check_reads<ServerAuthenticationAck>({
        {R"({"account_id":7,"handle_display":"Ace","handle_normalized":"ace","client_version":"0.3.2",)"
         R"("authenticated_at":"t"})",
         minimal},
        {R"({"account_id":7,"handle_display":"Ace","handle_normalized":"ace","client_version":"0.3.2",)"
         R"("authenticated_at":"t","correlation_id":null,"local_resume_token":null,"avatar":null})",
         minimal},
        {R"([null,7,"Ace","ace","0.3.2","t"])", minimal},
        {R"(["c",18446744073709551615,"Ace","ace","0.3.2","t","r",{}])",
         R"({"correlation_id":"c","account_id":18446744073709551615,"handle_display":"Ace","handle_normalized":"ace",)"
         R"("client_version":"0.3.2","authenticated_at":"t","local_resume_token":"r","avatar":{"image_url":null}})"},
        {R"([null,0,"Ace","ace","0.3.2","t",null,["https://x/a.png"]])",
         R"({"correlation_id":null,"account_id":0,"handle_display":"Ace","handle_normalized":"ace",)"
         R"("client_version":"0.3.2","authenticated_at":"t","local_resume_token":null,)"
         R"("avatar":{"image_url":"https://x/a.png"}})"},
        {R"([null,7,"Ace","ace","0.3.2"])",
         "error: invalid length 5, expected struct ServerAuthenticationAck with 8 elements"},
        {"[]", "error: invalid length 0, expected struct ServerAuthenticationAck with 8 elements"},
        {R"({"account_id":7,"handle_normalized":"ace","client_version":"0.3.2"})",
         "error: missing field `handle_display`"},
        {R"([null,18446744073709551616,"Ace","ace","0.3.2","t"])",
         "error: invalid type: floating point `18446744073709552000.0`, expected u64"},
        {R"([null,-1,"Ace","ace","0.3.2","t"])", "error: invalid value: integer `-1`, expected u64"},
        {R"([null,"7","Ace","ace","0.3.2","t"])", R"(error: invalid type: string "7", expected u64)"},
        {R"([null,7,"Ace","ace","0.3.2","t",null,5])",
         "error: invalid type: integer `5`, expected struct AccountAvatarSnapshot"},
    });
}

// With its single member optional, this record reads from an empty object and an empty array
// alike. Repeating the key is an error even when both values agree.
TEST(AccountAvatarSnapshotReading, Cases) {
    check_reads<AccountAvatarSnapshot>({
        {"{}", R"({"image_url":null})"},
        {"[]", R"({"image_url":null})"},
        {R"({"image_url":null})", R"({"image_url":null})"},
        {R"(["u"])", R"({"image_url":"u"})"},
        {R"({"image_url":"u","image_url":"u"})", "error: duplicate field `image_url`"},
    });
    check_fails<AccountAvatarSnapshot>({R"(["u","v"])"});
}

// A code outside the known list, such as brand_new_code, reads and keeps its text, so a new code
// does not break reading.
TEST(ServerAuthenticationRejectReading, Cases) {
    check_reads<ServerAuthenticationReject>({
        {R"({"code":"client_update_required"})",
         R"({"correlation_id":null,"code":"client_update_required","detail":null})"},
        {R"([null,"brand_new_code"])", R"({"correlation_id":null,"code":"brand_new_code","detail":null})"},
        {R"(["c","access_token_expired","later"])",
         R"({"correlation_id":"c","code":"access_token_expired","detail":"later"})"},
        {"[null]", "error: invalid length 1, expected struct ServerAuthenticationReject with 3 elements"},
        {R"({"detail":"x"})", "error: missing field `code`"},
        {R"({"code":null})", "error: invalid type: null, expected a string"},
    });
    auto reject = from_json<ServerAuthenticationReject>(R"({"code":"protocol_version_unsupported"})");
    ASSERT_TRUE(reject);
    // Equality with a code built from the kind shows that the word was recognised; a dump would
    // look the same for an unknown word.
    EXPECT_EQ(reject->code, ServerRejectCode(ServerRejectCode::Kind::protocol_version_unsupported));
}

// A missing channel reads as global. In an array the channel and audience both take defaults, so
// four elements and six elements fail at the same place: the text at index 6, reported as length
// 6. Adding the text moves the failure to created_at and the length to 7.
TEST(ServerChatMessageReading, Cases) {
    // Three spellings lead here: the channel left out, the audience given as null, and the channel
    // as a one-key object, {"global":null}, which is accepted in place of the plain word.
    constexpr std::string_view global =
        R"({"message_id":"m","session_id":"s","account_id":3,"callsign":"Ace","channel":"global",)"
        R"("audience_side_id":null,"text":"hi","created_at":"t"})";
    check_reads<ServerChatMessage>({
        {R"({"message_id":"m","session_id":"s","account_id":3,"callsign":"Ace","text":"hi","created_at":"t"})",
         global},
        {R"({"message_id":"m","session_id":"s","account_id":3,"callsign":"Ace","text":"hi","created_at":"t",)"
         R"("audience_side_id":null})",
         global},
        {R"(["m","s",3,"Ace","team","red","hi","t"])",
         R"({"message_id":"m","session_id":"s","account_id":3,"callsign":"Ace","channel":"team",)"
         R"("audience_side_id":"red","text":"hi","created_at":"t"})"},
        {R"(["m","s",3,"Ace",{"global":null},null,"hi","t"])", global},
        {R"(["m","s",3,"Ace","Team",null,"hi","t"])", "error: unknown variant `Team`, expected `global` or `team`"},
        {R"(["m","s",3,"Ace"])", "error: invalid length 6, expected struct ServerChatMessage with 8 elements"},
        {R"(["m","s",3,"Ace","team",null])",
         "error: invalid length 6, expected struct ServerChatMessage with 8 elements"},
        {R"(["m","s",3,"Ace","team",null,"hi"])",
         "error: invalid length 7, expected struct ServerChatMessage with 8 elements"},
        {R"({"message_id":"m","account_id":3})", "error: missing field `session_id`"},
        {R"(["m","s",-3,"Ace","team",null,"hi","t"])", "error: invalid value: integer `-3`, expected u64"},
    });
    // The default channel covers a missing key and not a null one, so this must fail.
    check_fails<ServerChatMessage>({
        R"({"message_id":"m","session_id":"s","account_id":3,"callsign":"Ace","channel":null,"text":"hi",)"
        R"("created_at":"t"})",
    });
}

// An empty detail is a value and reads, while an empty array lacks the element. The message says
// "1 element" in the singular for a record of one member.
TEST(ServerNoticeReading, Cases) {
    check_reads<ServerNotice>({
        {R"({"detail":""})", R"({"detail":""})"},
        {R"(["welcome"])", R"({"detail":"welcome"})"},
        {"{}", "error: missing field `detail`"},
        {"[]", "error: invalid length 0, expected struct ServerNotice with 1 element"},
        {R"({"detail":5})", "error: invalid type: integer `5`, expected a string"},
    });
}

// The detail may be absent from an object, but an array has to carry it, if only as null:
// ["s","joined"] fails with length 2. ServerAck is laxer, as its last member may be left off an
// array too.
TEST(SessionLifecycleNoticeReading, Cases) {
    check_reads<SessionLifecycleNotice>({
        {R"({"session_id":"s","state":"joined","detail":null})",
         R"({"session_id":"s","state":"joined","detail":null})"},
        {R"({"state":"left","session_id":"s"})", R"({"session_id":"s","state":"left","detail":null})"},
        {R"(["s","resumed","p-9"])", R"({"session_id":"s","state":"resumed","detail":"p-9"})"},
        {R"(["s","joined"])", "error: invalid length 2, expected struct SessionLifecycleNotice with 3 elements"},
        {R"(["s","Joined",null])",
         "error: unknown variant `Joined`, expected one of `created`, `joined`, `left`, `closed`, `resumed`"},
        {R"({"session_id":"s"})", "error: missing field `state`"},
    });
}

// Wire words are lower case and log names capitalised. The two are not interchangeable: Joined
// does not read as a state.
TEST(SessionLifecycleState, WordsAndLogNames) {
    struct Case {
        std::string_view word;
        SessionLifecycleState state;
        std::string_view log;
    };
    for (const auto& c : {Case{"created", SessionLifecycleState::created, "Created"},
                          Case{"joined", SessionLifecycleState::joined, "Joined"},
                          Case{"left", SessionLifecycleState::left, "Left"},
                          Case{"closed", SessionLifecycleState::closed, "Closed"},
                          Case{"resumed", SessionLifecycleState::resumed, "Resumed"}}) {
        auto state = from_json<SessionLifecycleState>("\"" + std::string(c.word) + "\"");
        ASSERT_TRUE(state);
        EXPECT_EQ(*state, c.state);
        EXPECT_EQ(log_name(c.state), c.log);
    }
}

// Ranks are u32 and the kill and death totals u64, and the largest values of both must read. A
// repeated key is reported ahead of members that are missing altogether: the duplicate callsign
// wins although account_id never appears.
TEST(LeaderboardReading, Cases) {
    constexpr std::string_view row =
        R"({"rank":4294967295,"account_id":1,"callsign":"Ace","kills":18446744073709551615,)"
        R"("deaths":18446744073709551615})";
    check_reads<LeaderboardRow>({
        {R"([4294967295,1,"Ace",18446744073709551615,18446744073709551615])", row},
        {R"({"deaths":18446744073709551615,"kills":18446744073709551615,"callsign":"Ace","account_id":1,)"
         R"("rank":4294967295,"score":99})",
         row},
        {R"([1,1,"Ace",0])", "error: invalid length 4, expected struct LeaderboardRow with 5 elements"},
        {R"([4294967296,1,"Ace",0,0])", "error: invalid value: integer `4294967296`, expected u32"},
        {R"([-1,1,"Ace",0,0])", "error: invalid value: integer `-1`, expected u32"},
        {R"([1,1,null,0,0])", "error: invalid type: null, expected a string"},
        {R"({"rank":1,"callsign":"A","callsign":"A"})", "error: duplicate field `callsign`"},
        {R"({"callsign":"A"})", "error: missing field `rank`"},
    });
    // In the array form the outer brackets are the snapshot, the next pair its rows and the inner
    // ones a row each. Rows keep the order they came in, with ranks 2, 2, 1 neither sorted nor
    // checked for repeats. A short row fails under the row's name, not the snapshot's, and null
    // does not stand for an empty list.
    check_reads<LeaderboardSnapshot>({
        {R"({"rows":[]})", R"({"rows":[]})"},
        {R"([[[2,5,"B",0,1],[2,6,"C",0,0],[1,7,"D",3,0]]])",
         R"({"rows":[{"rank":2,"account_id":5,"callsign":"B","kills":0,"deaths":1},)"
         R"({"rank":2,"account_id":6,"callsign":"C","kills":0,"deaths":0},)"
         R"({"rank":1,"account_id":7,"callsign":"D","kills":3,"deaths":0}]})"},
        {R"({"rows":null})", "error: invalid type: null, expected a sequence"},
        {"{}", "error: missing field `rows`"},
        {"[]", "error: invalid length 0, expected struct LeaderboardSnapshot with 1 element"},
        {R"({"rows":[[1,1,"A",0,0],[1,1,"A",0]]})",
         "error: invalid length 4, expected struct LeaderboardRow with 5 elements"},
    });
}

// The defaults of every key but the two required ones.
constexpr std::string_view replay_defaults =
    R"("capture_id":null,"label":null,"frames_captured":0,"frames_dropped":0,"writer_queue_depth":0,)"
    R"("writer_queue_capacity":0,"writer_queue_high_water":0,"bytes_written":0,"bytes_uploaded":0,)"
    R"("latest_chunk_path":null,"local_manifest_path":null,"s3_manifest_uri":null,"final_manifest_sha256":null,)"
    R"("degraded":false,"failure":null,"auto_configured_mode":"manual","auto_state":"disabled",)"
    R"("capture_origin":null,"auto_human_threshold":0,"qualifying_human_count":0,"auto_stop_grace_seconds":0,)"
    R"("auto_finalization_timeout_seconds":0,"auto_grace_remaining_ms":null,"auto_finalization_remaining_ms":null,)"
    R"("auto_runtime_override_enabled":null,"auto_runtime_override_process_local":false,"auto_rearm_policy":null,)"
    R"("auto_last_transition_reason":null,"auto_last_error":null,"stop_requested_unix_ms":null,)"
    R"("terminal_unix_ms":null,"stop_to_terminal_ms":null,"writer_queue_depth_at_stop":0,)"
    R"("outstanding_finalizer_jobs_at_stop":0,"final_chunk_bytes":0,"manifest_bytes":0,)"
    R"("s3_upload_duration_ms":0,"s3_upload_errors":0})";

// Forty values in key order, every one away from its default.
constexpr std::string_view replay_full_array =
    R"(["s","degraded","c","l",18446744073709551615,2,4294967295,4,5,6,7,"p1","p2","u","h",true,"f",)"
    R"("human-threshold","faulted","automatic",8,9,10,11,12,13,false,true,"require_new_crossing","why","err",)"
    R"(-9223372036854775808,-1,14,15,16,17,18,19,20])";
// The dump expected from replay_full_array, value for value, so the two have to be changed
// together. It includes the largest u64 and u32 and, for the stop request time, the smallest
// signed 64-bit value.
constexpr std::string_view replay_full =
    R"({"session_id":"s","state":"degraded","capture_id":"c","label":"l","frames_captured":18446744073709551615,)"
    R"("frames_dropped":2,"writer_queue_depth":4294967295,"writer_queue_capacity":4,"writer_queue_high_water":5,)"
    R"("bytes_written":6,"bytes_uploaded":7,"latest_chunk_path":"p1","local_manifest_path":"p2",)"
    R"("s3_manifest_uri":"u","final_manifest_sha256":"h","degraded":true,"failure":"f",)"
    R"("auto_configured_mode":"human-threshold","auto_state":"faulted","capture_origin":"automatic",)"
    R"("auto_human_threshold":8,"qualifying_human_count":9,"auto_stop_grace_seconds":10,)"
    R"("auto_finalization_timeout_seconds":11,"auto_grace_remaining_ms":12,"auto_finalization_remaining_ms":13,)"
    R"("auto_runtime_override_enabled":false,"auto_runtime_override_process_local":true,)"
    R"("auto_rearm_policy":"require_new_crossing","auto_last_transition_reason":"why","auto_last_error":"err",)"
    R"("stop_requested_unix_ms":-9223372036854775808,"terminal_unix_ms":-1,"stop_to_terminal_ms":14,)"
    R"("writer_queue_depth_at_stop":15,"outstanding_finalizer_jobs_at_stop":16,"final_chunk_bytes":17,)"
    R"("manifest_bytes":18,"s3_upload_duration_ms":19,"s3_upload_errors":20})";

// The two state enums have their own words: armed is an auto_state but not a state, and complete
// the reverse. Spelling is exact down to the separator, with a hyphen in human-threshold and an
// underscore in immediate_presence. Null is accepted where the default is null, as for
// capture_origin, and refused for frames_captured and degraded. The unix times may be negative,
// but stop_to_terminal_ms may not.
TEST(ReplayCaptureStatusReading, Cases) {
    // replay_defaults starts in the middle of an object and brings its own closing brace, so this
    // prefix supplies the opening brace and the two required keys.
    const std::string active = R"({"session_id":"s","state":"active",)" + std::string(replay_defaults);
    check_reads<ReplayCaptureStatus>({
        {R"({"session_id":"s","state":"active"})", active},
        {R"(["s","active"])", active},
        {R"({"state":"active","session_id":"s","capture_id":null,"capture_origin":null,)"
         R"("auto_runtime_override_enabled":null,"unknown":{"deep":[1,2,{"x":null}]}})",
         active},
        {replay_full_array, replay_full},
        {R"(["s"])", "error: invalid length 1, expected struct ReplayCaptureStatus with 40 elements"},
        {"[]", "error: invalid length 0, expected struct ReplayCaptureStatus with 40 elements"},
        {R"({"state":"active"})", "error: missing field `session_id`"},
        {"{}", "error: missing field `session_id`"},
        {R"({"session_id":"s"})", "error: missing field `state`"},
        {R"({"session_id":"s","state":"Active"})",
         "error: unknown variant `Active`, expected one of `inactive`, `active`, `finalizing`, `complete`, "
         "`degraded`, `failed`"},
        {R"({"session_id":"s","state":"armed"})",
         "error: unknown variant `armed`, expected one of `inactive`, `active`, `finalizing`, `complete`, "
         "`degraded`, `failed`"},
        {R"({"session_id":"s","state":"active","auto_state":"complete"})",
         "error: unknown variant `complete`, expected one of `disabled`, `armed`, `active`, `grace`, `finalizing`, "
         "`suppressed`, `faulted`"},
        {R"({"session_id":"s","state":"active","auto_configured_mode":"human_threshold"})",
         "error: unknown variant `human_threshold`, expected `manual` or `human-threshold`"},
        {R"({"session_id":"s","state":"active","capture_origin":"Operator"})",
         "error: unknown variant `Operator`, expected `operator` or `automatic`"},
        {R"({"session_id":"s","state":"active","auto_rearm_policy":"immediate-presence"})",
         "error: unknown variant `immediate-presence`, expected `immediate_presence` or `require_new_crossing`"},
        {R"({"session_id":"s","state":"active","frames_captured":null})",
         "error: invalid type: null, expected u64"},
        {R"({"session_id":"s","state":"active","degraded":null})", "error: invalid type: null, expected a boolean"},
        {R"({"session_id":"s","state":"active","writer_queue_depth":4294967296})",
         "error: invalid value: integer `4294967296`, expected u32"},
        {R"({"session_id":"s","state":"active","stop_to_terminal_ms":-1})",
         "error: invalid value: integer `-1`, expected u64"},
        {R"({"session_id":"s","state":"active","label":"a","label":"a"})", "error: duplicate field `label`"},
    });
    // Inserting at size() - 1 puts the extra element just before the closing bracket, giving 41
    // elements where the record has 40.
    const std::string forty_one = std::string(replay_full_array).insert(replay_full_array.size() - 1, ",0");
    // Null is not a way to ask for the default: auto_state falls back to disabled when missing but
    // fails when null.
    check_fails<ReplayCaptureStatus>({forty_one, R"({"session_id":"s","state":"active","auto_state":null})",
                                      R"({"session_id":"s","state":null})"});
}

// The array grows by one element per pass and is read each time, so a member that fails to default
// shows up at the length where it is left off.
TEST(ReplayCaptureStatusReading, DefaultsTakenAtEveryArrayLength) {
    // Every prefix of the full array from 2 elements on reads; each value
    // left off takes its default.
    auto full = from_json<ReplayCaptureStatus>(replay_full_array);
    ASSERT_TRUE(full);
    // Left without its closing bracket, which is added for each read, so that more elements can be
    // appended.
    std::string prefix = R"(["s","degraded")";
    // The extra 1 skips the comma after the second element, leaving rest at the third, "c".
    auto rest = std::string_view(replay_full_array).substr(prefix.size() + 1);
    for (std::size_t n = 2; n <= 40; ++n) {
        auto status = from_json<ReplayCaptureStatus>(prefix + "]");
        ASSERT_TRUE(status) << n << ": " << status.error().message();
        EXPECT_EQ(status->state, ReplayCaptureState::degraded);
        // degraded is the 16th element, so it is false up to 15 elements and takes the array's
        // true from 16 on.
        EXPECT_EQ(status->degraded, n > 15) << n;
        EXPECT_EQ(status->s3_upload_errors, n == 40 ? 20u : 0u);
        if (n == 40) {
            EXPECT_EQ(*status, *full);
        }
        // Append the next element (elements hold no commas of their own).
        std::size_t comma = rest.find_first_of(",]");
        // For n = 2, rest starts with "c", so comma is 3, prefix gains the comma and "c", and rest
        // moves on four characters to "l".
        prefix += ',';
        prefix += rest.substr(0, comma);
        // On the pass for 40, rest is already empty and comma is npos. The substr gives nothing,
        // and npos + 1 wraps to 0, so no characters are removed.
        rest.remove_prefix(comma + 1);
    }
}

// Names are matched by enumerator number, so the list must stay in the order of the enum's values,
// from 0 up to 5.
TEST(ReplayCaptureState, LogNames) {
    const std::string_view names[] = {"Inactive", "Active", "Finalizing", "Complete", "Degraded", "Failed"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(log_name(static_cast<ReplayCaptureState>(i)), names[i]);
}

// Message words with a minimal payload each, in table order.
struct MessageCase {
    std::string_view word;
    std::string_view payload;
    // Where the message lands in the variant. Inserting an alternative shifts the numbers after
    // it.
    std::size_t index;
};
// session_lifecycle carries a third element because its array form cannot stop at two, while
// replay_status may.
constexpr MessageCase message_cases[] = {
    {"ack", R"({"detail":"ok"})", 0},
    {"reject", R"({"reason":"join_denied"})", 1},
    {"auth_ack", R"([null,1,"A","a","0.3.2","t"])", 2},
    {"auth_reject", R"({"code":"account_disabled"})", 3},
    {"chat", R"(["m","s",1,"A","global",null,"hi","t"])", 4},
    {"leaderboard_snapshot", R"({"rows":[]})", 5},
    {"notice", R"({"detail":"d"})", 6},
    {"session_lifecycle", R"(["s","joined","p"])", 7},
    {"replay_status", R"(["s","active"])", 8},
};

// Four spellings must give the same value: tag first, payload first, tag as a one-key object among
// unknown keys, and a two-element array. With the payload first its type is not yet known, so its
// content has to be kept until the tag arrives. The first spelling is the one the others are
// compared with.
TEST(ServerReliableMessageReading, EveryWordInEveryForm) {
    for (const auto& c : message_cases) {
        SCOPED_TRACE(c.word);
        const std::string w(c.word), p(c.payload);
        const std::string forms[] = {
            R"({"type":")" + w + R"(","payload":)" + p + "}",
            R"({"payload":)" + p + R"(,"type":")" + w + R"("})",
            R"({"x":[1,{"y":2}],"type":{")" + w + R"(":null},"z":3,"payload":)" + p + R"(,"w":null})",
            R"([")" + w + R"(",)" + p + "]",
        };
        auto reference = from_json<ServerReliableMessage>(forms[0]);
        ASSERT_TRUE(reference) << reference.error().message();
        // Comparing the forms with each other would not notice a word tied to the wrong
        // alternative; the index does.
        EXPECT_EQ(reference->value.index(), c.index);
        for (const auto& form : forms) {
            SCOPED_TRACE(form);
            auto straight = from_json<ServerReliableMessage>(form);
            ASSERT_TRUE(straight) << straight.error().message();
            EXPECT_EQ(*straight, *reference);
            auto held = json::read_text_buffered<ServerReliableMessage>(form);
            ASSERT_TRUE(held) << held.error().message();
            EXPECT_EQ(*held, *reference);
        }
    }
}

// Errors come from the tag's word, from the pair of type and payload, or from the payload's own
// record, whose message passes through, as in missing field `detail`. When both keys are missing,
// type is the one named. Lengths are counted for the pair, so ["ack"] has length 1.
TEST(ServerReliableMessageReading, Errors) {
    // The words follow the order of message_cases, so a new message word means changing this text
    // too.
    constexpr std::string_view nine =
        "expected one of `ack`, `reject`, `auth_ack`, `auth_reject`, `chat`, `leaderboard_snapshot`, `notice`, "
        "`session_lifecycle`, `replay_status`";
    check_reads<ServerReliableMessage>({
        {R"({"type":"Ack","payload":{"detail":"ok"}})", "error: unknown variant `Ack`, " + std::string(nine)},
        {R"(["notic",{"detail":"d"}])", "error: unknown variant `notic`, " + std::string(nine)},
        {R"({"type":"ack"})", "error: missing field `payload`"},
        {R"({"payload":{"detail":"ok"}})", "error: missing field `type`"},
        {"{}", "error: missing field `type`"},
        {R"({"type":"ack","type":"ack","payload":{"detail":"ok"}})", "error: duplicate field `type`"},
        {R"({"type":"ack","payload":{"detail":"ok"},"payload":{"detail":"ok"}})", "error: duplicate field `payload`"},
        {R"(["ack"])", "error: invalid length 1, expected adjacently tagged enum ServerReliableMessage"},
        {"[]", "error: invalid length 0, expected adjacently tagged enum ServerReliableMessage"},
        {R"("ack")", R"(error: invalid type: string "ack", expected adjacently tagged enum ServerReliableMessage)"},
        {R"({"type":"ack","payload":{}})", "error: missing field `detail`"},
    });
}

// Both arguments go in as raw JSON text, so a caller can pass -1 or 65536 as the version, or a
// message that must fail.
std::string frame_json(std::string_view version, std::string_view message) {
    return R"({"type":"envelope","payload":{"version":)" + std::string(version) + R"(,"message":)" +
           std::string(message) + "}}";
}

// Reading takes versions 0, 9, 10 and 65535 alike, so the range of u16 is the limit tested at this
// step. In the all-array form the nesting runs frame, envelope, message, payload:
// ["envelope",[10,["ack",[null,"ok"]]]]. The tag words of frame and message are both matched with
// case.
TEST(ReliableDownlinkFrameReading, Cases) {
    const std::string ack = R"({"type":"ack","payload":{"detail":"ok"}})";
    const std::string ack_dump =
        R"({"type":"envelope","payload":{"version":10,"message":{"type":"ack","payload":)"
        R"({"correlation_id":null,"detail":"ok","spawn_assignment":null}}}})";
    // Derives the expected dump for another version. The first "10" in the dump is the version
    // number, so that is what gets replaced.
    auto with_version = [&](std::string_view v) {
        std::string s = ack_dump;
        return s.replace(s.find("10"), 2, v);
    };
    check_reads<ReliableDownlinkFrame>({
        {frame_json("10", ack), ack_dump},
        {R"({"payload":{"message":)" + ack + R"(,"version":10},"type":"envelope"})", ack_dump},
        {R"(["envelope",[10,["ack",[null,"ok"]]]])", ack_dump},
        {R"({"type":"envelope","extra":{"a":[1]},"payload":{"version":10,"message":)" + ack + "}}", ack_dump},
        {frame_json("0", ack), with_version("0")},
        {frame_json("9", ack), with_version("9")},
        {frame_json("65535", ack), with_version("65535")},
        {frame_json("65536", ack), "error: invalid value: integer `65536`, expected u16"},
        {frame_json("-1", ack), "error: invalid value: integer `-1`, expected u16"},
        {frame_json("10", R"({"type":"Ack","payload":{"detail":"ok"}})"),
         "error: unknown variant `Ack`, expected one of `ack`, `reject`, `auth_ack`, `auth_reject`, `chat`, "
         "`leaderboard_snapshot`, `notice`, `session_lifecycle`, `replay_status`"},
        {R"({"type":"Envelope","payload":{"version":10,"message":)" + ack + "}}",
         "error: unknown variant `Envelope`, expected `envelope`"},
        {R"(["env",[10,["ack",[null,"ok"]]]])", "error: unknown variant `env`, expected `envelope`"},
        {R"({"type":"envelope","payload":{"message":)" + ack + "}}", "error: missing field `version`"},
        {R"({"type":"envelope"})", "error: missing field `payload`"},
        {"null", "error: invalid type: null, expected adjacently tagged enum ReliableDownlinkFrame"},
    });
}

TEST(ReliableDownlinkFrameDecoding, WholeFrames) {
    const std::string body = frame_json("10", R"({"type":"replay_status","payload":["s","active"]})");
    // The length goes in four bytes, highest first. Just the last one is filled, which holds as
    // long as the body stays under 256 bytes; here it is 104.
    std::vector<std::uint8_t> frame = {0, 0, 0, static_cast<std::uint8_t>(body.size())};
    frame.insert(frame.end(), body.begin(), body.end());
    auto decoded = decode_length_prefixed_json_frame<ReliableDownlinkFrame>(frame);
    ASSERT_TRUE(decoded) << decoded.error().message();
    const auto& envelope = std::get<0>(decoded->value);
    EXPECT_EQ(envelope.version, 10);
    // A failure has to stop the test here, since std::get on the next line throws when the variant
    // holds something else.
    ASSERT_TRUE(std::holds_alternative<json::Boxed<ReplayCaptureStatus>>(envelope.message.value));
    EXPECT_EQ(std::get<json::Boxed<ReplayCaptureStatus>>(envelope.message.value)->session_id, "s");
}

// The replay status, by far the largest payload, is held through an owning
// pointer, so it does not size every other message.
static_assert(sizeof(ServerReliableMessage) < sizeof(ReplayCaptureStatus));

// Copying and comparing have to reach through the owning pointer. If two messages shared one
// status, the change to "t" would show in the original, and if addresses were compared, an equal
// copy would seem different.
TEST(ReliableMessageReplayStatus, CopiesAndComparesAsAValue) {
    ServerReliableMessage original{ReplayCaptureStatus{}};
    std::get<json::Boxed<ReplayCaptureStatus>>(original.value)->session_id = "s";
    ServerReliableMessage copy = original;
    EXPECT_EQ(copy, original);
    std::get<json::Boxed<ReplayCaptureStatus>>(copy.value)->session_id = "t";
    EXPECT_NE(copy, original);
    EXPECT_EQ(std::get<json::Boxed<ReplayCaptureStatus>>(original.value)->session_id, "s");
    ServerReliableMessage moved = std::move(copy);
    EXPECT_EQ(std::get<json::Boxed<ReplayCaptureStatus>>(moved.value)->session_id, "t");
    // Written and read again through the box, straight and buffered.
    std::string text;
    ASSERT_TRUE(json::write(moved, text));
    auto read = from_json<ServerReliableMessage>(text);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, moved);
    auto buffered = json::read_text_buffered<ServerReliableMessage>(text);
    ASSERT_TRUE(buffered) << buffered.error().message();
    EXPECT_EQ(*buffered, moved);
}

// Puts a four-byte length, highest byte first, before the body. The shift falls from 24 to 0 as i
// goes from 0 to 3, so a body of 300 bytes gives 0, 0, 1, 44.
std::string framed_text(const std::string& body) {
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((body.size() >> (8 * (3 - i))) & 0xff);
    return frame + body;
}

// The probe exits with 0 after an ok line and with 1 after an error line. Two bytes fail at the
// prefix, before any JSON is read. For {"type":"frame"} the prefix is 16, and the error points at
// column 15, the closing quote of the word.
TEST(ReliableDownlinkProbe, DecodesWholeFrames) {
    struct Case {
        std::string input;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {framed_text(frame_json("9", R"(["notice",["hello"]])")),
         R"(ok {"type":"envelope","payload":{"version":9,"message":{"type":"notice","payload":{"detail":"hello"}}}})"
         "\n",
         0},
        {framed_text(frame_json("10", R"({"type":"auth_reject","payload":{"code":"Field_Full"}})")),
         R"(ok {"type":"envelope","payload":{"version":10,"message":{"type":"auth_reject","payload":)"
         R"({"correlation_id":null,"code":"Field_Full","detail":null}}}})"
         "\n",
         0},
        {framed_text(R"({"type":"frame"})"),
         "error failed to deserialize framed payload: unknown variant `frame`, expected `envelope` at line 1 "
         "column 15\n",
         1},
        {std::string("\0\0", 2), "error frame payload expected 4 bytes but only 2 were provided\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        auto r = zorv_test::run_probe("decode reliable_downlink", c.input);
        EXPECT_EQ(r.out, c.output);
        EXPECT_EQ(r.status, c.status);
    }
}

// The record tables leave out positions; here they are part of the expected text. "Joined" with
// its quotes is 8 characters and [null] is 6, so both errors point at the last character. An empty
// reject code is valid and prints as an empty string.
TEST(ReliableDownlinkProbe, ReadsRecords) {
    struct Case {
        std::string_view type;
        std::string_view input;
        std::string_view output;
    };
    for (const auto& c : {
             Case{"ServerRejectCode", R"("")", "ok \"\"\n"},
             Case{"SessionLifecycleState", R"("Joined")",
                  "error unknown variant `Joined`, expected one of `created`, `joined`, `left`, `closed`, "
                  "`resumed` at line 1 column 8\n"},
             Case{"ServerAck", "[null]", "error invalid length 1, expected struct ServerAck with 3 elements at line 1 "
                                         "column 6\n"},
             Case{"LeaderboardSnapshot", R"({"rows":[]})", "ok {\"rows\":[]}\n"},
         }) {
        SCOPED_TRACE(c.type);
        auto r = zorv_test::run_probe("read " + std::string(c.type), c.input);
        EXPECT_EQ(r.out, c.output);
    }
}

}  // namespace
