/*
 * Obtains a release manifest, checks it and compares it with the installed client. Control runs
 * one way through check_release_metadata: text, parsed records, release rules, platform artifact,
 * version comparison. The first failure ends the check and comes back as a ReleaseMetadataError,
 * so a status is produced only from a manifest that passed validation. Nothing is kept between
 * calls; host names and the HTTP client come in through the context.
 */
#include "zorv_client/gates/release_metadata.hpp"

#include "zorv_assets/client_version.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_json/codec.hpp"

namespace zorv_client::release_metadata {

namespace {

using Fail = std::unexpected<ReleaseMetadataError>;

// The private repository the official releases are published from.
constexpr std::string_view deployed_release_repository = "skarnveil/zorv-client-releases";

// Builds the error side of a result without naming its value type, so functions returning
// different ReleaseResult types can all return it directly.
Fail invalid(std::string message) { return Fail(ReleaseMetadataError::Validation{std::move(message)}); }

std::string quoted_number(std::uint16_t n) { return std::to_string(n); }

bool empty_after_trim(std::string_view text) { return trim_whitespace(text).empty(); }

// Returns the raw manifest text from either kind of source, with the same size limit on both. The
// URL shape rule applies to URL sources only; a file is read from the path given. Read and request
// failures become Fetch, while a refused URL is Validation and no request is made.
ReleaseResult<std::string> obtain_text(const ReleaseMetadataSource& source, const ReleaseCheckContext& context) {
    if (auto* file = std::get_if<DocumentSource::File>(&source.value())) {
        auto text = read_document_file(file->path, max_manifest_bytes);
        if (!text) return Fail(ReleaseMetadataError::Fetch{source.label(), std::move(text.error())});
        return std::move(*text);
    }
    const std::string& url = std::get<DocumentSource::Url>(source.value()).url;
    std::string prefix = "https://" + context.hosts.release_host + "/";
    std::string_view suffix = "/manifest.json";
    // The prefix ends with the slash that the suffix starts with, so the two may share one
    // character. With a 20-character prefix and the 14-character suffix, the shortest URL has 33
    // characters: the manifest directly below the host.
    bool shaped = url.starts_with(prefix) && url.ends_with(suffix) && url.size() >= prefix.size() + suffix.size() - 1;
    if (!shaped) {
        return invalid("metadata source URL must be a " + context.hosts.release_host + " manifest URL, got " + url);
    }
    auto text = fetch_document(context.http, url, max_manifest_bytes);
    if (!text) return Fail(ReleaseMetadataError::Fetch{url, std::move(text.error())});
    return std::move(*text);
}

// Rules 6 to 26: the manifest as a whole.
ReleaseResult<void> validate_release(const OfficialReleaseManifest& m, std::uint16_t installed_protocol,
                                     const ReleaseHosts& hosts) {
    const auto& authority = m.release_authority;
    const auto& compatibility = m.compatibility;
    if (m.schema_version != "official_release_manifest_v1") {
        return invalid("schema_version must be official_release_manifest_v1, got " + m.schema_version);
    }
    if (m.channel != "public") return invalid("channel must be public, got " + m.channel);
    // Keeps a manifest from demanding a version newer than the one it offers, which would leave
    // the client asking for an update that its own installer could not satisfy.
    if (!zorv_assets::client_version_satisfies_floor(m.version, compatibility.required_client_version)) {
        return invalid("stale release metadata: manifest version " + m.version + " is below required client version " +
                       compatibility.required_client_version);
    }
    if (authority.visibility != "private") return invalid("release authority must remain private");
    if (!authority.url.starts_with(hosts.release_tag_url_prefix())) {
        return invalid("release authority URL must be the private GitHub release tag");
    }
    // The tag is compared with the manifest version as plain text, so a leading "v" must be
    // present in both or absent from both.
    if (authority.kind != "github_release" || authority.repository != hosts.release_repository ||
        authority.tag != m.version) {
        return invalid("release authority must match the private ZORV GitHub release");
    }
    // Starts from the length test and can only turn false in the loop, so a text of another length
    // fails whatever its characters are.
    bool commit_ok = m.commit_sha.size() == 40;
    for (char c : m.commit_sha) commit_ok = commit_ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!commit_ok) return invalid("commit_sha must be 40 lowercase hex characters");
    // A UTC time written to whole seconds, with date, "T", time and "Z", takes exactly 20
    // characters; fractions make it longer. The test covers length and ending, and the digits are
    // not parsed.
    if (m.build_timestamp_utc.size() < 20 || !m.build_timestamp_utc.ends_with('Z')) {
        return invalid("build_timestamp_utc must be an UTC timestamp");
    }
    if (!m.server.is_object() || !m.rollback.is_object()) return invalid("server and rollback metadata must be objects");
    auto minimum = parse_version(compatibility.minimum_client_version);
    if (!minimum) return Fail(std::move(minimum.error()));
    auto required = parse_version(compatibility.required_client_version);
    if (!required) return Fail(std::move(required.error()));
    // Compares numbers, not text: a minimum of 0.10.0 exceeds a required 0.9.9, although it sorts
    // lower as a string.
    if (*minimum > *required) return invalid("minimum client version cannot exceed required client version");
    if (!is_sha256(m.asset_bundle.manifest_sha256) || !is_sha256(m.asset_bundle.bundle_sha256)) {
        return invalid("asset bundle checksums must be 64 lowercase hex characters");
    }
    if (empty_after_trim(m.asset_bundle.bundle_id) || empty_after_trim(m.asset_bundle.bundle_version)) {
        return invalid("asset bundle id and version must be present");
    }
    if (!safe_public_release_url(m.checksums_url, hosts)) return invalid("checksums_url must stay on " + hosts.release_host);
    // Refuses a manifest that asks for an older protocol than the client already speaks. After
    // this rule the required protocol is equal or higher, so the later comparison in
    // check_release_metadata has just two cases: current or behind.
    if (compatibility.required_protocol_version < installed_protocol) {
        return invalid("protocol version mismatch: installed " + quoted_number(installed_protocol) + ", required " +
                       quoted_number(compatibility.required_protocol_version));
    }
    if (compatibility.minimum_protocol_version > compatibility.required_protocol_version) {
        return invalid("minimum protocol version cannot exceed required protocol version");
    }
    const auto& gate = compatibility.update_gate;
    if (!gate.required_before_login) return invalid("update gate must be required before login");
    if (gate.client_below_required_behavior != "force_update") {
        return invalid("client below required behavior must be force_update");
    }
    if (gate.server_below_required_behavior != "reject_join") {
        return invalid("server below required behavior must be reject_join");
    }
    if (!m.release_notes.notes_url.starts_with("https://" + hosts.website_host + "/")) {
        return invalid("release notes URL must stay on " + hosts.website_host);
    }
    if (empty_after_trim(m.release_notes.summary) || m.release_notes.safe_input_policy != "public_final_output_only" ||
        m.release_notes.entries.empty()) {
        return invalid("release notes must remain public-final and nonempty");
    }
    // Checks every listed platform, not just the running one, so a bad Windows entry also fails
    // the check on macOS. Keys come in ascending order, which fixes the entry reported first. An
    // empty map passes here and is refused later as a missing artifact.
    for (const auto& [key, artifact] : m.platforms) {
        if (auto valid = validate_platform_artifact(key, artifact, hosts); !valid) return valid;
    }
    return {};
}

}  // namespace

