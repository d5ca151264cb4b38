// The official release manifest: its records, read strictly, and the check
// that obtains it (one HTTPS request or one file read), validates it against
// the release rules in a fixed order, picks the running platform's installer
// and decides whether the installed client is current.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_client/gates/release_hosts.hpp"
#include "zorv_client/web/document_source.hpp"
#include "zorv_client/web/https_client.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_json/value.hpp"

namespace zorv_client::release_metadata {

namespace json = zorv_protocol::json;

using ReleaseMetadataSource = DocumentSource;

// States where the release was published. Validation fixes each member: kind "github_release",
// visibility "private", the repository from ReleaseHosts, a tag equal to the manifest version and
// a URL below the release tag prefix.
struct ReleaseAuthority {
    std::string kind;
    std::string repository;
    std::string tag;
    std::string url;
    std::string visibility;
    friend bool operator==(const ReleaseAuthority&, const ReleaseAuthority&) = default;
};
// Binds JSON keys to members. The keys are separate strings, so renaming a member leaves the
// document format alone, while changing a string here changes which manifests can be read.
constexpr auto describe(json::Type<ReleaseAuthority>) {
    using T = ReleaseAuthority;
    return json::closed(json::record("ReleaseAuthority", json::field("kind", &T::kind),
                                     json::field("repository", &T::repository), json::field("tag", &T::tag),
                                     json::field("url", &T::url), json::field("visibility", &T::visibility)));
}

// The manifest's statement of how old clients and servers are treated. The check accepts one value
// for each member: true, "force_update" and "reject_join".
struct UpdateGate {
    // Starts as false, which validation refuses, so a default-built record does not pass.
    bool required_before_login = false;
    std::string client_below_required_behavior;
    std::string server_below_required_behavior;
    friend bool operator==(const UpdateGate&, const UpdateGate&) = default;
};
constexpr auto describe(json::Type<UpdateGate>) {
    using T = UpdateGate;
    return json::closed(json::record("UpdateGate", json::field("required_before_login", &T::required_before_login),
                                     json::field("client_below_required_behavior", &T::client_below_required_behavior),
                                     json::field("server_below_required_behavior", &T::server_below_required_behavior)));
}

// The required values decide whether the client must update. The minimum values are only held
// against them: a minimum above its required counterpart makes the manifest invalid, and the
// update decision does not read it.
struct Compatibility {
    std::string required_client_version;
    std::string minimum_client_version;
    // Compared directly with the installed protocol: lower makes the manifest invalid, equal is
    // current, higher asks for an update.
    std::uint16_t required_protocol_version = 0;
    std::uint16_t minimum_protocol_version = 0;
    UpdateGate update_gate;
    friend bool operator==(const Compatibility&, const Compatibility&) = default;
};
constexpr auto describe(json::Type<Compatibility>) {
    using T = Compatibility;
    return json::closed(json::record("Compatibility", json::field("required_client_version", &T::required_client_version),
                                     json::field("minimum_client_version", &T::minimum_client_version),
                                     json::field("required_protocol_version", &T::required_protocol_version),
                                     json::field("minimum_protocol_version", &T::minimum_protocol_version),
                                     json::field("update_gate", &T::update_gate)));
}

// Identifies the asset bundle that goes with the release. Id and version must contain more than
// whitespace, and both checksums must have SHA-256 form; the release check does not hash the
// bundle itself.
struct AssetBundle {
    std::string bundle_id;
    std::string bundle_version;
    std::string manifest_sha256;
    std::string bundle_sha256;
    // This and the issue below are optional and play no part in the release check.
    std::optional<std::string> clean_gate_status;
    std::optional<std::string> clean_gate_issue;
    friend bool operator==(const AssetBundle&, const AssetBundle&) = default;
};
constexpr auto describe(json::Type<AssetBundle>) {
    using T = AssetBundle;
    return json::closed(json::record("AssetBundle", json::field("bundle_id", &T::bundle_id),
                                     json::field("bundle_version", &T::bundle_version),
                                     json::field("manifest_sha256", &T::manifest_sha256),
                                     json::field("bundle_sha256", &T::bundle_sha256),
                                     json::field("clean_gate_status", &T::clean_gate_status),
                                     json::field("clean_gate_issue", &T::clean_gate_issue)));
}

// One installer, stored in the manifest under the same platform name it carries. The key also
// limits the type: "dmg" for macos, "zip" or "msi" for windows.
struct PlatformArtifact {
    std::string platform;
    std::string artifact_name;
    std::string artifact_type;
    // Must be on the release host and end with artifact_name, so renaming an installer means
    // changing both members together.
    std::string url;
    std::string sha256;
    // Zero is refused by validation, so the default cannot pass for a real size.
    std::uint64_t size_bytes = 0;
    std::string signing_status;
    friend bool operator==(const PlatformArtifact&, const PlatformArtifact&) = default;
};
constexpr auto describe(json::Type<PlatformArtifact>) {
    using T = PlatformArtifact;
    return json::closed(json::record("PlatformArtifact", json::field("platform", &T::platform),
                                     json::field("artifact_name", &T::artifact_name),
                                     json::field("artifact_type", &T::artifact_type), json::field("url", &T::url),
                                     json::field("sha256", &T::sha256), json::field("size_bytes", &T::size_bytes),
                                     json::field("signing_status", &T::signing_status)));
}

// Points to the public notes, whose URL must be on the website host rather than the release host.
// Summary and entries must not be empty, and safe_input_policy has one accepted value.
struct ReleaseNotes {
    std::string summary;
    std::string notes_url;
    std::string safe_input_policy;
    // Kept as raw JSON: the check needs at least one entry but does not look inside it.
    std::vector<json::Value> entries;
    friend bool operator==(const ReleaseNotes&, const ReleaseNotes&) = default;
};
constexpr auto describe(json::Type<ReleaseNotes>) {
    using T = ReleaseNotes;
    return json::closed(json::record("ReleaseNotes", json::field("summary", &T::summary),
                                     json::field("notes_url", &T::notes_url),
                                     json::field("safe_input_policy", &T::safe_input_policy),
                                     json::field("entries", &T::entries)));
}

// The whole manifest as read, before any release rule is applied. Having one of these shows only
// that the text parsed; check_release_metadata runs the rules before it uses the contents.
struct OfficialReleaseManifest {
    std::string schema_version;
    // The release on offer. It must reach the required client version, equals the authority's tag,
    // and becomes latest_version when an update is required.
    std::string version;
    std::string channel;
    ReleaseAuthority release_authority;
    std::string commit_sha;
    std::string build_timestamp_utc;
    Compatibility compatibility;
    // Raw JSON, like rollback below: both must be objects, and their members are not examined by
    // the check.
    json::Value server;
    AssetBundle asset_bundle;
    std::string checksums_url;
    // By platform key, in ascending byte order.
    std::map<std::string, PlatformArtifact, std::less<>> platforms;
    ReleaseNotes release_notes;
    json::Value rollback;
    friend bool operator==(const OfficialReleaseManifest&, const OfficialReleaseManifest&) = default;
};
constexpr auto describe(json::Type<OfficialReleaseManifest>) {
    using T = OfficialReleaseManifest;
    return json::closed(json::record(
        "OfficialReleaseManifest", json::field("schema_version", &T::schema_version),
        json::field("version", &T::version), json::field("channel", &T::channel),
        json::field("release_authority", &T::release_authority), json::field("commit_sha", &T::commit_sha),
        json::field("build_timestamp_utc", &T::build_timestamp_utc), json::field("compatibility", &T::compatibility),
        json::field("server", &T::server), json::field("asset_bundle", &T::asset_bundle),
        json::field("checksums_url", &T::checksums_url), json::field("platforms", &T::platforms),
        json::field("release_notes", &T::release_notes), json::field("rollback", &T::rollback)));
}

// A required update.
struct ReleaseUpdateRequired {
    // The installed version in display form ("v0.3.1").
    std::string installed_version;
    // Copied from the manifest as written, as is latest_version, so unlike installed_version
    // neither is given a "v" when it lacks one.
    std::string required_version;
    std::string latest_version;
    // The installer for the running platform, taken from the artifact that passed validation.
    std::string artifact_url;
    std::uint16_t installed_protocol_version = 0;
    std::uint16_t required_protocol_version = 0;
    friend bool operator==(const ReleaseUpdateRequired&, const ReleaseUpdateRequired&) = default;
};

// The result of a successful check: either the client may go on or it must update. Failures to
// fetch, parse or validate are not states here; they travel as ReleaseMetadataError.
struct ReleaseGateStatus {
    struct Current {
        std::string version;
        std::string artifact_url;
        friend bool operator==(const Current&, const Current&) = default;
    };
    // A default-built status holds Current with empty strings, since that alternative comes first.
    std::variant<Current, ReleaseUpdateRequired> value;
    friend bool operator==(const ReleaseGateStatus&, const ReleaseGateStatus&) = default;
};

// The details of a required update; none for a current client.
std::optional<ReleaseUpdateRequired> update_required_of(const ReleaseGateStatus& status);

// Tells apart the three stages at which a check can fail. Callers can branch on the alternative in
// value or show message(), which adds the stage's fixed wording to the stored detail.
class ReleaseMetadataError {
public:
    // "release metadata fetch failed from {source}: {message}"
    struct Fetch {
        // The label of a file source, or the full URL of a request.
        std::string source;
        std::string message;
        friend bool operator==(const Fetch&, const Fetch&) = default;
    };
    // "release metadata parse failed: {message}"
    struct Parse {
        std::string message;
        friend bool operator==(const Parse&, const Parse&) = default;
    };
    // "release metadata validation failed: {message}"
    struct Validation {
        std::string message;
        friend bool operator==(const Validation&, const Validation&) = default;
    };
    using Variant = std::variant<Fetch, Parse, Validation>;

