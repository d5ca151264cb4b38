// Small text rules of the login form: what typing may add to a field, the
// local callsign rule, and the code inside a pasted confirmation or reset
// link.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorv_client::gates {

// 3 to 16 characters, each an ASCII letter, digit, '_' or '-'. No trimming.
bool callsign_is_locally_valid(std::string_view text);

// Makes a pasted link usable as a code: the trimmed text, or, when it is an
// absolute URL, the trimmed value of the first query pair named
// "confirmation_code", "reset_code", "code" or "token" (tried in that order,
// only the first pair of each name, empty values skipped).
std::string native_account_action_code(std::string_view text);

// The typed text without control characters (C0, DEL, C1), cut before the
// first character that would take it past `capacity` bytes. Bytes that are
// not UTF-8 come out as U+FFFD.
std::string filter_gate_input_chars(std::string_view typed, std::size_t capacity);

}  // namespace zorv_client::gates
