// The seams to the child processes of the client (the keychain tool, the
// browser launcher): plain interfaces here, the system's implementations in
// the platform area, stand-ins in tests. Programs are always named by
// absolute path, never looked up on the search path, and get the client's
// environment without its secret variables.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv_client {

// The variables that carry the player's secrets: an access token, and a
// browser sign-in answer with its one-time code. A child process never
// inherits them.
inline constexpr std::array<std::string_view, 2> secret_environment_variables = {"ZORV_CLIENT_ACCESS_TOKEN",
                                                                                  "ZORV_CLIENT_AUTH_CALLBACK_URL"};

// The macOS tools the client runs. Tests point these at stand-ins.
struct SystemPrograms {
    std::string security = "/usr/bin/security";
    std::string open = "/usr/bin/open";
};

// What a finished tool left.
struct SecretCommandOutput {
    // Standard output and error as UTF-8, malformed bytes as U+FFFD.
    std::string stdout_text;
    std::string stderr_text;
    // The exit code, or none when a signal ended the process.
    std::optional<int> status_code;
    // Exited with code 0.
    bool success = false;
};

// Runs a tool for the refresh-token store; the error is a text.
class SecretCommandRunner {
public:
    virtual ~SecretCommandRunner() = default;
    // Standard input from the null device, both outputs captured.
    virtual std::expected<SecretCommandOutput, std::string> run(const std::string& program,
                                                                const std::vector<std::string>& args) const = 0;
    // All three standard streams piped: `input` is written whole, then
    // standard input is closed and the outputs collected.
    virtual std::expected<SecretCommandOutput, std::string> run_with_stdin(const std::string& program,
                                                                           const std::vector<std::string>& args,
                                                                           std::string_view input) const = 0;
};

// Starts a program with one argument and the client's own standard streams
// and waits for it: the exit code (none after a signal), or the system's
// error text when it could not be started or waited for.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    virtual std::expected<std::optional<int>, std::string> launch(const std::string& program,
                                                                  const std::string& argument) const = 0;
};

}  // namespace zorv_client
