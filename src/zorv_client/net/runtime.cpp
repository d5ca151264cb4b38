/*
 * Starts the network thread and gives its owner a handle for sending it commands and stopping it.
 * The trust anchor is settled first on the calling thread, then a command channel and an event
 * channel are split between the handle and the thread's body. The send methods only queue
 * commands; shutdown queues the last one, joins the thread and reports whether the body threw. A
 * handle destroyed without shutdown lets the thread run on by itself.
 */
#include "zorv_client/net/runtime.hpp"

#include <pthread.h>

#include <string>
#include <system_error>

#include "zorv_client/net/command_receiver.hpp"
#include "zorv_client/web/ip_address.hpp"
#include "zorv_client/bootstrap/pinned_certificate.hpp"
#include "zorv_client/common/file_read.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::net {
namespace {

constexpr char thread_name[] = "zorv_client_network";

ClientNetworkError configuration_error(std::string text) {
    return ClientNetworkError(ClientNetworkError::QuicConfiguration{std::move(text)});
}

// Judged without a trailing dot; a name whose last label is a number is an
// IPv4 address in some form ("127.1", "0x7f.1") or no name at all.
bool is_public_dns_name(std::string_view trimmed) {
    const std::string lowered = ascii_lowercase(trimmed);
    // A view into lowered, which must stay alive and unchanged for the rest of the checks.
    std::string_view name = lowered;
    if (name.ends_with('.')) name.remove_suffix(1);
    // Refuses single-label names such as "localhost"; as the trailing dot is already gone,
    // "localhost." fails too.
    if (name.find('.') == std::string::npos) return false;
    if (web::parse_ip_address(name) || web::host_ends_in_a_number(name)) return false;
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!allowed) return false;
    }
    return !name.ends_with(".local") && !name.ends_with(".internal");
}

// The certificate file is held to the size of a downloaded pinned
// certificate; a directory, a device or an unreadable file gives the
// system's reason.
std::expected<std::vector<std::uint8_t>, ClientNetworkError> read_certificate_file(const std::filesystem::path& path) {
    auto bytes = read_regular_file(path, client_bootstrap::max_pinned_certificate_bytes);
    if (!bytes) return std::unexpected(ClientNetworkError(ClientNetworkError::ReadCertificate{path, bytes.error().message()}));
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// Linux keeps at most 15 bytes of a thread name; the name is cut there.
void name_this_thread() {
#if defined(__APPLE__)
    pthread_setname_np(thread_name);
#else
    // The name has 19 bytes and becomes "zorv_client_net". Linux rejects a longer name outright
    // instead of cutting it, which would leave the thread without this name.
    const std::string name = std::string(thread_name).substr(0, 15);
    pthread_setname_np(pthread_self(), name.c_str());
#endif
}

}  // namespace

