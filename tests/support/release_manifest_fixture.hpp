// A release manifest that passes every release rule for the given hosts, as
// a JSON value that tests change one key at a time (with the helpers of
// bootstrap_fixture.hpp).
#pragma once

#include <string>

#include "support/bootstrap_fixture.hpp"
#include "zorv_client/gates/release_hosts.hpp"

namespace zorv_client::testing {

// Parses one fixed JSON text, then writes over the fields that depend on the hosts or on the
// shared digest. The version 0.3.3 is spelled out both in the text (version, tag, server, artifact
// names) and in the paths set afterwards, with nothing tying the copies together, so a change of
// version has to reach them all.
inline json::Value valid_release_manifest(const release_metadata::ReleaseHosts& hosts) {
    // Ends in a slash, so what is appended starts without one, as in "0.3.3/SHA256SUMS".
    const std::string release = "https://" + hosts.release_host + "/";
    // 64 characters, the length of a SHA-256 digest in hex. The parentheses matter: braces would
    // pick the initializer-list constructor and make a string of two characters.
    const std::string sha(64, 'a');
    // Each empty string in this text is a place that one of the set calls below fills; a new one
    // needs a call of its own.
    json::Value doc = parse_json(R"({
      "schema_version": "official_release_manifest_v1",
      "version": "0.3.3",
      "channel": "public",
      "release_authority": {"kind": "github_release", "repository": "", "tag": "0.3.3", "url": "",
                            "visibility": "private"},
      "commit_sha": "0123456789abcdef0123456789abcdef01234567",
      "build_timestamp_utc": "2026-01-01T00:00:00Z",
      "compatibility": {
        "required_client_version": "0.3.2",
        "minimum_client_version": "0.3.0",
        "required_protocol_version": 10,
        "minimum_protocol_version": 9,
        "update_gate": {"required_before_login": true, "client_below_required_behavior": "force_update",
                        "server_below_required_behavior": "reject_join"}
      },
      "server": {"version": "0.3.3"},
      "asset_bundle": {"bundle_id": "skarnveil-core", "bundle_version": "7", "manifest_sha256": "",
                       "bundle_sha256": ""},
      "checksums_url": "",
      "platforms": {
        "macos": {"platform": "macos", "artifact_name": "Skarnveil-0.3.3.dmg", "artifact_type": "dmg", "url": "",
                  "sha256": "", "size_bytes": 52428800, "signing_status": "notarized"},
        "windows": {"platform": "windows", "artifact_name": "Skarnveil-0.3.3.msi", "artifact_type": "msi",
                    "url": "", "sha256": "", "size_bytes": 41943040, "signing_status": "signed"}
      },
      "release_notes": {"summary": "Sharper gunnery.", "notes_url": "", "safe_input_policy": "public_final_output_only",
                        "entries": ["Sharper gunnery."]},
      "rollback": {}
    })");
    set(doc, {"release_authority", "repository"}, str(hosts.release_repository));
    set(doc, {"release_authority", "url"}, str(hosts.release_tag_url_prefix() + "0.3.3"));
    set(doc, {"asset_bundle", "manifest_sha256"}, str(sha));
    set(doc, {"asset_bundle", "bundle_sha256"}, str(sha));
    set(doc, {"checksums_url"}, str(release + "0.3.3/SHA256SUMS"));
    set(doc, {"platforms", "macos", "url"}, str(release + "0.3.3/Skarnveil-0.3.3.dmg"));
    set(doc, {"platforms", "macos", "sha256"}, str(sha));
    set(doc, {"platforms", "windows", "url"}, str(release + "0.3.3/Skarnveil-0.3.3.msi"));
    set(doc, {"platforms", "windows", "sha256"}, str(sha));
    set(doc, {"release_notes", "notes_url"}, str("https://" + hosts.website_host + "/releases/0.3.3/"));
    // Each call parses afresh, so a change one test makes does not show in another's manifest.
    return doc;
}

}  // namespace zorv_client::testing
