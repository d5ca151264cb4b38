/*
 * Turns the environment and the argument list into a run's configuration, or into one of the early
 * commands such as showing the help. Environment values go into local variables first, and the
 * arguments then overwrite them from left to right, so an option beats the environment and a later
 * option beats an earlier one. The first value that fails to parse ends the call with a
 * ConfigError. The asset bundle is selected only after the whole argument list has been accepted,
 * and the locals are then moved into the ClientConfig.
 */
#include "zorv_client/config/parse_args.hpp"

#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::config {

namespace {

using Error = std::unexpected<ConfigError>;

// A file variable wins over a URL variable; each counts only when it is not
// blank, and its value is kept untrimmed.
DocumentSource source_from_env(const Environment& env, std::string_view file_var, std::string_view url_var,
                               std::string default_url) {
    // A variable holding only white space counts as unset: with a file variable of two spaces and
    // a URL variable that is filled in, the URL is used.
    if (auto file = env.text(file_var); file && !trim_whitespace(*file).empty()) return DocumentSource::file(*file);
    if (auto url = env.text(url_var); url && !trim_whitespace(*url).empty()) return DocumentSource::url(*url);
    return DocumentSource::url(std::move(default_url));
}

}  // namespace

// Environment values are checked before any argument is read. A bad ZORV_RENDER_TARGET therefore
// ends the call even when --render-target or --help follows on the command line.
std::expected<ParsedCommand, ConfigError> parse_args(std::span<const std::string> args, const Environment& env) {
    // Environment first.
    std::optional<std::string> access_token = env.text("ZORV_CLIENT_ACCESS_TOKEN");
    std::optional<std::string> website_base_url = env.text("ZORV_WEBSITE_BASE_URL");
    DocumentSource bootstrap_source = source_from_env(env, "ZORV_CLIENT_BOOTSTRAP_FILE", "ZORV_CLIENT_BOOTSTRAP_URL",
                                                      deployment::default_bootstrap_url());
    DocumentSource release_source = source_from_env(env, "ZORV_RELEASE_METADATA_FILE", "ZORV_RELEASE_METADATA_URL",
                                                    deployment::default_release_metadata_url());
    RenderBackend render_backend = RenderBackend::automatic;
    if (auto value = env.text("ZORV_RENDER_BACKEND")) {
        auto parsed = parse_render_backend(*value);
        if (!parsed) return Error(ConfigError::InvalidRenderBackend{*value});
        render_backend = *parsed;
    }
    RenderTiming render_timing = RenderTiming::off;
    if (auto value = env.text("ZORV_RENDER_TIMING")) {
        auto parsed = parse_render_timing(*value);
        if (!parsed) return Error(ConfigError::InvalidRenderTiming{*value});
        render_timing = *parsed;
    }
    bool vsync = true;
    if (auto value = env.text("ZORV_RENDER_VSYNC")) {
        auto parsed = parse_render_vsync(*value);
        if (!parsed) return Error(ConfigError::InvalidRenderVsync{*value});
        vsync = *parsed;
    }
    RenderTarget render_target;
    bool render_target_explicit = false;
    if (auto value = env.text("ZORV_RENDER_TARGET")) {
        auto parsed = RenderTarget::parse(*value);
        if (!parsed) return Error(ConfigError::InvalidRenderTarget{*value});
        render_target = *parsed;
        // Counts as explicit just as the option does, so the bootstrap document does not replace a
        // target chosen through the environment. The window mode below works the same way.
        render_target_explicit = true;
    }
    WindowMode window_mode = WindowMode::windowed;
    bool window_mode_explicit = false;
    if (auto value = env.text("ZORV_WINDOW_MODE")) {
        auto parsed = parse_window_mode(*value);
        if (!parsed) return Error(ConfigError::InvalidWindowMode{*value});
        window_mode = *parsed;
        window_mode_explicit = true;
    }

    // Then the arguments.
    std::optional<std::string> bundle_root;
    std::optional<std::filesystem::path> replay_manifest;
    // Dereferenced without a check, so default_server_addr must stay a text that the address
    // parser accepts.
    web::SocketAddress server_addr = *web::parse_socket_address(default_server_addr);
    bool server_addr_explicit = false;
    std::string server_name(default_server_name);
    bool server_name_explicit = false;
    auto trust_mode = client_bootstrap::ServerTrustMode::local_certificate;
    bool trust_mode_explicit = false;
    std::string server_cert_path(default_server_cert_path);
    std::string callsign(default_callsign);
    std::string session_id(default_session_id);
    bool website_base_url_explicit = false;
    bool auto_spawn = false;

    // Starts at 1 because args[0] is the program name; an empty list runs no round and leaves the
    // environment values and defaults in place.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. It is taken whatever it looks like: "--callsign --no-vsync" sets
        // the callsign to "--no-vsync" and leaves vsync alone. `arg` still refers to the option
        // after the step.
        auto value = [&]() -> std::expected<std::string, ConfigError> {
            if (i + 1 >= args.size()) return Error(ConfigError::MissingValue{arg});
            return args[++i];
        };
        // These commands return at once and drop whatever was gathered, so order matters: "--help
        // --bogus" shows the help, while "--bogus --help" reports the unexpected argument.
        if (arg == "-h" || arg == "--help") return ShowHelp{};
        if (arg == "-V" || arg == "--version") return ShowVersion{};
        if (arg == "--smoke-load-sdl") return SmokeLoadSdl{};

        if (arg == "--dev-auth-fixture") {
            // Shares its variable with --auth-access-token and ZORV_CLIENT_ACCESS_TOKEN: either
            // option replaces the environment's token, and the later of the two options wins.
            access_token = std::string(dev_auth_fixture_token);
        } else if (arg == "--no-vsync") {
            // Writes the same variable as --vsync, so "--vsync on --no-vsync" ends with vsync off.
            vsync = false;
        } else if (arg == "--auto-spawn") {
            auto_spawn = true;
        } else if (arg == "--no-auto-spawn") {
            auto_spawn = false;
        } else if (arg == "--bundle-root" || arg == "--replay" || arg == "--server-addr" || arg == "--server-name" ||
                   arg == "--server-trust-mode" || arg == "--server-cert" || arg == "--callsign" ||
                   arg == "--session" || arg == "--auth-access-token" || arg == "--website-base-url" ||
                   arg == "--client-bootstrap-url" || arg == "--client-bootstrap-file" ||
                   arg == "--release-metadata-url" || arg == "--release-metadata-file" ||
                   arg == "--render-backend" || arg == "--render-timing" || arg == "--vsync" ||
                   arg == "--render-target" || arg == "--window-mode") {
            // Each option in the condition above needs its own branch below. The last else takes
            // whatever remains as --window-mode, so an option added only to the list would be
            // parsed as a window mode.
            auto v = value();
            if (!v) return Error(std::move(v.error()));
            std::string& text = *v;
            if (arg == "--bundle-root") {
                bundle_root = text;
            } else if (arg == "--replay") {
                replay_manifest = std::filesystem::path(text);
            } else if (arg == "--server-addr") {
                auto parsed = web::parse_socket_address(text);
                if (!parsed) return Error(ConfigError::InvalidSocketAddress{text, parsed.error()});
                server_addr = *parsed;
                server_addr_explicit = true;
            } else if (arg == "--server-name") {
                server_name = text;
                server_name_explicit = true;
            } else if (arg == "--server-trust-mode") {
                auto parsed = client_bootstrap::parse_server_trust_mode(text);
                if (!parsed) return Error(ConfigError::InvalidServerTrustMode{text});
                trust_mode = *parsed;
                trust_mode_explicit = true;
            } else if (arg == "--server-cert") {
                server_cert_path = text;
                // Naming a certificate also selects the local-certificate mode, so its place
                // relative to --server-trust-mode matters. "--server-cert a.der
                // --server-trust-mode public-pki" ends in public-pki mode with the path still
                // stored; the reverse order ends in local-certificate mode.
                trust_mode = client_bootstrap::ServerTrustMode::local_certificate;
                trust_mode_explicit = true;
            } else if (arg == "--callsign") {
                callsign = text;
            } else if (arg == "--session") {
                session_id = text;
            } else if (arg == "--auth-access-token") {
                access_token = text;
            } else if (arg == "--website-base-url") {
                website_base_url = text;
                // Set by the option only. A base URL from ZORV_WEBSITE_BASE_URL leaves the flag
                // false, which decides the account API address further down.
                website_base_url_explicit = true;
            } else if (arg == "--client-bootstrap-url") {
                // Replaces the whole source, whichever environment variable it came from, and the
                // later of the URL and file options wins. Unlike the environment's values, a blank
                // text is not skipped here. The release metadata options behave the same.
                bootstrap_source = DocumentSource::url(text);
            } else if (arg == "--client-bootstrap-file") {
                bootstrap_source = DocumentSource::file(text);
            } else if (arg == "--release-metadata-url") {
                release_source = DocumentSource::url(text);
            } else if (arg == "--release-metadata-file") {
                release_source = DocumentSource::file(text);
            } else if (arg == "--render-backend") {
                auto parsed = parse_render_backend(text);
                if (!parsed) return Error(ConfigError::InvalidRenderBackend{text});
                render_backend = *parsed;
            } else if (arg == "--render-timing") {
                auto parsed = parse_render_timing(text);
                if (!parsed) return Error(ConfigError::InvalidRenderTiming{text});
                render_timing = *parsed;
            } else if (arg == "--vsync") {
                auto parsed = parse_render_vsync(text);
                if (!parsed) return Error(ConfigError::InvalidRenderVsync{text});
                vsync = *parsed;
            } else if (arg == "--render-target") {
                auto parsed = RenderTarget::parse(text);
                if (!parsed) return Error(ConfigError::InvalidRenderTarget{text});
                render_target = *parsed;
                render_target_explicit = true;
            } else {  // --window-mode
                auto parsed = parse_window_mode(text);
                if (!parsed) return Error(ConfigError::InvalidWindowMode{text});
                window_mode = *parsed;
                window_mode_explicit = true;
            }
        } else {
            // Arguments are compared whole, so a stray word ends up here, and so does a joined
            // form such as "--callsign=ace".
            return Error(ConfigError::UnexpectedArgument{arg});
        }
    }

    // The asset bundle, from the root given here, the environment, the
    // packaged bundle or the local default, in that order.
    std::vector<std::string> bundle_args{args.empty() ? std::string(deployment::program_name) : args.front()};
    if (bundle_root) {
        bundle_args.emplace_back("--bundle-root");
        bundle_args.push_back(*bundle_root);
    }
    // Runs after the loop, so a wrong argument is reported before a bundle that cannot be
    // selected.
    auto selection = zorv_assets::select_bundle(std::move(bundle_args), env.raw(zorv_assets::bundle_root_env_var));
    if (!selection) return Error(ConfigError::BundleLocator{std::move(selection.error())});
    // The list holds no help or version flag, so a selection always comes back.
    zorv_assets::BundleSelection bundle = selection->value_or(zorv_assets::BundleSelection{});

    // The option has already overwritten the environment's value in website_base_url, so the
    // default applies only when neither was given.
    auth::WebsiteAccountLinks website_links(website_base_url.value_or(deployment::default_website_base_url()));
    // The account API follows the website only for --website-base-url; with the environment
    // variable alone, the links change and the API keeps the deployment default. This has to be
    // computed before website_links is moved into the result.
    std::string account_api_base_url =
        website_base_url_explicit ? website_links.base_url() : deployment::default_website_base_url();

    // The designated initialisers must keep the order in which ClientConfig declares its fields,
    // as C++ requires, so a new field goes in the same place in both.
    return ClientConfig{
        .bundle = std::move(bundle),
        .replay_manifest = std::move(replay_manifest),
        .server_addr = server_addr,
        .server_addr_explicit = server_addr_explicit,
        .server_name = std::move(server_name),
        .server_name_explicit = server_name_explicit,
        .server_trust_mode = trust_mode,
        .server_trust_mode_explicit = trust_mode_explicit,
        .server_cert_path = std::move(server_cert_path),
        .pinned_server_certificate = std::nullopt,
        .callsign = std::move(callsign),
        .session_id = std::move(session_id),
        .access_token = std::move(access_token),
        .website_links = std::move(website_links),
        .website_base_url_explicit = website_base_url_explicit,
        .account_api_base_url = std::move(account_api_base_url),
        .status_url = deployment::default_status_url(),
        .client_bootstrap_source = std::move(bootstrap_source),
        .release_metadata_source = std::move(release_source),
        .render_backend = render_backend,
        .render_timing = render_timing,
        .vsync = vsync,
        .render_target = render_target,
        .render_target_explicit = render_target_explicit,
        .window_mode = window_mode,
        .window_mode_explicit = window_mode_explicit,
        .auto_spawn = auto_spawn,
    };
}

}  // namespace zorv_client::config
