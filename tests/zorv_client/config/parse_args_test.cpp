/*
 * Pins how the command line and the environment become a ClientConfig, a request for help, version
 * or a load check, or an error. Each test passes its own arguments and a map in place of the
 * process environment, so the machine's variables play no part. The environment is read first and
 * can fail by itself; then the arguments are taken from left to right, replacing what it gave.
 * Several fields carry an explicit flag or a source beside the value, and the tests check these as
 * closely as the values.
 */
#include "zorv_client/config/parse_args.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "zorv_client/common/deployment.hpp"

namespace zorv_client::config {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// Puts a program path in front, as in a real argv, so that callers list just the arguments that
// matter. The result keeps errors and informational requests as they are; the two helpers below
// narrow it down.
std::expected<ParsedCommand, ConfigError> parse(std::vector<std::string> args, Env env = {}) {
    args.insert(args.begin(), "/opt/zorv/zorv_client");
    return parse_args(args, Environment::from_map(std::move(env)));
}

// For arguments expected to give a run. It returns a value, so it cannot use the ASSERT macros; it
// records a failure and hands back the default configuration, and the caller's remaining checks
// still execute. That fallback depends on an empty command line and environment parsing as a run.
ClientConfig parse_config(std::vector<std::string> args, Env env = {}) {
    auto parsed = parse(std::move(args), std::move(env));
    if (!parsed) {
        ADD_FAILURE() << parsed.error().message();
        return std::get<ClientConfig>(*parse({}));
    }
    if (!std::holds_alternative<ClientConfig>(*parsed)) {
        ADD_FAILURE() << "not a run";
        return std::get<ClientConfig>(*parse({}));
    }
    return std::get<ClientConfig>(*parsed);
}

// Gives the error's message, or a marker no real message matches, so an unexpected success shows
// up as a plain text difference.
std::string error_text(std::vector<std::string> args, Env env = {}) {
    auto parsed = parse(std::move(args), std::move(env));
    if (parsed) return "<no error>";
    return parsed.error().message();
}

TEST(ParseArgs, NoArgumentsAndNoEnvironmentGiveTheDevelopmentDefaults) {
    ClientConfig c = parse_config({});
    EXPECT_EQ(web::to_string(c.server_addr), "127.0.0.1:5000");
    // The explicit flags tell a default from the same value given on purpose, which the value
    // alone cannot show.
    EXPECT_FALSE(c.server_addr_explicit);
    EXPECT_EQ(c.server_name, "localhost");
    EXPECT_FALSE(c.server_name_explicit);
    EXPECT_EQ(c.server_trust_mode, client_bootstrap::ServerTrustMode::local_certificate);
    EXPECT_FALSE(c.server_trust_mode_explicit);
    EXPECT_EQ(c.server_cert_path, "working/dev-localhost-cert.der");
    EXPECT_FALSE(c.pinned_server_certificate);
    EXPECT_EQ(c.callsign, "ace");
    EXPECT_EQ(c.session_id, "session-alpha");
    // Unset, which is not the same as empty: an empty token from the environment is kept as a
    // value further down.
    EXPECT_FALSE(c.access_token);
    EXPECT_FALSE(c.replay_manifest);
    EXPECT_EQ(c.website_links.base_url(), deployment::default_website_base_url());
    EXPECT_FALSE(c.website_base_url_explicit);
    // Held apart from the website links although both start at the same address; an environment
    // override moves just one of them.
    EXPECT_EQ(c.account_api_base_url, deployment::default_website_base_url());
    EXPECT_EQ(c.status_url, deployment::default_website_base_url() + "/api/status");
    EXPECT_EQ(c.client_bootstrap_source, DocumentSource::url(deployment::default_bootstrap_url()));
    EXPECT_EQ(c.release_metadata_source, DocumentSource::url(deployment::default_release_metadata_url()));
    EXPECT_EQ(c.render_backend, RenderBackend::automatic);
    EXPECT_EQ(c.render_timing, RenderTiming::off);
    EXPECT_TRUE(c.vsync);
    EXPECT_EQ(c.render_target, RenderTarget::classic_640());
    EXPECT_FALSE(c.render_target_explicit);
    EXPECT_EQ(c.window_mode, WindowMode::windowed);
    EXPECT_FALSE(c.window_mode_explicit);
    EXPECT_FALSE(c.auto_spawn);
    // The source records where the bundle root came from, along with the path itself.
    EXPECT_EQ(c.bundle.source, zorv_assets::BundleSource::local_default);
    EXPECT_EQ(c.bundle.locator.root(), "./bundles/runtime");
}

TEST(ParseArgs, DeploymentUrlsAreBuiltFromTheDomains) {
    // Rebuilds each address from its domain, so the defaults follow when a domain changes and the
    // fixed parts, scheme and path, stay pinned.
    std::string website = "https://" + std::string(deployment::official_website_domain());
    EXPECT_EQ(deployment::default_website_base_url(), website);
    EXPECT_EQ(deployment::default_bootstrap_url(), website + "/api/client-bootstrap.json");
    EXPECT_EQ(deployment::default_release_metadata_url(),
              "https://" + std::string(deployment::release_host()) + "/latest/manifest.json");
}

TEST(ParseArgs, InformationalOptionsReturnAtOnce) {
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(*parse({"-h"})));
    // Parsing stops at the option, so "bogus" after it is never looked at. The same holds for the
    // arguments after the version and load-check options below.
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(*parse({"--help", "bogus"})));
    EXPECT_TRUE(std::holds_alternative<ShowVersion>(*parse({"-V"})));
    EXPECT_TRUE(std::holds_alternative<ShowVersion>(*parse({"--version", "--vsync"})));
    EXPECT_TRUE(std::holds_alternative<SmokeLoadSdl>(*parse({"--smoke-load-sdl", "--nonsense"})));
    // Options before the request are still parsed, and their values consumed, on the way to it.
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(*parse({"--callsign", "x", "--help"})));
    // The unknown argument comes first, so it is the error.
    EXPECT_EQ(error_text({"bogus", "--help"}), "unexpected argument: bogus");
    // An option's value is taken whatever it is, even "--help".
    EXPECT_EQ(parse_config({"--callsign", "--help"}).callsign, "--help");
}

