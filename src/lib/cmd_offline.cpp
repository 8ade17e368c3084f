// Map areas saved for use without the tile services: arguments -> the archives in the data
// folder. Every file operation runs on the runtime's thread for blocking work.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cmath>

#include "lib/app_state.hpp"
#include "lib/handlers.hpp"
#include "common/text.hpp"
#include "lib/offline_archive.hpp"
#include "lib/offload.hpp"

namespace vuzi::app {

namespace json = boost::json;
namespace fs = std::filesystem;

namespace {

// This is the shared refusal for every command below except the listing, which answers empty
// instead.
constexpr const char* kNoFolder = "saving map areas needs the data folder, and it could not be found";

// Accepts a bound only if stod used the whole text, the value is finite, and its size is at most
// limit. For example, "30.5" with limit 540 gives 30.5, "1e" stops after the 1 and gives nothing,
// and "91" with limit 90 gives nothing. The exceptions stod throws for empty or out-of-range text
// also end as nothing.
std::optional<double> coordinate(const std::string& text, double limit) {
  try {
    size_t used = 0;
    double v = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(v) || std::fabs(v) > limit) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// Builds the record the page sees for one area. The bounds are in west, south, east, north order,
// the same order cmd_offline_begin reads them in.
static json::value area_record(const offline::AreaInfo& a) {
  json::object o;
  o["id"] = a.id;
  o["name"] = a.plan.name;
  o["bounds"] = json::array{a.plan.west, a.plan.south, a.plan.east, a.plan.north};
  o["min_zoom"] = a.plan.min_zoom;
  o["max_zoom"] = a.plan.max_zoom;
  o["imagery_max_zoom"] = a.plan.imagery_max_zoom;
  o["created"] = a.created;
  o["bytes"] = a.bytes;
  o["stored"] = a.stored;
  o["planned"] = a.plan.planned;
  return o;
}

Task<json::value> cmd_offline_areas(NoArgs, AppState& state) {
  // With no data folder nothing can be saved, so the answer keeps its usual shape with both lists
  // empty rather than failing.
  if (!state.data_folder) co_return json::value(json::object{{"areas", json::array{}}, {"unfinished", json::array{}}});
  auto maps = offline::maps_folder(*state.data_folder);
  // The lambda holds its own copy of the maps path, so the listing doesn't depend on this frame
  // while it runs on the blocking thread.
  auto work = [maps] { return offline::list_areas(maps); };
  auto list = co_await offload(state, std::move(work));
  json::array areas, unfinished;
  // Finished and unfinished areas use the same record but go into separate lists, so an area not
  // yet finished is listed apart.
  for (const auto& a : list.areas) areas.push_back(area_record(a));
  for (const auto& a : list.unfinished) unfinished.push_back(area_record(a));
  co_return json::value(json::object{{"areas", std::move(areas)}, {"unfinished", std::move(unfinished)}});
}

Task<std::string> cmd_offline_begin(OfflineBeginArgs args, AppState& state) {
  if (!state.data_folder) co_return fail(kNoFolder);
  offline::AreaPlan plan;
  // Whitespace is trimmed before the empty check. A name of only spaces is refused, and " Podil "
  // is saved as "Podil".
  plan.name = std::string(trim_ws(args.name));
  if (plan.name.empty()) co_return fail("an area needs a name");
  if (args.bounds.size() != 4) co_return fail("an area is given by four numbers: west, south, east, north");
  // Longitudes are limited to 540 and latitudes to 90. So west and east may lie past ±180, while
  // south and north must stay within the poles.
  auto w = coordinate(args.bounds[0], 540), s = coordinate(args.bounds[1], 90), e = coordinate(args.bounds[2], 540),
       n = coordinate(args.bounds[3], 90);
  // The box must have positive extent, with south below north and west below east. Bounds given as
  // 1,0,0,1 are therefore refused.
  if (!w || !s || !e || !n || *s >= *n || *w >= *e) co_return fail("not an area of the map");
  plan.west = *w, plan.south = *s, plan.east = *e, plan.north = *n;
  // Both maximums are capped at 22, and min_zoom may not exceed max_zoom. The imagery maximum is
  // not tied to the other two, and the unsigned types rule out negative zooms.
  if (args.max_zoom > 22 || args.min_zoom > args.max_zoom || args.imagery_max_zoom > 22)
    co_return fail("not a range of zoom levels");
  plan.min_zoom = args.min_zoom, plan.max_zoom = args.max_zoom, plan.imagery_max_zoom = args.imagery_max_zoom;
  plan.planned = args.planned;
  auto maps = offline::maps_folder(*state.data_folder);
  // The plan is copied into the work. begin_area's string is the new area's id, which every later
  // saved-area command takes.
  auto work = [maps, plan] { return offline::begin_area(maps, plan); };
  auto begun = co_await offload(state, std::move(work));
  co_return begun;
}

Task<Unit> cmd_offline_put(OfflinePutArgs args, AppState& state) {
  if (!state.data_folder) co_return fail(kNoFolder);
  std::vector<offline::Item> items;
  items.reserve(args.items.size());
  // Every item is decoded before anything is written. One bad base64 text refuses the whole batch
  // and names its key, so the archive is left untouched.
  for (auto& [key, text] : args.items) {
    auto data = offline::base64_decode(text);
    if (!data) co_return fail("not base64: " + key);
    items.push_back({key, std::move(*data)});
  }
  auto maps = offline::maps_folder(*state.data_folder);
  // The decoded items are moved into the work, and the id is copied.
  auto work = [maps, id = args.id, items = std::move(items)] { return offline::put_items(maps, id, items); };
  auto put = co_await offload(state, std::move(work));
  if (!put) co_return fail(put.error());
  co_return Unit{};
}

Task<std::vector<std::string>> cmd_offline_missing(OfflineKeysArgs args, AppState& state) {
  if (!state.data_folder) co_return fail(kNoFolder);
  auto maps = offline::maps_folder(*state.data_folder);
  // The arguments are copied whole, keys included. The answer lists those keys not yet stored for
  // the area.
  auto work = [maps, args] { return offline::missing_keys(maps, args.id, args.keys); };
  auto missing = co_await offload(state, std::move(work));
  co_return missing;
}

Task<json::value> cmd_offline_finish(AreaIdArg args, AppState& state) {
  if (!state.data_folder) co_return fail(kNoFolder);
  auto maps = offline::maps_folder(*state.data_folder);
  auto work = [maps, id = args.id] { return offline::finish_area(maps, id); };
  auto done = co_await offload(state, std::move(work));
  if (!done) co_return fail(done.error());
  // A finished area answers with the same record the listing gives, so the page can show it
  // without listing again.
  co_return area_record(*done);
}

Task<Unit> cmd_offline_cancel(AreaIdArg args, AppState& state) {
  if (!state.data_folder) co_return fail(kNoFolder);
  auto maps = offline::maps_folder(*state.data_folder);
  auto work = [maps, id = args.id] { return offline::cancel_area(maps, id); };
  auto done = co_await offload(state, std::move(work));
  // Errors from the archive come back as the command's message, and success carries no value.
  if (!done) co_return fail(done.error());
  co_return Unit{};
}

Task<Unit> cmd_offline_rename(OfflineRenameArgs args, AppState& state) {
  if (!state.data_folder) co_return fail(kNoFolder);
  auto maps = offline::maps_folder(*state.data_folder);
  auto work = [maps, args] { return offline::rename_area(maps, args.id, args.name); };
  auto done = co_await offload(state, std::move(work));
  if (!done) co_return fail(done.error());
  co_return Unit{};
}

Task<Unit> cmd_offline_delete(AreaIdArg args, AppState& state) {
  if (!state.data_folder) co_return fail(kNoFolder);
  auto maps = offline::maps_folder(*state.data_folder);
  auto work = [maps, id = args.id] { return offline::delete_area(maps, id); };
  auto done = co_await offload(state, std::move(work));
  // Deleting an id that was never begun fails here with the archive's message.
  if (!done) co_return fail(done.error());
  co_return Unit{};
}

}  // namespace vuzi::app
