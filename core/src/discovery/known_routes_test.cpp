/*
 * Tests the known-routes list and its file. The file text has an exact layout and round-trips
 * through the parser. The parser accepts objects or positional arrays but rejects the whole text
 * on any fault. Pruning goes by age, and a sighting triggers a file rewrite only when something
 * has changed. RoutesFile writes in generation order. Every case except the last calls pure
 * functions; the last writes into a fresh temporary folder.
 */
#include "discovery/known_routes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace vuzi::discovery {
namespace {

// Dereferences parse_ipv4 without a check, so only literal, well-formed addresses may be passed.
Ipv4 ip(const char* t) { return *parse_ipv4(t); }
const std::string kKey1 = "00112233445566778899aabbccddeeff";
const std::string kKey2 = "ffeeddccbbaa99887766554433221100";

// Every route it builds starts reachable, which the "unreachable route" step below relies on when
// it clears the flag on one copy.
DroneSummary drone(const std::string& key, std::vector<std::string> addresses) {
  DroneSummary d{key, {}, true, 0};
  for (auto& a : addresses) d.routes.push_back(Route{a, 1, true, "", "unknown"});
  return d;
}

TEST(RoutesFile, FormatExact) {
  // An empty list keeps "routes": [] on one line, and the text ends at the closing brace with no
  // line feed.
  EXPECT_EQ(format_routes_file({}), "{\n  \"routes\": []\n}");
  std::vector<KnownRoute> r{{"10.8.7.6", {ip("10.8.7.0"), 24}, kKey1, 1700000000},
                            {"192.168.1.20", {ip("192.168.1.0"), 24}, kKey2, 5}};
  EXPECT_EQ(format_routes_file(r),
            "{\n"
            "  \"routes\": [\n"
            "    {\n"
            "      \"address\": \"10.8.7.6\",\n"
            "      \"subnet\": {\n"
            "        \"base\": \"10.8.7.0\",\n"
            "        \"prefix\": 24\n"
            "      },\n"
            "      \"hkey\": \"00112233445566778899aabbccddeeff\",\n"
            "      \"last_seen\": 1700000000\n"
            "    },\n"
            "    {\n"
            "      \"address\": \"192.168.1.20\",\n"
            "      \"subnet\": {\n"
            "        \"base\": \"192.168.1.0\",\n"
            "        \"prefix\": 24\n"
            "      },\n"
            "      \"hkey\": \"ffeeddccbbaa99887766554433221100\",\n"
            "      \"last_seen\": 5\n"
            "    }\n"
            "  ]\n"
            "}");
  // The round trip compares whole entries through KnownRoute's defaulted ==, so every member must
  // survive format and parse.
  EXPECT_EQ(parse_routes_file(format_routes_file(r)), r);
  EXPECT_EQ(parse_routes_file(format_routes_file({})), std::vector<KnownRoute>{});
}

// Accepted shapes: surrounding whitespace, unknown members at any level, and positional arrays in
// place of the document, a route or a subnet. Prefix 255 is kept as read. Rejected whole:
// duplicate members, a missing member, a bare array of route objects, wrong array lengths, prefix
// 256, a negative or fractional last_seen, a non-address, a non-string key, "routes" as an object,
// trailing text and empty text.
TEST(RoutesFile, StrictLoader) {
  const KnownRoute one{"10.0.0.2", {ip("10.0.0.0"), 24}, "k", 7};
  struct Case {
    const char* text;
    std::optional<std::vector<KnownRoute>> want;
  };
  const Case cases[] = {
      {R"( {"routes":[{"address":"10.0.0.2","subnet":{"base":"10.0.0.0","prefix":24},"hkey":"k","last_seen":7}]} )",
       std::vector<KnownRoute>{one}},
      {R"({"x":1,"routes":[{"extra":null,"address":"10.0.0.2","subnet":{"base":"10.0.0.0","prefix":24,"z":0},"hkey":"k","last_seen":7}]})",
       std::vector<KnownRoute>{one}},
      {R"([[["10.0.0.2",["10.0.0.0",24],"k",7]]])", std::vector<KnownRoute>{one}},
      {R"({"routes":[["10.0.0.2",{"base":"10.0.0.0","prefix":24},"k",7]]})", std::vector<KnownRoute>{one}},
      {R"({"routes":[]})", std::vector<KnownRoute>{}},
      {R"({"routes":[{"address":"10.0.0.2","subnet":{"base":"10.0.0.0","prefix":255},"hkey":"k","last_seen":7}]})",
       std::vector<KnownRoute>{{"10.0.0.2", {ip("10.0.0.0"), 255}, "k", 7}}},
      // rejected whole
      {R"({"routes":[],"routes":[]})", std::nullopt},
      {R"({"routes":[{"address":"10.0.0.2","address":"10.0.0.3","subnet":{"base":"10.0.0.0","prefix":24},"hkey":"k","last_seen":7}]})", std::nullopt},
      {R"({"routes":[{"address":"10.0.0.2","subnet":{"base":"10.0.0.0","prefix":24},"last_seen":7}]})", std::nullopt},
      {R"([{"address":"10.0.0.2","subnet":{"base":"10.0.0.0","prefix":24},"hkey":"k","last_seen":7}])", std::nullopt},
      {R"([[["10.0.0.2",["10.0.0.0",24],"k",7]],1])", std::nullopt},
      {R"({"routes":[["10.0.0.2",["10.0.0.0",24],"k"]]})", std::nullopt},
      {R"({"routes":[["10.0.0.2",["10.0.0.0",24],"k",7,8]]})", std::nullopt},
      {R"({"routes":[{"address":"10.0.0.2","subnet":{"base":"10.0.0.0","prefix":256},"hkey":"k","last_seen":7}]})", std::nullopt},
      {R"({"routes":[{"address":"10.0.0.2","subnet":{"base":"10.0.0.0","prefix":24},"hkey":"k","last_seen":-1}]})", std::nullopt},
      {R"({"routes":[{"address":"10.0.0.2","subnet":{"base":"10.0.0.0","prefix":24},"hkey":"k","last_seen":7.0}]})", std::nullopt},
      {R"({"routes":[{"address":"host","subnet":{"base":"10.0.0.0","prefix":24},"hkey":"k","last_seen":7}]})", std::nullopt},
      {R"({"routes":[{"address":"10.0.0.2","subnet":{"base":"10.0.0.0","prefix":24},"hkey":5,"last_seen":7}]})", std::nullopt},
      {R"({"routes":{}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"routes":[]} x)", std::nullopt},
      {"", std::nullopt},
      {"{\"routes\":[{\"address\":\"10.0.0.2\",\"subnet\":{\"base\":\"10.0.0.0\",\"prefix\":24},\"hkey\":\"\xff\",\"last_seen\":7}]}", std::nullopt},
  };
  // Streams the case text so a failure names the input that broke.
  for (const auto& c : cases) EXPECT_EQ(parse_routes_file(c.text), c.want) << c.text;
}

// Retention is 2,591,999 s: an entry exactly that old stays, one a second older goes, and 31 days
// (2,678,400 s) goes. An entry stamped in the future is kept.
TEST(RoutesFile, PruneKeepsOrderAndFutureEntries) {
  const std::uint64_t now = 10'000'000;
  std::vector<KnownRoute> r{{"10.0.0.1", {}, "a", now - 31 * 86400},
                            {"10.0.0.2", {}, "b", now + 50},
                            {"10.0.0.3", {}, "c", now - 2'591'999},
                            {"10.0.0.4", {}, "d", now - 2'592'000}};
  auto p = prune_routes(r, now);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].address, "10.0.0.2");
  EXPECT_EQ(p[1].address, "10.0.0.3");
}

