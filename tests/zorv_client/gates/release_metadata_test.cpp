// The release manifest check: the reader, every release rule in order, the
// platform choice and the verdict, from files and over HTTPS from a loopback
// release host.
#include "zorv_client/gates/release_metadata.hpp"

#include <gtest/gtest.h>

#include "support/release_manifest_fixture.hpp"

namespace zorv_client::release_metadata {
namespace {

using testing::erase;
using testing::json::Value;
using testing::num;
using testing::set;
using testing::str;

// The host names that the fixture manifest and the check must agree on. The release host is a
// parameter because the HTTPS tests add the port of their local server to it.
ReleaseHosts test_hosts(std::string release_host = "releases.zorv.test") {
    ReleaseHosts hosts;
    hosts.release_host = std::move(release_host);
    hosts.website_host = "zorv.test";
    hosts.release_repository = "zorv-test/releases";
    return hosts;
}

// Runs the full check on a manifest written to a temporary file. The defaults fit the valid
// manifest, which offers 0.3.3 and requires 0.3.2 with protocol 10, so a test changes just the
// part it is about.
class ReleaseCheck : public ::testing::Test {
protected:
    // The check of `doc` from a file for the installed client and platform.
    ReleaseResult<ReleaseGateStatus> check(const Value& doc, std::string_view installed = "0.3.2",
                                           std::uint16_t protocol = 10, std::string_view platform = "macos") {
        testing::write_file(file(), testing::to_text(doc));
        return check_release_metadata(DocumentSource::file(file()), installed, protocol, platform,
                                      ReleaseCheckContext{test_hosts(), web::HttpsClient()});
    }
    // Flattens the result into one string so that tables can compare it: the error message,
    // "current" with the manifest version, or "update" with the installed, required and latest
    // versions and both protocols. A required protocol of 11 gives "update v0.3.2 0.3.2 0.3.3
    // 10/11".
    std::string outcome(const Value& doc, std::string_view installed = "0.3.2", std::uint16_t protocol = 10,
                        std::string_view platform = "macos") {
        auto result = check(doc, installed, protocol, platform);
        if (!result) return result.error().message();
        if (auto required = update_required_of(*result)) {
            return "update " + required->installed_version + " " + required->required_version + " " +
                   required->latest_version + " " + std::to_string(required->installed_protocol_version) + "/" +
                   std::to_string(required->required_protocol_version);
        }
        // An update was handled above, so the value must hold Current here; std::get throws if it
        // doesn't.
        return "current " + std::get<ReleaseGateStatus::Current>(result->value).version;
    }
    std::filesystem::path file() const { return dir_.path() / "manifest.json"; }

