// The system's child processes behind the seams of common/child_process.hpp:
// posix_spawn by absolute path, pipes and poll, without a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/common/child_process.hpp"

namespace zorv_client::platform {

// Interrupted calls are retried; a child that stops reading its input gives
// a write error, not SIGPIPE.
class SystemSecretCommandRunner final : public SecretCommandRunner {
public:
    std::expected<SecretCommandOutput, std::string> run(const std::string& program,
                                                        const std::vector<std::string>& args) const override;
    std::expected<SecretCommandOutput, std::string> run_with_stdin(const std::string& program,
                                                                   const std::vector<std::string>& args,
                                                                   std::string_view input) const override;
};

class SystemProgramLauncher final : public ProgramLauncher {
public:
    std::expected<std::optional<int>, std::string> launch(const std::string& program,
                                                          const std::string& argument) const override;
};

// The entries ("NAME=value") of the null-terminated `environment` a child
// gets: every one but the secret variables, in order, followed by a null.
// The entries are not copied.
std::vector<char*> child_environment(char* const* environment);

// `bytes` as UTF-8 with every malformed byte replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace zorv_client::platform
