// Standard error captured for as long as the object lives: the lines the
// network thread and the test game server's launcher write there are kept
// from the test's output, handed out once on request, and released however
// the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zorv_client::net::testing {

class CapturedStderr {
public:
    CapturedStderr() { ::testing::internal::CaptureStderr(); }
    ~CapturedStderr() { (void)take(); }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // What was written so far; the capture ends with it.
    std::string take() {
        if (taken_) return {};
        taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

}  // namespace zorv_client::net::testing