TEST(RoutesFile, SightingsDecideRewrites) {
  const std::uint64_t t0 = 1'000'000;
  std::vector<KnownRoute> list;
  std::vector<Cidr> nets{{ip("192.168.1.0"), 24}};

  // New private address, and a public one that is never remembered.
  EXPECT_TRUE(apply_sightings(list, {drone(kKey1, {"192.168.1.20", "8.8.4.4", "10.8.7.6"})}, nets, t0));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (KnownRoute{"192.168.1.20", {ip("192.168.1.0"), 24}, kKey1, t0}));
  EXPECT_EQ(list[1], (KnownRoute{"10.8.7.6", {ip("10.8.7.0"), 24}, kKey1, t0}));

  struct Step {
    const char* what;
    std::uint64_t at;
    DroneSummary d;
    bool rewrite;
  };
  DroneSummary unreachable = drone(kKey1, {"10.1.1.1"});
  unreachable.routes[0].reachable = false;
  // last_seen moves on every sighting even when nothing is written. So t0+399 is only 299 s after
  // t0+100 and writes nothing, while t0+699 is 300 s after t0+399 and is rewritten. A changed key
  // always rewrites. Public or unreachable addresses add nothing, while shared-space and
  // link-local ones are added.
  const Step steps[] = {
      {"seen again 100 s later", t0 + 100, drone(kKey1, {"192.168.1.20"}), false},
      {"seen 299 s after the previous sighting", t0 + 399, drone(kKey1, {"192.168.1.20"}), false},
      {"seen 300 s after the previous sighting", t0 + 699, drone(kKey1, {"192.168.1.20"}), true},
      {"another key at the address", t0 + 700, drone(kKey2, {"192.168.1.20"}), true},
      {"public address only", t0 + 701, drone(kKey1, {"8.8.4.4"}), false},
      {"unreachable route", t0 + 702, unreachable, false},
      {"shared space is remembered", t0 + 703, drone(kKey1, {"100.64.1.2"}), true},
      {"link-local is remembered", t0 + 704, drone(kKey1, {"169.254.9.9"}), true},
  };
  for (const auto& s : steps) EXPECT_EQ(apply_sightings(list, {s.d}, nets, s.at), s.rewrite) << s.what;
  EXPECT_EQ(list[0].hkey, kKey2);
  // Later steps touch other addresses only, so the key change at t0+700 is the last update of the
  // first entry.
  EXPECT_EQ(list[0].last_seen, t0 + 700);
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2].subnet, (Cidr{ip("100.64.1.0"), 24}));

  // A subnet change rewrites; an expired entry pruned during an update rewrites.
  EXPECT_TRUE(apply_sightings(list, {drone(kKey1, {"10.8.7.6"})}, {{ip("10.8.0.0"), 21}}, t0 + 705));
  EXPECT_EQ(list[1].subnet, (Cidr{ip("10.8.0.0"), 21}));
  EXPECT_TRUE(apply_sightings(list, {}, {}, t0 + 704 + 2'592'000));
  EXPECT_EQ(list.size(), 1u);  // only 10.8.7.6 seen last is younger than the retention
}

