/*
 * Parses absolute URLs into a normalised Url and writes them back as text, and also reads and
 * writes form-encoded name and value pairs. parse_url cleans the input, then walks it with a state
 * machine that fills the parts of the Url; parse_host turns the host text into a domain, an IPv4
 * or IPv6 address or an opaque string. Escaping is applied while parsing, with an EncodeSet per
 * part, so the serialising methods merely join stored pieces. The first error ends the parse and
 * is returned as a UrlError.
 */
#include "zorv_client/web/url.hpp"

#include <algorithm>

#include "zorv_client/common/text_util.hpp"
#include "zorv_client/web/domain_name.hpp"
#include "zorv_client/web/ip_address.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client::web {

std::string_view UrlError::message() const {
    switch (kind_) {
        case Kind::relative_url_without_base: return "relative URL without a base";
        case Kind::empty_host: return "empty host";
        case Kind::invalid_port: return "invalid port number";
        case Kind::invalid_ipv4_address: return "invalid IPv4 address";
        case Kind::invalid_ipv6_address: return "invalid IPv6 address";
        case Kind::invalid_domain_character: return "invalid domain character";
        case Kind::international_host: return "invalid international domain name";
        case Kind::invalid_utf8: return "URL is not valid UTF-8";
    }
    return "invalid URL";
}

namespace {

// Lies outside 0..255, so the end of the input cannot be mistaken for a NUL byte. This is why
// characters travel as int in the parsers.
constexpr int eof = -1;

using Failure = std::unexpected<UrlError>;
Failure fail(UrlError::Kind kind) { return Failure(UrlError(kind)); }

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must have checked is_ascii_hex; for other characters the result is meaningless.
int hex_value(int c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
// ------------------------------------------------------------ percent-encoding

enum class EncodeSet : std::uint8_t { c0_control, fragment, query, special_query, path, userinfo };

// The sets build on one another, and controls, DEL and non-ASCII bytes are in all of them. '%' is
// in none, so escapes already present in a URL are not escaped twice.
bool in_encode_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::c0_control: return false;
        case EncodeSet::fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::special_query: return in_encode_set(c, EncodeSet::query) || c == '\'';
        case EncodeSet::path:
            return in_encode_set(c, EncodeSet::query) || c == '?' || c == '`' || c == '{' || c == '}';
        case EncodeSet::userinfo:
            return in_encode_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                   (c >= '[' && c <= '^') || c == '|';
    }
    return true;
}

void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    if (in_encode_set(c, set)) {
        // Works byte by byte, so a UTF-8 character of two bytes such as C3 A9 becomes "%C3%A9".
        out += '%';
        out += digits[c >> 4];
        out += digits[c & 0xF];
    } else {
        out += static_cast<char>(c);
    }
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape that is cut short or not hexadecimal stays as it is: "%4" and "%zz" pass
        // through unchanged. The text is decoded once, so "%2541" gives "%41" and not "A".
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ------------------------------------------------------------------- schemes

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    // Reached for "file" too, although it is a special scheme. Without a default, an explicit port
    // is kept.
    return std::nullopt;
}

// For these schemes the parser also takes a backslash as a slash and treats the host as a domain
// or IP address instead of an opaque string.
bool scheme_is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// --------------------------------------------------------------------- hosts

bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
        case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_code_point(unsigned char c) {
    // Applied to a domain after percent-decoding, so a '%' found here is a literal one and is
    // refused.
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::expected<std::array<std::uint16_t, 8>, UrlError> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    auto bad = [] { return fail(UrlError::Kind::invalid_ipv6_address); };
    std::size_t piece = 0;
    // Index of the piece that follows the "::", or empty when there was none. A second "::" is
    // refused because the lengths of the two gaps would be ambiguous.
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : eof; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return bad();
        p += 2;
        // The piece skipped here stays zero, so a "::" stands for at least one zero piece.
        ++piece;
        compress = piece;
    }
    while (at(p) != eof) {
        // Eight pieces are already filled and input is left over; this also keeps the index into
        // address in range.
        if (piece == 8) return bad();
        if (at(p) == ':') {
            if (compress) return bad();
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_ascii_hex(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return bad();
            // The digits just read as hexadecimal turn out to be the first decimal octet, so the
            // parser goes back and reads them again.
            p -= length;
            // The IPv4 tail takes two pieces, so it can start at piece 6 at the latest.
            if (piece > 6) return bad();
            int numbers_seen = 0;
            while (at(p) != eof) {
                std::optional<unsigned> v4;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return bad();
                }
                if (!is_ascii_digit(at(p))) return bad();
                while (is_ascii_digit(at(p))) {
                    unsigned number = static_cast<unsigned>(at(p) - '0');
                    // A digit after a leading 0 is refused, so "0" is an octet and "01" is not.
                    if (!v4) v4 = number;
                    else if (*v4 == 0) return bad();
                    else v4 = *v4 * 10 + number;
                    if (*v4 > 255) return bad();
                    ++p;
                }
                // Two octets share a piece: for 192.168 it is first 192, then 192 * 256 + 168 =
                // 0xC0A8. The index moves on after the second and the fourth octet.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return bad();
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon at the end, as in "1:", is an error. In "1::" another colon follows,
            // and the next round of the loop takes it as the compression.
            if (at(p) == eof) return bad();
        } else if (at(p) != eof) {
            return bad();
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // The pieces after the gap were stored right behind it and now move to the end. For "::1",
        // compress is 1 and piece is 2, so one swap exchanges address[1] with address[7] and the 1
        // lands in the last piece.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return bad();
    }
    return address;
}

// A leading bracket means IPv6 whatever the scheme. Otherwise `opaque` decides: opaque hosts are
// only checked and escaped, the others are decoded, converted to ASCII and tested for being an
// IPv4 address.
std::expected<UrlHost, UrlError> parse_host(std::string_view input, bool opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return fail(UrlError::Kind::invalid_ipv6_address);
        UrlHost host;
        host.kind = HostKind::ipv6;
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(address.error());
        host.ipv6 = *address;
        return host;
    }
    if (opaque) {
        UrlHost host;
        host.kind = input.empty() ? HostKind::empty : HostKind::opaque;
        for (unsigned char c : input) {
            // Checked on the raw bytes before escaping, since the escaping would hide a forbidden
            // control such as NUL.
            if (c != '%' && is_forbidden_host_code_point(c)) return fail(UrlError::Kind::invalid_domain_character);
        }
        for (unsigned char c : input) append_encoded(host.text, c, EncodeSet::c0_control);
        return host;
    }
    // Decoding comes first so that "ex%61mple.com" and "example.com" give the same host. The
    // character check has to follow it: "a%2Fb" hides a slash that shows only after decoding.
    auto domain = domain_to_ascii(percent_decode(input));
    if (!domain) return fail(UrlError::Kind::international_host);
    if (domain->empty()) return fail(UrlError::Kind::empty_host);
    for (unsigned char c : *domain) {
        if (is_forbidden_domain_code_point(c)) return fail(UrlError::Kind::invalid_domain_character);
    }
    UrlHost host;
    if (host_ends_in_a_number(*domain)) {
        auto address = parse_ipv4_host(*domain);
        if (!address) return fail(UrlError::Kind::invalid_ipv4_address);
        host.kind = HostKind::ipv4;
        // The first octet goes into the highest byte; UrlHost::serialize takes the number apart in
        // the same order.
        host.ipv4 = static_cast<std::uint32_t>(address->octets[0]) << 24 | static_cast<std::uint32_t>(address->octets[1]) << 16 |
                    static_cast<std::uint32_t>(address->octets[2]) << 8 | address->octets[3];
        return host;
    }
    host.kind = HostKind::domain;
    host.text = std::move(*domain);
    return host;
}

// ---------------------------------------------------------------------- paths

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

