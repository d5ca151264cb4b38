// Support of the schema validator: ECMA-262 patterns on PCRE2, exact number
// order across integer and floating kinds, and URI reference resolution.
#include "zorv_assets/json_schema_program.hpp"

// Must come before pcre2.h is included: it makes the generic names such as pcre2_compile stand for
// the 8-bit functions, which take the UTF-8 bytes of a std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace zorv_assets::json_schema::detail {

namespace {

// ECMA-262 names Unicode general categories by long names as well; PCRE2
// knows only the short ones.
std::string_view short_category(std::string_view name) {
    // The array length is part of the type, so a new row needs the 38 raised with it.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 38> names = {{
        {"Letter", "L"}, {"Cased_Letter", "L&"}, {"Uppercase_Letter", "Lu"}, {"Lowercase_Letter", "Ll"},
        {"Titlecase_Letter", "Lt"}, {"Modifier_Letter", "Lm"}, {"Other_Letter", "Lo"}, {"Mark", "M"},
        {"Nonspacing_Mark", "Mn"}, {"Spacing_Mark", "Mc"}, {"Enclosing_Mark", "Me"}, {"Number", "N"},
        {"Decimal_Number", "Nd"}, {"Letter_Number", "Nl"}, {"Other_Number", "No"}, {"Punctuation", "P"},
        {"Connector_Punctuation", "Pc"}, {"Dash_Punctuation", "Pd"}, {"Open_Punctuation", "Ps"},
        {"Close_Punctuation", "Pe"}, {"Initial_Punctuation", "Pi"}, {"Final_Punctuation", "Pf"},
        {"Other_Punctuation", "Po"}, {"Symbol", "S"}, {"Math_Symbol", "Sm"}, {"Currency_Symbol", "Sc"},
        {"Modifier_Symbol", "Sk"}, {"Other_Symbol", "So"}, {"Separator", "Z"}, {"Space_Separator", "Zs"},
        {"Line_Separator", "Zl"}, {"Paragraph_Separator", "Zp"}, {"Other", "C"}, {"Control", "Cc"},
        {"Format", "Cf"}, {"Surrogate", "Cs"}, {"Private_Use", "Co"}, {"Unassigned", "Cn"},
    }};
    for (const auto& [long_name, short_name] : names)
        if (long_name == name) return short_name;
    // A name missing from the table comes back unchanged, so short names and script names pass
    // through. The result views either a literal or the caller's own text, and in the second case
    // must not outlive it.
    return name;
}

// Rewrites only the \p{...} and \P{...} escapes and copies the rest byte for byte. For example,
// \p{gc=Uppercase_Letter} becomes \p{Lu}, and \p{Script=Greek} becomes \p{Greek}.
std::string translate_pattern(std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A lone backslash at the end of the pattern is copied too, which leaves it to
        // pcre2_compile to reject.
        if (c != '\\' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        char next = pattern[i + 1];
        std::size_t close = pattern.find('}', i + 2);
        if ((next == 'p' || next == 'P') && i + 2 < pattern.size() && pattern[i + 2] == '{' &&
            close != std::string_view::npos) {
            std::string_view name = pattern.substr(i + 3, close - (i + 3));
            for (std::string_view prefix : {"General_Category=", "gc=", "Script=", "sc="})
                if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
            out += '\\';
            out += next;
            out += '{';
            out += short_category(name);
            out += '}';
            // Continue behind the closing brace, since the whole escape has been written out.
            i = close;
            continue;
        }
        // Other escapes are copied as a pair. Otherwise, in \\p{L}, the second backslash would be
        // taken for the start of a property escape.
        out += c;
        out += next;
        ++i;
    }
    return out;
}

pcre2_code* as_code(void* code) { return static_cast<pcre2_code*>(code); }

}  // namespace

// Compiles the translated text, but keeps the source as written for the error message and for
// source().
std::expected<std::shared_ptr<const Pattern>, std::string> Pattern::compile(const std::string& source) {
    std::string translated = translate_pattern(source);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                     PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX, &error, &offset, nullptr);
    if (!code) {
        std::array<PCRE2_UCHAR, 256> buffer{};
        pcre2_get_error_message(error, buffer.data(), buffer.size());
        return std::unexpected("invalid pattern " + source + ": " + reinterpret_cast<const char*>(buffer.data()));
    }
    // std::make_shared cannot reach the private constructor, hence the plain new. The Pattern owns
    // the compiled code from here on.
    return std::shared_ptr<const Pattern>(new Pattern(code, source));
}

// Copying is deleted, so the code has one owner and is freed once.
Pattern::~Pattern() { pcre2_code_free(as_code(code_)); }

// Match data is created per call, so a const Pattern holds no state that a search changes. A
// negative result, be it no match or a matching error, gives false.
bool Pattern::search(std::string_view text) const {
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(as_code(code_), nullptr);
    int rc = pcre2_match(as_code(code_), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr);
    pcre2_match_data_free(data);
    return rc >= 0;
}

namespace {

using Kind = json::Value::Kind;

// A 128-bit integer holds both the signed and the unsigned 64-bit range, so -1 stays below
// 18446744073709551615 instead of wrapping. Callers pass integer kinds only.
__int128 as_wide(const json::Value& v) {
    return v.kind() == Kind::unsigned_int ? static_cast<__int128>(v.as_unsigned()) : static_cast<__int128>(v.as_signed());
}

// A double against a 64-bit integer, exactly: the whole part first, then
// the fraction breaks the tie.
std::strong_ordering compare_float_integer(double d, __int128 i) {
    // These limits lie outside both 64-bit ranges, so they settle the order at once and keep the
    // cast below within what __int128 can hold.
    if (d >= 0x1p64) return std::strong_ordering::greater;
    if (d < -0x1p64) return std::strong_ordering::less;
    double whole = std::trunc(d);
    // The integer is not turned into a double, as that could round: 9007199254740993 would become
    // 9007199254740992 and wrongly compare equal to it.
    auto w = static_cast<__int128>(whole);
    if (w != i) return w <=> i;
    // With equal whole parts the fraction decides: 2.5 against 2 is greater, and -2.5 against -2
    // is less, because trunc rounds toward zero.
    if (d > whole) return std::strong_ordering::greater;
    if (d < whole) return std::strong_ordering::less;
    return std::strong_ordering::equal;
}

}  // namespace