    // Not explicit, and taking the variant lets a single alternative such as Parse be passed
    // straight in when an error is built.
    ReleaseMetadataError(Variant value) : value(std::move(value)) {}
    std::string message() const;
    friend bool operator==(const ReleaseMetadataError&, const ReleaseMetadataError&) = default;

    Variant value;
};

// With void as T, a result carries success alone, as the validation functions use it.
template <class T>
using ReleaseResult = std::expected<T, ReleaseMetadataError>;

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    // Compares members in the order they are declared, so major, minor and patch must stay in this
    // sequence. 1.0.0 is above 0.9.9, and 0.10.0 is above 0.9.9. Equality comes from the same
    // defaulted operator.
    friend auto operator<=>(const Version&, const Version&) = default;
};

// Trimmed, one leading "v" dropped, three "."-separated u32 numbers (each
// optionally with "+"); otherwise "invalid version {text}".
ReleaseResult<Version> parse_version(std::string_view text);
// The trimmed text with a leading "v" ("v" added when missing).
std::string display_version(std::string_view text);
// Parses the display form of the text, so installed versions with and without "v" give equal
// results.
ReleaseResult<Version> normalize_version(std::string_view text);
// "macos" or "windows" exactly; else "release metadata has no supported
// platform for {platform}".
ReleaseResult<std::string> platform_key_for_target(std::string_view platform);
// "https://{release host}/" at the start; no "@", "token=" or "signature=".
bool safe_public_release_url(std::string_view url, const ReleaseHosts& hosts);
// 64 lower-case hexadecimal digits.
bool is_sha256(std::string_view text);
// Checks a single manifest entry and returns the first broken rule; the key is the entry's name in
// the platforms map.
ReleaseResult<void> validate_platform_artifact(std::string_view key, const PlatformArtifact& artifact,
                                               const ReleaseHosts& hosts);

// Reads the manifest text; a failure is Parse with the reader's message.
ReleaseResult<OfficialReleaseManifest> parse_manifest(std::string_view text);

// Where the check looks and how it reaches the release host.
struct ReleaseCheckContext {
    // Validation and the URL rule read host names from here, so other values redirect the whole
    // check without touching the rules.
    ReleaseHosts hosts;
    web::HttpsClient http;
    static ReleaseCheckContext deployed();
};

// A fetched manifest larger than this is refused.
inline constexpr std::size_t max_manifest_bytes = 10485760;

// Without a context argument, each call builds a new deployed one, HTTP client included, which
// lives until the call's full expression ends. The returned status owns its strings and does not
// depend on the manifest or the context.
ReleaseResult<ReleaseGateStatus> check_release_metadata(const ReleaseMetadataSource& source,
                                                        std::string_view installed_client_version,
                                                        std::uint16_t installed_protocol_version,
                                                        std::string_view platform,
                                                        const ReleaseCheckContext& context = ReleaseCheckContext::deployed());

}  // namespace zorv_client::release_metadata
