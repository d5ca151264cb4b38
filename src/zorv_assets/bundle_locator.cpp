/*
 * Chooses the root of the asset bundle and reads declared files from it, out of a list of embedded
 * files if the locator has one, else from disk. Selection turns arguments, environment and
 * packaged folder into a locator with a note of its source; it does not check that the root
 * exists, which is left to ensure_layout_exists. A read first normalises the declared path as
 * text, then looks it up in the list, or resolves links, checks the result against the root and
 * opens it. Reading whole files and testing for them both go through stream_declared_file.
 */
#include "zorv_assets/bundle_locator.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "zorv_assets/utf8_text.hpp"

namespace zorv_assets {

namespace fs = std::filesystem;

std::string_view bundle_source_name(BundleSource source) {
    // Indexed by the enumerator's number, so the names must stand in the order of BundleSource. A
    // number past the end gives "unknown".
    static constexpr std::array<std::string_view, 6> names = {
        "command_line", "environment", "embedded_release", "packaged", "local_default", "repo_placeholder"};
    auto index = static_cast<std::size_t>(source);
    return index < names.size() ? names[index] : std::string_view("unknown");
}

// For messages only: bytes that are not UTF-8 do not survive, so the text must not be turned back
// into a path.
std::string display_text(const fs::path& path) { return lossy_utf8(path.native()); }

// The visitor has one overload for each kind of error, so a new kind without its own overload does
// not compile.
std::string BundleLocatorError::message() const {
    struct Visitor {
        std::string operator()(const MissingBundleRootValue&) const {
            return "--bundle-root requires a following path argument";
        }
        std::string operator()(const UnexpectedArgument& e) const { return "unexpected argument: " + e.argument; }
        std::string operator()(const MissingRoot& e) const {
            return "asset bundle root does not exist: " + display_text(e.root);
        }
        std::string operator()(const MissingManifest& e) const {
            return "asset bundle manifest does not exist: " + display_text(e.manifest_path);
        }
    };
    return std::visit(Visitor{}, value);
}

// Works on the text alone, without touching the disk. Both slashes separate names and the result
// uses "/": "a//./b\..\c" becomes "a/c".
std::expected<std::string, std::string> normalize_declared_path(std::string_view declared_path) {
    auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    if (!declared_path.empty() && is_separator(declared_path.front()))
        return std::unexpected(std::string("absolute paths are not allowed"));
    // Views into declared_path, copied into joined before the return.
    std::vector<std::string_view> names;
    std::size_t i = 0;
    while (i < declared_path.size()) {
        while (i < declared_path.size() && is_separator(declared_path[i])) ++i;
        std::size_t start = i;
        while (i < declared_path.size() && !is_separator(declared_path[i])) ++i;
        // Empty when separators end the path, as in "a/", where the last round finds no name after
        // them.
        std::string_view component = declared_path.substr(start, i - start);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // Refused as soon as the path climbs above its start, even if later names would lead
            // back: "a/../../b" fails at the second "..".
            if (names.empty()) return std::unexpected(std::string("path escapes bundle root"));
            names.pop_back();
            continue;
        }
        names.push_back(component);
    }
    std::string joined;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (n) joined += '/';
        joined += names[n];
    }
    // Reached by an empty path and by paths that cancel out, such as "." or "a/..".
    if (joined.empty()) return std::unexpected(std::string("path must not be empty"));
    return joined;
}

// Joins the path as given, neither normalised nor resolved, so it suits display; the reading
// methods go through confined_path instead.
fs::path AssetBundleLocator::display_path(std::string_view relative_path) const {
    return root_ / fs::path(std::string(relative_path));
}

// With embedded files the disk is not consulted, and the manifest path serves just for the error.
// On disk the root is tested first, so a missing folder is reported as such and not as a missing
// manifest. Existence is the whole test; type and contents are not looked at.
std::expected<void, BundleLocatorError> AssetBundleLocator::ensure_layout_exists() const {
    fs::path manifest = root_ / std::string(manifest_file_name);
    if (embedded_files_) {
        for (const auto& file : *embedded_files_)
            if (file.name == manifest_file_name) return {};
        return std::unexpected(BundleLocatorError(BundleLocatorError::MissingManifest{manifest}));
    }
    struct stat st {};
    // An empty root names no folder at all.
    if (root_.empty() || ::stat(root_.c_str(), &st) != 0)
        return std::unexpected(BundleLocatorError(BundleLocatorError::MissingRoot{root_}));
    if (::stat(manifest.c_str(), &st) != 0)
        return std::unexpected(BundleLocatorError(BundleLocatorError::MissingManifest{manifest}));
    return {};
}

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

