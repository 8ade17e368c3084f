#pragma once
// Map areas saved for use without the tile services: one MBTiles file (SQLite) per area in
// "maps/" of the data folder. The street map's vector tiles sit in the standard `tiles`
// table; the satellite imagery and the style's own files (style, sprites, glyphs) in two
// tables of our own beside it.
//
// A save writes "ID.mbtiles.part"; every batch of tiles is one transaction, so a process
// killed at any moment leaves a partial file that opens and resumes. Finishing marks the
// area complete, flushes the file and renames it to "ID.mbtiles": only such files are ever
// listed or served.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vuzi::offline {

// What the operator chose: the area and its zoom levels.
struct AreaPlan {
  std::string name;
  double west = 0, south = 0, east = 0, north = 0;
  unsigned min_zoom = 0;
  unsigned max_zoom = 0;
  // Deepest zoom of the satellite imagery (capped below the street map's).
  unsigned imagery_max_zoom = 0;
  // How many files the page plans to store, for the progress of a resumed save.
  std::uint64_t planned = 0;
};

struct AreaInfo {
  std::string id;
  AreaPlan plan;
  std::string created;  // ISO 8601, UTC
  std::uint64_t bytes = 0;
  std::uint64_t stored = 0;  // files stored so far
  bool complete = false;
};

// One stored file, named by its key: "t/Z/X/Y" a street tile, "i/LAYER/Z/X/Y" an imagery
// tile ("base" or "places"), "r/PATH" a file of the style (PATH as on the street service).
struct Item {
  std::string key;
  std::string data;
};

// A key in its parts; nothing for a malformed one.
struct ParsedKey {
  char kind = 't';    // 't', 'i' or 'r'
  std::string layer;  // imagery layer
  unsigned z = 0, x = 0, y = 0;
  std::string path;  // resource path, starting with '/'
};
std::optional<ParsedKey> parse_key(std::string_view key);

// Id of an area: 16 lower-case hex digits. Anything else is refused before a path is formed.
bool valid_id(std::string_view id);

// Where the archives live.
std::filesystem::path maps_folder(const std::filesystem::path& data_folder);
std::filesystem::path complete_path(const std::filesystem::path& maps, std::string_view id);
std::filesystem::path partial_path(const std::filesystem::path& maps, std::string_view id);

// Test hooks: called between the steps of finishing, so a test can stop there.
using StepHook = std::function<void(std::string_view step)>;

// Starts a new partial archive for the plan; answers its id.
Result<std::string> begin_area(const std::filesystem::path& maps, const AreaPlan& plan, std::string id = {});
// Stores a batch in one transaction; existing keys are replaced.
Status put_items(const std::filesystem::path& maps, std::string_view id, const std::vector<Item>& items);
// The keys of the list that the partial archive does not hold yet.
Result<std::vector<std::string>> missing_keys(const std::filesystem::path& maps, std::string_view id,
                                              const std::vector<std::string>& keys);
// Marks the archive complete, flushes it and gives it its final name.
Result<AreaInfo> finish_area(const std::filesystem::path& maps, std::string_view id, const StepHook& hook = {});
// Removes a partial archive (and what SQLite keeps beside it).
Status cancel_area(const std::filesystem::path& maps, std::string_view id);
Status rename_area(const std::filesystem::path& maps, std::string_view id, std::string_view name);
Status delete_area(const std::filesystem::path& maps, std::string_view id);

struct AreaList {
  std::vector<AreaInfo> areas;       // complete, newest first
  std::vector<AreaInfo> unfinished;  // partial, resumable
};
// Also clears leftovers of a finish that was interrupted after its rename.
AreaList list_areas(const std::filesystem::path& maps);

// One file of a complete archive, for the page.
struct Served {
  int status = 404;
  std::string mime;
  std::string body;
};
// `path` is what follows "/offline/" in the page's URL: "ID/t/Z/X/Y", "ID/i/LAYER/Z/X/Y",
// "ID/r/PATH" (percent-encoded as the map sent it).
Served serve(const std::filesystem::path& maps, std::string_view path);

// Decodes standard base64 (padding optional); nothing for anything else.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vuzi::offline
