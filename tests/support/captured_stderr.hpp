// Standard error captured for as long as the object lives: the lines the
// code under test writes there (the client's log lines, the network
// thread's, the test game server's launcher's) are kept from the test's
// output, handed out once on request, and released however the test ends,
// so that a failed assertion never leaves the capture running into the
// next test (which would then fail to start its own). The capture goes to
// a file without a name (tmpfile), which a program ended by a signal leaves
// nowhere.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace zorv_client::testing {

class CapturedStderr {
public:
    CapturedStderr() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = ::dup(STDERR_FILENO);
        if (file_ == nullptr || saved_ < 0 || ::dup2(::fileno(file_), STDERR_FILENO) < 0) taken_ = true;
    }
    ~CapturedStderr() {
        (void)take();
        if (saved_ >= 0) ::close(saved_);
        if (file_ != nullptr) std::fclose(file_);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // What was written so far; the capture ends with it.
    std::string take() {
        if (taken_) return {};
        taken_ = true;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        return text;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    bool taken_ = false;
};

}  // namespace zorv_client::testing