// True when `inner` is `outer` or lies below it; both are canonical.
bool lies_within(const fs::path& inner, const fs::path& outer) {
    // Compares name by name, not as text, so "/a/bc" does not count as lying below "/a/b".
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator of the root
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// The path to open for a normalised declared path: the root joined with it,
// refused when symbolic links lead it out of the root. A path that does not
// resolve is handed on unchanged, so that opening it reports the system's
// own error.
std::expected<fs::path, std::string> confined_path(const fs::path& root, const std::string& normalized) {
    fs::path joined = root / normalized;
    std::error_code ec;
    fs::path resolved = fs::canonical(joined, ec);
    if (ec) return joined;
    // The root is resolved too, since it may itself be reached through a link and would then not
    // match the resolved file. An empty root stands for the current folder, where the joined path
    // leads as well.
    fs::path resolved_root = fs::canonical(root.empty() ? fs::path(".") : root, ec);
    if (ec || !lies_within(resolved, resolved_root)) return std::unexpected(std::string("path escapes bundle root"));
    return resolved;
}

// Owns one file descriptor and closes it on destruction; a negative number means it holds none.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    // Swaps, so the descriptor held before passes to the other handle and is closed when that one
    // dies.
    FileHandle& operator=(FileHandle&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens the regular file at `path` and gives its size. O_NONBLOCK keeps the
// open of a FIFO without a writer from waiting (regular files ignore it);
// anything but a regular file is refused before a byte is read.
std::expected<std::uint64_t, std::string> open_regular_file(const fs::path& path, FileHandle& file) {
    // Both callers pass a handle holding -1, so the temporary has nothing to close after the swap
    // and errno is still that of open on the next line.
    file = FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat st {};
    // Asks the open descriptor, not the path, so type and size belong to the very file that will
    // be read.
    if (::fstat(file.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    // Opening a folder for reading succeeds, so it has to be caught here; it gets the system's own
    // text for that case.
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

// Needs embedded_files_ to be set, which callers test first. The match is exact, so an embedded
// name is found only if it is stored in normalised form.
const EmbeddedFile* AssetBundleLocator::embedded_file(const std::string& normalized) const {
    for (const auto& file : *embedded_files_)
        if (file.name == normalized) return &file;
    return nullptr;
}

std::expected<std::uint64_t, std::string> AssetBundleLocator::declared_file_size(std::string_view declared_path) const {
    auto normalized = normalize_declared_path(declared_path);
    if (!normalized) return std::unexpected(normalized.error());
    if (embedded_files_) {
        const EmbeddedFile* file = embedded_file(*normalized);
        if (!file) return std::unexpected(std::string("embedded file is missing"));
        return file->bytes.size();
    }
    auto path = confined_path(root_, *normalized);
    if (!path) return std::unexpected(path.error());
    FileHandle file(-1);
    return open_regular_file(*path, file);
}

// An embedded file reaches the sink in one piece, even when empty; a file on disk comes in pieces
// of at most 1 MiB, and an empty one without any call. The buffer is reused, so the sink must copy
// what it wants to keep. After a read error the sink has already had the earlier pieces.
std::expected<void, std::string> AssetBundleLocator::stream_declared_file(
    std::string_view declared_path, const std::function<void(std::span<const std::uint8_t>)>& sink) const {
    auto normalized = normalize_declared_path(declared_path);
    if (!normalized) return std::unexpected(normalized.error());
    if (embedded_files_) {
        const EmbeddedFile* file = embedded_file(*normalized);
        if (!file) return std::unexpected(std::string("embedded file is missing"));
        sink(file->bytes);
        return {};
    }
    auto path = confined_path(root_, *normalized);
    if (!path) return std::unexpected(path.error());
    FileHandle file(-1);
    if (auto opened = open_regular_file(*path, file); !opened) return std::unexpected(opened.error());
    std::vector<std::uint8_t> buffer(1u << 20);
    for (;;) {
        ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the call before it read anything, so trying again loses no
            // data.
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0) return {};
        sink(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    }
}

std::expected<std::vector<std::uint8_t>, std::string> AssetBundleLocator::read_declared_file(
    std::string_view declared_path) const {
    std::vector<std::uint8_t> bytes;
    auto r = stream_declared_file(declared_path,
                                  [&](std::span<const std::uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
    if (!r) return std::unexpected(r.error());
    return bytes;
}

std::expected<std::string, std::string> AssetBundleLocator::read_declared_file_to_string(
    std::string_view declared_path) const {
    auto bytes = read_declared_file(declared_path);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    // Checked on the whole text, because a character of several bytes may be split between two
    // pieces.
    if (auto bad = utf8_error(text)) return std::unexpected(*bad);
    return text;
}

// Reads the file to its end and drops the bytes, so true means that it could be read in full, at
// the cost of a full read.
bool AssetBundleLocator::has_declared_file(std::string_view declared_path) const {
    return stream_declared_file(declared_path, [](std::span<const std::uint8_t>) {}).has_value();
}

fs::path BundleSelection::manifest_path() const { return locator.root() / std::string(manifest_file_name); }

// Looks beside the executable, and gives a folder only if it holds the manifest as a regular file.
// Failures of that look-up count as no packaged bundle.
std::optional<fs::path> packaged_bundle_root_from_exe(const fs::path& exe_path) {
    if (!exe_path.has_relative_path()) return std::nullopt;
    fs::path candidate = exe_path.parent_path() / std::string(packaged_bundle_dir);
    std::error_code ec;
    if (!fs::is_regular_file(candidate / std::string(manifest_file_name), ec)) return std::nullopt;
    return candidate;
}

std::optional<fs::path> packaged_bundle_root() {
#if defined(__APPLE__)
    std::uint32_t size = 0;
    // With a size of 0 this call only reports the room needed, which the second call then fills.
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
    // Cuts the buffer at the terminating null, which would otherwise stay in the path.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return packaged_bundle_root_from_exe(fs::path(buffer));
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return packaged_bundle_root_from_exe(exe);
#endif
}

fs::path default_dev_bundle_root() {
    const char* value = std::getenv(std::string(bundle_root_env_var).c_str());
    // A value that is not valid UTF-8 is passed over as if the variable were not set.
    if (value != nullptr && !utf8_error(value)) return fs::path(value);
    return fs::path(std::string(local_default_bundle_root));
}

// The command line wins over the environment, then comes the packaged folder, then the local
// default. Arguments are taken left to right from index 1: help or version ends the scan with no
// selection, but an unknown argument before it is an error. The last --bundle-root counts.
std::expected<std::optional<BundleSelection>, BundleLocatorError> select_bundle_with_packaged(
    const std::vector<std::string>& args, const std::optional<std::string>& environment_root,
    const std::optional<fs::path>& packaged_root) {
    std::optional<std::string> candidate;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "-V" || arg == "--help" || arg == "--version") return std::nullopt;
        if (arg == "--bundle-root") {
            if (i + 1 >= args.size())
                return std::unexpected(BundleLocatorError(BundleLocatorError::MissingBundleRootValue{}));
            // Takes the next argument whatever it looks like, so "--bundle-root --help" names a
            // folder called "--help".
            candidate = args[++i];
            continue;
        }
        return std::unexpected(BundleLocatorError(BundleLocatorError::UnexpectedArgument{arg}));
    }
    if (candidate) return BundleSelection{AssetBundleLocator(fs::path(*candidate)), BundleSource::command_line};
    if (environment_root) return BundleSelection{AssetBundleLocator(fs::path(*environment_root)), BundleSource::environment};
    if (packaged_root) return BundleSelection{AssetBundleLocator(*packaged_root), BundleSource::packaged};
    return BundleSelection{AssetBundleLocator(default_dev_bundle_root()), BundleSource::local_default};
}

std::expected<std::optional<BundleSelection>, BundleLocatorError> select_bundle(
    std::vector<std::string> args, std::optional<std::string> environment_root) {
    // The packaged root is looked up before any argument is examined.
    auto packaged = packaged_bundle_root();
    return select_bundle_with_packaged(args, environment_root, packaged);
}

}  // namespace zorv_assets
