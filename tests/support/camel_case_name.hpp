// A test case's name from the words of its parameter: "long-callsigns" or
// "a quit while sending" as "LongCallsigns" and "AQuitWhileSending". Any
// character but a letter or a digit ends a word, so that the name is one
// Google Test takes.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace zorv_client::testing {

inline std::string camel_case_name(std::string_view words) {
    std::string name;
    bool upper = true;
    for (const char c : words) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

}  // namespace zorv_client::testing
