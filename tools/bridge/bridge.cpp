#include "bridge.hpp"


#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "common/page_files.hpp"
#include "common/random.hpp"
#include "common/text.hpp"
#include "lib/app_state.hpp"
#include "lib/commands.hpp"
#include "lib/offline_archive.hpp"
#include "lib/service_url.hpp"

namespace vuzi::bridge {

namespace json = boost::json;
namespace fs = std::filesystem;

namespace {

bool same_secret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

httpd::Response error_response(unsigned status, const std::string& message) {
  json::object o;
  o["error"] = message;
  return httpd::json_response(status, json::serialize(o));
}

// Refuses a request to one of the bridge's own paths that is not a POST carrying the token.
std::optional<httpd::Response> refusal_unless_post_with_token(const httpd::Request& req, const Config& config,
                                                              const char* use_post) {
  if (req.method != "POST") {
    auto r = error_response(405, use_post);
    r.headers.emplace_back("Allow", "POST");
    return r;
  }
  if (!same_secret(req.header("x-vuzi-bridge"), config.token))
    return error_response(401, "missing or wrong bridge token");
  return std::nullopt;
}

bool is_discovery(const std::string& name) { return name == "list_drones" || name == "discover_drone"; }

// One call's answer as the page reads it: {"ok": value} or {"error": message}.
json::object answer_of(app::CommandResult result) {
  json::object o;
  if (result) o["ok"] = std::move(*result);
  else o["error"] = result.error();
  return o;
}

// The answers of a batch still to be written, filled as each call ends. They are filled and
// written on the connection's strand only, so nothing here needs a lock.
struct BatchAnswers {
  explicit BatchAnswers(const boost::asio::any_io_executor& ex, std::size_t calls) : wake(ex), left(calls) {}
  boost::asio::steady_timer wake;
  std::string ready;
  std::size_t left;
  bool gathering = false;  // the writer waits out its short gathering time: answers do not wake it
};

// Answers that end within this time of one another go out in one write: the page then reads
// them in one piece and sends the calls that follow them in one batch, instead of one each.
constexpr auto kGatherAnswers = std::chrono::milliseconds(8);

}  // namespace

std::optional<std::vector<BatchCall>> parse_batch(const std::string& body, std::string& why) {
  boost::system::error_code ec;
  auto v = json::parse(body, ec);
  if (ec || !v.is_object()) {
    why = "the batch is not a JSON object";
    return std::nullopt;
  }
  const auto* calls = v.as_object().if_contains("calls");
  if (!calls || !calls->is_array()) {
    why = "the batch has no array \"calls\"";
    return std::nullopt;
  }
  const auto& list = calls->as_array();
  if (list.empty()) {
    why = "the batch has no calls";
    return std::nullopt;
  }
  if (list.size() > kBatchMaxCalls) {
    why = "a batch holds at most " + std::to_string(kBatchMaxCalls) + " calls";
    return std::nullopt;
  }
  std::vector<BatchCall> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto* call = list[i].if_object();
    const auto* cmd = call ? call->if_contains("cmd") : nullptr;
    if (!cmd || !cmd->is_string()) {
      why = "call " + std::to_string(i) + " has no string \"cmd\"";
      return std::nullopt;
    }
    const auto* args = call->if_contains("args");
    if (args && !args->is_object()) {
      why = "call " + std::to_string(i) + ": \"args\" is not an object";
      return std::nullopt;
    }
    out.push_back({std::string(cmd->as_string()), args ? *args : json::value(json::object())});
  }
  return out;
}

