/*
 * Stores map areas as SQLite files in the MBTiles layout and serves them back to the page.
 * begin_area creates "ID.mbtiles.part" with its schema and metadata, put_items adds batches of
 * street tiles, imagery tiles and style files, and missing_keys reports what a resumed save still
 * lacks. finish_area checks and marks the file, flushes it and renames it to "ID.mbtiles".
 * list_areas, rename_area, delete_area and serve work on those files afterwards, each call opening
 * its own short-lived connection, and ids are checked with valid_id before a path is formed from
 * them.
 */
#include "lib/offline_archive.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>

#include "common/atomic_file.hpp"
#include "common/page_files.hpp"
#include "common/text.hpp"

namespace vuzi::offline {

namespace fs = std::filesystem;

namespace {

// ---- SQLite in small pieces -------------------------------------------------------------

struct DbClose {
  // sqlite3_close_v2 tolerates a null handle, so an empty Db closes without harm.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// SQLITE_OPEN_NOMUTEX means a handle must stay on one thread, and only begin_area asks for create.
// The 5000 ms busy timeout lets a connection wait for another's lock instead of failing at once.
Result<Db> open_db(const fs::path& file, bool write, bool create = false) {
  sqlite3* raw = nullptr;
  int flags = write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  if (create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(reinterpret_cast<const char*>(file.u8string().c_str()), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // The handle is wrapped before rc is checked, because sqlite3_open_v2 can return a handle even
  // on failure; its error message is read before the deleter closes it.
  Db db(raw);
  if (rc != SQLITE_OK) return fail("could not open the saved area: " + std::string(raw ? sqlite3_errmsg(raw) : "no memory"));
  sqlite3_busy_timeout(raw, 5000);
  return db;
}

// Runs one or more ';'-separated statements and reports only success or failure; callers read the
// reason with db_error.
bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// If prepare fails the returned Stmt is empty, and callers test it before use.
Stmt prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  return Stmt(s);
}

std::string db_error(sqlite3* db, std::string_view what) { return std::string(what) + ": " + sqlite3_errmsg(db); }

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS metadata (name TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB,"
    " PRIMARY KEY (zoom_level, tile_column, tile_row));"
    "CREATE TABLE IF NOT EXISTS vuzi_imagery (layer TEXT, zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER,"
    " tile_data BLOB, PRIMARY KEY (layer, zoom_level, tile_column, tile_row));"
    "CREATE TABLE IF NOT EXISTS vuzi_resources (path TEXT PRIMARY KEY, data BLOB);";

// MBTiles rows count from the south (TMS); the map's y from the north.
unsigned tms_row(unsigned z, unsigned y) { return ((1u << z) - 1u) - y; }

// Accepts only plain decimal digits, at most 9 of them, so the value always fits in unsigned.
// "12a", "" and "-1" all give nothing.
std::optional<unsigned> number(std::string_view s) {
  unsigned v = 0;
  if (s.empty() || s.size() > 9) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty fields are kept: "a//b" gives "a", "", "b", and "" gives one empty piece. parse_key relies
// on this to refuse empty segments.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    auto at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// Format is UTC to the second as "YYYY-MM-DDThh:mm:ssZ". Because every field has a fixed width,
// list_areas can sort these strings as text and get time order.
std::string iso_now() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()), unsigned(date.month()),
                unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                int(time.seconds().count()));
  return buf;
}

// Bounds are written with six fixed decimals, and to_double in read_info parses them back.
std::string fmt_double(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// Builds 16 hex digits from the low 4 bits of each random_device draw, which is exactly the form
// valid_id requires.
std::string random_id() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) out.push_back(hex[rd() & 15]);
  return out;
}

// If the statement cannot be prepared the map stays empty, and read_info then rejects the file for
// lacking vuzi_id. NULL values are read as empty strings.
std::map<std::string, std::string> read_metadata(sqlite3* db) {
  std::map<std::string, std::string> out;
  auto s = prepare(db, "SELECT name, value FROM metadata");
  while (s && sqlite3_step(s.get()) == SQLITE_ROW) {
    auto text = [&](int i) {
      auto p = sqlite3_column_text(s.get(), i);
      return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
    };
    out[text(0)] = text(1);
  }
  return out;
}

// One statement is reset and rebound for each entry. INSERT OR REPLACE lets later calls change
// single values, as finish_area and rename_area do. SQLITE_TRANSIENT makes SQLite copy the bound
// text.
Status write_metadata(sqlite3* db, const std::vector<std::pair<std::string, std::string>>& entries) {
  auto s = prepare(db, "INSERT OR REPLACE INTO metadata (name, value) VALUES (?, ?)");
  if (!s) return fail(db_error(db, "could not write the saved area"));
  for (const auto& [k, v] : entries) {
    sqlite3_reset(s.get());
    sqlite3_bind_text(s.get(), 1, k.c_str(), int(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 2, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.get()) != SQLITE_DONE) return fail(db_error(db, "could not write the saved area"));
  }
  return success();
}

// A bound that cannot be parsed becomes 0 instead of throwing.
double to_double(const std::string& s) {
  try {
    return std::stod(s);
  } catch (...) {
    return 0;
  }
}

// A file without vuzi_id in its metadata is not treated as an area. Missing numeric fields become
// 0, and the area id comes from the file name rather than the metadata.
std::optional<AreaInfo> read_info(const fs::path& file, std::string id) {
  // Read-write: a transaction cut short by a kill is rolled back here, not left in the way.
  auto db = open_db(file, true);
  if (!db) return std::nullopt;
  auto meta = read_metadata(db->get());
  if (meta.find("vuzi_id") == meta.end()) return std::nullopt;
  AreaInfo info;
  info.id = std::move(id);
  info.plan.name = meta["name"];
  // Bounds are stored as "west,south,east,north"; any other number of fields leaves all four at 0.
  auto b = split(meta["bounds"], ',');
  if (b.size() == 4) {
    info.plan.west = to_double(std::string(b[0]));
    info.plan.south = to_double(std::string(b[1]));
    info.plan.east = to_double(std::string(b[2]));
    info.plan.north = to_double(std::string(b[3]));
  }
  info.plan.min_zoom = number(meta["minzoom"]).value_or(0);
  info.plan.max_zoom = number(meta["maxzoom"]).value_or(0);
  info.plan.imagery_max_zoom = number(meta["vuzi_imagery_maxzoom"]).value_or(0);
  // strtoull gives 0 for an empty or non-numeric value.
  info.plan.planned = std::strtoull(meta["vuzi_planned"].c_str(), nullptr, 10);
  info.created = meta["vuzi_created"];
  info.complete = meta["vuzi_complete"] == "1";
  // stored counts rows across all three tables, so it can be compared with plan.planned to show
  // progress.
  auto count = prepare(db->get(),
                       "SELECT (SELECT count(*) FROM tiles) + (SELECT count(*) FROM vuzi_imagery)"
                       " + (SELECT count(*) FROM vuzi_resources)");
  if (count && sqlite3_step(count.get()) == SQLITE_ROW) info.stored = std::uint64_t(sqlite3_column_int64(count.get(), 0));
  std::error_code ec;
  info.bytes = fs::file_size(file, ec);
  return info;
}

// The empty suffix removes the partial file itself, and the others are the side files SQLite may
// keep beside it. Errors are ignored, so absent files are not a failure.
void remove_partial_files(const fs::path& partial) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(partial.string() + suffix, ec);
}

}  // namespace

