// A bootstrap document that passes every check, as a JSON value that tests
// change one key at a time, and a loopback HTTPS server that serves it under
// a test domain with its own self-signed certificate.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "loopback_http_server.hpp"
#include "support/temp_dir.hpp"
#include "zorv_client/bootstrap/check.hpp"
#include "zorv_json/text_reader.hpp"
#include "zorv_json/value.hpp"
#include "zorv_json/writer.hpp"

namespace zorv_client::testing {

namespace json = zorv_protocol::json;

// Supplies the inputs of a bootstrap test: JSON documents to alter and a server to fetch them
// from. A test takes a ready document, changes one member through a path of keys, turns it back
// into text and hands that to a reply, which the server's handler returns. The server object ties
// together a certificate, its port and a client set up for both, so URLs, client and context must
// come from the same instance.
inline constexpr std::string_view test_domain = "zorv.test";

// A reply of the loopback server.
inline zorv_tools::HttpReply http_reply(int status, std::string reason, std::string body = {},
                                        std::vector<std::pair<std::string, std::string>> headers = {},
                                        bool send_content_length = true) {
    zorv_tools::HttpReply reply;
    reply.status = status;
    reply.reason = std::move(reason);
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    reply.send_content_length = send_content_length;
    return reply;
}
inline zorv_tools::HttpReply ok_reply(std::string body) { return http_reply(200, "OK", std::move(body)); }

// Malformed text throws with the reader's message, so a mistyped literal stops the test instead of
// going on with no value.
inline json::Value parse_json(std::string_view text) {
    auto value = json::TextReader(text).parse_value();
    if (!value) throw std::runtime_error(value.error().message());
    return std::move(*value);
}

inline std::string to_text(const json::Value& value) {
    std::string out;
    json::Writer w(out);
    w.value(value);
    return out;
}

// Sets (or adds) the member at the path of keys.
inline void set(json::Value& root, std::initializer_list<std::string_view> path, json::Value value) {
    // Moves down one object per key and is assigned through at the end; an empty path therefore
    // replaces the root itself.
    json::Value* at = &root;
    for (std::string_view key : path) {
        json::Value* next = nullptr;
        for (auto& [k, v] : at->members()) {
            if (k == key) next = &v;
        }
        // A missing key is appended with a default value, which the next key or the final
        // assignment then fills. The pointer is taken after the insertion, so it refers to the
        // element now in place.
        if (next == nullptr) {
            at->members().emplace_back(std::string(key), json::Value());
            next = &at->members().back().second;
        }
        at = next;
    }
    *at = std::move(value);
}

// Needs at least one key, and the keys before the last must exist, because unlike set() nothing is
// created on the way.
inline void erase(json::Value& root, std::initializer_list<std::string_view> path) {
    json::Value* at = &root;
    auto last = path.end() - 1;
    for (auto it = path.begin(); it != last; ++it) {
        for (auto& [k, v] : at->members()) {
            if (k == *it) at = &v;
        }
    }
    // Removes every member with that key, duplicates included; when there is none the object stays
    // as it was.
    std::erase_if(at->members(), [&](const auto& m) { return m.first == *last; });
}

inline json::Value str(std::string_view text) { return json::Value::make_string(std::string(text)); }
// Only negative numbers become signed values: num(-1) is signed, while num(0) and num(4433) are
// unsigned.
inline json::Value num(std::int64_t n) { return n < 0 ? json::Value::make_signed(n) : json::Value::make_unsigned(n); }

// Valid for a URL source: a public-pki primary on the test domain.
inline json::Value valid_document() {
    // Some values are loosely spelt: an upper-case scheme, a trailing space in the host, a "v"
    // before one version only. Tidying them would take those spellings out of every test that
    // starts from here.
    return parse_json(R"({
      "schemaVersion": "zorv_client_bootstrap_v1",
      "latestClientVersion": "0.3.4",
      "requiredClientVersion": "v0.3.2",
      "protocol": {"requiredVersion": 10, "minimumVersion": 9},
      "website": {
        "baseUrl": "HTTPS://Zorv.test",
        "authBaseUrl": "https://auth.zorv.test/",
        "releaseHandoffUrl": "https://zorv.test/release/",
        "downloadHandoffUrl": "https://zorv.test/download/?from=client"
      },
      "cache": {"ttlSeconds": 300, "staleWhileRevalidateSeconds": 60},
      "gameServer": {
        "primary": {
          "host": "Play.Zorv.test ",
          "port": 4433,
          "serverName": "play.zorv.test",
          "trustMode": "public-pki",
          "region": "eu-west_1",
          "environment": "production",
          "status": "available"
        }
      }
    })");
}

// A local-certificate entry with a pinned certificate, valid anywhere.
inline json::Value local_certificate_entry() {
    // Has the shape of gameServer.primary plus a certificate, so set() can put it in that place
    // whole.
    return parse_json(R"({
      "host": "203.0.113.7",
      "port": 5000,
      "serverName": "localhost",
      "trustMode": "local-certificate",
      "certificate": {
        "url": "http://certs.zorv.test/dev.der",
        "sha256": "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"
      },
      "region": "lab",
      "environment": "dev",
      "status": "available"
    })");
}

// An HTTPS server on 127.0.0.1 whose certificate names the test domain, and
// a bootstrap context that reaches it by name without any lookup.
class BootstrapServer {
public:
    explicit BootstrapServer(zorv_tools::LoopbackHttpServer::Handler handler)
        : certificate_(zorv_tools::SelfSignedCertificate::generate({"boot.zorv.test", "zorv.test"})),
          server_(std::move(handler), certificate_) {
        // A self-signed certificate is its own issuer, so the same PEM serves as the client's CA
        // file.
        write_file(dir_ / "ca.pem", certificate_.certificate_pem);
    }

    std::string url(std::string_view host, std::string_view path_and_query) const {
        return "https://" + std::string(host) + ":" + std::to_string(server_.port()) + std::string(path_and_query);
    }

    // Each resolve entry is host:port:address and holds for this server's port only, so URLs
    // should come from url(). Proxy settings of the environment are ignored, as a proxy would come
    // between the client and the loopback address.
    web::HttpsClient client() const {
        std::string port = std::to_string(server_.port());
        return web::HttpsClient(web::HttpsClientSettings{
            .ca_file = dir_ / "ca.pem",
            .resolve = {"boot.zorv.test:" + port + ":127.0.0.1", "zorv.test:" + port + ":127.0.0.1"},
            .proxy_from_environment = false,
        });
    }

    client_bootstrap::BootstrapContext context() const {
        return client_bootstrap::BootstrapContext{std::string(test_domain), client()};
    }

    std::uint16_t port() const { return server_.port(); }
    std::size_t request_count() const { return server_.requests().size(); }
    std::vector<zorv_tools::HttpRequest> requests() const { return server_.requests(); }

private:
    // The order matters: server_ is built from certificate_, and it is destroyed first, while the
    // certificate and the folder still exist.
    TempDir dir_;
    zorv_tools::SelfSignedCertificate certificate_;
    zorv_tools::LoopbackHttpServer server_;
};

}  // namespace zorv_client::testing
