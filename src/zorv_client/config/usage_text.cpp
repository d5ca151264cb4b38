/*
 * Builds the whole help text in one string, from the usage line through the defaults, the options
 * and the bundle lookup order to the version. Small lambdas append the lines, so the order of the
 * calls is the order on screen. Program name, website, metadata addresses and version come from
 * `deployment`, and the first group of defaults from named constants; the remaining wording is
 * literal. Nothing is printed here: the caller gets the finished string.
 */
#include "zorv_client/config/usage_text.hpp"

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/config/client_config.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/escaping.hpp"

namespace zorv_client::config {

std::string usage_text() {
    // Both are made into owned strings so that `+` can join them to the literals below.
    const std::string program(deployment::program_name);
    const std::string website_host(deployment::official_website_domain());
    const std::string indent(17, ' ');
    // Adds exactly one line feed per call. The header promises sixty lines, so a call added or
    // removed, or a line feed inside `text`, changes that count.
    auto line = [](std::string& out, std::string_view text) {
        out += text;
        out += '\n';
    };
    // Puts a description under its option, 17 spaces in. Long text is not wrapped: it remains one
    // line, however wide, and counts as one of the sixty.
    auto described = [&](std::string& out, std::string_view text) {
        out += indent;
        line(out, text);
    };
    // Gives, for text "  --x name" and value "abc", "  --x name (default: abc)". The result is a
    // temporary string, which lives until the surrounding `line` call has copied it into `out`.
    auto with_default = [](std::string_view text, std::string_view value) {
        return std::string(text) + " (default: " + std::string(value) + ")";
    };

    std::string out;
    line(out, "usage:");
    // All of this is a single line of output, since adjacent literals merge into one. `program`
    // has to stand among the first two operands, because `+` cannot join two literals. The choices
    // in angle brackets are repeated in the sections below, so a new choice has to be entered in
    // both places.
    line(out,
         "  " + program +
             " [--bundle-root <path>] [--replay <manifest.json>] [--server-addr <host:port>] [--server-name <name>] "
             "[--server-trust-mode <public-pki|local-certificate>] [--server-cert <path>] [--callsign <name>] "
             "[--session <id>] [--auth-access-token <token>|--dev-auth-fixture] [--website-base-url <url>] "
             "[--client-bootstrap-url <url>|--client-bootstrap-file <path>] "
             "[--release-metadata-url <url>|--release-metadata-file <path>] "
             "[--render-backend <auto|software|gpu>] [--render-timing <off|overlay|log>] "
             "[--vsync <on|off>|--no-vsync] [--render-target <640x480|1024x768|1280x960|1920x1440>] "
             "[--window-mode <windowed|fullscreen>] [--auto-spawn|--no-auto-spawn] [--help] [--version]");
    line(out, "");
    line(out, "thin playable slice defaults:");
    // The values shown come from the constants themselves, so a changed default appears here
    // without an edit to this text.
    line(out, with_default("  --server-addr   QUIC server bind address to connect to", default_server_addr));
    line(out, with_default("  --server-name   expected certificate name for the local dev server", default_server_name));
    line(out, with_default("  --server-cert   DER certificate path written by `zorv_server`", default_server_cert_path));
    line(out, with_default("  --callsign      local callsign presented to the session", default_callsign));
    line(out, with_default("  --session       shared session id to join", default_session_id));
    line(out, "  --no-auto-spawn join without sending the first spawn command automatically");
    line(out, "");
    line(out, "--replay <manifest.json>");
    described(out,
              "open a local ZRV replay bundle offline; skips auth, bootstrap, live server connection, joins, spawns, "
              "chat sends, and gameplay command sends");
    line(out, "");
    line(out, "--server-trust-mode <public-pki|local-certificate>");
    // The host name is inserted into the sentence, so the spaces and the comma around it belong to
    // the neighbouring literals.
    described(out, "QUIC certificate trust strategy; bootstrap metadata selects public-pki for " + website_host +
                       ", while local dev keeps local-certificate with --server-cert");
    line(out, "");
    line(out, "--auto-spawn    join and immediately request a server-assigned spawn");
    line(out, "--auth-access-token <token>");
    // Names the environment variable without reading it, so a token set there does not appear in
    // the help output.
    described(out,
              "local/staging access token to authenticate before join; defaults to ZORV_CLIENT_ACCESS_TOKEN when set");
    line(out, "");
    line(out, "--dev-auth-fixture");
    described(out, "use the built-in local dev auth token accepted by zorv_server --dev-auth-fixture");
    line(out, "");
    line(out, "--website-base-url <url>");
    described(out, "explicit website account handoff base URL override; bootstrap metadata normally selects " +
                       website_host + ", and ZORV_WEBSITE_BASE_URL only seeds the pre-bootstrap fallback");
    line(out, "");
    line(out, "--client-bootstrap-url <url>");
    // The address is asked for on each call and ends the line, with no punctuation after it that
    // could be copied along with it.
    described(out, "native client bootstrap metadata URL; defaults to ZORV_CLIENT_BOOTSTRAP_URL or " +
                       deployment::default_bootstrap_url());
    line(out, "--client-bootstrap-file <path>");
    described(out, "local bootstrap metadata fixture; defaults to ZORV_CLIENT_BOOTSTRAP_FILE when set");
    line(out, "");
    line(out, "--release-metadata-url <url>");
    described(out, "latest release metadata URL; defaults to ZORV_RELEASE_METADATA_URL or " +
                       deployment::default_release_metadata_url());
    line(out, "--release-metadata-file <path>");
    described(out, "local release metadata fixture; defaults to ZORV_RELEASE_METADATA_FILE when set");
    line(out, "");
    // From here on the fallback words, such as auto, off, on and 640x480, are part of the
    // literals. A changed default has to be edited here by hand, unlike those passed to
    // `with_default`.
    line(out, "--render-backend <auto|software|gpu>");
    described(out, "renderer backend request; defaults to ZORV_RENDER_BACKEND or auto");
    line(out, "--render-timing <off|overlay|log>");
    described(out, "sampled frame timing output; defaults to ZORV_RENDER_TIMING or off");
    line(out, "");
    line(out, "--vsync <on|off>");
    described(out, "SDL present vsync mode; defaults to ZORV_RENDER_VSYNC or on");
    line(out, "--no-vsync     disable SDL present vsync and use internal 60 fps frame pacing");
    line(out, "");
    line(out, "--render-target <640x480|1024x768|1280x960|1920x1440>");
    described(out,
              "internal render target (pixel density); accepts classic-640/hi-1024/hi-1280/hi-1920 aliases; defaults "
              "to ZORV_RENDER_TARGET or 640x480");
    line(out, "");
    line(out, "--window-mode <windowed|fullscreen>");
    described(out, "borderless desktop fullscreen mode; defaults to ZORV_WINDOW_MODE or windowed");
    line(out, "");
    // The numbers are plain text, so a changed search order has to be renumbered here. The
    // variable's name in the second entry and the path in the fourth come from `zorv_assets` when
    // the function runs, so the fourth can differ between environments.
    line(out, "bundle lookup order:");
    line(out, "  1. --bundle-root <path>");
    line(out, "  2. " + std::string(zorv_assets::bundle_root_env_var) + "=<path>");
    line(out, "  3. packaged sibling bundle when present");
    // The default root can come from the environment: its controls are
    // escaped so that it stays on its line.
    line(out, "  4. local default bundle at " +
                  escape_controls(zorv_assets::display_text(zorv_assets::default_dev_bundle_root())));
    line(out, "");
    line(out, "current version:");
    // The last line ends with a line feed too, so a caller need not add one before printing more.
    line(out, "  " + program + " " + std::string(deployment::client_version));
    return out;
}

}  // namespace zorv_client::config
