/*
 * Keeps the refresh token in the keychain by running the security tool through the injected
 * runner. Load, store and clear name the same item by service and account, so they must share one
 * identity to see the same token. Tool failures pass through keychain_command_error, while a
 * missing item is an ordinary result for load and clear. The store holds no copy of the token, so
 * each call runs the tool again.
 */
#include "zorv_client/auth/refresh_token_store.hpp"

#include "zorv_client/common/text_util.hpp"

namespace zorv_client::auth {

namespace {

constexpr std::string_view standard_app_id = "com.skarnveil.zorv";
constexpr std::string_view release_smoke_suffix = ".release-smoke";

std::unexpected<RefreshTokenStoreError> failure(std::string detail) {
    return std::unexpected(RefreshTokenStoreError{std::move(detail)});
}

std::string hex_of(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // char may be signed; without the cast a byte such as 0xE9 would shift to a negative
        // index. As unsigned it gives "e9".
        auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

}  // namespace

NativeTokenStorageAppIdentity NativeTokenStorageAppIdentity::token_storage_identity(Flavour flavour) {
    NativeTokenStorageAppIdentity identity;
    identity.app_id = std::string(standard_app_id);
    if (flavour == Flavour::release_smoke) identity.app_id += release_smoke_suffix;
    return identity;
}

std::expected<NativeTokenStorageAppIdentity, std::string> NativeTokenStorageAppIdentity::from_environment(
    const Environment& env) {
    auto raw = env.raw("ZORV_CLIENT_TOKEN_STORAGE_APP_ID");
    if (!raw) return token_storage_identity(Flavour::standard);
    auto smoke = token_storage_identity(Flavour::release_smoke);
    // Only an exact match passes: a variable that is set but empty, or that spells out the
    // standard identifier, is refused.
    if (*raw == smoke.app_id) return smoke;
    return std::unexpected("native refresh token storage namespace override is invalid");
}

std::string redact_sensitive(std::string_view text, std::string_view secret) {
    // An empty search text would match at every position without moving start forward, so the loop
    // below would never end.
    if (secret.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    // Scanning resumes behind each match, so inserted text is never searched. With secret "ab",
    // "xabyab" becomes "x[redacted]y[redacted]".
    for (std::size_t at; (at = text.find(secret, start)) != std::string_view::npos; start = at + secret.size()) {
        out.append(text.substr(start, at - start));
        out += "[redacted]";
    }
    out.append(text.substr(start));
    return out;
}

bool is_keychain_item_not_found(const SecretCommandOutput& output) {
    // A run ended by a signal has no status code; it compares unequal to 44 and falls through to
    // the text check.
    if (output.status_code == 44) return true;
    std::string lowered = ascii_lowercase(output.stderr_text);
    return lowered.find("could not be found") != std::string::npos ||
           lowered.find("the specified item could not be found") != std::string::npos ||
           lowered.find("no such keychain item") != std::string::npos;
}

std::string keychain_command_error(std::string_view action, const SecretCommandOutput& output,
                                   std::string_view secret) {
    std::string detail = redact_sensitive(trim_whitespace(output.stderr_text), secret);
    std::string status = output.status_code ? std::to_string(*output.status_code) : "none (ended by a signal)";
    std::string text = "macOS Keychain " + std::string(action) + " command exited with status " + status;
    if (!detail.empty()) text += ": " + detail;
    return text;
}

MacosKeychainRefreshTokenStore::MacosKeychainRefreshTokenStore(
    NativeTokenStorageAppIdentity identity, std::shared_ptr<const SecretCommandRunner> runner,
    std::string security_program)
    : identity_(std::move(identity)), runner_(std::move(runner)), program_(std::move(security_program)) {}

std::expected<std::optional<std::string>, RefreshTokenStoreError> MacosKeychainRefreshTokenStore::load_refresh_token() {
    auto output = runner_->run(program_, {"find-generic-password", "-s", identity_.service(), "-a", identity_.account,
                                          "-w"});
    if (!output) return failure(std::move(output.error()));
    if (output->success) {
        // The tool ends the printed password with a newline, which is not part of the token.
        std::string token = std::move(output->stdout_text);
        while (!token.empty() && (token.back() == '\r' || token.back() == '\n')) token.pop_back();
        // Output of nothing but line ends counts as no stored token, not as an error.
        if (token.empty()) return std::nullopt;
        return token;
    }
    if (is_keychain_item_not_found(*output)) return std::nullopt;
    // The token is unknown when loading fails, so there is no secret to redact.
    return failure(keychain_command_error("load refresh token", *output, {}));
}

std::expected<void, RefreshTokenStoreError> MacosKeychainRefreshTokenStore::store_refresh_token(std::string_view token) {
    // The trimmed text serves only for this check; what gets stored is the token as given.
    if (trim_whitespace(token).empty()) return failure("refusing to store an empty refresh token");
    std::string hex = hex_of(token);
    // The tool reads this as one command line ended by the newline. Hex keeps spaces, quotes or
    // line breaks in a token from splitting it, while service and account stand unquoted and so
    // must contain no spaces. -U updates an item that already exists instead of failing on it.
    std::string input = "add-generic-password -s " + identity_.service() + " -a " + identity_.account + " -X " + hex +
                        " -U\n";
    auto output = runner_->run_with_stdin(program_, {"-q", "-i"}, input);
    // The input holds only the hex form, but an error text could show either form, so both are
    // replaced.
    if (!output) return failure(redact_sensitive(redact_sensitive(output.error(), token), hex));
    if (output->success) return {};
    // The inner call has already replaced the plain token; the outer one replaces its hex form.
    return failure(redact_sensitive(keychain_command_error("store refresh token", *output, token), hex));
}

std::expected<void, RefreshTokenStoreError> MacosKeychainRefreshTokenStore::clear_refresh_token() {
    auto output = runner_->run(program_, {"delete-generic-password", "-s", identity_.service(), "-a", identity_.account});
    if (!output) return failure(std::move(output.error()));
    // A missing item already is the wanted end state, so clearing twice succeeds.
    if (output->success || is_keychain_item_not_found(*output)) return {};
    return failure(keychain_command_error("clear refresh token", *output, {}));
}

std::optional<std::string> load_native_refresh_token(RefreshTokenStore& store,
                                                     const std::function<void(std::string_view line)>& report) {
    auto loaded = store.load_refresh_token();
    // This hands on the inner optional, so an empty store returns none without a report line.
    if (loaded) return std::move(*loaded);
    report("native_refresh_token_load=failed detail=" + loaded.error().message());
    return std::nullopt;
}

}  // namespace zorv_client::auth
