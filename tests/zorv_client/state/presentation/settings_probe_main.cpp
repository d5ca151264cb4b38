// Reads the prediction and presentation settings from the process
// environment exactly as the client does at start-up, so that tests see the
// echo lines of a real process on its standard output.
#include <cstdio>
#include <string_view>

#include "zorv_client/state/presentation/presentation_settings.hpp"

int main() {
    zorv_client::state::presentation_settings_from_env(
        zorv_client::Environment::process(),
        [](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stdout); });
    return 0;
}