    testing::TempDir dir_;
    // Constant, so a test has to change a copy. It is built with the same hosts that check passes
    // on, since the rules compare the manifest's addresses with them.
    const Value valid = testing::valid_release_manifest(test_hosts());
};

TEST_F(ReleaseCheck, VerdictFollowsTheInstalledVersionAndProtocol) {
    // Installed 0.3.2 equals the required version, so the client counts as current although 0.3.3
    // is out. The newer version and its download address are still reported.
    auto current = check(valid);
    ASSERT_TRUE(current) << current.error().message();
    EXPECT_EQ(*current, (ReleaseGateStatus{ReleaseGateStatus::Current{
                            "0.3.3", "https://releases.zorv.test/0.3.3/Skarnveil-0.3.3.dmg"}}));

    // The space and the "v" are accepted on input. The verdict shows the trimmed form "v0.3.1",
    // while the versions from the manifest keep their plain form.
    auto older = check(valid, " v0.3.1");
    ASSERT_TRUE(older);
    EXPECT_EQ(update_required_of(*older),
              (ReleaseUpdateRequired{"v0.3.1", "0.3.2", "0.3.3", "https://releases.zorv.test/0.3.3/Skarnveil-0.3.3.dmg",
                                     10, 10}));
    // A client newer than the manifest is current too, and the version reported is the manifest's
    // 0.3.3.
    EXPECT_EQ(outcome(valid, "v0.3.4"), "current 0.3.3");
    EXPECT_EQ(outcome(valid, "0.3"), "release metadata validation failed: invalid version v0.3");

    // The protocol alone can force an update: 0.3.2 satisfies the required version, but protocol
    // 10 is below 11.
    Value newer_protocol = valid;
    set(newer_protocol, {"compatibility", "required_protocol_version"}, num(11));
    EXPECT_EQ(outcome(newer_protocol), "update v0.3.2 0.3.2 0.3.3 10/11");
    // The other direction is an error and no verdict. A client that speaks protocol 10 against a
    // required 9 is neither current nor helped by an update.
    Value older_protocol = valid;
    set(older_protocol, {"compatibility", "required_protocol_version"}, num(9));
    EXPECT_EQ(outcome(older_protocol),
              "release metadata validation failed: protocol version mismatch: installed 10, required 9");
}

// Checks what the reader accepts before any release rule runs. Unknown keys are refused at the top
// level and in nested objects, and required keys must be there. The two pipeline notes may be
// absent or null. The number 65536 is one more than 16 bits can hold.
TEST_F(ReleaseCheck, ReaderIsStrict) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can't capture anything. That is why the cases
        // below build their own checksum string.
        void (*change)(Value&);
        std::string starts;  // empty: accepted
    };
    // A case that expects just this prefix pins the kind of error and leaves the details open.
    const std::string parse = "release metadata parse failed: ";
    const Case cases[] = {
        {"an extra top-level key", [](Value& d) { set(d, {"extra"}, num(1)); }, parse + "unknown field `extra`"},
        {"an extra nested key", [](Value& d) { set(d, {"compatibility", "update_gate", "x"}, num(1)); },
         parse + "unknown field `x`"},
        {"an extra artifact key", [](Value& d) { set(d, {"platforms", "macos", "x"}, num(1)); },
         parse + "unknown field `x`"},
        {"no rollback", [](Value& d) { erase(d, {"rollback"}); }, parse + "missing field `rollback`"},
        {"a protocol past 16 bits", [](Value& d) { set(d, {"compatibility", "required_protocol_version"}, num(65536)); },
         parse},
        {"pipeline notes absent", [](Value&) {}, ""},
        {"pipeline notes null", [](Value& d) {
             set(d, {"asset_bundle", "clean_gate_status"}, Value());
             set(d, {"asset_bundle", "clean_gate_issue"}, Value());
         },
         ""},
        {"the asset bundle as an array of six", [](Value& d) {
             // An asset bundle may also be given as an array with its values in field order. The
             // id, version and checksums must still be valid, because an accepted case has to pass
             // the release rules as well.
             std::string sha(64, 'a');
             set(d, {"asset_bundle"}, Value::make_array({str("b"), str("1"), str(sha), str(sha), Value(), str("ok")}));
         },
         ""},
        {"the asset bundle as an array of five", [](Value& d) {
             // In array form a note can be null but can't be left out, unlike in the object form.
             // Five values are therefore one too few.
             std::string sha(64, 'a');
             set(d, {"asset_bundle"}, Value::make_array({str("b"), str("1"), str(sha), str(sha), Value()}));
         },
         parse + "invalid length 5, expected struct AssetBundle with 6 elements"},
        {"the update gate as an array of four", [](Value& d) {
             set(d, {"compatibility", "update_gate"},
                 Value::make_array({Value::make_bool(true), str("force_update"), str("reject_join"), num(1)}));
         },
         parse},
        {"the manifest as a string", [](Value& d) { d = str("manifest"); },
         parse + "invalid type: string \"manifest\", expected struct OfficialReleaseManifest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one change from leaking into the next.
        Value doc = valid;
        c.change(doc);
        auto result = check(doc);
        if (c.starts.empty()) {
            EXPECT_TRUE(result) << result.error().message();
        } else {
            // Fatal, because error() may not be called on a result that holds a value.
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().message().starts_with(c.starts)) << result.error().message();
            EXPECT_TRUE(std::holds_alternative<ReleaseMetadataError::Parse>(result.error().value));
        }
    }
    // Text after the end of the document can't be expressed as a Value, so this file is written
    // directly and the check called without the helper.
    testing::write_file(file(), testing::to_text(valid) + " x");
    auto trailing = check_release_metadata(DocumentSource::file(file()), "0.3.2", 10, "macos",
                                           ReleaseCheckContext{test_hosts(), web::HttpsClient()});
    ASSERT_FALSE(trailing);
    EXPECT_TRUE(std::holds_alternative<ReleaseMetadataError::Parse>(trailing.error().value));
}