// Sets the three deployment-specific names; the GitHub host and the two download suffixes keep the
// defaults of their member initializers.
ReleaseHosts ReleaseHosts::deployed() {
    ReleaseHosts hosts;
    hosts.release_host = std::string(deployment::release_host());
    hosts.website_host = std::string(deployment::official_website_domain());
    hosts.release_repository = std::string(deployed_release_repository);
    return hosts;
}

ReleaseCheckContext ReleaseCheckContext::deployed() { return {ReleaseHosts::deployed(), web::HttpsClient()}; }

std::string ReleaseMetadataError::message() const {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Fetch>) {
                return "release metadata fetch failed from " + e.source + ": " + e.message;
            } else if constexpr (std::is_same_v<E, Parse>) {
                return "release metadata parse failed: " + e.message;
            } else {
                // Handles Validation, and would also take a newly added alternative as long as it
                // has a message member.
                return "release metadata validation failed: " + e.message;
            }
        },
        value);
}

std::optional<ReleaseUpdateRequired> update_required_of(const ReleaseGateStatus& status) {
    if (auto* required = std::get_if<ReleaseUpdateRequired>(&status.value)) return *required;
    return std::nullopt;
}

ReleaseResult<Version> parse_version(std::string_view text) {
    auto parsed = zorv_assets::parse_client_version(text);
    if (!parsed) return invalid("invalid version " + std::string(text));
    return Version{parsed->major, parsed->minor, parsed->patch};
}

// Trims before looking for the "v": " 0.3.1 " and "v0.3.1" both give "v0.3.1". Empty input gives
// "v", and an upper-case "V" is not recognised, so another "v" goes in front of it.
std::string display_version(std::string_view text) {
    std::string_view trimmed = trim_whitespace(text);
    if (trimmed.starts_with('v')) return std::string(trimmed);
    return "v" + std::string(trimmed);
}

// The error text quotes the display form, so an input of "abc" is reported as "invalid version
// vabc".
ReleaseResult<Version> normalize_version(std::string_view text) { return parse_version(display_version(text)); }

