// fake_security: a test stand-in for the macOS `security` tool, with the
// three commands the refresh-token store uses:
//   find-generic-password -s SERVICE -a ACCOUNT -w
//   delete-generic-password -s SERVICE -a ACCOUNT
//   -q -i, reading "add-generic-password -s SERVICE -a ACCOUNT -X HEX -U"
//   lines from standard input
// Items live in FAKE_SECURITY_DIR/items (mode 0600), one "service TAB
// account TAB hex" line each. A missing item exits with 44 and "... could
// not be found in the keychain." on standard error. Every call is appended
// to FAKE_SECURITY_DIR/calls.log ("argv: ..." and "stdin: ..." lines).
// Switch files in the folder change a run: "die" (the process kills
// itself), "stderr" (its text goes to standard error), "echo_secret" (the
// stored secret and its hex form go to standard error and the run fails)
// and "exit_code" (the run does nothing else and exits with that code).
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Item {
    std::string service, account, hex;
};

std::string dir;

std::string path(const char* name) { return dir + "/" + name; }

bool exists(const char* name) {
    struct stat st{};
    return ::stat(path(name).c_str(), &st) == 0;
}

std::string read_all(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Item> load_items() {
    std::vector<Item> items;
    std::istringstream lines(read_all(path("items")));
    for (std::string line; std::getline(lines, line);) {
        auto a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        items.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return items;
}

void save_items(const std::vector<Item>& items) {
    std::string text;
    for (const auto& item : items) text += item.service + "\t" + item.account + "\t" + item.hex + "\n";
    FILE* f = std::fopen(path("items").c_str(), "wb");
    if (f == nullptr) std::exit(3);
    ::chmod(path("items").c_str(), 0600);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The value after `flag` in the words.
std::string option(const std::vector<std::string>& words, const std::string& flag) {
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == flag) return words[i + 1];
    return {};
}

[[noreturn]] void not_found() {
    std::cerr << "security: SecKeychainSearchCopyNext: The specified item could not be found in the keychain.\n";
    std::exit(44);
}

}  // namespace

int main(int argc, char** argv) {
    const char* configured = std::getenv("FAKE_SECURITY_DIR");
    if (configured == nullptr) {
        std::cerr << "fake_security: FAKE_SECURITY_DIR is not set\n";
        return 2;
    }
    dir = configured;
    std::vector<std::string> args(argv + 1, argv + argc);
    bool interactive = args.size() == 2 && args[0] == "-q" && args[1] == "-i";
    std::string input = interactive ? std::string(std::istreambuf_iterator<char>(std::cin), {}) : std::string();
    {
        std::ofstream log(path("calls.log"), std::ios::app | std::ios::binary);
        log << "argv:";
        for (const auto& arg : args) log << ' ' << arg;
        log << "\nstdin: " << input << (input.ends_with('\n') ? "" : "\n");
    }
    if (exists("die")) ::kill(::getpid(), SIGKILL);
    if (exists("stderr")) std::cerr << read_all(path("stderr"));
    if (exists("exit_code") && !exists("echo_secret")) return std::atoi(read_all(path("exit_code")).c_str());

    auto items = load_items();
    auto find = [&](const std::string& service, const std::string& account) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].service == service && items[i].account == account) return static_cast<long>(i);
        return -1L;
    };
    if (!args.empty() && args[0] == "find-generic-password") {
        long at = find(option(args, "-s"), option(args, "-a"));
        if (at < 0) not_found();
        std::cout << unhex(items[static_cast<std::size_t>(at)].hex) << "\n";
        return 0;
    }
    if (!args.empty() && args[0] == "delete-generic-password") {
        long at = find(option(args, "-s"), option(args, "-a"));
        if (at < 0) not_found();
        items.erase(items.begin() + at);
        save_items(items);
        return 0;
    }
    if (interactive) {
        std::istringstream lines(input);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream split(line);
            std::vector<std::string> words{std::istream_iterator<std::string>(split), {}};
            if (words.empty()) continue;
            if (words[0] != "add-generic-password") {
                std::cerr << "fake_security: unknown command " << words[0] << "\n";
                return 1;
            }
            Item item{option(words, "-s"), option(words, "-a"), option(words, "-X")};
            if (exists("echo_secret")) {
                std::cerr << "could not store " << unhex(item.hex) << " (" << item.hex << ")\n";
                return exists("exit_code") ? std::atoi(read_all(path("exit_code")).c_str()) : 1;
            }
            long at = find(item.service, item.account);
            if (at >= 0) items[static_cast<std::size_t>(at)] = item;
            else items.push_back(item);
        }
        save_items(items);
        return 0;
    }
    std::cerr << "fake_security: unsupported arguments\n";
    return 1;
}
