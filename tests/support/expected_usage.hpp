// The usage text, line by line, written out independently of the code that
// builds it.
#pragma once

#include <string>

#include "zorv_client/common/deployment.hpp"

namespace zorv_client::testing {

// Builds the whole usage text in one string by appending its pieces in printed order, so wording,
// spacing, order and blank lines can be compared at once. Each printed line, the last included,
// ends in a newline, and sections are parted by a newline appended by itself. The website domain,
// the release host and the bundle folder are filled in; the rest is literal and has to be edited
// by hand when the real text changes.
inline std::string expected_usage_text(const std::string& bundle_root = "./bundles/runtime") {
    const std::string domain(deployment::official_website_domain());
    // Indents the descriptions that stand on the line below their option. Those beside their
    // option are spaced by hand in the literals, so changing this width does not move them.
    const std::string pad(17, ' ');
    std::string t;
    t += "usage:\n";
    // Adjacent literals join before the append, so this is one printed line. Each piece but the
    // last ends in a space; without it two options would run together, as in "<path>][--callsign".
    t += "  zorv_client [--bundle-root <path>] [--replay <manifest.json>] [--server-addr <host:port>] "
         "[--server-name <name>] [--server-trust-mode <public-pki|local-certificate>] [--server-cert <path>] "
         "[--callsign <name>] [--session <id>] [--auth-access-token <token>|--dev-auth-fixture] "
         "[--website-base-url <url>] [--client-bootstrap-url <url>|--client-bootstrap-file <path>] "
         "[--release-metadata-url <url>|--release-metadata-file <path>] [--render-backend <auto|software|gpu>] "
         "[--render-timing <off|overlay|log>] [--vsync <on|off>|--no-vsync] "
         "[--render-target <640x480|1024x768|1280x960|1920x1440>] [--window-mode <windowed|fullscreen>] "
         "[--auto-spawn|--no-auto-spawn] [--help] [--version]\n";
    t += "\n";
    t += "thin playable slice defaults:\n";
    // In this block the descriptions start after 18 characters: two of indent and a name filled up
    // to 16. --no-auto-spawn, 15 long, therefore has a single space after it.
    t += "  --server-addr   QUIC server bind address to connect to (default: 127.0.0.1:5000)\n";
    t += "  --server-name   expected certificate name for the local dev server (default: localhost)\n";
    t += "  --server-cert   DER certificate path written by `zorv_server` (default: working/dev-localhost-cert.der)\n";
    t += "  --callsign      local callsign presented to the session (default: ace)\n";
    t += "  --session       shared session id to join (default: session-alpha)\n";
    t += "  --no-auto-spawn join without sending the first spawn command automatically\n";
    t += "\n";
    t += "--replay <manifest.json>\n";
    t += pad + "open a local ZRV replay bundle offline; skips auth, bootstrap, live server connection, joins, spawns, "
               "chat sends, and gameplay command sends\n";
    t += "\n";
    t += "--server-trust-mode <public-pki|local-certificate>\n";
    t += pad + "QUIC certificate trust strategy; bootstrap metadata selects public-pki for " + domain +
         ", while local dev keeps local-certificate with --server-cert\n";
    t += "\n";
    t += "--auto-spawn    join and immediately request a server-assigned spawn\n";
    // No blank line parts this entry from --auto-spawn. The URL and file entries of each kind of
    // metadata, the render backend and timing, and the two vsync entries are paired in the same
    // way.
    t += "--auth-access-token <token>\n";
    t += pad + "local/staging access token to authenticate before join; defaults to ZORV_CLIENT_ACCESS_TOKEN when set\n";
    t += "\n";
    t += "--dev-auth-fixture\n";
    t += pad + "use the built-in local dev auth token accepted by zorv_server --dev-auth-fixture\n";
    t += "\n";
    t += "--website-base-url <url>\n";
    t += pad + "explicit website account handoff base URL override; bootstrap metadata normally selects " + domain +
         ", and ZORV_WEBSITE_BASE_URL only seeds the pre-bootstrap fallback\n";
    t += "\n";
    t += "--client-bootstrap-url <url>\n";
    t += pad + "native client bootstrap metadata URL; defaults to ZORV_CLIENT_BOOTSTRAP_URL or https://" + domain +
         "/api/client-bootstrap.json\n";
    t += "--client-bootstrap-file <path>\n";
    t += pad + "local bootstrap metadata fixture; defaults to ZORV_CLIENT_BOOTSTRAP_FILE when set\n";
    t += "\n";
    t += "--release-metadata-url <url>\n";
    // The scheme and the slash before "latest" are literal, so the host has to come bare. It is
    // made a std::string to fit into the chain of + operators.
    t += pad + "latest release metadata URL; defaults to ZORV_RELEASE_METADATA_URL or https://" +
         std::string(deployment::release_host()) + "/latest/manifest.json\n";
    t += "--release-metadata-file <path>\n";
    t += pad + "local release metadata fixture; defaults to ZORV_RELEASE_METADATA_FILE when set\n";
    t += "\n";
    t += "--render-backend <auto|software|gpu>\n";
    t += pad + "renderer backend request; defaults to ZORV_RENDER_BACKEND or auto\n";
    t += "--render-timing <off|overlay|log>\n";
    t += pad + "sampled frame timing output; defaults to ZORV_RENDER_TIMING or off\n";
    t += "\n";
    t += "--vsync <on|off>\n";
    t += pad + "SDL present vsync mode; defaults to ZORV_RENDER_VSYNC or on\n";
    // Ten characters and five spaces put this description after 15 characters, against 16 for
    // --auto-spawn and 17 for the padded lines. The unevenness is part of the expected text.
    t += "--no-vsync     disable SDL present vsync and use internal 60 fps frame pacing\n";
    t += "\n";
    t += "--render-target <640x480|1024x768|1280x960|1920x1440>\n";
    t += pad + "internal render target (pixel density); accepts classic-640/hi-1024/hi-1280/hi-1920 aliases; defaults "
               "to ZORV_RENDER_TARGET or 640x480\n";
    t += "\n";
    t += "--window-mode <windowed|fullscreen>\n";
    t += pad + "borderless desktop fullscreen mode; defaults to ZORV_WINDOW_MODE or windowed\n";
    t += "\n";
    t += "bundle lookup order:\n";
    t += "  1. --bundle-root <path>\n";
    t += "  2. ZORV_ASSET_BUNDLE_ROOT=<path>\n";
    t += "  3. packaged sibling bundle when present\n";
    // The path is inserted exactly as passed, neither quoted nor normalized; the default argument
    // gives "at ./bundles/runtime".
    t += "  4. local default bundle at " + bundle_root + "\n";
    t += "\n";
    t += "current version:\n";
    // The version is a literal too, so this line has to change together with the client's version.
    t += "  zorv_client 0.3.2\n";
    return t;
}

}  // namespace zorv_client::testing
