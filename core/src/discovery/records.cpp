/*
 * Turns a drone summary and its routes into JSON objects, inserting keys in a fixed order that
 * boost::json keeps when serializing; each route becomes one element of the routes array.
 */
#include "discovery/records.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace vuzi::discovery {

boost::json::value to_json(const Route& r) {
  boost::json::object o;
  o["address"] = r.address;
  o["latency_ms"] = r.latency_ms;
  o["reachable"] = r.reachable;
  o["iface"] = r.iface;
  o["medium"] = r.medium;
  return o;
}

boost::json::value to_json(const DroneSummary& d) {
  boost::json::object o;
  o["hkey"] = d.hkey;
  boost::json::array routes;
  for (const auto& r : d.routes) routes.push_back(to_json(r));
  o["routes"] = std::move(routes);
  o["online"] = d.online;
  o["last_seen_s"] = d.last_seen_s;
  return o;
}

}  // namespace vuzi::discovery