// Only the first entry matching the address is updated; a later duplicate stays as it was.
TEST(RoutesFile, UpdateChangesFirstOfDuplicateEntries) {
  std::vector<KnownRoute> list{{"10.0.0.2", {ip("10.0.0.0"), 24}, "a", 5}, {"10.0.0.2", {ip("10.0.0.0"), 24}, "b", 5}};
  apply_sightings(list, {drone(kKey1, {"10.0.0.2"})}, {}, 10);
  EXPECT_EQ(list[0].hkey, kKey1);
  EXPECT_EQ(list[1].hkey, "b");
}

TEST(RoutesFile, WriteThenLoadAndMissingFile) {
  char tmpl[] = "/tmp/vuzi-routes-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // The nested folders do not exist yet, so the write must create them, and the first load sees a
  // missing file.
  std::filesystem::path dir = std::filesystem::path(tmpl) / "sub" / "folder";
  auto file = dir / "discovery-routes.json";
  EXPECT_TRUE(load_routes_file(file).empty());
  std::vector<KnownRoute> r{{"10.8.7.6", {ip("10.8.7.0"), 24}, kKey1, unix_now()}};
  RoutesFile slot;
  // With no path set, write does nothing and creates nothing.
  slot.write(r, 1);  // no path yet: nothing written
  EXPECT_FALSE(std::filesystem::exists(file));
  slot.set_path(file);
  slot.write(r, 2);
  EXPECT_EQ(load_routes_file(file), r);
  // Generation 1 is older than the generation 2 already written, so this empty snapshot must not
  // replace the file.
  slot.write({}, 1);  // older snapshot than the one on disk: skipped
  EXPECT_EQ(load_routes_file(file), r);
  // No temporary file under this name is left beside the target after the writes.
  EXPECT_FALSE(std::filesystem::exists(dir / "discovery-routes.json.tmp"));
  // Broken JSON on disk loads as an empty list rather than an error.
  std::ofstream(file) << "{\"routes\": [}";
  EXPECT_TRUE(load_routes_file(file).empty());
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace vuzi::discovery
