/*
 * Keeps a small JSON record for the login gate: the last email and callsign, and when each
 * account's confirmation was dismissed. load answers trouble with an empty record, while store
 * returns an error text. remember_authentication and dismiss_confirmation change only the record
 * in memory, so a change lasts only once store has run. Dismissals are filed under a hash of the
 * normalised email, and their text times must keep the one format that dismissal_active can read
 * back.
 */
#include "zorv_client/gates/gate_memory.hpp"

#include <gnutls/crypto.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/auth/private_file.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/utf8.hpp"
#include "zorv_json/writer.hpp"

namespace zorv_client::gate_memory {

namespace {

// A gate memory file is a few hundred bytes; anything past this is not one.
constexpr std::uintmax_t file_size_limit = 1 << 20;

std::string shown(const std::filesystem::path& path) { return zorv_assets::display_text(path); }

std::int64_t seconds_since_epoch(WallTime now) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // A negative count would give utc_timestamp negative hours and minutes, so times before 1970
    // become 0.
    return seconds < 0 ? 0 : seconds;
}

// The date of a day count since 1970-01-01 (the inverse of days_from_civil).
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};
// Counts in years that begin on 1 March, which puts the leap day last, and in eras of 400 years or
// 146097 days. Day 0 becomes 719468: era 4, year of era 369, day of year 306, month index 10. That
// is January, so the year 1969 goes up by one and the result is 1970-01-01.
CivilDate civil_from_days(std::int64_t days) {
    days += 719468;
    // Division rounds towards zero; the shift makes it round down, so day -1 falls in era -1.
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto day_of_era = static_cast<std::uint64_t>(days - era * 146097);
    std::uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400;
    std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    std::uint64_t mp = (5 * day_of_year + 2) / 153;
    auto day = static_cast<unsigned>(day_of_year - (153 * mp + 2) / 5 + 1);
    auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {year + (month <= 2 ? 1 : 0), month, day};
}

// An optional sign, then one or more digits, over the whole text.
std::optional<std::int64_t> signed_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // There is no overflow check, so callers must keep passing short slices, as
        // dismissal_seconds does.
        value = value * 10 + (c - '0');  // at most four digits
    }
    return negative ? -value : value;
}

// Seconds since 1970 of a well-formed dismissal time, or none.
std::optional<std::int64_t> dismissal_seconds(std::string_view stamp) {
    // The length is tested first because the indexes after it reach up to 19.
    if (stamp.size() != 20 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != 'T' || stamp[13] != ':' ||
        stamp[16] != ':' || stamp[19] != 'Z') {
        return std::nullopt;
    }
    auto year = signed_decimal(stamp.substr(0, 4));
    auto month = signed_decimal(stamp.substr(5, 2));
    auto day = signed_decimal(stamp.substr(8, 2));
    auto hour = signed_decimal(stamp.substr(11, 2));
    auto minute = signed_decimal(stamp.substr(14, 2));
    auto second = signed_decimal(stamp.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // signed_decimal accepts a sign, so "-5" gets this far and is stopped here. A day 31 in a
    // shorter month passes, and days_from_civil turns it away.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour < 0 || *hour > 23 || *minute < 0 ||
        *minute >= 60 || *second < 0 || *second >= 60) {
        return std::nullopt;
    }
    auto days = days_from_civil(*year, *month, *day);
    if (!days) return std::nullopt;
    std::int64_t seconds = *days * 86400 + *hour * 3600 + *minute * 60 + *second;  // years have four digits
    if (seconds < 0) return std::nullopt;
    return seconds;
}

// Makes spellings of an address that differ in ASCII case or outer spaces share one account key.
std::string lower_ascii_trimmed(std::string_view email) { return ascii_lowercase(trim_whitespace(email)); }

bool append_string(std::string& out, std::string_view text) { return json::append_escaped_string(out, text); }

}  // namespace

// The variable wins over HOME. An empty path is passed on as it is: load then returns an empty
// record and store an error. With no path at all, store succeeds without writing.
std::optional<std::filesystem::path> memory_path(const Environment& env) {
    if (auto configured = env.raw("ZORV_GATE_MEMORY_PATH")) return std::filesystem::path(*configured);
    auto home = env.raw("HOME");
    if (!home) return std::nullopt;
    return std::filesystem::path(*home) / "Library" / "Application Support" / "ZORV" / "account-gate.json";
}

std::optional<GateMemory> parse(std::string_view text) {
    auto read = json::read_text<GateMemory>(text);
    if (!read) return std::nullopt;
    return std::move(*read);
}

std::expected<std::string, std::string> pretty_text(const GateMemory& memory) {
    std::string out = "{\n  \"last_email\": ";
    bool ok = append_string(out, memory.last_email);
    out += ",\n  \"last_callsign\": ";
    // The append stands before "&&" so that it runs even after an earlier failure; a failure
    // anywhere is reported once, at the end.
    ok = append_string(out, memory.last_callsign) && ok;
    out += ",\n  \"confirm_dismissals\": ";
    if (memory.confirm_dismissals.empty()) {
        out += "[]";
    } else {
        out += "[";
        for (std::size_t i = 0; i < memory.confirm_dismissals.size(); ++i) {
            const auto& d = memory.confirm_dismissals[i];
            out += i == 0 ? "\n    {\n      \"account_key\": " : ",\n    {\n      \"account_key\": ";
            ok = append_string(out, d.account_key) && ok;
            out += ",\n      \"dismissed_at\": ";
            ok = append_string(out, d.dismissed_at) && ok;
            out += "\n    }";
        }
        out += "\n  ]";
    }
    out += "\n}";
    if (!ok) return std::unexpected("gate memory holds text that is not valid UTF-8");
    return out;
}

