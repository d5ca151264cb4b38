// Standard error captured for as long as the object lives: the lines the
// code under test writes there (the client's log lines, the network
// thread's, the test game server's launcher's) are kept from the test's
// output, handed out once on request, and released however the test ends,
// so that a failed assertion never leaves the capture running into the
// next test (which would then fail to start its own).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zorv_client::testing {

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

}  // namespace zorv_client::testing