std::string random_token(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  fill_random(bytes.data(), bytes.size());
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

std::string inject_token(std::string html, const std::string& token, const std::optional<std::string>& service_url,
                         const app::MapOrigins& map_origins) {
  html = app::inject_map_origins(std::move(html), map_origins);
  if (service_url) html = app::inject_meta(std::move(html), "vuzi-service-url", *service_url);
  return app::inject_meta(std::move(html), "vuzi-bridge-token", token);
}

bool within_folder(const fs::path& root, const fs::path& path) {
  auto p = path.begin();
  for (const auto& part : root) {
    if (part.empty()) continue;  // the end of a root written with a separator at its end
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

std::optional<fs::path> asset_path(const fs::path& root, const std::string& url_path) {
  auto rel = page_relative_path(url_path);
  if (!rel) return std::nullopt;
  fs::path full = root / (rel->empty() ? "index.html" : *rel);
  std::error_code ec;
  if (fs::is_directory(full, ec)) full /= "index.html";
  // Symbolic links must not lead outside the folder either.
  auto canon_root = fs::weakly_canonical(root, ec);
  auto canon = fs::weakly_canonical(full, ec);
  if (ec) return std::nullopt;
  if (!within_folder(canon_root, canon)) return std::nullopt;
  if (!fs::is_regular_file(canon, ec)) return std::nullopt;
  return canon;
}

httpd::Handler make_handler(app::AppState& state, Config& config) {
  return [&state, &config](httpd::Request req) -> boost::asio::awaitable<httpd::Response> {
    const std::string port = std::to_string(config.port.load());
    // Only the last of two equal headers would be looked at below, so a foreign first
    // one could pass: a request that names its host or origin twice is refused.
    if (req.repeated("host") || req.repeated("origin"))
      co_return error_response(400, "a request may name its host and origin only once");
    // A DNS-rebinding page would arrive with its own host name: answer only our own.
    const std::string host = req.header("host");
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
      co_return error_response(403, "unexpected host; the bridge answers only on loopback");
    const std::string origin = req.header("origin");
    if (!origin.empty() && origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port)
      co_return error_response(403, "requests from another origin are refused");

    if (req.path == "/relay") {
      if (auto refused = refusal_unless_post_with_token(req, config, "use POST to ask for a relay")) co_return std::move(*refused);
      co_return grant_relay(config.relay, req.body);
    }
    if (req.path.starts_with("/relay/")) co_return co_await serve_relay(config.relay, req);

    static const std::string kInvoke = "/invoke/";
    if (req.path.compare(0, kInvoke.size(), kInvoke) == 0) {
      if (auto refused = refusal_unless_post_with_token(req, config, "use POST to call a command")) co_return std::move(*refused);
      auto name = percent_decode(req.path.substr(kInvoke.size()));
      if (!name) co_return error_response(400, "the command name is not a valid path segment");
      json::value args;
      if (!req.body.empty()) {
        boost::system::error_code ec;
        args = json::parse(req.body, ec);
        if (ec) co_return error_response(400, "the arguments are not valid JSON");
      }
      // The command runs on this connection's strand, as the window runs each call on one.
      const bool discovery = is_discovery(*name);
      auto result = co_await app::call_command(state, std::move(*name), std::move(args));
      // The drones these answers report are the ones the relay may reach.
      if (result && discovery) config.relay.learn(*result);
      auto r = httpd::json_response(200, json::serialize(answer_of(std::move(result))));
      r.headers.emplace_back("Cache-Control", "no-store");
      co_return r;
    }

    // Many calls in one request: they run together, and each answer goes out as one line
    // ({"i": its place in the batch, then "ok" or "error"}) as soon as that call ends, so a
    // slow drone holds up only its own answer.
    if (req.path == "/invoke") {
      if (auto refused = refusal_unless_post_with_token(req, config, "use POST to call commands")) co_return std::move(*refused);
      std::string why;
      auto calls = parse_batch(req.body, why);
      if (!calls) co_return error_response(400, why);
      httpd::Response r;
      r.content_type = "application/x-ndjson";
      r.headers.emplace_back("Cache-Control", "no-store");
      r.headers.emplace_back("X-Content-Type-Options", "nosniff");
      // Chunked, so the page's next batch goes on the same connection.
      r.stream_chunked = true;
      r.stream = [&state, &config, calls = std::move(*calls)](httpd::SendPiece send) mutable -> boost::asio::awaitable<void> {
        auto ex = co_await boost::asio::this_coro::executor;
        auto answers = std::make_shared<BatchAnswers>(ex, calls.size());
        // Each call runs on a strand of its own, as the window runs each call, so a batch's
        // polls are spread over the runtime's threads; the answer is handed back to this
        // connection.
        for (std::size_t i = 0; i < calls.size(); ++i) {
          const bool discovery = is_discovery(calls[i].cmd);
          app::invoke(state, std::move(calls[i].cmd), std::move(calls[i].args),
                      [&config, answers, ex, i, discovery](app::CommandResult result) {
                        if (result && discovery) config.relay.learn(*result);
                        auto o = answer_of(std::move(result));
                        o.emplace("i", i);
                        boost::asio::post(ex, [answers, line = json::serialize(o)] {
                          answers->ready += line;
                          answers->ready += '\n';
                          --answers->left;
                          if (!answers->gathering || !answers->left) answers->wake.cancel();
                        });
                      });
        }
        for (;;) {
          if (answers->ready.empty()) {
            if (!answers->left) break;
            answers->wake.expires_at(boost::asio::steady_timer::time_point::max());
            co_await answers->wake.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
            continue;
          }
          if (answers->left) {
            answers->gathering = true;
            answers->wake.expires_after(kGatherAnswers);
            co_await answers->wake.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
            answers->gathering = false;
          }
          // A page that went away gets no more lines; its calls still end on their own.
          if (!co_await send(std::exchange(answers->ready, {}))) break;
        }
      };
      co_return r;
    }

    // Saved map areas, on the page's own origin so that its policy needs no new source.
    static const std::string kOffline = "/offline/";
    if (req.path.compare(0, kOffline.size(), kOffline) == 0 && (req.method == "GET" || req.method == "HEAD")) {
      if (!state.data_folder) co_return error_response(404, "not found");
      auto found = offline::serve(offline::maps_folder(*state.data_folder), req.path.substr(kOffline.size()));
      if (found.status != 200) co_return error_response(404, "not found");
      httpd::Response r;
      r.content_type = found.mime;
      r.headers.emplace_back("X-Content-Type-Options", "nosniff");
      r.headers.emplace_back("Cache-Control", "no-cache");
      if (req.method != "HEAD") r.body = std::move(found.body);
      co_return r;
    }

    if (config.assets && (req.method == "GET" || req.method == "HEAD")) {
      auto file = asset_path(*config.assets, req.path);
      if (!file) co_return error_response(404, "not found");
      std::ifstream in(*file, std::ios::binary);
      std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      httpd::Response r;
      r.content_type = mime_for(file->string());
      if (file->extension() == ".html") {
        body = inject_token(std::move(body), config.token, config.service_url, config.map_origins);
        r.headers.emplace_back("Cache-Control", "no-store");
      }
      r.headers.emplace_back("X-Content-Type-Options", "nosniff");
      r.headers.emplace_back("Referrer-Policy", "no-referrer");
      if (req.method == "HEAD") body.clear();
      r.body = std::move(body);
      co_return r;
    }
    co_return error_response(404, "not found");
  };
}

}  // namespace vuzi::bridge
