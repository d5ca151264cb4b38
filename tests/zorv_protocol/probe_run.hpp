// Runs the zorv_probe executable with some bytes on standard input and
// gives back what it printed and its exit status.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorv_test {

// A status of -1 means no exit code was obtained: the temporary file or the pipe could not be
// opened, or the command ended without a normal exit.
struct ProbeOutput {
    int status = -1;
    std::string out;
};

inline ProbeOutput run_probe(std::string_view args, std::string_view input) {
    std::string path = (std::filesystem::temp_directory_path() / "zorv_probe_input_XXXXXX").string();
    // mkstemp overwrites the six X characters in place, so path must be a writable string and
    // afterwards holds the real name.
    int fd = mkstemp(path.data());
    if (fd < 0) return {};
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t n = write(fd, input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    close(fd);
    // The shell splits args into words, so "read text" arrives as two arguments.
    std::string command = std::string("'") + ZORV_PROBE_PATH + "' " + std::string(args) + " < '" + path + "'";
    ProbeOutput result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.out.append(buf, n);
        int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    unlink(path.c_str());
    return result;
}

}  // namespace zorv_test