// Only the first broken rule is reported, so where a change breaks several rules the message shows
// which one comes first. A required version of "0.3" is reported as stale, while the same text as
// the minimum version gets as far as "invalid version 0.3". The commit case has the right 40
// characters and fails on its upper-case letters alone.
TEST_F(ReleaseCheck, ReleaseRulesInOrder) {
    struct Case {
        const char* name;
        void (*change)(Value&);
        std::string message;
    };
    const std::string sha(64, 'a');
    // Every platform entry is checked, not just the one for the running client: a bad windows
    // entry fails the check on macos. The linux case copies an existing artifact by position, the
    // first entry of the eleventh top-level member, so it depends on the key order of the fixture
    // manifest.
    const Case cases[] = {
        {"schema", [](Value& d) { set(d, {"schema_version"}, str("v2")); },
         "schema_version must be official_release_manifest_v1, got v2"},
        {"channel", [](Value& d) { set(d, {"channel"}, str("beta")); }, "channel must be public, got beta"},
        {"stale", [](Value& d) {
             set(d, {"version"}, str("0.3.1"));
             set(d, {"channel"}, str("public"));
         },
         "stale release metadata: manifest version 0.3.1 is below required client version 0.3.2"},
        {"a two-part required version fails as stale first",
         [](Value& d) { set(d, {"compatibility", "required_client_version"}, str("0.3")); },
         "stale release metadata: manifest version 0.3.3 is below required client version 0.3"},
        {"visibility", [](Value& d) { set(d, {"release_authority", "visibility"}, str("public")); },
         "release authority must remain private"},
        {"authority URL", [](Value& d) { set(d, {"release_authority", "url"}, str("https://github.com/other/x")); },
         "release authority URL must be the private GitHub release tag"},
        {"authority tag", [](Value& d) { set(d, {"release_authority", "tag"}, str("v0.3.3")); },
         "release authority must match the private ZORV GitHub release"},
        {"authority repository", [](Value& d) { set(d, {"release_authority", "repository"}, str("x/y")); },
         "release authority must match the private ZORV GitHub release"},
        {"upper-case commit", [](Value& d) { set(d, {"commit_sha"}, str("0123456789ABCDEF0123456789abcdef01234567")); },
         "commit_sha must be 40 lowercase hex characters"},
        {"offset timestamp", [](Value& d) { set(d, {"build_timestamp_utc"}, str("2026-01-01T00:00:00+00:00")); },
         "build_timestamp_utc must be an UTC timestamp"},
        {"short timestamp", [](Value& d) { set(d, {"build_timestamp_utc"}, str("2026-01-01T00:00Z")); },
         "build_timestamp_utc must be an UTC timestamp"},
        {"server not an object", [](Value& d) { set(d, {"server"}, Value::make_array()); },
         "server and rollback metadata must be objects"},
        {"rollback null", [](Value& d) { set(d, {"rollback"}, Value()); },
         "server and rollback metadata must be objects"},
        {"two-part minimum", [](Value& d) { set(d, {"compatibility", "minimum_client_version"}, str("0.3")); },
         "invalid version 0.3"},
        {"four-part minimum", [](Value& d) { set(d, {"compatibility", "minimum_client_version"}, str("0.3.0.1")); },
         "invalid version 0.3.0.1"},
        {"minimum above required", [](Value& d) { set(d, {"compatibility", "minimum_client_version"}, str("0.3.3")); },
         "minimum client version cannot exceed required client version"},
        {"upper-case bundle sha", [](Value& d) { set(d, {"asset_bundle", "bundle_sha256"}, str(std::string(64, 'A'))); },
         "asset bundle checksums must be 64 lowercase hex characters"},
        {"blank bundle id", [](Value& d) { set(d, {"asset_bundle", "bundle_id"}, str(" ")); },
         "asset bundle id and version must be present"},
        {"checksums elsewhere", [](Value& d) { set(d, {"checksums_url"}, str("https://evil.test/SHA256SUMS")); },
         "checksums_url must stay on releases.zorv.test"},
        {"minimum protocol above required",
         [](Value& d) { set(d, {"compatibility", "minimum_protocol_version"}, num(11)); },
         "minimum protocol version cannot exceed required protocol version"},
        {"gate not before login",
         [](Value& d) { set(d, {"compatibility", "update_gate", "required_before_login"}, Value::make_bool(false)); },
         "update gate must be required before login"},
        {"client behaviour",
         [](Value& d) { set(d, {"compatibility", "update_gate", "client_below_required_behavior"}, str("warn")); },
         "client below required behavior must be force_update"},
        {"server behaviour",
         [](Value& d) { set(d, {"compatibility", "update_gate", "server_below_required_behavior"}, str("allow")); },
         "server below required behavior must be reject_join"},
        {"notes elsewhere", [](Value& d) { set(d, {"release_notes", "notes_url"}, str("http://zorv.test/notes")); },
         "release notes URL must stay on zorv.test"},
        {"no entries", [](Value& d) { set(d, {"release_notes", "entries"}, Value::make_array()); },
         "release notes must remain public-final and nonempty"},
        {"blank summary", [](Value& d) { set(d, {"release_notes", "summary"}, str("\n")); },
         "release notes must remain public-final and nonempty"},
        {"a broken windows entry fails on macos too",
         [](Value& d) { set(d, {"platforms", "windows", "artifact_type"}, str("dmg")); },
         "windows artifact type dmg is not allowed"},
        {"any other platform key fails", [](Value& d) {
             set(d, {"platforms", "linux"}, testing::parse_json(testing::to_text(d.members()[10].second.members()[0].second)));
             set(d, {"platforms", "linux", "platform"}, str("linux"));
         },
         "linux artifact type dmg is not allowed"},
        {"no macos artifact", [](Value& d) { erase(d, {"platforms", "macos"}); }, "missing macos artifact"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value doc = valid;
        c.change(doc);
        // These messages share the validation prefix, which separates them from the parse and
        // fetch failures tested elsewhere in this suite.
        EXPECT_EQ(outcome(doc), "release metadata validation failed: " + c.message);
    }
    // Here the manifest is valid and the client's own platform is the problem. The message differs
    // from the one for a manifest without its macos entry.
    EXPECT_EQ(outcome(valid, "0.3.2", 10, "linux"),
              "release metadata validation failed: release metadata has no supported platform for linux");
    EXPECT_EQ(outcome(valid, "0.3.2", 10, "windows"), "current 0.3.3");
}

// Calls the artifact rules directly, without a manifest around them, so that single fields can be
// broken more easily.
TEST(PlatformArtifacts, RulesInOrder) {
    const ReleaseHosts hosts = test_hosts();
    // Passes all the rules: the address is on the release host and ends with the artifact name,
    // the checksum has 64 hex characters and the size is the smallest one allowed.
    const PlatformArtifact good{"macos", "Skarnveil.dmg", "dmg", "https://releases.zorv.test/1/Skarnveil.dmg",
                                std::string(64, 'f'), 1, "unsigned_staging"};
    struct Case {
        const char* name;
        std::string key;
        void (*change)(PlatformArtifact&);
        std::string message;
    };
    // The address cases keep "Skarnveil.dmg" at the end, so the name rule can't be what rejects
    // them. A token, a signature or an at sign is refused even on the right host, with the same
    // message as a foreign host. A GitHub name in the path has its own message. Dropping one
    // character leaves a checksum of 63.
    const Case cases[] = {
        {"good", "macos", [](PlatformArtifact&) {}, ""},
        {"key", "windows", [](PlatformArtifact&) {}, "platform artifact key windows does not match payload platform macos"},
        {"other host", "macos", [](PlatformArtifact& a) { a.url = "https://cdn.test/Skarnveil.dmg"; },
         "macos, artifact URL must stay on releases.zorv.test"},
        {"a token", "macos", [](PlatformArtifact& a) { a.url += "?token=1&x=Skarnveil.dmg"; },
         "macos, artifact URL must stay on releases.zorv.test"},
        {"a signature", "macos", [](PlatformArtifact& a) { a.url = "https://releases.zorv.test/signature=1/Skarnveil.dmg"; },
         "macos, artifact URL must stay on releases.zorv.test"},
        {"an at sign", "macos", [](PlatformArtifact& a) { a.url = "https://releases.zorv.test/@x/Skarnveil.dmg"; },
         "macos, artifact URL must stay on releases.zorv.test"},
        {"github", "macos", [](PlatformArtifact& a) { a.url = "https://releases.zorv.test/github.com/Skarnveil.dmg"; },
         "macos artifact URL must not expose GitHub download URLs"},
        {"sha", "macos", [](PlatformArtifact& a) { a.sha256.pop_back(); }, "macos artifact sha256 is invalid"},
        {"name", "macos", [](PlatformArtifact& a) { a.artifact_name = "Other.dmg"; },
         "macos artifact URL must end with its artifact name"},
        {"blank name", "macos", [](PlatformArtifact& a) { a.artifact_name = " "; },
         "macos artifact URL must end with its artifact name"},
        {"type", "macos", [](PlatformArtifact& a) { a.artifact_type = "zip"; }, "macos artifact type zip is not allowed"},
        {"size", "macos", [](PlatformArtifact& a) { a.size_bytes = 0; }, "macos artifact size must be nonzero"},
        {"signing", "macos", [](PlatformArtifact& a) { a.signing_status = "Signed"; },
         "macos artifact signing_status Signed is not recognized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformArtifact artifact = good;
        c.change(artifact);
        // The key is passed separately from the artifact because it must match the platform named
        // inside it.
        auto valid = validate_platform_artifact(c.key, artifact, hosts);
        if (c.message.empty()) {
            EXPECT_TRUE(valid);
        } else {
            ASSERT_FALSE(valid);
            EXPECT_EQ(valid.error().message(), "release metadata validation failed: " + c.message);
        }
    }
}

TEST(ReleaseVersions, ParsingAndDisplay) {
    // Surrounding spaces, one lower-case "v" and a plus sign before a number are all accepted, so
    // this reads as 1, 2, 3.
    EXPECT_EQ(parse_version(" v1.+2.3 "), (Version{1, 2, 3}));
    // The largest value of a 32-bit part. One more, 4294967296, is in the list of bad versions
    // below.
    EXPECT_EQ(parse_version("4294967295.0.0"), (Version{4294967295u, 0, 0}));
    // Covers too few and too many parts, an empty part, a letter, overflow, an upper-case "V", a
    // plus sign without digits and a minus sign. The error quotes the text as it was given.
    for (const char* bad : {"1.2", "1.2.3.4", "1..3", "1.2.x", "4294967296.0.0", "V1.2.3", "+.1.2", "-1.2.3"}) {
        auto parsed = parse_version(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error().message(), "release metadata validation failed: invalid version " + std::string(bad));
    }
    EXPECT_EQ(display_version(" 0.3.1 "), "v0.3.1");
    EXPECT_EQ(display_version(" v0.3.1"), "v0.3.1");
    // The "v" is added before parsing, so the error quotes "vx" and not "x". The two-part
    // installed version above is reported as "v0.3" in the same way.
    EXPECT_EQ(normalize_version("x").error().message(), "release metadata validation failed: invalid version vx");
    EXPECT_TRUE(is_sha256(std::string(64, '0')));
    // One character too short, and on the next line the right length with a letter just outside
    // the hex digits.
    EXPECT_FALSE(is_sha256(std::string(63, '0')));
    EXPECT_FALSE(is_sha256(std::string(64, 'g')));
}

// A file that can't be read counts as a fetch failure, like a failed download, and not as a parse
// failure. The message ends with the system's text for a missing file.
TEST_F(ReleaseCheck, AMissingFileIsAFetchFailureNamingThePath) {
    auto result = check_release_metadata(DocumentSource::file(dir_.path() / "none.json"), "0.3.2", 10, "macos",
                                         ReleaseCheckContext{test_hosts(), web::HttpsClient()});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "release metadata fetch failed from " + (dir_.path() / "none.json").string() + ": No such file or directory");
}

// ------------------------------------------------------------ over HTTPS

class ReleaseHost : public ::testing::Test {
protected:
    // The server's handler reads reply_ through this object for every request, so a test changes
    // the answer by assigning to reply_. The manifest is built in the body because its addresses
    // contain the port, which is known only once the server exists.
    ReleaseHost()
        : certificate_(zorv_tools::SelfSignedCertificate::generate({"releases.zorv.test"})),
          server_([this](const zorv_tools::HttpRequest&) { return reply_; }, certificate_) {
        testing::write_file(dir_ / "ca.pem", certificate_.certificate_pem);
        reply_ = testing::ok_reply(testing::to_text(testing::valid_release_manifest(hosts())));
    }
    std::string host() const { return "releases.zorv.test:" + std::to_string(server_.port()); }
    ReleaseHosts hosts() const { return test_hosts(host()); }
    // The client trusts the generated certificate and resolves the release host to the loopback
    // address, as the name has no public address. Proxy settings from the environment are ignored,
    // since a proxy would take the requests away from the local server.
    ReleaseCheckContext context() const {
        std::string port = std::to_string(server_.port());
        return {hosts(), web::HttpsClient(web::HttpsClientSettings{
                             .ca_file = dir_ / "ca.pem",
                             .resolve = {"releases.zorv.test:" + port + ":127.0.0.1"},
                             .proxy_from_environment = false,
                         })};
    }
    std::string outcome(const std::string& url) {
        auto result = check_release_metadata(DocumentSource::url(url), "0.3.2", 10, "macos", context());
        return result ? "current" : result.error().message();
    }

    testing::TempDir dir_;
    zorv_tools::SelfSignedCertificate certificate_;
    zorv_tools::HttpReply reply_;
    // Declared last so that the certificate and the reply exist before the server starts, and the
    // server is gone before they are destroyed.
    zorv_tools::LoopbackHttpServer server_;
};

TEST_F(ReleaseHost, ManifestUrlsMustBeOnTheReleaseHost) {
    const std::string prefix = "release metadata validation failed: metadata source URL must be a " + host() +
                               " manifest URL, got ";
    // The four addresses have a foreign host, plain HTTP, an extra suffix and no slash after the
    // port. The last one shows that comparing only the beginning of the address with the host is
    // not enough.
    for (std::string url : {std::string("https://other.test/manifest.json"), "http://" + host() + "/latest/manifest.json",
                            "https://" + host() + "/latest/manifest.json.bak", "https://" + host() + "manifest.json"}) {
        EXPECT_EQ(outcome(url), prefix + url);
    }
    // The addresses are refused before anything is sent. The next two calls then make exactly two
    // requests, one for each accepted path.
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(outcome("https://" + host() + "/manifest.json"), "current");
    EXPECT_EQ(outcome("https://" + host() + "/latest/manifest.json"), "current");
    ASSERT_EQ(server_.requests().size(), 2u);
    EXPECT_EQ(server_.requests()[1].target, "/latest/manifest.json");
}

TEST_F(ReleaseHost, HttpFailuresAreFetchFailures) {
    const std::string url = "https://" + host() + "/latest/manifest.json";
    reply_ = testing::http_reply(404, "Not Found", "{}");
    EXPECT_EQ(outcome(url), "release metadata fetch failed from " + url + ": HTTP status 404");
    // The byte 0xFF can't occur in UTF-8. The reply has a good status, yet the failure is still
    // reported as a fetch failure, because the text is checked before it reaches the reader.
    reply_ = testing::ok_reply("\xFF");
    EXPECT_EQ(outcome(url), "release metadata fetch failed from " + url + ": response body is not valid UTF-8");
}

}  // namespace
}  // namespace zorv_client::release_metadata
