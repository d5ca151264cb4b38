#include "reliable_probes.hpp"

namespace test_game_server {

namespace proto = zorv_protocol;

std::vector<proto::ServerReliableMessage> probe_round(std::uint64_t n, std::uint64_t sent_at_ns,
                                                      const std::string& session_id) {
    const std::string text = probe_text(n, sent_at_ns);
    proto::ServerChatMessage chat;
    chat.message_id = text;
    chat.session_id = session_id;
    chat.callsign = "PROBE";
    chat.text = text;
    proto::ServerReject reject;
    reject.reason = proto::ServerRejectCode::from_text(text);
    return {{proto::ServerNotice{text}}, {std::move(chat)}, {std::move(reject)}};
}

}  // namespace test_game_server
