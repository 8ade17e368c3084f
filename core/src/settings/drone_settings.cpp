/*
 * Reads, writes and copies drone settings over the module service. fetch_settings is the shared
 * read: it requests the settings file and the camera state at once and folds the camera into the
 * map. read_settings also reads the schema in parallel, while read_setting_values skips it.
 * write_drone_settings reads the target first, overlays only the shareable part of the input,
 * sends the camera profile through its own request, then posts the merged file. copy_settings
 * reads the source once and runs that write for each target in turn.
 */
#include "settings/drone_settings.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "common/text.hpp"
#include "device/service_url.hpp"

namespace vuzi::settings {

namespace asio = boost::asio;
namespace json = boost::json;
using namespace asio::experimental::awaitable_operators;

namespace {

// Failure text used when the settings file or the schema answers with a web page.
constexpr std::string_view kNeedsPassword = "needs password";

// The range is inclusive: 299 passes and 300 fails.
bool success_status(unsigned s) { return s >= 200 && s <= 299; }

// The status is not checked. Any body that arrived is judged: a page counts as locked, and
// anything else goes to parse_schema, whose error text is passed on.
asio::awaitable<Result<json::value>> fetch_schema(device::DeviceClient& client, device::DeviceUrl url) {
  auto answer = co_await client.get(std::move(url));
  if (!answer) co_return fail(answer.error());
  const std::string text = device::lossy_utf8(answer->body);
  if (is_web_page(text)) co_return fail(std::string(kNeedsPassword));
  auto schema = parse_schema(trim_ws(text));
  if (!schema) co_return fail(schema.error());
  co_return to_json(*schema);
}

json::value values_answer(const SettingsMap& map) {
  json::object o;
  o["fingerprint"] = settings_fingerprint(map);
  o["values"] = to_json(map);
  return o;
}

}  // namespace

// The two GETs run concurrently. Only a failed settings read fails the call; a failed or
// unparsable camstate leaves the file's camera line as it was.
asio::awaitable<Result<SettingsMap>> fetch_settings(device::DeviceClient& client, std::string address) {
  auto locals_url = device::service_url(address, device::kModuleServicePort, "/locals");
  auto camstate_url = device::service_url(address, device::kModuleServicePort, "/camstate");
  if (!locals_url) co_return fail(locals_url.error());
  auto locals_call = client.get(std::move(*locals_url));
  auto camstate_call = client.get(std::move(*camstate_url));
  // Combined into a named awaitable first: GCC 12 mishandles temporaries inside co_await.
  auto both = std::move(locals_call) && std::move(camstate_call);
  auto [locals, camstate] = co_await std::move(both);
  if (!locals) co_return fail(locals.error());
  const std::string text = device::lossy_utf8(locals->body);
  if (is_web_page(text)) co_return fail(std::string(kNeedsPassword));
  SettingsMap map = parse_settings_file(text);
  if (camstate) {
    auto camera = camera_from_camstate(device::lossy_utf8(camstate->body));
    // A non-blank camera from camstate replaces any file line and is stored untrimmed, so " day "
    // stays " day ".
    if (camera && !trim_ws(*camera).empty()) map[std::string(kCameraProfile)] = *camera;
  }
  co_return map;
}

asio::awaitable<Result<json::value>> read_settings(device::DeviceClient& client, std::string address) {
  auto schema_url = device::service_url(address, device::kModuleServicePort, "/localsettings");
  if (!schema_url) co_return fail(schema_url.error());
  // Values and schema are read concurrently. When both fail, the values error is reported, so a
  // locked module shows "needs password" even when the schema timed out.
  auto values_call = fetch_settings(client, address);
  auto schema_call = fetch_schema(client, std::move(*schema_url));
  auto both = std::move(values_call) && std::move(schema_call);
  auto [values, schema] = co_await std::move(both);
  if (!values) co_return fail(values.error());
  if (!schema) co_return fail(schema.error());
  json::object o;
  o["values"] = to_json(*values);
  o["schema"] = std::move(*schema);
  o["fingerprint"] = settings_fingerprint(*values);
  co_return json::value(std::move(o));
}

// No schema request is made, so a broken schema cannot fail this answer.
asio::awaitable<Result<json::value>> read_setting_values(device::DeviceClient& client, std::string address) {
  auto values = co_await fetch_settings(client, std::move(address));
  if (!values) co_return fail(values.error());
  co_return values_answer(*values);
}

asio::awaitable<Status> write_drone_settings(device::DeviceClient& client, std::string address, SettingsMap values) {
  // Held-back input names never reach the target. An input of only held names fails before any
  // request.
  Split input = split_shareable(values);
  if (input.shareable.empty()) co_return fail("the configuration has no shareable settings");
  auto current = co_await fetch_settings(client, address);
  if (!current) co_return fail(current.error());
  SettingsMap merged = std::move(*current);
  // The input wins per name. Target entries the input lacks, its held ones included, are kept.
  for (auto& [name, value] : input.shareable) merged[name] = value;

  // The camera step depends on the merged profile. The target's own camera is re-sent even when
  // the input has none, and a blank input camera, being shareable, replaces it and skips the step.
  if (auto camera = merged.find(std::string(kCameraProfile));
      camera != merged.end() && !trim_ws(camera->second).empty()) {
    const std::string segment = camera_profile_segment(camera->second);
    // For example, a profile of only slashes and spaces leaves no segment.
    if (segment.empty()) co_return fail("empty camera profile");
    std::string path = "/setcamid";
    // "." and ".." would name no segment at all.
    if (segment != "." && segment != "..") path += "/" + encode_path_segment(segment);
    auto url = device::service_url(address, device::kModuleServicePort, path);
    if (!url) co_return fail("invalid camera endpoint");
    auto answer = co_await client.get(std::move(*url));
    if (!answer) co_return fail(answer.error());
    // A camera failure returns before the settings file is posted.
    if (!success_status(answer->status)) co_return fail("camera profile: " + device::status_text(answer->status));
  }

  auto url = device::service_url(address, device::kModuleServicePort, "/setlocals");
  // No per-request limit is given, and the body is the whole merged map.
  device::HttpRequest post{device::Method::Post, std::move(*url), std::nullopt, settings_file_body(merged)};
  auto answer = co_await client.send(std::move(post));
  if (!answer) co_return fail(answer.error());
  // A non-2xx answer fails with the status text alone, with no prefix.
  if (!success_status(answer->status)) co_return fail(device::status_text(answer->status));
  co_return success();
}

json::value to_json(const CopyResult& r) {
  json::object o;
  json::array results;
  for (const auto& c : r.results) {
    json::object e;
    e["address"] = c.address;
    e["ok"] = c.ok;
    e["error"] = c.error;
    results.push_back(std::move(e));
  }
  o["results"] = std::move(results);
  o["copied"] = r.copied;
  json::array held;
  for (const auto& h : r.held) held.emplace_back(json::string(h));
  o["held"] = std::move(held);
  return o;
}

asio::awaitable<Result<CopyResult>> copy_settings(device::DeviceClient& client, std::string from,
                                                  std::vector<std::string> to) {
  auto source = co_await fetch_settings(client, from);
  if (!source) co_return fail(source.error());
  // An empty source, like one with nothing shareable, fails before any target is contacted.
  if (source->empty()) co_return fail("the source drone returned no settings");
  Split split = split_shareable(*source);
  if (split.shareable.empty()) co_return fail("the source drone has nothing shareable to copy");
  CopyResult result;
  // copied counts the shareable entries, the camera profile included; held lists the names left
  // behind.
  result.copied = split.shareable.size();
  result.held = split.held;
  // Targets are written one after another in the given order, duplicates included. A failed target
  // is recorded with its error and the loop goes on.
  for (const auto& target : to) {
    // Each target gets a fresh copy, because the map is moved into the write.
    SettingsMap values = split.shareable;
    auto written = co_await write_drone_settings(client, target, std::move(values));
    result.results.push_back(CopyOutcome{target, written.ok(), written.ok() ? "" : written.error()});
  }
  co_return result;
}

}  // namespace vuzi::settings
