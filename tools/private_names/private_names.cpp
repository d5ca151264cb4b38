// private_names: finds names private to a source file (declared at the top
// level of an unnamed namespace) that two source files of one target both
// declare. The build compiles a target's sources in batches of several
// files, where two such names meet in one translation unit and collide;
// which files share a batch changes as files come and go, so every private
// name of a target must be unique within it.
//
//   private_names <manifest>
//
// The manifest holds one line per source file: the target's name, a tab,
// the file's path. Prints one line per shared name and exits with 1 when
// there is any, 0 when there is none, 2 when a file cannot be read.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The source with comments, string and character literals blanked out
// (line breaks kept), so that only code is scanned.
std::string code_only(std::string_view text) {
    std::string out(text);
    std::size_t i = 0;
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < out.size(); ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const std::size_t end = text.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            blank(i, stop);
            i = stop;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            // A raw string: R"delim( ... )delim".
            const std::size_t open = text.find('(', i + 2);
            if (open == std::string_view::npos) break;
            const std::string close = ")" + std::string(text.substr(i + 2, open - i - 2)) + "\"";
            const std::size_t end = text.find(close, open);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + close.size();
            blank(i, stop);
            i = stop;
        } else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
            // A string or character literal; a quote between digits is a
            // digit separator (1'000).
            std::size_t k = i + 1;
            while (k < text.size() && text[k] != c) k += text[k] == '\\' ? 2 : 1;
            blank(i, k + 1);
            i = k + 1;
        } else if (c == '#') {
            // A preprocessor line, with its continuations.
            std::size_t k = i;
            while (k < text.size() && text[k] != '\n') k += (text[k] == '\\' && k + 1 < text.size()) ? 2 : 1;
            blank(i, k);
            i = k;
        } else {
            ++i;
        }
    }
    return out;
}

bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::vector<std::string> tokens_of(const std::string& code) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (is_identifier_char(c)) {
            std::size_t k = i;
            while (k < code.size() && is_identifier_char(code[k])) ++k;
            tokens.emplace_back(code.substr(i, k - i));
            i = k;
        } else if (c == ':' && i + 1 < code.size() && code[i + 1] == ':') {
            tokens.emplace_back("::");
            i += 2;
        } else {
            tokens.emplace_back(1, c);
            ++i;
        }
    }
    return tokens;
}

bool is_identifier(const std::string& t) {
    return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_');
}

// A word that qualifies a declaration without naming its type or itself.
bool is_specifier(const std::string& t) {
    static const std::set<std::string> specifiers{"const",    "constexpr", "inline",   "static", "extern",
                                                  "thread_local", "alignas", "volatile", "mutable"};
    return specifiers.contains(t);
}

