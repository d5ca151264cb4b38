#include "zorv_client/auth/website_account_links.hpp"

#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::auth {

WebsiteAccountLinks::WebsiteAccountLinks(std::string_view base_url) {
    std::string_view trimmed = trim_whitespace(base_url);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    base_url_ = trimmed.empty() ? deployment::default_website_base_url() : std::string(trimmed);
}

}  // namespace zorv_client::auth
