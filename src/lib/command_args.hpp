/*
 * Ties each command's argument struct to the page's JSON through its fields(), a tuple of Field
 * entries, each pairing a key with a pointer to a member. specs_of turns that tuple into ArgSpec
 * entries, whose type and optional flag come from ArgCodec of the member type and whose accepts
 * test runs the same decode. decode_args walks the same tuple to fill a value-initialized struct.
 * It expects the call to have passed those specs first, since it silently skips absent keys and
 * values that fail to decode. Supporting a new member type means adding an ArgCodec specialization
 * with a type and a decode.
 */
#pragma once
// Typed command arguments: each command's argument struct names its members' keys once,
// and the kind of each key follows from the member's C++ type. The same description
// checks a call, decodes it and lists it in the page's contract.
#include <boost/json/value.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/commands.hpp"
#include "ops/ops.hpp"

namespace vuzi::app {

// A JSON object whose members are all strings, in the order sent.
using TextObject = std::vector<std::pair<std::string, std::string>>;

// A TCP port number as the page sends it (any whole number from 0 to 65535).
struct PortNumber {
  // Stays 0 until decoded. The codec only stores values already checked to fit in 16 bits.
  std::uint16_t value = 0;
};

// A JSON number that is a whole number within [lo, hi].
std::optional<std::int64_t> whole_number(const boost::json::value& v, std::int64_t lo, std::int64_t hi);

// How one C++ member type is read from JSON; decode() gives nothing for a value of the
// wrong kind.
template <class T>
struct ArgCodec;

// Accepts only a JSON string and copies it out. Numbers, booleans and null are not turned into
// text.
template <>
struct ArgCodec<std::string> {
  static constexpr ArgType type = ArgType::Text;
  static std::optional<std::string> decode(const boost::json::value& v) {
    if (!v.is_string()) return std::nullopt;
    return std::string(v.get_string());
  }
};

template <>
struct ArgCodec<std::vector<std::string>> {
  static constexpr ArgType type = ArgType::TextList;
  // One non-string element refuses the whole list, while an empty array decodes to an empty list.
  static std::optional<std::vector<std::string>> decode(const boost::json::value& v) {
    if (!v.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v.get_array().size());
    for (const auto& e : v.get_array()) {
      if (!e.is_string()) return std::nullopt;
      out.emplace_back(e.get_string());
    }
    return out;
  }
};

template <>
struct ArgCodec<bool> {
  static constexpr ArgType type = ArgType::Boolean;
  static std::optional<bool> decode(const boost::json::value& v) {
    if (!v.is_bool()) return std::nullopt;
    return v.get_bool();
  }
};

template <>
struct ArgCodec<TextObject> {
  static constexpr ArgType type = ArgType::TextObject;
  // Refuses the whole object if any member's value is not a string; for example, {"a":"x","b":1}
  // gives nothing.
  static std::optional<TextObject> decode(const boost::json::value& v) {
    if (!v.is_object()) return std::nullopt;
    TextObject out;
    for (const auto& m : v.get_object()) {
      if (!m.value().is_string()) return std::nullopt;
      out.emplace_back(std::string(m.key()), std::string(m.value().get_string()));
    }
    return out;
  }
};

template <>
struct ArgCodec<PortNumber> {
  static constexpr ArgType type = ArgType::Port;
  static std::optional<PortNumber> decode(const boost::json::value& v) {
    // Range checking happens in whole_number, so 65535 passes, while 65536, -1 and 1.5 are refused
    // before the cast.
    auto n = whole_number(v, 0, 65535);
    if (!n) return std::nullopt;
    return PortNumber{std::uint16_t(*n)};
  }
};

template <>
struct ArgCodec<std::uint32_t> {
  static constexpr ArgType type = ArgType::U32;
  static std::optional<std::uint32_t> decode(const boost::json::value& v) {
    // The upper bound 4294967295 fits in int64, so whole_number can check it exactly; negative
    // numbers are refused.
    auto n = whole_number(v, 0, std::numeric_limits<std::uint32_t>::max());
    if (!n) return std::nullopt;
    return std::uint32_t(*n);
  }
};

template <>
struct ArgCodec<ops::Op> {
  static constexpr ArgType type = ArgType::OpName;
  // Only strings reach op_from_name, and whatever it returns is the decode result.
  static std::optional<ops::Op> decode(const boost::json::value& v) {
    if (!v.is_string()) return std::nullopt;
    return ops::op_from_name(v.get_string());
  }
};

// Possibly absent: a missing key or null gives nothing.
template <class T>
struct ArgCodec<std::optional<T>> {
  // Reports the inner type, so an optional text is listed as text, with spec_of setting the
  // optional flag separately.
  static constexpr ArgType type = ArgCodec<T>::type;
  static std::optional<std::optional<T>> decode(const boost::json::value& v) {
    // Null decodes successfully to an empty inner value, whereas a value of the wrong kind fails.
    // A missing key never reaches here, because decode_args skips it.
    if (v.is_null()) return std::optional<T>{};
    auto inner = ArgCodec<T>::decode(v);
    if (!inner) return std::nullopt;
    return std::optional<T>(std::move(*inner));
  }
};

// True only for std::optional members. spec_of uses it to mark a key as optional in the contract.
template <class T>
inline constexpr bool kOptional = false;
template <class T>
inline constexpr bool kOptional<std::optional<T>> = true;

// One member of an argument struct and the key it is sent under.
template <class S, class T>
struct Field {
  std::string_view key;
  // A pointer to a data member, so one Field names both the key and the place its value lands in
  // S.
  T S::*member;
};
template <class S, class T>
constexpr Field<S, T> field(std::string_view key, T S::*member) {
  return {key, member};
}

template <class S, class T>
ArgSpec spec_of(const Field<S, T>& f) {
  ArgSpec s;
  s.key = f.key;
  s.type = ArgCodec<T>::type;
  s.optional = kOptional<T>;
  // Only op-name arguments carry a list of allowed values, taken from ops::op_names.
  if (s.type == ArgType::OpName) s.values = ops::op_names();
  // The captureless lambda runs the same decode and discards the value, so a value the check
  // accepts is one decode_args can read.
  s.accepts = [](const boost::json::value& v) { return ArgCodec<T>::decode(v).has_value(); };
  return s;
}

// The specs of an argument struct S (one with `static constexpr auto fields()`).
template <class S>
std::vector<ArgSpec> specs_of() {
  // std::apply unpacks the fields tuple into one spec per member, in the order fields() lists
  // them. That order is the argument order the contract shows.
  return std::apply([](const auto&... f) { return std::vector<ArgSpec>{spec_of(f)...}; }, S::fields());
}

// Decodes checked arguments into S.
template <class S>
S decode_args(const boost::json::object& o) {
  // Value-initialized, so members whose key is absent keep their defaults, e.g. RunOpArgs::ttl_min
  // stays empty.
  S out{};
  std::apply(
      [&](const auto&... f) {
        (
            [&](const auto& one) {
              using T = std::remove_reference_t<decltype(out.*(one.member))>;
              auto it = o.find(one.key);
              if (it == o.end()) return;  // only ever an optional one: the check let it through
              // A value that fails to decode leaves the default in place without any report, so
              // the earlier check is what refuses it.
              if (auto v = ArgCodec<T>::decode(it->value())) out.*(one.member) = std::move(*v);
            }(f),
            ...);
      },
      S::fields());
  return out;
}

// ---- The argument structs --------------------------------------------------------

struct NoArgs {
  // An empty tuple gives an empty spec list, and decode_args returns the default struct.
  static constexpr auto fields() { return std::tuple<>{}; }
};

struct AddressArg {
  std::string address;
  static constexpr auto fields() { return std::tuple{field("address", &AddressArg::address)}; }
};

struct AddressesArg {
  std::vector<std::string> addresses;
  static constexpr auto fields() { return std::tuple{field("addresses", &AddressesArg::addresses)}; }
};

struct ListDronesArgs {
  std::vector<std::string> extra_cidrs;
  static constexpr auto fields() { return std::tuple{field("extraCidrs", &ListDronesArgs::extra_cidrs)}; }
};

struct WaitSdLockedArgs {
  std::string address;
  bool expected = false;
  static constexpr auto fields() {
    return std::tuple{field("address", &WaitSdLockedArgs::address), field("expected", &WaitSdLockedArgs::expected)};
  }
};

struct RunOpArgs {
  std::string address;
  // This default is only a starting value; op is not optional, so a checked call sets it.
  ops::Op op = ops::Op::PasswordUnlock;
  // Absent or null leaves this and ttl_min empty, and that is how run_op receives them.
  std::optional<std::string> arg;
  std::optional<std::uint32_t> ttl_min;
  static constexpr auto fields() {
    return std::tuple{field("address", &RunOpArgs::address), field("op", &RunOpArgs::op),
                      field("arg", &RunOpArgs::arg), field("ttlMin", &RunOpArgs::ttl_min)};
  }
};

struct OpenModuleArgs {
  std::string address;
  // Going through ArgCodec<PortNumber>, this is listed in the contract as a port rather than a
  // u32.
  PortNumber port;
  static constexpr auto fields() {
    return std::tuple{field("address", &OpenModuleArgs::address), field("port", &OpenModuleArgs::port)};
  }
};

struct WriteSettingsArgs {
  std::string address;
  TextObject values;
  static constexpr auto fields() {
    return std::tuple{field("address", &WriteSettingsArgs::address), field("values", &WriteSettingsArgs::values)};
  }
};

struct CopySettingsArgs {
  std::string from;
  std::vector<std::string> to;
  static constexpr auto fields() {
    return std::tuple{field("from", &CopySettingsArgs::from), field("to", &CopySettingsArgs::to)};
  }
};

struct InstallStartArgs {
  std::string address;
  std::string device;
  static constexpr auto fields() {
    return std::tuple{field("address", &InstallStartArgs::address), field("device", &InstallStartArgs::device)};
  }
};

struct ProvisionArgs {
  std::string address;
  std::string credential;
  std::string nonce;
  std::optional<std::string> password;
  static constexpr auto fields() {
    return std::tuple{field("address", &ProvisionArgs::address), field("credential", &ProvisionArgs::credential),
                      field("nonce", &ProvisionArgs::nonce), field("password", &ProvisionArgs::password)};
  }
};

struct ClientIdArg {
  std::string client_id;
  static constexpr auto fields() { return std::tuple{field("clientId", &ClientIdArg::client_id)}; }
};

struct UrlArg {
  std::string url;
  static constexpr auto fields() { return std::tuple{field("url", &UrlArg::url)}; }
};

struct AreaIdArg {
  std::string id;
  static constexpr auto fields() { return std::tuple{field("id", &AreaIdArg::id)}; }
};

struct OfflineBeginArgs {
  std::string name;
  std::vector<std::string> bounds;  // west, south, east, north as decimal texts
  // These are plain u32 values on the wire. The cap of 22 and the min-not-above-max rule are
  // checked by cmd_offline_begin, not here.
  std::uint32_t min_zoom = 0;
  std::uint32_t max_zoom = 0;
  std::uint32_t imagery_max_zoom = 0;
  std::uint32_t planned = 0;
  static constexpr auto fields() {
    return std::tuple{field("name", &OfflineBeginArgs::name), field("bounds", &OfflineBeginArgs::bounds),
                      field("minZoom", &OfflineBeginArgs::min_zoom), field("maxZoom", &OfflineBeginArgs::max_zoom),
                      field("imageryMaxZoom", &OfflineBeginArgs::imagery_max_zoom),
                      field("planned", &OfflineBeginArgs::planned)};
  }
};

struct OfflinePutArgs {
  std::string id;
  TextObject items;  // key -> base64 of the file
  static constexpr auto fields() {
    return std::tuple{field("id", &OfflinePutArgs::id), field("items", &OfflinePutArgs::items)};
  }
};

struct OfflineKeysArgs {
  std::string id;
  std::vector<std::string> keys;
  static constexpr auto fields() {
    return std::tuple{field("id", &OfflineKeysArgs::id), field("keys", &OfflineKeysArgs::keys)};
  }
};

struct OfflineRenameArgs {
  std::string id;
  std::string name;
  static constexpr auto fields() {
    return std::tuple{field("id", &OfflineRenameArgs::id), field("name", &OfflineRenameArgs::name)};
  }
};

}  // namespace vuzi::app