TEST(ParseArgs, OptionsSetTheirFields) {
    // Each row pairs a command line with a check of the fields it should change, so one loop can
    // cover fields of different types.
    struct Case {
        std::vector<std::string> args;
        std::function<void(const ClientConfig&)> check;
    };
    const Case cases[] = {
        {{"--replay", "r/manifest.json"}, [](auto& c) { EXPECT_EQ(c.replay_manifest, "r/manifest.json"); }},
        {{"--server-addr", "10.1.2.3:7000"},
         [](auto& c) {
             EXPECT_EQ(web::to_string(c.server_addr), "10.1.2.3:7000");
             EXPECT_TRUE(c.server_addr_explicit);
         }},
        {{"--server-addr", "[::1]:5001"}, [](auto& c) { EXPECT_EQ(web::to_string(c.server_addr), "[::1]:5001"); }},
        {{"--server-name", "game.example"},
         [](auto& c) {
             EXPECT_EQ(c.server_name, "game.example");
             EXPECT_TRUE(c.server_name_explicit);
         }},
        {{"--server-trust-mode", "public-pki"},
         [](auto& c) {
             // The mode and its flag move together, so an explicit choice can be told from the
             // default mode.
             EXPECT_EQ(c.server_trust_mode, client_bootstrap::ServerTrustMode::public_pki);
             EXPECT_TRUE(c.server_trust_mode_explicit);
         }},
        {{"--server-cert", "c.der"},
         [](auto& c) {
             EXPECT_EQ(c.server_cert_path, "c.der");
             // Naming a certificate also selects the local-certificate mode and marks it as
             // explicit, without a trust mode option.
             EXPECT_EQ(c.server_trust_mode, client_bootstrap::ServerTrustMode::local_certificate);
             EXPECT_TRUE(c.server_trust_mode_explicit);
         }},
        // The later of the two trust options decides.
        {{"--server-trust-mode", "public-pki", "--server-cert", "c.der"},
         [](auto& c) { EXPECT_EQ(c.server_trust_mode, client_bootstrap::ServerTrustMode::local_certificate); }},
        {{"--server-cert", "c.der", "--server-trust-mode", "public-pki"},
         [](auto& c) {
             EXPECT_EQ(c.server_trust_mode, client_bootstrap::ServerTrustMode::public_pki);
             // The later option changes the mode but leaves the certificate path from the earlier
             // one in place.
             EXPECT_EQ(c.server_cert_path, "c.der");
         }},
        {{"--callsign", "--session"},
         [](auto& c) {
             // An option takes the next argument as its value even when that looks like an option,
             // so --session is the callsign here and the session keeps its default.
             EXPECT_EQ(c.callsign, "--session");
             EXPECT_EQ(c.session_id, "session-alpha");
         }},
        {{"--session", "s2", "--session", "s3"}, [](auto& c) { EXPECT_EQ(c.session_id, "s3"); }},
        {{"--auth-access-token", "tok"}, [](auto& c) { EXPECT_EQ(c.access_token, "tok"); }},
        {{"--dev-auth-fixture"}, [](auto& c) { EXPECT_EQ(c.access_token, "bench-fixture-key-xyzq"); }},
        {{"--client-bootstrap-url", "https://x.example/api/client-bootstrap.json"},
         [](auto& c) {
             EXPECT_EQ(c.client_bootstrap_source, DocumentSource::url("https://x.example/api/client-bootstrap.json"));
         }},
        {{"--client-bootstrap-file", "b.json"},
         [](auto& c) { EXPECT_EQ(c.client_bootstrap_source, DocumentSource::file("b.json")); }},
        {{"--release-metadata-url", "https://r.example/m.json"},
         [](auto& c) { EXPECT_EQ(c.release_metadata_source, DocumentSource::url("https://r.example/m.json")); }},
        {{"--release-metadata-file", "m.json"},
         [](auto& c) { EXPECT_EQ(c.release_metadata_source, DocumentSource::file("m.json")); }},
        {{"--render-backend", "gpu"}, [](auto& c) { EXPECT_EQ(c.render_backend, RenderBackend::gpu); }},
        {{"--render-timing", "log"}, [](auto& c) { EXPECT_EQ(c.render_timing, RenderTiming::log); }},
        {{"--vsync", "OFF"}, [](auto& c) { EXPECT_FALSE(c.vsync); }},
        {{"--no-vsync", "--vsync", "yes"}, [](auto& c) { EXPECT_TRUE(c.vsync); }},
        {{"--render-target", " HI-1920 "},
         [](auto& c) {
             // The value is trimmed and matched without case, as RenderTarget's own parser does,
             // so " HI-1920 " and "1920x1440" name one target.
             EXPECT_EQ(c.render_target, RenderTarget::hi_1920());
             EXPECT_EQ(c.render_target.label(), "1920x1440");
             EXPECT_TRUE(c.render_target_explicit);
         }},
        {{"--render-target", " 1024X768"}, [](auto& c) { EXPECT_EQ(c.render_target, RenderTarget::hi_1024()); }},
        {{"--window-mode", "fullscreen"},
         [](auto& c) {
             EXPECT_EQ(c.window_mode, WindowMode::fullscreen);
             EXPECT_TRUE(c.window_mode_explicit);
         }},
        {{"--auto-spawn"}, [](auto& c) { EXPECT_TRUE(c.auto_spawn); }},
        {{"--auto-spawn", "--no-auto-spawn"}, [](auto& c) { EXPECT_FALSE(c.auto_spawn); }},
        {{"--bundle-root", "a", "--bundle-root", "b"},
         [](auto& c) {
             // For a repeated option the last value stands.
             EXPECT_EQ(c.bundle.locator.root(), "b");
             EXPECT_EQ(c.bundle.source, zorv_assets::BundleSource::command_line);
         }},
    };
    for (const auto& c : cases) {
        // Joins the arguments so that a failed check names the command line it came from.
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        c.check(parse_config(c.args));
    }
}

