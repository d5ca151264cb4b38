// The one door to an asset bundle's files: choosing the bundle root, turning
// manifest-declared relative paths into file bytes without ever leaving that
// root, and the layout check that runs before anything is loaded.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorv_assets {

inline constexpr std::string_view manifest_file_name = "manifest.json";
inline constexpr std::string_view packaged_bundle_dir = "bundles/release_candidate_09";
inline constexpr std::string_view local_default_bundle_root = "./bundles/runtime";
inline constexpr std::string_view bundle_root_env_var = "ZORV_ASSET_BUNDLE_ROOT";

// Where the bundle root came from; the value indexes bundle_source_name().
enum class BundleSource : std::uint8_t {
    command_line = 0,
    environment = 1,
    embedded_release = 2,  // never chosen by select_bundle
    packaged = 3,
    local_default = 4,
    repo_placeholder = 5,  // never chosen by select_bundle
};

// "command_line", "environment", "embedded_release", "packaged",
// "local_default", "repo_placeholder".
std::string_view bundle_source_name(BundleSource source);

// Failures of bundle selection and of the layout check.
class BundleLocatorError {
public:
    struct MissingBundleRootValue {
        friend bool operator==(const MissingBundleRootValue&, const MissingBundleRootValue&) = default;
    };
    struct UnexpectedArgument {
        std::string argument;
        friend bool operator==(const UnexpectedArgument&, const UnexpectedArgument&) = default;
    };
    struct MissingRoot {
        std::filesystem::path root;
        friend bool operator==(const MissingRoot&, const MissingRoot&) = default;
    };
    struct MissingManifest {
        std::filesystem::path manifest_path;
        friend bool operator==(const MissingManifest&, const MissingManifest&) = default;
    };
    // The same failure under the name the client side uses for it.
    using MissingBundleRoot = MissingRoot;
    using Variant = std::variant<MissingBundleRootValue, UnexpectedArgument, MissingRoot, MissingManifest>;

    BundleLocatorError(Variant v) : value(std::move(v)) {}

    // "--bundle-root requires a following path argument",
    // "unexpected argument: {}", "asset bundle root does not exist: {}",
    // "asset bundle manifest does not exist: {}".
    std::string message() const;

    friend bool operator==(const BundleLocatorError&, const BundleLocatorError&) = default;

    Variant value;
};

// A file compiled into the program: its normalised declared path and bytes.
struct EmbeddedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// A path as the platform shows it, invalid UTF-8 replaced by U+FFFD.
std::string display_text(const std::filesystem::path& path);

// The checked, slash-separated form of a declared relative path, or one of
// "absolute paths are not allowed", "path escapes bundle root",
// "path must not be empty".
std::expected<std::string, std::string> normalize_declared_path(std::string_view declared_path);

class AssetBundleLocator {
public:
    AssetBundleLocator() = default;
    explicit AssetBundleLocator(std::filesystem::path root,
                                std::optional<std::vector<EmbeddedFile>> embedded_files = std::nullopt)
        : root_(std::move(root)), embedded_files_(std::move(embedded_files)) {}

    const std::filesystem::path& root() const { return root_; }
    const std::optional<std::vector<EmbeddedFile>>& embedded_files() const { return embedded_files_; }

    // The root joined with the declared path as given, for messages.
    std::filesystem::path display_path(std::string_view relative_path) const;

    // The bundle has its manifest (only existence is tested).
    std::expected<void, BundleLocatorError> ensure_layout_exists() const;

    // The whole file, or an error text. Besides the lexical checks, a file
    // whose resolved location (symbolic links followed) lies outside the
    // resolved root is refused with "path escapes bundle root", and anything
    // but a regular file (a FIFO, a device) with "not a regular file",
    // without waiting for it.
    std::expected<std::vector<std::uint8_t>, std::string> read_declared_file(std::string_view declared_path) const;
    // The same, validated as UTF-8.
    std::expected<std::string, std::string> read_declared_file_to_string(std::string_view declared_path) const;
    bool has_declared_file(std::string_view declared_path) const;
    // The file's size in bytes, with the checks and error texts of
    // read_declared_file but without reading it, so that a payload of a
    // known length can be refused before it is held in memory.
    std::expected<std::uint64_t, std::string> declared_file_size(std::string_view declared_path) const;

    // Reads the file in pieces, handing each to `sink`, with the checks and
    // error texts of read_declared_file. For hashing large files without
    // holding them whole.
    std::expected<void, std::string> stream_declared_file(
        std::string_view declared_path, const std::function<void(std::span<const std::uint8_t>)>& sink) const;

    friend bool operator==(const AssetBundleLocator& a, const AssetBundleLocator& b) {
        if (a.root_ != b.root_ || a.embedded_files_.has_value() != b.embedded_files_.has_value()) return false;
        if (!a.embedded_files_) return true;
        if (a.embedded_files_->size() != b.embedded_files_->size()) return false;
        for (std::size_t i = 0; i < a.embedded_files_->size(); ++i) {
            if ((*a.embedded_files_)[i].name != (*b.embedded_files_)[i].name ||
                (*a.embedded_files_)[i].bytes != (*b.embedded_files_)[i].bytes)
                return false;
        }
        return true;
    }

private:
    // The embedded entry of a normalised path (embedded files present).
    const EmbeddedFile* embedded_file(const std::string& normalized) const;

    std::filesystem::path root_;
    std::optional<std::vector<EmbeddedFile>> embedded_files_;
};

// The chosen bundle: its locator and where its root came from.
struct BundleSelection {
    AssetBundleLocator locator;
    BundleSource source = BundleSource::local_default;

    // The root joined with "manifest.json".
    std::filesystem::path manifest_path() const;

    // A selection stands in wherever a locator is expected.
    operator const AssetBundleLocator&() const { return locator; }

    friend bool operator==(const BundleSelection&, const BundleSelection&) = default;
};

// The folder "bundles/release_candidate_09" beside the running executable,
// when its "manifest.json" is a regular file.
std::optional<std::filesystem::path> packaged_bundle_root();
std::optional<std::filesystem::path> packaged_bundle_root_from_exe(const std::filesystem::path& exe_path);

// ZORV_ASSET_BUNDLE_ROOT when set and valid UTF-8 (also when empty),
// otherwise "./bundles/runtime".
std::filesystem::path default_dev_bundle_root();

// Picks the bundle from the arguments (program name first, then optionally
// "--bundle-root" and a path) and the raw ZORV_ASSET_BUNDLE_ROOT value.
// Gives no selection when a help or version flag is found.
std::expected<std::optional<BundleSelection>, BundleLocatorError> select_bundle(
    std::vector<std::string> args, std::optional<std::string> environment_root);

// The same, with the packaged root already looked up (for tests and for
// callers that know it).
std::expected<std::optional<BundleSelection>, BundleLocatorError> select_bundle_with_packaged(
    const std::vector<std::string>& args, const std::optional<std::string>& environment_root,
    const std::optional<std::filesystem::path>& packaged_root);

}  // namespace zorv_assets