std::strong_ordering compare_numbers(const json::Value& a, const json::Value& b) {
    bool fa = a.kind() == Kind::floating;
    bool fb = b.kind() == Kind::floating;
    if (!fa && !fb) return as_wide(a) <=> as_wide(b);
    if (fa && fb) {
        if (a.as_float() < b.as_float()) return std::strong_ordering::less;
        if (a.as_float() > b.as_float()) return std::strong_ordering::greater;
        return std::strong_ordering::equal;
    }
    if (fa) return compare_float_integer(a.as_float(), as_wide(b));
    // The helper takes the double first, so its answer is for b against a, and comparing 0 with it
    // turns it round. For a = 2 and b = 2.5 the helper says greater and the result is less.
    return 0 <=> compare_float_integer(b.as_float(), as_wide(a));
}

namespace {

// Views into the string given to split_uri, which must outlive them. An absent optional differs
// from an empty one: "a?" has an empty query, "a" has none.
struct UriParts {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

UriParts split_uri(std::string_view s) {
    UriParts u;
    if (auto hash = s.find('#'); hash != std::string_view::npos) {
        u.fragment = s.substr(hash + 1);
        s = s.substr(0, hash);
    }
    if (auto q = s.find('?'); q != std::string_view::npos) {
        u.query = s.substr(q + 1);
        s = s.substr(0, q);
    }
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!s.empty() && is_alpha(s[0])) {
        std::size_t i = 1;
        while (i < s.size() && (is_alpha(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' || s[i] == '-' || s[i] == '.'))
            ++i;
        // The colon must directly follow the run of scheme characters. In "a/b:c" the slash ends
        // the run, so the text stays a path.
        if (i < s.size() && s[i] == ':') {
            u.scheme = s.substr(0, i);
            s = s.substr(i + 1);
        }
    }
    if (s.starts_with("//")) {
        // The authority runs to the next slash, which stays with the path. Without one it takes
        // the rest and the path is empty.
        auto slash = s.find('/', 2);
        u.authority = s.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
    }
    u.path = s;
    return u;
}

// Moves segments from in to out and resolves "." and ".." on the way. "/a/b/../c" first builds
// "/a/b", drops back to "/a" and ends as "/a/c". Each pass shortens in, so the loop ends.
std::string remove_dot_segments(std::string_view path) {
    std::string in(path);
    std::string out;
    // On an empty out this does nothing, so a surplus ".." cannot climb above the root: "/../a"
    // gives "/a".
    auto drop_last_segment = [&out] {
        auto slash = out.rfind('/');
        out.resize(slash == std::string::npos ? 0 : slash);
    };
    while (!in.empty()) {
        if (in.starts_with("../")) in.erase(0, 3);
        else if (in.starts_with("./")) in.erase(0, 2);
        else if (in.starts_with("/./")) in.erase(0, 2);
        else if (in == "/.") in = "/";
        else if (in.starts_with("/../")) { in.erase(0, 3); drop_last_segment(); }
        else if (in == "/..") { in = "/"; drop_last_segment(); }
        else if (in == "." || in == "..") in.clear();
        else {
            // The search skips a leading slash so that it moves along with its segment. If no
            // further slash is found, npos makes substr and erase take all that is left.
            auto next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

}  // namespace

std::string resolve_uri(std::string_view base_text, std::string_view reference) {
    UriParts r = split_uri(reference);
    UriParts b = split_uri(base_text);
    std::optional<std::string_view> scheme, authority, query;
    std::string path;
    // A reference with its own scheme takes nothing from the base.
    if (r.scheme) {
        scheme = r.scheme;
        authority = r.authority;
        path = remove_dot_segments(r.path);
        query = r.query;
    } else {
        scheme = b.scheme;
        if (r.authority) {
            authority = r.authority;
            path = remove_dot_segments(r.path);
            query = r.query;
        } else {
            authority = b.authority;
            if (r.path.empty()) {
                path = std::string(b.path);
                query = r.query ? r.query : b.query;
            } else {
                if (r.path.starts_with('/')) {
                    path = remove_dot_segments(r.path);
                } else if (b.authority && b.path.empty()) {
                    path = remove_dot_segments("/" + std::string(r.path));
                } else {
                    // The reference replaces what follows the last slash of the base path: "../d"
                    // against "/a/b/c" merges to "/a/b/../d" and resolves to "/a/d". Without a
                    // slash the whole base path is dropped.
                    auto slash = b.path.rfind('/');
                    std::string merged(slash == std::string_view::npos ? std::string_view() : b.path.substr(0, slash + 1));
                    merged += r.path;
                    path = remove_dot_segments(merged);
                }
                query = r.query;
            }
        }
    }
    // Delimiters are written for parts that are present, even if empty. The fragment comes from
    // the reference alone; that of the base is never carried over.
    std::string out;
    if (scheme) (out += *scheme) += ':';
    if (authority) (out += "//") += *authority;
    out += path;
    if (query) (out += '?') += *query;
    if (r.fragment) (out += '#') += *r.fragment;
    return out;
}

}  // namespace zorv_assets::json_schema::detail
