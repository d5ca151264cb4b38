// The website's base URL from which the account pages are built.
#pragma once

#include <string>
#include <string_view>

namespace zorv_client::auth {

class WebsiteAccountLinks {
public:
    // Keeps `base_url` without surrounding white space and without any
    // trailing '/'; an empty result becomes the built-in website base URL.
    explicit WebsiteAccountLinks(std::string_view base_url);

    const std::string& base_url() const { return base_url_; }

    friend bool operator==(const WebsiteAccountLinks&, const WebsiteAccountLinks&) = default;

private:
    std::string base_url_;
};

}  // namespace zorv_client::auth
