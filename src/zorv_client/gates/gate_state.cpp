/*
 * Holds the editing and focus rules of the sign-in, sign-up and password reset forms. Focus is a
 * plain index into the list focus_order builds anew on each call from the screen, the error and
 * the e-mail, so the index and that list must be kept in step. Typing, erasing and caret moves act
 * on the field that focus() yields and do nothing when a button has the focus. Caret positions
 * count characters, while the strings are edited at byte offsets, so each edit converts between
 * the two.
 */
#include "zorv_client/gates/gate_state.hpp"

#include <algorithm>

#include "zorv_client/auth/unicode_text.hpp"
#include "zorv_client/gates/gate_text.hpp"

namespace zorv_client::gates {

using auth::byte_offset_of_char;
using auth::char_count;

// type_text compares these limits with text.size(), so they count bytes: a callsign with
// multi-byte characters holds fewer than 16 of them.
std::size_t field_capacity(GateField field) {
    switch (field) {
        case GateField::Email: return 320;
        case GateField::Password: return 1024;
        case GateField::Callsign: return 16;
        case GateField::Code: return 1024;
    }
    return 0;
}

// Entries beyond the fixed array's size are dropped silently, so a longer focus order needs a
// larger array.
FocusOrder::FocusOrder(std::initializer_list<FocusTarget> entries) {
    for (const FocusTarget& entry : entries) {
        if (size_ == entries_.size()) break;
        entries_[size_++] = entry;
    }
}

const std::string& GateState::value(GateField field) const {
    switch (field) {
        case GateField::Email: return email;
        case GateField::Password: return password;
        case GateField::Callsign: return callsign;
        case GateField::Code: break;
    }
    return code;
}

std::string& GateState::value(GateField field) {
    // Casting const away is sound because this overload is only reached on a non-const object.
    return const_cast<std::string&>(static_cast<const GateState&>(*this).value(field));
}

// Puts the focus on the first empty field, or on Submit when all are filled. The numbers are
// positions in focus_order and must change with it: on CreateAccount, a filled e-mail and callsign
// with an empty password give 2, the password. The typed texts are kept.
void GateState::set_screen(GateScreen next) {
    screen = next;
    auto filled = [](const std::string& text) { return !text.empty(); };
    switch (next) {
        case GateScreen::SignIn:
            focus_index = !filled(email) ? 0 : !filled(password) ? 1 : 2;
            break;
        case GateScreen::CreateAccount:
            focus_index = !filled(email) ? 0 : !filled(callsign) ? 1 : !filled(password) ? 2 : 3;
            break;
        case GateScreen::ResetCode:
            focus_index = !filled(code) ? 0 : !filled(password) ? 1 : 2;
            break;
        case GateScreen::ResetRequest:
            focus_index = !filled(email) ? 0 : 1;
            break;
    }
    form_error.reset();
    replace_field.reset();
    escape_armed = false;
    notice.reset();
    notice_muted = false;
    callsign_availability = {};
    swallow_next_text = false;
}

// Each branch returns at least one entry, which focus() and the modulo in focus_next rely on.
// Variants of one screen differ only after the fields, so a focused field keeps its index when a
// password error clears or the e-mail becomes non-empty.
FocusOrder GateState::focus_order() const {
    using F = GateField;
    using A = GateAction;
    auto t = [](auto v) { return FocusTarget::of(v); };
    if (form_error && form_error->error_field == GateErrorTarget::SignupOutcomeUnknown) {
        return {t(A::GoSignIn), t(A::RetrySignup)};
    }
    switch (screen) {
        case GateScreen::SignIn:
            if (form_error && form_error->error_field == GateErrorTarget::Password) {
                return {t(F::Email), t(F::Password), t(A::Submit), t(A::ResetPassword), t(A::GoCreateAccount)};
            }
            return {t(F::Email), t(F::Password), t(A::Submit), t(A::GoCreateAccount), t(A::ResetPassword)};
        case GateScreen::CreateAccount:
            return {t(F::Email), t(F::Callsign), t(F::Password), t(A::Submit), t(A::GoSignIn)};
        case GateScreen::ResetCode:
            return {t(F::Code), t(F::Password), t(A::Submit), t(A::ResetPassword)};
        case GateScreen::ResetRequest:
            if (!email.empty()) return {t(F::Email), t(A::Submit), t(A::HaveCode), t(A::GoSignIn)};
            return {t(F::Email), t(A::Submit), t(A::GoSignIn)};
    }
    return {t(F::Email)};
}

FocusTarget GateState::focus() const {
    FocusOrder order = focus_order();
    // The list can shrink under a stored index, for example to two entries for an unknown sign-up
    // outcome; index 4 then means entry 1.
    return order[std::min(focus_index, order.size() - 1)];
}

std::size_t GateState::caret_position() const {
    auto field = focus().field();
    if (!field) return 0;
    std::size_t length = char_count(value(*field));
    // The stored index belongs to one field only; in another field the caret starts at the end.
    if (caret_field != field) return length;
    return std::min(caret_index, length);
}

void GateState::caret_to_end() {
    replace_field.reset();
    if (auto field = focus().field()) {
        caret_field = field;
        caret_index = char_count(value(*field));
    }
}

bool GateState::primary_enabled() const {
    if (screen != GateScreen::CreateAccount) return true;
    return callsign_is_locally_valid(callsign) && char_count(password) >= 8;
}

// Returns true only when the caller should submit. On SignIn, index 0 moves to the password and
// gives false; at index 1 the next entry is a button, so the focus stays and primary_enabled
// decides.
bool GateState::advance_field_or_submit() {
    FocusOrder order = focus_order();
    std::size_t next = focus_index + 1;
    if (next < order.size() && order[next].is_field()) {
        focus_index = next;
        return false;
    }
    return primary_enabled();
}

void GateState::begin_browser_wait(auth::NativeAuthPkceSession attempt, std::string url,
                                   std::chrono::steady_clock::time_point now) {
    browser_wait = BrowserWait{std::move(attempt), std::move(url), std::nullopt, std::nullopt, now};
}

bool GateState::cancel_browser_wait() {
    if (!browser_wait) return false;
    // The state must be copied out before the reset destroys the attempt.
    abandoned_states.push_back(browser_wait->attempt.state);
    browser_wait.reset();
    return true;
}

void GateState::set_caret(GateField field, std::size_t position) {
    caret_field = field;
    caret_index = std::min(position, char_count(value(field)));
}

void GateState::clear_error_of(GateField field) {
    if (form_error && form_error->error_field == error_target(field)) form_error.reset();
}

void GateState::type_text(std::string_view typed) {
    auto field = focus().field();
    if (!field) return;
    // Checked after the field test, so the flag is used up only by text that would have reached a
    // field.
    if (swallow_next_text) {
        swallow_next_text = false;
        return;
    }
    std::size_t capacity = field_capacity(*field);
    std::string accepted = filter_gate_input_chars(typed, capacity);
    std::string& text = value(*field);
    std::size_t caret;
    if (replace_field == field) {
        text = std::move(accepted);
        caret = char_count(text);
    } else {
        caret = caret_position();
        std::size_t at = byte_offset_of_char(text, caret);
        for (std::size_t i = 0; i < accepted.size();) {
            std::size_t length = auth::decode_char_at(accepted, i).length;
            // Stops at the first character that does not fit whole: 15 bytes of callsign plus a
            // two-byte character would make 17, over 16.
            if (text.size() + length > capacity) break;
            text.insert(at, accepted, i, length);
            at += length;
            i += length;
            ++caret;
        }
    }
    replace_field.reset();
    set_caret(*field, caret);
    clear_error_of(*field);
    if (*field == GateField::Code) {
        std::string normalised = native_account_action_code(code);
        if (normalised != code) {
            code = std::move(normalised);
            // Normalising may change the length, so the caret set above could point at the wrong
            // character.
            caret_to_end();
        }
    }
}

void GateState::erase_backward() {
    auto field = focus().field();
    if (!field) return;
    std::size_t caret = caret_position();
    replace_field.reset();
    if (caret > 0) {
        std::string& text = value(*field);
        // Both ends are converted to bytes so that a whole character goes: with the caret at 2 in
        // "aé", bytes 1 and 2 are erased.
        std::size_t from = byte_offset_of_char(text, caret - 1);
        text.erase(from, byte_offset_of_char(text, caret) - from);
        set_caret(*field, caret - 1);
    }
    clear_error_of(*field);
}

void GateState::erase_forward() {
    auto field = focus().field();
    if (!field) return;
    std::size_t caret = caret_position();
    replace_field.reset();
    std::string& text = value(*field);
    if (caret >= char_count(text)) return;
    std::size_t from = byte_offset_of_char(text, caret);
    text.erase(from, byte_offset_of_char(text, caret + 1) - from);
    set_caret(*field, caret);
    clear_error_of(*field);
}

void GateState::caret_left() {
    auto field = focus().field();
    if (!field) return;
    // While the field is marked for replacement, the arrow drops the mark and goes to the start
    // instead of moving one step; caret_right goes to the end.
    if (replace_field == field) {
        replace_field.reset();
        set_caret(*field, 0);
        return;
    }
    std::size_t caret = caret_position();
    set_caret(*field, caret == 0 ? 0 : caret - 1);
}

void GateState::caret_right() {
    auto field = focus().field();
    if (!field) return;
    if (replace_field == field) {
        replace_field.reset();
        set_caret(*field, char_count(value(*field)));
        return;
    }
    // May be one past the end; set_caret clamps it.
    set_caret(*field, caret_position() + 1);
}

void GateState::caret_home() {
    auto field = focus().field();
    if (!field) return;
    replace_field.reset();
    set_caret(*field, 0);
}

void GateState::caret_end() {
    if (focus().is_field()) caret_to_end();
}

void GateState::focus_next() {
    std::size_t n = focus_order().size();
    focus_index = (focus_index + 1) % n;
}

void GateState::focus_previous() {
    std::size_t n = focus_order().size();
    // Adding n - 1 instead of subtracting 1 keeps the unsigned value from wrapping below zero:
    // with five entries, index 0 gives 4.
    focus_index = (focus_index % n + n - 1) % n;
}

}  // namespace zorv_client::gates