TEST(ParseArgs, ArgumentErrorsNameTheOptionOrValue) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Values are quoted back as typed, which is why " on" leaves two spaces in its message.
    // Matching follows exact word lists: "On" is refused for vsync although "OFF" is accepted
    // above. The server address must be a numeric address with a port, so "localhost:5000" fails,
    // and a value joined to its option with an equals sign is taken as one unknown argument.
    const Case cases[] = {
        {{"--vsync"}, "--vsync requires a following value"},
        {{"--bundle-root"}, "--bundle-root requires a following value"},
        {{"--callsign", "x", "--session"}, "--session requires a following value"},
        {{"--server-addr", "localhost:5000"}, "invalid socket address localhost:5000: invalid socket address syntax"},
        {{"--server-addr", "127.0.0.1"}, "invalid socket address 127.0.0.1: invalid socket address syntax"},
        {{"--render-backend", "Software"}, "invalid render backend Software; expected auto, software, or gpu"},
        {{"--render-timing", "on"}, "invalid render timing on; expected off, overlay, or log"},
        {{"--vsync", "On"}, "invalid render vsync On; expected on or off"},
        {{"--vsync", " on"}, "invalid render vsync  on; expected on or off"},
        {{"--render-target", "800x600"},
         "invalid render target 800x600; expected 640x480, 1024x768, 1280x960, 1920x1440"},
        {{"--window-mode", "Fullscreen"}, "invalid window mode Fullscreen; expected windowed or fullscreen"},
        {{"--server-trust-mode", "PUBLIC-PKI"},
         "invalid server trust mode PUBLIC-PKI; expected public-pki or local-certificate"},
        {{"--render-target=640x480"}, "unexpected argument: --render-target=640x480"},
        {{"--Help"}, "unexpected argument: --Help"},
        {{"zorv://auth/callback"}, "unexpected argument: zorv://auth/callback"},
        // The first error in argument order wins.
        {{"--vsync", "maybe", "--window-mode", "x"}, "invalid render vsync maybe; expected on or off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(error_text(c.args), c.message);
    }
}

