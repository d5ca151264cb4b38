// Lays out small asset bundles for tests: files with their declared
// checksums, assets, profiles and the manifest that lists them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_assets/sha256.hpp"

namespace zorv_assets_test {

using zorv_client::testing::TempDir;

// Builds a bundle on disk in two stages. File contents are written through the TempDir at once,
// while assets, profiles and notes gather in memory until write() joins them into manifest.json as
// hand-made JSON text. The setters return the builder so that calls chain, and asset order and
// repeated ids are kept as given. Nothing compares the declarations with the files on disk, so a
// test can declare a missing file, a wrong checksum or an id that no asset has.
struct FileSpec {
    std::string role;
    std::string path;
    std::string format = "bin";
    // The declared checksum, verbatim; none leaves "sha256" out.
    std::optional<std::string> sha256;
};

struct AssetSpec {
    // Having a constructor lets a test write {"id", {files}}; category, kind and notes keep their
    // defaults unless set on the object afterwards.
    AssetSpec(std::string id, std::vector<FileSpec> f, std::string s = "resolved")
        : asset_id(std::move(id)), files(std::move(f)), status(std::move(s)) {}
    std::string asset_id;
    std::vector<FileSpec> files;
    std::string status = "resolved";
    std::string category = "mesh";
    std::string kind = "obj";
    std::optional<std::string> notes;
};

// Escapes the quote and the backslash alone, so a"b becomes "a\"b". Text with control characters
// such as a line feed must not be passed, as JSON does not allow them raw inside a string.
inline std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

inline std::string quoted_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + quoted(items[i]);
    return out + "]";
}

class BundleBuilder {
public:
    explicit BundleBuilder(const TempDir& dir, std::string name = "bundle") : dir_(dir), name_(std::move(name)) {}

    std::filesystem::path root() const { return dir_.path() / name_; }
    zorv_assets::AssetBundleLocator locator() const { return zorv_assets::AssetBundleLocator(root()); }

    // Writes a file below the root and gives its checksum.
    std::string file(const std::string& relative, std::string_view content) const {
        dir_.write(name_ + "/" + relative, content);
        return zorv_assets::sha256_hex(content);
    }
    // Writes a file and declares it with its true checksum.
    FileSpec checked_file(const std::string& role, const std::string& relative, std::string_view content) const {
        // The checksum is taken from the content passed in, not read back from the disk.
        return FileSpec{role, relative, "bin", file(relative, content)};
    }

    BundleBuilder& asset(AssetSpec spec) {
        assets_.push_back(std::move(spec));
        return *this;
    }
    BundleBuilder& profile(const std::string& group, const std::string& profile_id, std::vector<std::string> ids) {
        // The entry is rendered now, so later changes to the caller's ids have no effect.
        // Repeating a group adds a further entry to it.
        groups_[group].push_back("{\"profile_id\":" + quoted(profile_id) + ",\"asset_ids\":" + quoted_list(ids) + "}");
        return *this;
    }
    // Needs at least seven ids, matched by position to the slot names below; the loop indexes
    // seven without a check and ignores further ones.
    BundleBuilder& aircraft(const std::string& aircraft_id, const std::vector<std::string>& seven_ids) {
        static const char* slots[] = {"mesh_near", "mesh_mid", "mesh_shadow", "view_overlay_forward",
                                      "view_overlay_left", "view_overlay_right", "view_overlay_rear_down"};
        std::string b = "{";
        for (std::size_t i = 0; i < 7; ++i) b += (i ? "," : "") + quoted(slots[i]) + ":" + quoted(seven_ids[i]);
        groups_["aircraft"].push_back("{\"aircraft_id\":" + quoted(aircraft_id) + ",\"bindings\":" + b + "}}");
        return *this;
    }
    BundleBuilder& notes(std::vector<std::string> n) {
        notes_ = std::move(n);
        return *this;
    }
    BundleBuilder& bundle_version(std::string v) {
        bundle_version_ = std::move(v);
        return *this;
    }

    std::string manifest_text() const {
        std::string assets = "[";
        for (std::size_t a = 0; a < assets_.size(); ++a) {
            const auto& spec = assets_[a];
            std::string files = "[";
            for (std::size_t f = 0; f < spec.files.size(); ++f) {
                const auto& file = spec.files[f];
                files += (f ? "," : "") + std::string("{\"role\":") + quoted(file.role) + ",\"path\":" +
                         quoted(file.path) + ",\"format\":" + quoted(file.format);
                // No checksum drops the key altogether, whereas an empty string would still be
                // written as "".
                if (file.sha256) files += ",\"sha256\":" + quoted(*file.sha256);
                files += "}";
            }
            files += "]";
            assets += (a ? "," : "") + std::string("{\"asset_id\":") + quoted(spec.asset_id) + ",\"category\":" +
                      quoted(spec.category) + ",\"kind\":" + quoted(spec.kind) + ",\"status\":" + quoted(spec.status) +
                      ",\"files\":" + files;
            if (spec.notes) assets += ",\"notes\":" + quoted(*spec.notes);
            assets += "}";
        }
        assets += "]";
        std::string profiles = "{";
        bool first = true;
        // The map gives the groups sorted by name, whatever the order of the calls; entries within
        // a group keep call order.
        for (const auto& [group, entries] : groups_) {
            profiles += (first ? "" : ",") + quoted(group) + ":[";
            for (std::size_t i = 0; i < entries.size(); ++i) profiles += (i ? "," : "") + entries[i];
            profiles += "]";
            first = false;
        }
        profiles += "}";
        return "{\"schema_version\":\"1\",\"bundle_id\":\"test_bundle\",\"bundle_version\":" + quoted(bundle_version_) +
               ",\"generated_at_utc\":\"2024-01-01T00:00:00Z\",\"asset_root\":\"assets\",\"notes\":" +
               quoted_list(notes_) + ",\"assets\":" + assets + ",\"profiles\":" + profiles + "}";
    }

    // Writes manifest.json and gives the locator.
    zorv_assets::AssetBundleLocator write() const {
        // May be called again after more has been added: the file is truncated and rewritten from
        // everything gathered so far.
        dir_.write(name_ + "/manifest.json", manifest_text());
        return locator();
    }

private:
    // A reference, so the TempDir must outlive the builder; a fixture has to declare it first.
    const TempDir& dir_;
    std::string name_;
    std::vector<AssetSpec> assets_;
    std::map<std::string, std::vector<std::string>> groups_;
    std::vector<std::string> notes_;
    std::string bundle_version_ = "1.0.0";
};

}  // namespace zorv_assets_test
