// Process entry of the client: the exit status is the command-line
// runner's result.
#include <iostream>
#include <string>
#include <vector>

#include "zorv_client/platform/large_blocks.hpp"
#include "zorv_client/shell/run_cli.hpp"

int main(int argc, char** argv) {
    // A session decodes frames of up to 16 MiB back to back: what they held
    // goes back to the system as each is let go of.
    zorv_client::platform::give_back_large_blocks_on_free();
    std::vector<std::string> args(argv, argv + argc);
    int status = zorv_client::run_cli(args, zorv_client::Environment::process(), std::cout, std::cerr);
    std::cout.flush();
    return status;
}
