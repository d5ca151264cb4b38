// The host names the release rules and the update gate's link filter are
// written against: the release host and the website of this deployment, the
// private release repository on GitHub, and the hosts whose download links
// are never handed to the browser. Tests give other values.
#pragma once

#include <string>

namespace zorv_client::release_metadata {

struct ReleaseHosts {
    // Serves manifests, checksums and installers.
    std::string release_host;
    // The game's website.
    std::string website_host;
    // "owner/name" of the private release repository on GitHub.
    std::string release_repository;
    // GitHub's web host.
    std::string github_host = "github.com";
    // Host-name suffixes of cloud object storage and of a content delivery
    // network: their links are signed downloads, never pages.
    std::string object_storage_suffix = ".amazonaws.com";
    std::string cdn_suffix = ".cloudfront.net";

    // "https://{github_host}/{release_repository}/releases/tag/"
    std::string release_tag_url_prefix() const {
        return "https://" + github_host + "/" + release_repository + "/releases/tag/";
    }

    // The values this client was built for.
    static ReleaseHosts deployed();
};

}  // namespace zorv_client::release_metadata