// Escaped dots count as dots, in either letter case, so "%2E." also climbs one directory.
bool is_double_dot(std::string_view s) {
    if (s.size() < 2) return false;
    std::string t;
    for (char c : s) t += ascii_lower(c);
    return t == ".." || t == ".%2e" || t == "%2e." || t == "%2e%2e";
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':'; }

// Preprocessing: leading and trailing C0 controls and spaces removed, tabs
// and line breaks removed everywhere.
std::string preprocess(std::string_view input) {
    // Bytes are compared as unsigned char because a signed char would make the bytes of non-ASCII
    // characters negative and trim them as if they were controls.
    std::size_t begin = 0, end = input.size();
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
    std::string out;
    for (char c : input.substr(begin, end - begin)) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

}  // namespace

std::string UrlHost::serialize() const {
    switch (kind) {
        case HostKind::domain:
        case HostKind::opaque:
        case HostKind::empty:
            return text;
        case HostKind::ipv4:
            return std::to_string(ipv4 >> 24) + "." + std::to_string((ipv4 >> 16) & 0xFF) + "." +
                   std::to_string((ipv4 >> 8) & 0xFF) + "." + std::to_string(ipv4 & 0xFF);
        case HostKind::ipv6: {
            // The first longest run of two or more zero pieces is compressed.
            std::optional<std::size_t> compress;
            // Starting from 1 leaves a single zero piece written out, and the strict comparison
            // below keeps the first of two runs of equal length.
            std::size_t best = 1;
            for (std::size_t i = 0; i < 8;) {
                if (ipv6[i] != 0) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < 8 && ipv6[j] == 0) ++j;
                if (j - i > best) {
                    best = j - i;
                    compress = i;
                }
                i = j;
            }
            static constexpr char digits[] = "0123456789abcdef";
            std::string out = "[";
            bool ignore_zero = false;
            for (std::size_t i = 0; i < 8; ++i) {
                if (ignore_zero && ipv6[i] == 0) continue;
                ignore_zero = false;
                if (compress == i) {
                    // The piece before the run has already written its colon, so one more
                    // completes the "::"; at the very start both are needed. 2001:db8:0:0:0:0:0:1
                    // is built as "2001:", "db8:", ":", "1".
                    out += i == 0 ? "::" : ":";
                    ignore_zero = true;
                    continue;
                }
                std::string hex;
                unsigned v = ipv6[i];
                // The body runs at least once, so a zero piece outside the compressed run is
                // written as "0".
                do {
                    hex.insert(hex.begin(), digits[v & 0xF]);
                    v >>= 4;
                } while (v != 0);
                out += hex;
                if (i != 7) out += ':';
            }
            out += ']';
            return out;
        }
    }
    return text;
}

bool Url::is_special() const { return scheme_is_special(scheme_); }

std::optional<std::string> Url::host_text() const {
    if (!host_) return std::nullopt;
    return host_->serialize();
}

std::string Url::path() const {
    if (opaque_path_) return *opaque_path_;
    std::string out;
    // The slash goes before each segment, so the segments "a" and "" give "/a/", and no segments
    // give an empty path.
    for (const auto& segment : path_segments_) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::serialize() const {
    std::string out = scheme_ + ":";
    if (host_) {
        out += "//";
        // The '@' appears only when there is a user name or a password; a password without a user
        // name is written as ":password@".
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) out += ":" + password_;
            out += '@';
        }
        out += host_->serialize();
        if (port_) out += ":" + std::to_string(*port_);
    } else if (!opaque_path_ && path_segments_.size() > 1 && path_segments_.front().empty()) {
        // Keeps the path from being read as an authority. Without a host, the segments "" and "x"
        // would follow the scheme as "//x", which parses as host x. Written as "/.//x" the dot
        // segment vanishes on parsing and the same two segments return.
        out += "/.";
    }
    out += path();
    if (query_) out += "?" + *query_;
    if (fragment_) out += "#" + *fragment_;
    return out;
}