// ---- keys and ids --------------------------------------------------------------------------

std::optional<ParsedKey> parse_key(std::string_view key) {
  // Examples: "t/3/2/5" is a street tile, "i/base/3/2/5" is an imagery tile, and "r//sprite.png"
  // is a resource, because PATH keeps its own leading '/'.
  ParsedKey k;
  if (key.size() < 2 || key[1] != '/') return std::nullopt;
  k.kind = key[0];
  auto rest = key.substr(2);
  if (k.kind == 'r') {
    // A path of the style's files: absolute, no empty, "." or ".." segments.
    if (rest.empty() || rest[0] != '/' || rest.size() > 512) return std::nullopt;
    // Splitting skips the leading '/', so "/a//b" and "/a/" both yield an empty segment and are
    // refused.
    for (auto seg : split(rest.substr(1), '/'))
      if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
    k.path = std::string(rest);
    return k;
  }
  auto parts = split(rest, '/');
  if (k.kind == 'i') {
    // Once the layer is removed, an imagery key has the same three numeric parts as a street tile.
    if (parts.size() != 4 || (parts[0] != "base" && parts[0] != "places")) return std::nullopt;
    k.layer = std::string(parts[0]);
    parts.erase(parts.begin());
  } else if (k.kind != 't' || parts.size() != 3) {
    return std::nullopt;
  }
  auto z = number(parts[0]), x = number(parts[1]), y = number(parts[2]);
  // Zoom is capped at 24, so 1u << z never overflows. x and y must lie in the 2^z grid; at z = 3
  // both run from 0 to 7.
  if (!z || !x || !y || *z > 24) return std::nullopt;
  if (*x >= (1u << *z) || *y >= (1u << *z)) return std::nullopt;
  k.z = *z, k.x = *x, k.y = *y;
  return k;
}