// An empty name is refused in both trust modes, but the public DNS rules apply only when no local
// certificate is used. A certificate pinned in the configuration wins over the file, which is then
// not read at all.
std::expected<TrustAnchor, ClientNetworkError> server_trust_anchor(const config::ClientConfig& configuration) {
    const std::string_view trimmed = trim_whitespace(configuration.server_name);
    if (trimmed.empty()) return std::unexpected(configuration_error("server name must not be empty"));
    if (configuration.server_trust_mode == client_bootstrap::ServerTrustMode::local_certificate) {
        if (configuration.pinned_server_certificate) return TrustAnchor(*configuration.pinned_server_certificate);
        auto bytes = read_certificate_file(configuration.server_cert_path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return TrustAnchor(std::move(*bytes));
    }
    if (!is_public_dns_name(trimmed))
        return std::unexpected(configuration_error("public-pki trust requires a public DNS server name, got " +
                                                   configuration.server_name));
    return TrustAnchor();
}

std::expected<ClientRuntime, ClientNetworkError> ClientRuntime::spawn(const config::ClientConfig& configuration,
                                                                      NetworkThreadBody body, EventBacklog backlog) {
    // Checked before any channel or thread exists, so a bad configuration comes back as a plain
    // error with nothing to undo.
    auto anchor = server_trust_anchor(configuration);
    if (!anchor) return std::unexpected(std::move(anchor.error()));
    auto [command_sender, command_receiver] = make_command_channel();
    auto [event_sender, event_receiver] = make_event_channel(std::move(backlog));
    // Shared by handle and thread, because a detached thread may outlive the handle and still set
    // the flag.
    auto crashed = std::make_shared<std::atomic<bool>>(false);
    try {
        // The thread owns all it uses: the configuration is copied, since the caller's reference
        // may be gone while the body runs. The lambda is mutable so that the body can take the
        // receiver and sender by move.
        std::thread thread([body = std::move(body), configuration, events = std::move(event_sender),
                            anchor = std::move(*anchor), commands = std::move(command_receiver), crashed]() mutable {
            name_this_thread();
            try {
                body(std::move(configuration), std::move(events), std::move(anchor), std::move(commands));
            } catch (...) {
                // An exception leaving a thread's function would terminate the whole process, so
                // it is reduced to a flag that shutdown reads.
                crashed->store(true);
            }
        });
        return ClientRuntime(std::move(command_sender), std::move(event_receiver), std::move(thread),
                             std::move(crashed));
    } catch (const std::system_error& e) {
        // std::thread throws system_error when the system cannot start a thread; the caller gets
        // that reason as a value.
        return std::unexpected(ClientNetworkError(ClientNetworkError::SpawnThread{e.code().message()}));
    }
}

ClientRuntime::~ClientRuntime() {
    // Destroying a joinable std::thread terminates the process. Detaching avoids that without
    // blocking, but the body's outcome is then not reported; after shutdown there is no thread
    // left here to detach.
    if (thread_ && thread_->joinable()) thread_->detach();
}

std::expected<void, ClientNetworkError> ClientRuntime::send_spawn() {
    return commands_.send({NetworkCommand::Spawn{}});
}

std::expected<void, ClientNetworkError> ClientRuntime::send_return_to_ready_room() {
    return commands_.send({NetworkCommand::ReturnToReadyRoom{}});
}

std::expected<void, ClientNetworkError> ClientRuntime::send_select_side(std::string side_id) {
    return commands_.send({NetworkCommand::SelectSide{std::move(side_id)}});
}

std::expected<void, ClientNetworkError> ClientRuntime::send_select_spawn_field(std::string field_id) {
    return commands_.send({NetworkCommand::SelectSpawnField{std::move(field_id)}});
}

std::expected<void, ClientNetworkError> ClientRuntime::send_text_command(std::string text) {
    return commands_.send({NetworkCommand::TextCommand{std::move(text)}});
}

std::expected<void, ClientNetworkError> ClientRuntime::send_chat_message(zorv_protocol::ChatChannel channel,
                                                                         std::string text) {
    // The command takes the text first and the channel second, the reverse of this method's
    // parameters.
    return commands_.send({NetworkCommand::ChatMessage{std::move(text), channel}});
}

std::expected<void, ClientNetworkError> ClientRuntime::send_control(
    std::uint32_t input_seq, std::string aircraft_id, const zorv_protocol::FlightControlInput& controls,
    std::optional<zorv_protocol::ShotReport> primary_report, std::optional<zorv_protocol::ShotReport> secondary_report) {
    return commands_.send({NetworkCommand::Control{PendingControl{
        .input_seq = input_seq,
        .aircraft_id = std::move(aircraft_id),
        .controls = controls,
        .primary_report = std::move(primary_report),
        .secondary_report = std::move(secondary_report),
    }}});
}

// Blocks until the body returns, so the body has to end on the Shutdown command. Callable only on
// an rvalue, as the handle is spent afterwards. The send's result is dropped because the thread
// must be joined whether or not the command could be queued.
std::expected<void, ClientNetworkError> ClientRuntime::shutdown() && {
    (void)commands_.send({NetworkCommand::Shutdown{}});
    std::optional<std::thread> thread = std::move(thread_);
    thread_.reset();
    if (thread && thread->joinable()) thread->join();
    // Read only after the join: before it, the body could still throw and the flag would be
    // missed.
    if (crashed_ && crashed_->load()) return std::unexpected(ClientNetworkError(ClientNetworkError::JoinThread{}));
    return {};
}

}  // namespace zorv_client::net
