// The login form (sign in, create an account, reset a password in two
// steps) as one value: the typed texts, the screen, the focus and caret, the
// form error and notice, a pending browser sign-in and the callsign
// availability. The login screen owns it while it runs, applies every input
// event to it and builds its blocks from it each frame.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/auth/native_auth_pkce.hpp"

namespace zorv_client::gates {

enum class GateScreen : std::uint8_t {
    ResetRequest = 0,  // step 1 of 2: ask for a reset code by e-mail
    ResetCode = 1,     // step 2 of 2: the code and a new password
    SignIn = 2,
    CreateAccount = 3,
};

enum class GateField : std::uint8_t { Email = 0, Password = 1, Callsign = 2, Code = 3 };

// Actions 0 to 3 open the screen of the same number.
enum class GateAction : std::uint8_t {
    ResetPassword = 0,
    HaveCode = 1,
    GoSignIn = 2,
    GoCreateAccount = 3,
    Submit = 4,
    RetrySignup = 6,
};

// Capacity in bytes; typing never makes a value longer.
std::size_t field_capacity(GateField field);

// A field or an action of the focus order.
struct FocusTarget {
    enum class Kind : std::uint8_t { Field, Action };
    Kind kind = Kind::Field;
    std::uint8_t value = 0;

    static constexpr FocusTarget of(GateField field) { return {Kind::Field, static_cast<std::uint8_t>(field)}; }
    static constexpr FocusTarget of(GateAction action) { return {Kind::Action, static_cast<std::uint8_t>(action)}; }
    constexpr bool is_field() const { return kind == Kind::Field; }
    constexpr std::optional<GateField> field() const {
        if (kind != Kind::Field) return std::nullopt;
        return static_cast<GateField>(value);
    }
    constexpr std::optional<GateAction> action() const {
        if (kind != Kind::Action) return std::nullopt;
        return static_cast<GateAction>(value);
    }
    constexpr bool operator==(GateField f) const { return *this == of(f); }
    constexpr bool operator==(GateAction a) const { return *this == of(a); }
    friend constexpr bool operator==(FocusTarget, FocusTarget) = default;
};

// The focus order of a screen: at most five entries.
class FocusOrder {
public:
    FocusOrder(std::initializer_list<FocusTarget> entries);
    std::size_t size() const { return size_; }
    const FocusTarget& operator[](std::size_t i) const { return entries_[i]; }
    std::span<const FocusTarget> entries() const { return {entries_.data(), size_}; }
    const FocusTarget* begin() const { return entries_.data(); }
    const FocusTarget* end() const { return entries_.data() + size_; }

private:
    std::array<FocusTarget, 5> entries_{};
    std::size_t size_ = 0;
};

// What a form error belongs to.
enum class GateErrorTarget : std::uint8_t {
    Email = 0,
    Password = 1,
    Callsign = 2,
    Code = 3,
    // A general error, tied to no field.
    General = 4,
    // A sign-up ended without a usable answer: the account may already exist.
    SignupOutcomeUnknown = 5,
};

constexpr GateErrorTarget error_target(GateField field) { return static_cast<GateErrorTarget>(field); }

struct GateError {
    std::string message;
    // Replaces the primary button's label while the error stands.
    std::optional<std::string> retry_label;
    GateErrorTarget error_field = GateErrorTarget::General;
    friend bool operator==(const GateError&, const GateError&) = default;
};

// One pending browser sign-in.
struct BrowserWait {
    auth::NativeAuthPkceSession attempt;
    // The sign-in page that was opened.
    std::string url;
    // Why opening the browser (or the answer) failed.
    std::optional<std::string> open_error;
    // Shown in the wait panel.
    std::optional<std::string> notice;
    std::chrono::steady_clock::time_point started_at;
    friend bool operator==(const BrowserWait&, const BrowserWait&) = default;
};

struct CallsignAvailabilityState {
    enum class Kind : std::uint8_t { Idle, Checking, Available, Taken };
    Kind kind = Kind::Idle;
    // Suggested callsigns when taken, in the order received.
    std::vector<std::string> suggestions;
    friend bool operator==(const CallsignAvailabilityState&, const CallsignAvailabilityState&) = default;
};

struct GateState {
    std::string email;
    // The new password on ResetCode.
    std::string password;
    std::string callsign;
    // The reset code, or the code taken from a pasted link.
    std::string code;
    // States of browser sign-in attempts the player cancelled, oldest first.
    std::vector<std::string> abandoned_states;
    std::optional<GateError> form_error;
    // A notice on the sign-in screen, in the muted colour when `notice_muted`.
    std::optional<std::string> notice;
    bool notice_muted = false;
    std::optional<BrowserWait> browser_wait;
    CallsignAvailabilityState callsign_availability;
    // The field `caret_index` belongs to; in another field the caret is at
    // the end.
    std::optional<GateField> caret_field;
    // Characters; past the end counts as the end.
    std::size_t caret_index = 0;
    std::size_t focus_index = 0;
    bool show_password = false;
    // A first back input on the sign-in screen armed quitting.
    bool escape_armed = false;
    // Drop the next text-input event.
    bool swallow_next_text = false;
    // The last input came from a game controller.
    bool controller_mode = false;
    GateScreen screen = GateScreen::SignIn;
    // The next typed text replaces this field's whole value.
    std::optional<GateField> replace_field;

    // Changes the screen, places the focus on the first empty field (or the
    // submit button) and clears the error, notice, armed quit, replace
    // field, callsign availability and swallowed text.
    void set_screen(GateScreen next);
    FocusOrder focus_order() const;
    // The entry at `focus_index` (the last entry should the index ever be
    // past the order).
    FocusTarget focus() const;
    // In the focused field, in characters; 0 on an action.
    std::size_t caret_position() const;
    void caret_to_end();
    // Every screen but CreateAccount; there, a locally valid callsign and a
    // password of 8 or more characters.
    bool primary_enabled() const;
    // Moves to the next entry when it is a field (false); otherwise whether
    // the form is to be submitted now.
    bool advance_field_or_submit();
    void begin_browser_wait(auth::NativeAuthPkceSession attempt, std::string url,
                            std::chrono::steady_clock::time_point now);
    // Ends the wait, remembering its state; false when there was none.
    bool cancel_browser_wait();

    const std::string& value(GateField field) const;
    std::string& value(GateField field);

    // Text entry on the focused field (nothing on an action).
    void type_text(std::string_view typed);
    void erase_backward();
    void erase_forward();
    void caret_left();
    void caret_right();
    void caret_home();
    void caret_end();
    // Around the focus order, wherever the focus is.
    void focus_next();
    void focus_previous();

    friend bool operator==(const GateState&, const GateState&) = default;

private:
    void set_caret(GateField field, std::size_t position);
    void clear_error_of(GateField field);
};

}  // namespace zorv_client::gates
