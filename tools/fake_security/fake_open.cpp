// fake_open: a test stand-in for the macOS `open` command. Appends its
// argument and a line feed to the file named by FAKE_OPEN_LOG and exits with
// the status in FAKE_OPEN_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("FAKE_OPEN_LOG")) {
        if (FILE* f = std::fopen(log, "ab")) {
            for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    const char* status = std::getenv("FAKE_OPEN_EXIT");
    return status != nullptr ? std::atoi(status) : 0;
}