// Only lower-case hex is allowed, so an id never carries '/', '.' or upper-case letters into a
// file name.
bool valid_id(std::string_view id) {
  return id.size() == 16 && std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

fs::path maps_folder(const fs::path& data_folder) { return data_folder / "maps"; }
fs::path complete_path(const fs::path& maps, std::string_view id) { return maps / (std::string(id) + ".mbtiles"); }
// list_areas tells the two forms apart only by length and suffix: 16 + 8 characters for complete,
// 16 + 13 for partial.
fs::path partial_path(const fs::path& maps, std::string_view id) { return maps / (std::string(id) + ".mbtiles.part"); }

// ---- writing -----------------------------------------------------------------------------------

Result<std::string> begin_area(const fs::path& maps, const AreaPlan& plan, std::string id) {
  // An empty id gets a random one; an id the caller passes must still pass valid_id.
  if (id.empty()) id = random_id();
  if (!valid_id(id)) return fail("not an area id: " + id);
  std::error_code ec;
  fs::create_directories(maps, ec);
  if (ec) return fail("could not create the folder of saved areas: " + ec.message());
  const auto partial = partial_path(maps, id);
  // Refuses when either form of the file exists, so a new save never overwrites a partial or
  // finished area.
  if (fs::exists(partial, ec) || fs::exists(complete_path(maps, id), ec)) return fail("the area exists already: " + id);
  auto db = open_db(partial, true, true);
  if (!db) return fail(db.error());
  sqlite3* d = db->get();
  // A rollback journal beside the file: a kill in a transaction is undone at the next open.
  if (!exec(d, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;") || !exec(d, "BEGIN") || !exec(d, kSchema))
    return fail(db_error(d, "could not create the saved area"));
  // Schema and metadata commit in the same transaction. A kill before COMMIT therefore rolls back
  // to a file without vuzi_id, which read_info and list_areas skip.
  auto wrote = write_metadata(d, {
                                     {"name", plan.name},
                                     {"format", "pbf"},
                                     {"type", "baselayer"},
                                     {"bounds", fmt_double(plan.west) + "," + fmt_double(plan.south) + "," +
                                                    fmt_double(plan.east) + "," + fmt_double(plan.north)},
                                     {"minzoom", std::to_string(plan.min_zoom)},
                                     {"maxzoom", std::to_string(plan.max_zoom)},
                                     {"vuzi_id", id},
                                     {"vuzi_imagery_maxzoom", std::to_string(plan.imagery_max_zoom)},
                                     {"vuzi_planned", std::to_string(plan.planned)},
                                     {"vuzi_created", iso_now()},
                                     {"vuzi_complete", "0"},
                                 });
  // The handle is closed before the files are removed, so no open connection still refers to them.
  if (!wrote || !exec(d, "COMMIT")) {
    // If writing metadata failed, its own message is kept; otherwise the SQLite error from COMMIT
    // is reported.
    auto message = wrote ? db_error(d, "could not create the saved area") : wrote.error();
    db->reset();
    remove_partial_files(partial);
    return fail(message);
  }
  return id;
}

Status put_items(const fs::path& maps, std::string_view id, const std::vector<Item>& items) {
  if (!valid_id(id)) return fail("not an area id: " + std::string(id));
  const auto partial = partial_path(maps, id);
  std::error_code ec;
  if (!fs::exists(partial, ec)) return fail("no save in progress for this area: " + std::string(id));
  // Every key is parsed before the file is opened, so one malformed key refuses the whole batch
  // and nothing is written.
  std::vector<ParsedKey> keys;
  keys.reserve(items.size());
  for (const auto& it : items) {
    auto k = parse_key(it.key);
    if (!k) return fail("not a key of a saved area: " + it.key);
    keys.push_back(std::move(*k));
  }
  auto db = open_db(partial, true);
  if (!db) return fail(db.error());
  sqlite3* d = db->get();
  // BEGIN IMMEDIATE takes the write lock at the start, so with the busy timeout a concurrent
  // writer waits rather than failing partway through the batch.
  if (!exec(d, "PRAGMA synchronous=FULL;") || !exec(d, "BEGIN IMMEDIATE")) return fail(db_error(d, "could not write the saved area"));
  auto tile = prepare(d, "INSERT OR REPLACE INTO tiles VALUES (?, ?, ?, ?)");
  auto image = prepare(d, "INSERT OR REPLACE INTO vuzi_imagery VALUES (?, ?, ?, ?, ?)");
  auto res = prepare(d, "INSERT OR REPLACE INTO vuzi_resources VALUES (?, ?)");
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& k = keys[i];
    const auto& data = items[i].data;
    // kind is only ever 't', 'i' or 'r' after parse_key, so anything that is not 't' or 'i' is a
    // resource.
    sqlite3_stmt* s = k.kind == 't' ? tile.get() : k.kind == 'i' ? image.get() : res.get();
    sqlite3_reset(s);
    // Column positions shift by kind. A resource binds path and then data at 2, a tile binds z, x
    // and row with data at 4, and imagery binds its layer first with data at 5.
    int col = 1;
    if (k.kind == 'r') {
      sqlite3_bind_text(s, col++, k.path.c_str(), int(k.path.size()), SQLITE_TRANSIENT);
    } else {
      if (k.kind == 'i') sqlite3_bind_text(s, col++, k.layer.c_str(), int(k.layer.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(s, col++, int(k.z));
      sqlite3_bind_int(s, col++, int(k.x));
      // The row is stored in TMS order: at z = 2, map y = 0 becomes row 3.
      sqlite3_bind_int(s, col++, int(tms_row(k.z, k.y)));
    }
    sqlite3_bind_blob(s, col, data.data(), int(data.size()), SQLITE_TRANSIENT);
    // A failed row rolls back the whole batch, so each batch is stored entirely or not at all.
    if (sqlite3_step(s) != SQLITE_DONE) {
      auto message = db_error(d, "could not write the saved area");
      exec(d, "ROLLBACK");
      return fail(message);
    }
  }
  if (!exec(d, "COMMIT")) return fail(db_error(d, "could not write the saved area"));
  return success();
}

Result<std::vector<std::string>> missing_keys(const fs::path& maps, std::string_view id,
                                              const std::vector<std::string>& keys) {
  if (!valid_id(id)) return fail("not an area id: " + std::string(id));
  const auto partial = partial_path(maps, id);
  std::error_code ec;
  if (!fs::exists(partial, ec)) return fail("no save in progress for this area: " + std::string(id));
  // This opens read-write even though it only reads, so an interrupted batch is undone before any
  // key is looked up.
  auto db = open_db(partial, true);  // read-write: a hot journal from a kill is rolled back here
  if (!db) return fail(db.error());
  sqlite3* d = db->get();
  auto tile = prepare(d, "SELECT 1 FROM tiles WHERE zoom_level=? AND tile_column=? AND tile_row=?");
  auto image = prepare(d, "SELECT 1 FROM vuzi_imagery WHERE layer=? AND zoom_level=? AND tile_column=? AND tile_row=?");
  auto res = prepare(d, "SELECT 1 FROM vuzi_resources WHERE path=?");
  if (!tile || !image || !res) return fail(db_error(d, "could not read the saved area"));
  std::vector<std::string> out;
  for (const auto& key : keys) {
    auto k = parse_key(key);
    // A malformed key fails the whole query rather than being reported as missing.
    if (!k) return fail("not a key of a saved area: " + key);
    sqlite3_stmt* s = k->kind == 't' ? tile.get() : k->kind == 'i' ? image.get() : res.get();
    sqlite3_reset(s);
    int col = 1;
    if (k->kind == 'r') {
      sqlite3_bind_text(s, col++, k->path.c_str(), int(k->path.size()), SQLITE_TRANSIENT);
    } else {
      if (k->kind == 'i') sqlite3_bind_text(s, col++, k->layer.c_str(), int(k->layer.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(s, col++, int(k->z));
      sqlite3_bind_int(s, col++, int(k->x));
      sqlite3_bind_int(s, col++, int(tms_row(k->z, k->y)));
    }
    // Any step result other than a row, including an error, counts the key as missing, so it will
    // be fetched and stored again.
    if (sqlite3_step(s) != SQLITE_ROW) out.push_back(key);
  }
  return out;
}

Result<AreaInfo> finish_area(const fs::path& maps, std::string_view id, const StepHook& hook) {
  if (!valid_id(id)) return fail("not an area id: " + std::string(id));
  const auto partial = partial_path(maps, id);
  const auto complete = complete_path(maps, id);
  std::error_code ec;
  if (!fs::exists(partial, ec)) return fail("no save in progress for this area: " + std::string(id));
  {
    auto db = open_db(partial, true);
    if (!db) return fail(db.error());
    sqlite3* d = db->get();
    // quick_check returns "ok" as its first row when it finds no damage; anything else refuses to
    // finish.
    auto check = prepare(d, "PRAGMA quick_check");
    if (!check || sqlite3_step(check.get()) != SQLITE_ROW ||
        std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))) != "ok")
      return fail("the saved area is damaged: " + std::string(id));
    check.reset();
    if (!exec(d, "PRAGMA synchronous=FULL;") || !exec(d, "BEGIN IMMEDIATE") ||
        !write_metadata(d, {{"vuzi_complete", "1"}}) || !exec(d, "COMMIT"))
      return fail(db_error(d, "could not finish the saved area"));
  }
  // The hook runs between marking, flushing and renaming, so a test can stop the process at each
  // of these states.
  if (hook) hook("marked");
  if (!flush_to_disk(partial, false)) return fail("could not flush the saved area to disk");
  if (hook) hook("flushed");
  // After the rename, the file has its final name and list_areas and serve treat it as complete.
  fs::rename(partial, complete, ec);
  if (ec) return fail("could not finish the saved area: " + ec.message());
  if (hook) hook("renamed");
  // The folder is flushed so that the new name itself is recorded. Its result is not used, because
  // the rename has already taken effect.
  flush_to_disk(maps, true);
  // The info is read back from the renamed file, so stored and bytes describe what is on disk.
  auto info = read_info(complete, std::string(id));
  if (!info) return fail("could not read the saved area: " + std::string(id));
  return *info;
}

Status cancel_area(const fs::path& maps, std::string_view id) {
  if (!valid_id(id)) return fail("not an area id: " + std::string(id));
  // Succeeds even when no partial save exists, because nothing is checked before removal.
  remove_partial_files(partial_path(maps, id));
  return success();
}

Status rename_area(const fs::path& maps, std::string_view id, std::string_view name) {
  if (!valid_id(id)) return fail("not an area id: " + std::string(id));
  auto trimmed = std::string(trim_ws(name));
  if (trimmed.empty()) return fail("an area needs a name");
  auto file = complete_path(maps, id);
  std::error_code ec;
  // A partial area can be renamed as well; when both forms exist, the complete file is the one
  // changed.
  if (!fs::exists(file, ec)) file = partial_path(maps, id);
  if (!fs::exists(file, ec)) return fail("no saved area: " + std::string(id));
  auto db = open_db(file, true);
  if (!db) return fail(db.error());
  sqlite3* d = db->get();
  // Only the name entry is replaced, and it is stored trimmed of surrounding whitespace.
  if (!exec(d, "BEGIN IMMEDIATE") || !write_metadata(d, {{"name", trimmed}}) || !exec(d, "COMMIT"))
    return fail(db_error(d, "could not rename the saved area"));
  return success();
}

Status delete_area(const fs::path& maps, std::string_view id) {
  if (!valid_id(id)) return fail("not an area id: " + std::string(id));
  std::error_code ec;
  // Only a complete area is deleted. Its side files go too, but success depends only on whether
  // the main file existed.
  bool removed = fs::remove(complete_path(maps, id), ec);
  for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(complete_path(maps, id).string() + suffix, ec);
  if (!removed) return fail("no saved area: " + std::string(id));
  flush_to_disk(maps, true);
  return success();
}

AreaList list_areas(const fs::path& maps) {
  AreaList out;
  std::error_code ec;
  // A missing or unreadable folder ends the loop and returns empty lists.
  for (auto it = fs::directory_iterator(maps, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto name = it->path().filename().string();
    std::string id;
    bool complete = false;
    // 16 + 8 is an id plus ".mbtiles" and 16 + 13 is an id plus ".mbtiles.part", so side files
    // such as "-journal" fail both tests.
    if (name.size() == 16 + 8 && name.ends_with(".mbtiles")) {
      id = name.substr(0, 16), complete = true;
    } else if (name.size() == 16 + 13 && name.ends_with(".mbtiles.part")) {
      id = name.substr(0, 16);
    } else {
      continue;
    }
    if (!valid_id(id)) continue;
    if (!complete && fs::exists(complete_path(maps, id))) {
      // Left over from a finish stopped after its rename: the complete file is the area.
      remove_partial_files(it->path());
      continue;
    }
    auto info = read_info(it->path(), id);
    // Files that fail to open or lack vuzi_id are left out of both lists.
    if (!info) continue;
    // A file with the complete name whose vuzi_complete is not "1" appears in neither list.
    if (complete && info->complete) out.areas.push_back(std::move(*info));
    else if (!complete) out.unfinished.push_back(std::move(*info));
  }
  // Newest first by the ISO creation string, with ties broken by id so the order is the same on
  // every call.
  auto newest = [](const AreaInfo& a, const AreaInfo& b) { return a.created != b.created ? a.created > b.created : a.id < b.id; };
  std::sort(out.areas.begin(), out.areas.end(), newest);
  std::sort(out.unfinished.begin(), out.unfinished.end(), newest);
  return out;
}

// ---- serving ----------------------------------------------------------------------------------

Served serve(const fs::path& maps, std::string_view path) {
  Served out;
  // The id is everything before the first '/': "0123456789abcdef/t/3/2/5" gives that id and the
  // key "t/3/2/5".
  auto slash = path.find('/');
  if (slash == std::string_view::npos) return out;
  auto id = path.substr(0, slash);
  if (!valid_id(id)) return out;
  // Only the key part is percent-decoded, and it is then checked by parse_key exactly like a
  // stored key.
  auto decoded = percent_decode(path.substr(slash + 1));
  if (!decoded) return out;
  auto k = parse_key(*decoded);
  if (!k) return out;
  const auto file = complete_path(maps, id);
  std::error_code ec;
  // Only complete archives are served; partial files are never opened here.
  if (!fs::is_regular_file(file, ec)) return out;
  auto db = open_db(file, false);
  if (!db) return out;
  sqlite3* d = db->get();
  Stmt s;
  if (k->kind == 'r') {
    s = prepare(d, "SELECT data FROM vuzi_resources WHERE path=?");
    if (s) sqlite3_bind_text(s.get(), 1, k->path.c_str(), int(k->path.size()), SQLITE_TRANSIENT);
  } else if (k->kind == 'i') {
    s = prepare(d, "SELECT tile_data FROM vuzi_imagery WHERE layer=? AND zoom_level=? AND tile_column=? AND tile_row=?");
    if (s) {
      sqlite3_bind_text(s.get(), 1, k->layer.c_str(), int(k->layer.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(s.get(), 2, int(k->z));
      sqlite3_bind_int(s.get(), 3, int(k->x));
      sqlite3_bind_int(s.get(), 4, int(tms_row(k->z, k->y)));
    }
  } else {
    s = prepare(d, "SELECT tile_data FROM tiles WHERE zoom_level=? AND tile_column=? AND tile_row=?");
    if (s) {
      sqlite3_bind_int(s.get(), 1, int(k->z));
      sqlite3_bind_int(s.get(), 2, int(k->x));
      sqlite3_bind_int(s.get(), 3, int(tms_row(k->z, k->y)));
    }
  }
  // A key that is not found, or any failure, leaves the default 404 with an empty body and no
  // mime.
  if (!s || sqlite3_step(s.get()) != SQLITE_ROW) return out;
  const void* blob = sqlite3_column_blob(s.get(), 0);
  int n = sqlite3_column_bytes(s.get(), 0);
  out.status = 200;
  // An empty blob can come back as a null pointer with n = 0, hence the "" fallback.
  out.body.assign(static_cast<const char*>(blob ? blob : ""), size_t(n));
  if (k->kind == 't') {
    out.mime = "application/x-protobuf";
  } else if (k->kind == 'i') {
    // Imagery is told apart by its first two bytes: 0xFF 0xD8 is served as JPEG and anything else
    // as PNG.
    bool jpeg = n >= 2 && static_cast<unsigned char>(out.body[0]) == 0xFF && static_cast<unsigned char>(out.body[1]) == 0xD8;
    out.mime = jpeg ? "image/jpeg" : "image/png";
  } else {
    // Style paths carry no extension: the style itself is JSON.
    auto dot = k->path.rfind('.');
    // The extension counts only when the last '.' falls after the last '/', so "/a.b/style" is
    // served as JSON while "/sprite.png" goes to mime_for.
    out.mime = dot != std::string::npos && dot > k->path.rfind('/') ? mime_for(k->path) : "application/json";
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Maps the standard alphabet to 0 to 63; -1 marks a character outside it, including '-', '_' and
  // whitespace.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One leftover character cannot complete a byte, so it is refused; two or three leftover
  // characters yield one or two bytes.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) return std::nullopt;
    // Each character adds 6 bits and a byte is emitted once 8 are held. For example, "TWFu" gives
    // 24 bits and the bytes "Man". Bits pushed off the top of acc are never read again.
    acc = (acc << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace vuzi::offline
