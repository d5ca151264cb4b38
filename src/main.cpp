// Process entry of the client: the exit status is the command-line
// runner's result.
#include <iostream>
#include <string>
#include <vector>

#include "zorv_client/shell/run_cli.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    int status = zorv_client::run_cli(args, zorv_client::Environment::process(), std::cout, std::cerr);
    std::cout.flush();
    return status;
}