bool is_macro_name(const std::string& t) {
    return is_identifier(t) && std::none_of(t.begin(), t.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

// What one top-level declaration of an unnamed namespace declares: its
// name (empty for operators, macro calls such as TEST, using-directives
// and using-declarations, which may be repeated) and what may declare the
// same name again in the same batch without a clash: an alias the same
// alias ("alias:" and its definition), a function an overload taking
// another first parameter ("function:" and that parameter's type; describe
// is overloaded so for each record type). Empty for anything else.
struct Declared {
    std::string name;
    std::string key;
};

// The type of the first parameter of the list opening at decl[open]: its
// tokens up to the first ',' or the closing ')', less a default argument
// and the parameter's name.
std::string first_parameter_type(const std::vector<std::string>& decl, std::size_t open) {
    std::vector<std::string> type;
    int depth = 0;
    for (std::size_t k = open + 1; k < decl.size(); ++k) {
        const std::string& t = decl[k];
        if (depth == 0 && (t == "," || t == ")" || t == "=")) break;
        if (t == "(" || t == "<" || t == "[" || t == "{") ++depth;
        if (t == ")" || t == ">" || t == "]" || t == "}") --depth;
        type.push_back(t);
    }
    if (type.size() >= 2 && is_identifier(type.back())) {
        const std::string& before = type[type.size() - 2];
        if (is_identifier(before) || before == ">" || before == "&" || before == "*") type.pop_back();
    }
    std::string text;
    for (const std::string& t : type) text += t + " ";
    return text;
}

Declared declared(const std::vector<std::string>& decl) {
    std::size_t i = 0;
    // template <...>
    if (i < decl.size() && decl[i] == "template") {
        ++i;
        int depth = 0;
        for (; i < decl.size(); ++i) {
            if (decl[i] == "<") ++depth;
            if (decl[i] == ">" && --depth == 0) {
                ++i;
                break;
            }
        }
    }
    if (i >= decl.size()) return {};
    if (decl[i] == "using" || decl[i] == "namespace") {
        // An alias: using X = ...; namespace fs = std::filesystem;
        if (i + 2 < decl.size() && is_identifier(decl[i + 1]) && decl[i + 2] == "=") {
            std::string text;
            for (std::size_t k = i + 3; k < decl.size(); ++k) text += decl[k] + " ";
            return {decl[i + 1], "alias:" + text};
        }
        return {};
    }
    for (std::size_t k = i; k < decl.size(); ++k) {
        const std::string& t = decl[k];
        if (t == "struct" || t == "class" || t == "union" || t == "enum") {
            std::size_t n = k + 1;
            if (n < decl.size() && (decl[n] == "class" || decl[n] == "struct")) ++n;
            if (n < decl.size() && is_identifier(decl[n])) return {decl[n], {}};
            return {};
        }
        if (is_identifier(t) && !is_specifier(t)) break;
    }
    if (is_macro_name(decl[i]) && i + 1 < decl.size() && decl[i + 1] == "(") return {};
    // The identifier before the first '(', '=', '{', '[' or ';' outside
    // template brackets.
    int angles = 0;
    for (std::size_t k = i; k < decl.size(); ++k) {
        const std::string& t = decl[k];
        if (t == "<") ++angles;
        if (t == ">" && angles > 0) --angles;
        if (angles > 0) continue;
        if (t == "(" || t == "=" || t == "{" || t == "[" || t == ";" || t == ":") {
            if (k == 0) return {};
            const std::string& name = decl[k - 1];
            if (k >= 2 && decl[k - 2] == "operator") return {};
            if (name == "operator" || !is_identifier(name)) return {};
            if (t == ":" && k + 1 < decl.size() && decl[k + 1] == ":") continue;
            if (t == "(") return {name, "function:" + first_parameter_type(decl, k)};
            return {name, {}};
        }
    }
    // A variable with a braced initialiser: the body's '{' ended the
    // declaration, so its name is the last word (const T name{...};).
    if (decl.size() > i + 1 && is_identifier(decl.back()) && !is_specifier(decl.back())) return {decl.back(), {}};
    return {};
}

// The declarations at the top level of the unnamed namespaces of a file.
std::vector<Declared> private_names(const std::string& text) {
    const std::vector<std::string> tokens = tokens_of(code_only(text));
    std::vector<Declared> names;
    auto declare = [&](const std::vector<std::string>& d) {
        if (Declared found = declared(d); !found.name.empty()) names.push_back(std::move(found));
    };
    // One entry per open brace: whether it opened an unnamed namespace.
    std::vector<bool> scopes;
    std::vector<std::string> decl;
    int parens = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        const bool at_private_top = !scopes.empty() && scopes.back();
        if (t == "{") {
            const bool unnamed = i > 0 && tokens[i - 1] == "namespace";
            const bool named_namespace = i > 1 && tokens[i - 2] == "namespace";
            if (at_private_top && !unnamed && !named_namespace && parens == 0) {
                // A body (a function's, a class's, an initialiser's): the
                // declaration's name is taken now and the body skipped.
                const bool function_body = !decl.empty() && (decl.back() == ")" || decl.back() == "const" ||
                                                             decl.back() == "noexcept" || decl.back() == "override");
                declare(decl);
                decl.clear();
                int depth = 1;
                while (depth > 0 && ++i < tokens.size()) {
                    if (tokens[i] == "{") ++depth;
                    if (tokens[i] == "}") --depth;
                }
                // A class or an initialiser runs on to its ';' (struct X
                // {...} x;), a function does not.
                if (i + 1 < tokens.size() && tokens[i + 1] == ";") {
                    ++i;
                } else if (!function_body) {
                    while (i + 1 < tokens.size() && tokens[i + 1] != ";" && tokens[i + 1] != "}") ++i;
                    if (i + 1 < tokens.size() && tokens[i + 1] == ";") ++i;
                }
                continue;
            }
            if (!decl.empty() && !unnamed && !named_namespace) decl.clear();
            scopes.push_back(unnamed);
            continue;
        }
        if (t == "}") {
            if (!scopes.empty()) scopes.pop_back();
            decl.clear();
            continue;
        }
        if (!at_private_top) continue;
        if (t == "namespace") {
            decl.clear();
            decl.push_back(t);
            continue;
        }
        if (t == "(") ++parens;
        if (t == ")") --parens;
        if (t == ";" && parens == 0) {
            decl.push_back(t);
            declare(decl);
            decl.clear();
            continue;
        }
        decl.push_back(t);
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: private_names <manifest>\n";
        return 2;
    }
    std::ifstream manifest(argv[1]);
    if (!manifest) {
        std::cerr << "private_names: cannot read " << argv[1] << "\n";
        return 2;
    }
    struct Declaration {
        std::string file;
        std::string key;
    };
    // target -> name -> declarations
    std::map<std::string, std::map<std::string, std::vector<Declaration>>> seen;
    std::string line;
    while (std::getline(manifest, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string target = line.substr(0, tab);
        const std::string path = line.substr(tab + 1);
        std::ifstream file(path);
        if (!file) {
            std::cerr << "private_names: cannot read " << path << "\n";
            return 2;
        }
        std::stringstream text;
        text << file.rdbuf();
        for (const Declared& d : private_names(text.str())) seen[target][d.name].push_back({path, d.key});
    }
    int shared = 0;
    for (const auto& [target, names] : seen) {
        for (const auto& [name, declarations] : names) {
            // Two declarations of other files that cannot share a batch:
            // anything but the same alias again or overloads.
            const auto clash = [](const Declaration& a, const Declaration& b) {
                if (a.key.starts_with("alias:") && a.key == b.key) return false;
                if (a.key.starts_with("function:") && b.key.starts_with("function:") && a.key != b.key) return false;
                return true;
            };
            std::set<std::string> files;
            for (std::size_t x = 0; x < declarations.size(); ++x)
                for (std::size_t y = x + 1; y < declarations.size(); ++y)
                    if (declarations[x].file != declarations[y].file && clash(declarations[x], declarations[y])) {
                        files.insert(declarations[x].file);
                        files.insert(declarations[y].file);
                    }
            if (files.empty()) continue;
            ++shared;
            std::cout << target << ": private name " << name << " declared in";
            for (const std::string& f : files) std::cout << " " << f;
            std::cout << "\n";
        }
    }
    if (shared > 0) {
        std::cout << shared << " private names shared within a target: give each its own name\n";
        return 1;
    }
    return 0;
}