GateMemory load(const Environment& env) {
    auto path = memory_path(env);
    if (!path || path->empty()) return {};
    std::error_code ec;
    // On failure file_size returns the largest possible value, so a file that vanishes between the
    // two calls is refused as well.
    if (!std::filesystem::is_regular_file(*path, ec) || std::filesystem::file_size(*path, ec) > file_size_limit || ec) {
        return {};
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) return {};
    // The extra parentheses keep this from being read as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !json::is_valid_utf8(text)) return {};
    return parse(text).value_or(GateMemory{});
}

std::expected<void, std::string> store(const GateMemory& memory, const Environment& env) {
    auto path = memory_path(env);
    if (!path) return {};
    if (path->empty()) return std::unexpected("the gate memory path is empty");
    std::filesystem::path folder = path->parent_path();
    // A bare file name has no parent folder to create.
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return std::unexpected("failed to create " + shown(folder) + ": " + ec.message());
    }
    // Built before any file is created, so a text that cannot be encoded leaves the stored record
    // as it was.
    auto text = pretty_text(memory);
    if (!text) return std::unexpected(text.error());
    // The new text goes to a temporary file that is then renamed over the old one, so a failed
    // write does not damage the existing record.
    std::filesystem::path temporary = auth::temporary_path_beside(*path, "account-gate.json");
    if (auto written = auth::write_new_private_file(temporary, *text); !written) {
        return std::unexpected("failed to write " + shown(temporary) + ": " + written.error());
    }
    if (std::rename(temporary.c_str(), path->c_str()) != 0) {
        // The error text is taken before unlink, which may change errno.
        std::string error = auth::system_error_text(errno);
        ::unlink(temporary.c_str());
        return std::unexpected("failed to replace " + shown(*path) + ": " + error);
    }
    return {};
}

// Returns the SHA-256 of the normalised address as 64 lowercase hex digits, high half of each byte
// first: 0xAF becomes "af". Changing the normalisation would orphan the dismissals already stored.
std::string account_key(std::string_view email) {
    std::string normalised = lower_ascii_trimmed(email);
    unsigned char digest[32];
    gnutls_hash_fast(GNUTLS_DIG_SHA256, normalised.data(), normalised.size(), digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    key.reserve(64);
    for (unsigned char byte : digest) {
        key += hex[byte >> 4];
        key += hex[byte & 0xF];
    }
    return key;
}

void remember_authentication(GateMemory& memory, std::string_view email, std::string_view callsign) {
    memory.last_email = std::string(trim_whitespace(email));
    std::string_view trimmed_callsign = trim_whitespace(callsign);
    // A blank callsign keeps the remembered one, whereas the email above is replaced even by a
    // blank.
    if (!trimmed_callsign.empty()) memory.last_callsign = std::string(trimmed_callsign);
}

std::string utc_timestamp(WallTime now) {
    std::int64_t seconds = seconds_since_epoch(now);
    CivilDate date = civil_from_days(seconds / 86400);
    std::int64_t of_day = seconds % 86400;
    char buffer[48];
    // The zero padding yields the 20 characters dismissal_seconds insists on. Second 90061 is day
    // 1 plus 3661 seconds, written 1970-01-02T01:01:01Z.
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<long long>(of_day / 3600), static_cast<long long>(of_day / 60 % 60),
                  static_cast<long long>(of_day % 60));
    return buffer;
}

void dismiss_confirmation(GateMemory& memory, std::string_view email, WallTime now) {
    std::string key = account_key(email);
    // Dropping the account's old entries first leaves just the new one. The key is moved only
    // afterwards, as the lambda still reads it.
    std::erase_if(memory.confirm_dismissals, [&](const ConfirmDismissal& d) { return d.account_key == key; });
    memory.confirm_dismissals.push_back({std::move(key), utc_timestamp(now)});
}

bool dismissal_active(const GateMemory& memory, std::string_view email, WallTime now) {
    // Without this test an early clock would be clamped to 0, and every well-formed dismissal
    // would look fresh.
    if (now.time_since_epoch().count() < 0) return false;
    std::string key = account_key(email);
    std::int64_t now_seconds = seconds_since_epoch(now);
    for (const auto& dismissal : memory.confirm_dismissals) {
        if (dismissal.account_key != key) continue;
        auto seconds = dismissal_seconds(dismissal.dismissed_at);
        // An unreadable time is skipped rather than ending the search, since a loaded file may
        // hold another entry for the same account.
        if (!seconds) continue;
        // A dismissal dated after the present clock counts as made just now.
        std::int64_t elapsed = now_seconds > *seconds ? now_seconds - *seconds : 0;
        // 604800 seconds are seven days, and the last second still counts.
        if (elapsed <= 604800) return true;
    }
    return false;
}

std::optional<std::int64_t> days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    std::int64_t days_in_month = 0;
    switch (month) {
        case 1: case 3: case 5: case 7: case 8: case 10: case 12: days_in_month = 31; break;
        case 4: case 6: case 9: case 11: days_in_month = 30; break;
        case 2: days_in_month = leap ? 29 : 28; break;
        default: days_in_month = 0;
    }
    // An unknown month has 0 days, so this refuses it along with days past the month's end.
    if (day > days_in_month || day < 1) return std::nullopt;
    // January and February count with the year before, as in civil_from_days. 1970-03-01 gives era
    // 4, year of era 370, day of year 0 and day of era 135139, hence day 59, which is 31 + 28.
    std::int64_t y = month <= 2 ? year - 1 : year;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t year_of_era = y - era * 400;
    std::int64_t mp = month > 2 ? month - 3 : month + 9;
    std::int64_t day_of_year = (153 * mp + 2) / 5 + day - 1;
    std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

}  // namespace zorv_client::gate_memory