// Each round handles one character, and the end of the input counts as one more, with value eof,
// so that every state can finish its part. There is no base URL, so a text without a scheme is
// refused.
std::expected<Url, UrlError> parse_url(std::string_view raw) {
    // Has to happen here, as the later steps escape single bytes and would let malformed sequences
    // through.
    if (!zorv_protocol::json::is_valid_utf8(raw)) return fail(UrlError::Kind::invalid_utf8);
    const std::string in = preprocess(raw);
    enum class State {
        scheme_start,
        scheme,
        special_authority_slashes,
        special_authority_ignore_slashes,
        path_or_authority,
        authority,
        host,
        port,
        file,
        file_slash,
        file_host,
        path_start,
        path,
        opaque_path,
        query,
        fragment,
    };
    Url url;
    State state = State::scheme_start;
    // Shared by the states and emptied when one hands over to the next. The exception is a drive
    // letter, which file_host leaves here for the path state.
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    const auto size = static_cast<std::ptrdiff_t>(in.size());
    auto at = [&](std::ptrdiff_t i) -> int { return i < size ? static_cast<unsigned char>(in[i]) : eof; };
    auto special = [&] { return scheme_is_special(url.scheme_); };
    auto shorten_path = [&] {
        if (url.scheme_ == "file" && url.path_segments_.size() == 1 &&
            is_normalized_windows_drive_letter(url.path_segments_.front())) {
            return;
        }
        if (!url.path_segments_.empty()) url.path_segments_.pop_back();
    };

    // The pointer may step back one place (to 0 at least) so that a state
    // change looks at the same character again.
    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = at(p);
        switch (state) {
            case State::scheme_start:
                if (!is_ascii_alpha(c)) return fail(UrlError::Kind::relative_url_without_base);
                buffer += ascii_lower(static_cast<char>(c));
                state = State::scheme;
                break;
            case State::scheme:
                if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer += ascii_lower(static_cast<char>(c));
                } else if (c == ':') {
                    url.scheme_ = std::move(buffer);
                    // A moved-from string has no guaranteed content, so it is cleared before the
                    // next state appends to it.
                    buffer.clear();
                    if (url.scheme_ == "file") {
                        state = State::file;
                    } else if (special()) {
                        state = State::special_authority_slashes;
                    } else if (at(p + 1) == '/') {
                        state = State::path_or_authority;
                        // Consumes the slash just seen, so that path_or_authority looks at the
                        // character after it.
                        ++p;
                    } else {
                        // Such a URL, like "mailto:a", has neither host nor segments. Giving
                        // opaque_path_ a value, even an empty one, is what marks the URL as this
                        // kind.
                        url.opaque_path_ = std::string();
                        state = State::opaque_path;
                    }
                } else {
                    return fail(UrlError::Kind::relative_url_without_base);
                }
                break;
            case State::special_authority_slashes:
                if (c == '/' && at(p + 1) == '/') {
                    state = State::special_authority_ignore_slashes;
                    ++p;
                } else {
                    state = State::special_authority_ignore_slashes;
                    --p;
                }
                break;
            case State::special_authority_ignore_slashes:
                // Skips any number of further slashes and backslashes, then steps back so that the
                // authority state gets the first other character.
                if (c != '/' && c != '\\') {
                    state = State::authority;
                    --p;
                }
                break;
            case State::path_or_authority:
                if (c == '/') {
                    state = State::authority;
                } else {
                    state = State::path;
                    --p;
                }
                break;
            case State::authority:
                if (c == '@') {
                    // An earlier '@' turned out to belong to the user information, so it is put
                    // back in escaped form. In "a@b@host" the user name is first "a" and then
                    // becomes "a%40b"; the last '@' is the one that separates the host.
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    for (unsigned char b : buffer) {
                        // Only the first colon separates name and password; later ones are
                        // escaped, so "u:p:q@h" has the password "p%3Aq". The flag outlives this
                        // loop because a further '@' may add more text to the password.
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_encoded(password_token_seen ? url.password_ : url.username_, b, EncodeSet::userinfo);
                    }
                    buffer.clear();
                } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) return fail(UrlError::Kind::empty_host);
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::host;
                } else {
                    buffer += static_cast<char>(c);
                }
                break;
            case State::host:
                // Colons inside brackets belong to an IPv6 address and must not start the port.
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) return fail(UrlError::Kind::empty_host);
                    auto host = parse_host(buffer, !special());
                    if (!host) return std::unexpected(host.error());
                    url.host_ = std::move(*host);
                    buffer.clear();
                    state = State::port;
                } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                    --p;
                    if (special() && buffer.empty()) return fail(UrlError::Kind::empty_host);
                    auto host = parse_host(buffer, !special());
                    if (!host) return std::unexpected(host.error());
                    url.host_ = std::move(*host);
                    buffer.clear();
                    state = State::path_start;
                } else {
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    buffer += static_cast<char>(c);
                }
                break;
            case State::port:
                if (is_ascii_digit(c)) {
                    buffer += static_cast<char>(c);
                } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                    if (!buffer.empty()) {
                        std::uint32_t port = 0;
                        for (char d : buffer) {
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            // Checked after each digit, so a long run of digits is refused before
                            // the number can overflow. Leading zeros do no harm: "00080" is 80.
                            if (port > 65535) return fail(UrlError::Kind::invalid_port);
                        }
                        auto fallback = default_port(url.scheme_);
                        if (fallback && *fallback == port) url.port_.reset();
                        else url.port_ = static_cast<std::uint16_t>(port);
                        buffer.clear();
                    }
                    state = State::path_start;
                    --p;
                } else {
                    return fail(UrlError::Kind::invalid_port);
                }
                break;
            case State::file:
                // A file URL has a host from the start, if an empty one, which makes serialize
                // write the "//" even for "file:/x".
                url.host_ = UrlHost{HostKind::empty, "", 0, {}};
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else {
                    state = State::path;
                    --p;
                }
                break;
            case State::file_slash:
                if (c == '/' || c == '\\') {
                    // Only a second slash introduces a host; after a single one the text is a
                    // path.
                    state = State::file_host;
                } else {
                    state = State::path;
                    --p;
                }
                break;
            case State::file_host:
                if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (is_windows_drive_letter(buffer)) {
                        // The drive letter stays in the buffer and becomes
                        // the first path segment.
                        state = State::path;
                    } else if (buffer.empty()) {
                        url.host_ = UrlHost{HostKind::empty, "", 0, {}};
                        state = State::path_start;
                    } else {
                        auto host = parse_host(buffer, false);
                        if (!host) return std::unexpected(host.error());
                        if (host->kind == HostKind::domain && host->text == "localhost") {
                            host = UrlHost{HostKind::empty, "", 0, {}};
                        }
                        url.host_ = std::move(*host);
                        buffer.clear();
                        state = State::path_start;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;
            case State::path_start:
                if (special()) {
                    state = State::path;
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    url.query_ = std::string();
                    state = State::query;
                } else if (c == '#') {
                    url.fragment_ = std::string();
                    state = State::fragment;
                } else if (c != eof) {
                    state = State::path;
                    if (c != '/') --p;
                }
                break;
            case State::path: {
                const bool slash = c == '/' || (special() && c == '\\');
                if (c == eof || slash || c == '?' || c == '#') {
                    // The buffer holds one finished segment. For "/a/../b", "a" is added, ".."
                    // removes it and "b" is added, which leaves "/b".
                    if (is_double_dot(buffer)) {
                        shorten_path();
                        // A dot segment at the end stands for a directory, and the empty segment
                        // preserves the final slash: "/a/b/.." gives "/a/" and "/a/." gives "/a/".
                        if (!slash) url.path_segments_.emplace_back();
                    } else if (is_single_dot(buffer) && !slash) {
                        url.path_segments_.emplace_back();
                    } else if (!is_single_dot(buffer)) {
                        // Only the first segment of a file path can be a drive letter; "C|" is
                        // stored as "C:", the form that shorten_path recognises.
                        if (url.scheme_ == "file" && url.path_segments_.empty() && is_windows_drive_letter(buffer)) {
                            buffer[1] = ':';
                        }
                        url.path_segments_.push_back(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query_ = std::string();
                        state = State::query;
                    }
                    if (c == '#') {
                        url.fragment_ = std::string();
                        state = State::fragment;
                    }
                } else {
                    append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::path);
                }
                break;
            }
            case State::opaque_path:
                if (c == '?') {
                    url.query_ = std::string();
                    state = State::query;
                } else if (c == '#') {
                    url.fragment_ = std::string();
                    state = State::fragment;
                } else if (c != eof) {
                    append_encoded(*url.opaque_path_, static_cast<unsigned char>(c), EncodeSet::c0_control);
                }
                break;
            case State::query:
                if (c == eof || c == '#') {
                    // The query is collected whole and escaped at its end. With a special scheme a
                    // single quote becomes "%27"; with others it stays.
                    EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
                    for (unsigned char b : buffer) append_encoded(*url.query_, b, set);
                    buffer.clear();
                    if (c == '#') {
                        url.fragment_ = std::string();
                        state = State::fragment;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;
            case State::fragment:
                // Nothing ends a fragment but the end of the input, so a further '#' is part of it
                // and stays unescaped.
                if (c != eof) append_encoded(*url.fragment_, static_cast<unsigned char>(c), EncodeSet::fragment);
                break;
        }
        if (p >= size) break;
    }
    return url;
}

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view text) {
    auto decode = [](std::string_view part) {
        std::string spaced(part);
        // Must come before the percent-decoding: "a+b" means "a b", while the plus in "a%2Bb" is a
        // real one and has to survive.
        std::replace(spaced.begin(), spaced.end(), '+', ' ');
        std::string bytes = percent_decode(spaced);
        // Lossy UTF-8: each malformed byte becomes U+FFFD.
        std::string out;
        auto data = reinterpret_cast<const unsigned char*>(bytes.data());
        for (std::size_t i = 0; i < bytes.size();) {
            // A result of 0 marks a malformed byte; one byte is then replaced and reading resumes
            // at the next, so the loop moves forward in each round.
            std::size_t n = zorv_protocol::json::utf8_sequence_length(data + i, bytes.size() - i);
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(bytes, i, n);
                i += n;
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= text.size()) {
        // The raw text is split before decoding, so an escaped "%26" stays inside its name or
        // value.
        std::size_t amp = text.find('&', start);
        std::string_view item = text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        // Empty items, as in "a=1&&b=2" or after a final '&', add no pair.
        if (!item.empty()) {
            std::size_t eq = item.find('=');
            // Splits at the first '=': "a=b=c" gives "a" and "b=c", and "a" alone gives an empty
            // value.
            std::string_view name = item.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
            pairs.emplace_back(decode(name), decode(value));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return pairs;
}

std::string serialize_form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
    static constexpr char hex[] = "0123456789ABCDEF";
    auto encode = [](std::string& out, std::string_view text) {
        for (char c : text) {
            // The unsigned copy keeps the digit lookups below in range for bytes of 0x80 and
            // above.
            auto byte = static_cast<unsigned char>(c);
            // Everything outside this short list is escaped, '&', '=' and '+' included, so
            // parse_form_urlencoded gets the same pairs back from valid UTF-8. The pair "a b" and
            // "1&2" becomes "a+b=1%262".
            bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                        c == '-' || c == '.' || c == '_';
            if (keep) {
                out += c;
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[byte >> 4];
                out += hex[byte & 15];
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Each pair writes at least its '=', so the text is non-empty from the second pair on,
        // even when the first name and value were empty.
        if (!out.empty()) out += '&';
        encode(out, name);
        out += '=';
        encode(out, value);
    }
    return out;
}

}  // namespace zorv_client::web