ReleaseResult<std::string> platform_key_for_target(std::string_view platform) {
    if (platform == "macos" || platform == "windows") return std::string(platform);
    return invalid("release metadata has no supported platform for " + std::string(platform));
}

// The slash after the host matters: without it, a longer host name that merely begins with the
// release host would match. The other three tests search the whole URL, path and query included,
// and are case-sensitive.
bool safe_public_release_url(std::string_view url, const ReleaseHosts& hosts) {
    return url.starts_with("https://" + hosts.release_host + "/") && url.find('@') == std::string_view::npos &&
           url.find("token=") == std::string_view::npos && url.find("signature=") == std::string_view::npos;
}

bool is_sha256(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Compares the payload's platform with its map key first, so the later messages can name the
// platform from the payload.
ReleaseResult<void> validate_platform_artifact(std::string_view key, const PlatformArtifact& artifact,
                                               const ReleaseHosts& hosts) {
    const std::string& platform = artifact.platform;
    if (platform != key) {
        return invalid("platform artifact key " + std::string(key) + " does not match payload platform " + platform);
    }
    if (!safe_public_release_url(artifact.url, hosts)) {
        return invalid(platform + ", artifact URL must stay on " + hosts.release_host);
    }
    if (artifact.url.find(hosts.github_host) != std::string::npos) {
        return invalid(platform + " artifact URL must not expose GitHub download URLs");
    }
    if (!is_sha256(artifact.sha256)) return invalid(platform + " artifact sha256 is invalid");
    // The blank-name test has to accompany ends_with, because every string ends with an empty one.
    if (empty_after_trim(artifact.artifact_name) || !artifact.url.ends_with(artifact.artifact_name)) {
        return invalid(platform + " artifact URL must end with its artifact name");
    }
    const std::string& type = artifact.artifact_type;
    bool allowed = (key == "macos" && type == "dmg") || (key == "windows" && (type == "zip" || type == "msi"));
    if (!allowed) return invalid(platform + " artifact type " + type + " is not allowed");
    if (artifact.size_bytes == 0) return invalid(platform + " artifact size must be nonzero");
    const std::string& signing = artifact.signing_status;
    if (signing != "signed" && signing != "notarized" && signing != "unsigned_staging") {
        return invalid(platform + " artifact signing_status " + signing + " is not recognized");
    }
    return {};
}

ReleaseResult<OfficialReleaseManifest> parse_manifest(std::string_view text) {
    auto manifest = json::read_text<OfficialReleaseManifest>(text);
    if (!manifest) return Fail(ReleaseMetadataError::Parse{manifest.error().message()});
    return std::move(*manifest);
}

// Installed version text may come with or without "v". It is parsed only after the manifest is
// validated and the platform entry found, so manifest errors are reported before an unreadable
// installed version.
ReleaseResult<ReleaseGateStatus> check_release_metadata(const ReleaseMetadataSource& source,
                                                        std::string_view installed_client_version,
                                                        std::uint16_t installed_protocol_version,
                                                        std::string_view platform,
                                                        const ReleaseCheckContext& context) {
    auto text = obtain_text(source, context);
    if (!text) return Fail(std::move(text.error()));
    auto manifest = parse_manifest(*text);
    if (!manifest) return Fail(std::move(manifest.error()));
    const OfficialReleaseManifest& m = *manifest;
    if (auto valid = validate_release(m, installed_protocol_version, context.hosts); !valid) {
        return Fail(std::move(valid.error()));
    }
    auto key = platform_key_for_target(platform);
    if (!key) return Fail(std::move(key.error()));
    auto artifact = m.platforms.find(*key);
    if (artifact == m.platforms.end()) return invalid("missing " + *key + " artifact");
    auto installed = normalize_version(installed_client_version);
    if (!installed) return Fail(std::move(installed.error()));
    auto required = parse_version(m.compatibility.required_client_version);
    if (!required) return Fail(std::move(required.error()));

    std::uint16_t required_protocol = m.compatibility.required_protocol_version;
    // Either shortfall forces the update. Installed 0.3.1 against required 0.4.0 needs one, and so
    // does a sufficient version with protocol 7 against required 8. The latest version plays no
    // part: installed 0.4.0 with required 0.4.0 and latest 0.5.0 counts as current.
    if (*installed < *required || installed_protocol_version < required_protocol) {
        return ReleaseGateStatus{ReleaseUpdateRequired{display_version(installed_client_version),
                                                       m.compatibility.required_client_version, m.version,
                                                       artifact->second.url, installed_protocol_version,
                                                       required_protocol}};
    }
    // Reports the manifest's version, not the installed one, so a caller can see that a newer
    // optional release exists.
    return ReleaseGateStatus{ReleaseGateStatus::Current{m.version, artifact->second.url}};
}

}  // namespace zorv_client::release_metadata