TEST(ParseArgs, EnvironmentErrorsComeFirstEvenBeforeHelp) {
    struct Case {
        const char* name;
        const char* value;
        std::string message;
    };
    // A variable that is set but empty is an error for vsync, not a missing value. The leading
    // space in " off" is not trimmed for the timing either.
    const Case cases[] = {
        {"ZORV_RENDER_BACKEND", "Software", "invalid render backend Software; expected auto, software, or gpu"},
        {"ZORV_RENDER_TIMING", " off", "invalid render timing  off; expected off, overlay, or log"},
        {"ZORV_RENDER_VSYNC", "", "invalid render vsync ; expected on or off"},
        {"ZORV_RENDER_TARGET", "big", "invalid render target big; expected 640x480, 1024x768, 1280x960, 1920x1440"},
        {"ZORV_WINDOW_MODE", "Windowed", "invalid window mode Windowed; expected windowed or fullscreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Alone, --help would return at once; the bad variable wins because the environment is
        // read before the arguments.
        EXPECT_EQ(error_text({"--help"}, {{c.name, c.value}}), c.message);
        // Overriding does not rescue a bad variable: with ZORV_RENDER_BACKEND set to "Software",
        // the valid --render-backend auto still ends in the error.
        EXPECT_EQ(error_text({"--render-backend", "auto", "--vsync", "on"}, {{c.name, c.value}}), c.message);
    }
}

TEST(ParseArgs, EnvironmentSuppliesDefaultsThatArgumentsOverride) {
    Env env{{"ZORV_CLIENT_ACCESS_TOKEN", ""},
            {"ZORV_RENDER_BACKEND", "software"},
            {"ZORV_RENDER_TIMING", "overlay"},
            {"ZORV_RENDER_VSYNC", "0"},
            {"ZORV_RENDER_TARGET", "hi-1280"},
            {"ZORV_WINDOW_MODE", "fullscreen"}};
    ClientConfig c = parse_config({}, env);
    // An empty token counts as given, so the optional holds an empty string and is not unset.
    EXPECT_EQ(c.access_token, "");
    EXPECT_EQ(c.render_backend, RenderBackend::software);
    EXPECT_EQ(c.render_timing, RenderTiming::overlay);
    // Vsync accepts "0" as a word for off.
    EXPECT_FALSE(c.vsync);
    EXPECT_EQ(c.render_target, RenderTarget::hi_1280());
    // For the render target and the window mode, a value from the environment counts as explicit
    // too. The website address below is treated differently.
    EXPECT_TRUE(c.render_target_explicit);
    EXPECT_EQ(c.window_mode, WindowMode::fullscreen);
    EXPECT_TRUE(c.window_mode_explicit);

    // The same variables stay set, so each value checked below shows an argument winning over a
    // valid variable.
    ClientConfig o = parse_config({"--auth-access-token", "t", "--render-backend", "gpu", "--vsync", "on",
                                   "--render-target", "640x480", "--window-mode", "windowed"},
                                  env);
    EXPECT_EQ(o.access_token, "t");
    EXPECT_EQ(o.render_backend, RenderBackend::gpu);
    EXPECT_TRUE(o.vsync);
    EXPECT_EQ(o.render_target, RenderTarget::classic_640());
    EXPECT_EQ(o.window_mode, WindowMode::windowed);
}

TEST(ParseArgs, ValuesThatAreNotUtf8CountAsUnset) {
    // 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte character that is cut short. Were the
    // first passed on as text, it would be an invalid backend and an error; as unset it leaves the
    // automatic default.
    ClientConfig c = parse_config({}, {{"ZORV_RENDER_BACKEND", "\xFF"}, {"ZORV_CLIENT_ACCESS_TOKEN", "\xC3"}});
    EXPECT_EQ(c.render_backend, RenderBackend::automatic);
    EXPECT_FALSE(c.access_token);
}

TEST(ParseArgs, BootstrapAndReleaseSourcesPreferNonBlankFileVariables) {
    // One environment and the two sources it should lead to; a row that sets variables for one
    // document expects the default address for the other.
    struct Case {
        Env env;
        DocumentSource bootstrap;
        DocumentSource release;
    };
    // For each document a non-blank file variable comes first, then a non-blank URL variable, then
    // the built-in address. Blank means empty of anything but whitespace, and that test does not
    // alter the value: " b.json " keeps its spaces.
    const Case cases[] = {
        {{{"ZORV_CLIENT_BOOTSTRAP_FILE", " b.json "}, {"ZORV_CLIENT_BOOTSTRAP_URL", "https://u.example/x"}},
         DocumentSource::file(" b.json "),
         DocumentSource::url(deployment::default_release_metadata_url())},
        {{{"ZORV_CLIENT_BOOTSTRAP_FILE", "  \t"}, {"ZORV_CLIENT_BOOTSTRAP_URL", " https://u.example/x"}},
         DocumentSource::url(" https://u.example/x"),
         DocumentSource::url(deployment::default_release_metadata_url())},
        {{{"ZORV_CLIENT_BOOTSTRAP_URL", " "}, {"ZORV_RELEASE_METADATA_URL", "https://r.example/m"}},
         DocumentSource::url(deployment::default_bootstrap_url()),
         DocumentSource::url("https://r.example/m")},
        {{{"ZORV_RELEASE_METADATA_FILE", "m.json"}, {"ZORV_RELEASE_METADATA_URL", "https://r.example/m"}},
         DocumentSource::url(deployment::default_bootstrap_url()),
         DocumentSource::file("m.json")},
    };
    for (const auto& c : cases) {
        ClientConfig config = parse_config({}, c.env);
        EXPECT_EQ(config.client_bootstrap_source, c.bootstrap);
        EXPECT_EQ(config.release_metadata_source, c.release);
    }
    // The command line replaces the environment's choice.
    ClientConfig config =
        parse_config({"--client-bootstrap-url", "https://v.example/api/client-bootstrap.json"},
                     {{"ZORV_CLIENT_BOOTSTRAP_FILE", "b.json"}});
    // A URL on the command line beats even a file variable, although within the environment the
    // file would come first.
    EXPECT_EQ(config.client_bootstrap_source, DocumentSource::url("https://v.example/api/client-bootstrap.json"));
}

TEST(ParseArgs, WebsiteBaseUrlFromTheCommandLineAlsoMovesTheAccountApi) {
    // Surrounding whitespace and the run of trailing slashes are removed, leaving an address to
    // which paths can be appended with one slash.
    ClientConfig given = parse_config({"--website-base-url", "  https://staging.example/// "});
    EXPECT_EQ(given.website_links.base_url(), "https://staging.example");
    EXPECT_TRUE(given.website_base_url_explicit);
    EXPECT_EQ(given.account_api_base_url, "https://staging.example");

    ClientConfig from_env = parse_config({}, {{"ZORV_WEBSITE_BASE_URL", "https://seed.example/"}});
    EXPECT_EQ(from_env.website_links.base_url(), "https://seed.example");
    // The environment moves the website links without marking them explicit, and the account API
    // stays at its default address.
    EXPECT_FALSE(from_env.website_base_url_explicit);
    EXPECT_EQ(from_env.account_api_base_url, deployment::default_website_base_url());

    // Nothing is left once the space and the slash are stripped, so the default address is used
    // instead of an empty one.
    ClientConfig blank = parse_config({"--website-base-url", " / "});
    EXPECT_EQ(blank.website_links.base_url(), deployment::default_website_base_url());
}

TEST(ParseArgs, BundleRootComesFromTheCommandLineThenTheEnvironment) {
    ClientConfig from_env = parse_config({}, {{"ZORV_ASSET_BUNDLE_ROOT", "/data/bundle"}});
    EXPECT_EQ(from_env.bundle.locator.root(), "/data/bundle");
    EXPECT_EQ(from_env.bundle.source, zorv_assets::BundleSource::environment);

    // Here an empty variable counts as a choice: the root becomes empty and the source is still
    // the environment, where a blank bootstrap variable would be passed over.
    ClientConfig empty_env = parse_config({}, {{"ZORV_ASSET_BUNDLE_ROOT", ""}});
    EXPECT_EQ(empty_env.bundle.locator.root(), "");
    EXPECT_EQ(empty_env.bundle.source, zorv_assets::BundleSource::environment);

    // Two rules meet: the option takes "--help" as its path, and the command line outranks the
    // variable in both the root and the recorded source.
    ClientConfig given = parse_config({"--bundle-root", "--help"}, {{"ZORV_ASSET_BUNDLE_ROOT", "/data/bundle"}});
    EXPECT_EQ(given.bundle.locator.root(), "--help");
    EXPECT_EQ(given.bundle.source, zorv_assets::BundleSource::command_line);
}

}  // namespace
}  // namespace zorv_client::config
