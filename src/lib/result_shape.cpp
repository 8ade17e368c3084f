/*
 * Describes and checks the JSON form of command answers. The builders in namespace shape each set
 * a kind and, as that kind needs, its accepted texts, child shapes or members. check walks a shape
 * and a value together, carrying a path such as ".routes[1].reachable". It stops at the first
 * mismatch it finds, and shape_mismatch turns that into one sentence. shape_json prints the same
 * tree for the command list. Keys and enum texts are held as string_views, so the characters they
 * point at must outlive the shape.
 */
#include "lib/result_shape.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

namespace vuzi::app {

namespace json = boost::json;

namespace shape {

namespace {
// A shape with only its kind set; every builder below starts from it.
Shape of(Shape::Kind kind) {
  Shape s;
  s.kind = kind;
  return s;
}
}  // namespace

Shape text() { return of(Shape::Kind::Text); }
Shape number() { return of(Shape::Kind::Number); }
Shape boolean() { return of(Shape::Kind::Boolean); }
Shape null() { return of(Shape::Kind::Null); }
Shape any() { return of(Shape::Kind::Any); }
// Only the views are stored, so the listed texts must outlive the shape.
Shape one_of_texts(std::initializer_list<std::string_view> values) {
  Shape s = of(Shape::Kind::Enum);
  s.values.assign(values.begin(), values.end());
  return s;
}
// List and map keep their one child at items[0], which check and shape_json read through
// items.front().
Shape list(Shape item) {
  Shape s = of(Shape::Kind::List);
  s.items.push_back(std::move(item));
  return s;
}
Shape tuple(std::vector<Shape> items) {
  Shape s = of(Shape::Kind::Tuple);
  s.items = std::move(items);
  return s;
}
Shape map(Shape value) {
  Shape s = of(Shape::Kind::Map);
  s.items.push_back(std::move(value));
  return s;
}
Shape object(std::vector<Shape::Member> members) {
  Shape s = of(Shape::Kind::Object);
  s.members = std::move(members);
  return s;
}
Shape one_of(std::vector<Shape> choices) {
  Shape s = of(Shape::Kind::OneOf);
  s.items = std::move(choices);
  return s;
}
// A two-choice one_of, so its mismatch reads like "expected a number or null".
Shape nullable(Shape s) { return one_of({std::move(s), null()}); }
Shape::Member member(std::string_view key, Shape s) { return Shape::Member{key, std::move(s), false}; }
Shape::Member optional_member(std::string_view key, Shape s) { return Shape::Member{key, std::move(s), true}; }
// b's members are appended after a's. The result keeps a's kind, and nothing else is taken from b.
Shape merged(Shape a, const Shape& b) {
  a.members.insert(a.members.end(), b.members.begin(), b.members.end());
  return a;
}

}  // namespace shape

namespace {

// Gives the "type" text for shape_json. The return after the switch covers a value outside the
// listed kinds.
std::string_view kind_name(Shape::Kind kind) {
  switch (kind) {
    case Shape::Kind::Text: return "text";
    case Shape::Kind::Number: return "number";
    case Shape::Kind::Boolean: return "boolean";
    case Shape::Kind::Null: return "null";
    case Shape::Kind::Any: return "any";
    case Shape::Kind::Enum: return "enum";
    case Shape::Kind::List: return "list";
    case Shape::Kind::Tuple: return "tuple";
    case Shape::Kind::Map: return "map";
    case Shape::Kind::Object: return "object";
    case Shape::Kind::OneOf: return "one_of";
  }
  return "any";
}

// The value's kind as the mismatch message words it. All three JSON number kinds read "a number".
std::string got(const json::value& v) {
  switch (v.kind()) {
    case json::kind::null: return "null";
    case json::kind::bool_: return "a boolean";
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_: return "a number";
    case json::kind::string: return "a string";
    case json::kind::array: return "a list";
    case json::kind::object: return "an object";
  }
  return "a value";
}

// Words what the shape wants. An enum quotes its texts and joins them with ", ". OneOf joins its
// choices with ", " and puts " or " before the last, so text, number and null read "a string, a
// number or null".
std::string expected(const Shape& s) {
  switch (s.kind) {
    case Shape::Kind::Text: return "a string";
    case Shape::Kind::Number: return "a number";
    case Shape::Kind::Boolean: return "a boolean";
    case Shape::Kind::Null: return "null";
    case Shape::Kind::Any: return "any value";
    case Shape::Kind::Enum: {
      std::string names;
      for (auto n : s.values) names += (names.empty() ? "\"" : ", \"") + std::string(n) + "\"";
      return "one of " + names;
    }
    case Shape::Kind::List: return "a list";
    case Shape::Kind::Tuple: return "a list of " + std::to_string(s.items.size());
    case Shape::Kind::Map:
    case Shape::Kind::Object: return "an object";
    case Shape::Kind::OneOf: {
      std::string all;
      for (std::size_t i = 0; i < s.items.size(); ++i)
        all += (i == 0 ? "" : i + 1 == s.items.size() ? " or " : ", ") + expected(s.items[i]);
      return all;
    }
  }
  return "a value";
}

// An empty `at` means the root, which shape_mismatch words as "at the top".
struct Mismatch {
  std::string at;      // where, from the answer's root: ".drones[0].online"
  std::string reason;  // "expected a boolean, got a string"
};

// Returns the first mismatch found depth-first, or nullopt when the value matches. `at` is the
// path to v, starting at "".
std::optional<Mismatch> check(const Shape& s, const json::value& v, const std::string& at) {
  // The generic "expected X, got Y" at the current path, built only when it is needed.
  auto wrong = [&] { return Mismatch{at, "expected " + expected(s) + ", got " + got(v)}; };
  switch (s.kind) {
    case Shape::Kind::Any: return std::nullopt;
    case Shape::Kind::Text: return v.is_string() ? std::nullopt : std::optional(wrong());
    case Shape::Kind::Number: return v.is_number() ? std::nullopt : std::optional(wrong());
    case Shape::Kind::Boolean: return v.is_bool() ? std::nullopt : std::optional(wrong());
    case Shape::Kind::Null: return v.is_null() ? std::nullopt : std::optional(wrong());
    // Only a string equal to one of the texts matches. Any other kind, or a string not listed,
    // falls through to the generic message.
    case Shape::Kind::Enum:
      if (v.is_string())
        for (auto n : s.values)
          if (v.get_string() == n) return std::nullopt;
      return wrong();
    case Shape::Kind::List:
    case Shape::Kind::Tuple: {
      if (!v.is_array()) return wrong();
      const auto& a = v.get_array();
      // Length is checked before any element. Checking [1] against tuple(number, text) gives
      // "expected a list of 2, got a list of 1".
      if (s.kind == Shape::Kind::Tuple && a.size() != s.items.size())
        return Mismatch{at, "expected " + expected(s) + ", got a list of " + std::to_string(a.size())};
      for (std::size_t i = 0; i < a.size(); ++i) {
        // A list checks every element against its one shape. A tuple uses the shape at the same
        // position, and the size check above keeps i in range.
        const Shape& item = s.kind == Shape::Kind::List ? s.items.front() : s.items[i];
        // The index is appended to the path, so a list of lists reports positions like "[1][1]".
        if (auto m = check(item, a[i], at + "[" + std::to_string(i) + "]")) return m;
      }
      return std::nullopt;
    }
    case Shape::Kind::Map: {
      if (!v.is_object()) return wrong();
      // Each value is checked against the single map shape, and its key is appended as ".key".
      for (const auto& [k, e] : v.get_object())
        if (auto m = check(s.items.front(), e, at + "." + std::string(k))) return m;
      return std::nullopt;
    }
    case Shape::Kind::Object: {
      if (!v.is_object()) return wrong();
      const auto& o = v.get_object();
      std::size_t present = 0;
      // Members are checked in declared order. An absent optional member is skipped. One present
      // with null is still checked against its shape, so null fails unless that shape is nullable.
      for (const auto& m : s.members) {
        const json::value* e = o.if_contains(m.key);
        if (!e) {
          if (m.optional) continue;
          return Mismatch{at + "." + std::string(m.key), "missing"};
        }
        ++present;
        if (auto bad = check(m.shape, *e, at + "." + std::string(m.key))) return bad;
      }
      // `present` counts declared members that were found. When it equals the object's size there
      // is no extra key, and the search below is skipped.
      if (present == o.size()) return std::nullopt;
      // Keys are unique, so some key is not a member: name it.
      for (const auto& [k, e] : o) {
        // This is a linear scan of the members for each key. With "hkey", "routes", "seen" and
        // "bssid", present is 3 against a size of 4, and ".bssid" is reported.
        bool declared = false;
        for (const auto& m : s.members) declared = declared || m.key == std::string_view(k);
        if (!declared) return Mismatch{at + "." + std::string(k), "not expected here"};
      }
      return std::nullopt;
    }
    case Shape::Kind::OneOf: {
      // The choice that got furthest into the value explains the mismatch best (an object
      // of the right kind with one wrong member); when none got past the value itself, say
      // what it could have been.
      std::optional<Mismatch> best;
      for (const auto& choice : s.items) {
        auto m = check(choice, v, at);
        if (!m) return std::nullopt;
        // A longer path means the choice matched deeper before failing, and ties keep the earlier
        // choice. Against {"kind":"failed","detail":false}, ".kind" (5 characters) loses to
        // ".detail" (7).
        if (!best || m->at.size() > best->at.size()) best = std::move(m);
      }
      // If every choice failed at the value itself, no choice explains it better, so the message
      // lists all the choices.
      if (!best || best->at == at) return wrong();
      return best;
    }
  }
  return std::nullopt;
}

}  // namespace

// Recursive. Kinds without children get only "type", which is written first because json::object
// keeps insertion order.
json::value shape_json(const Shape& s) {
  json::object o;
  o["type"] = kind_name(s.kind);
  switch (s.kind) {
    case Shape::Kind::Enum: {
      json::array values;
      for (auto n : s.values) values.emplace_back(n);
      o["values"] = std::move(values);
      break;
    }
    case Shape::Kind::List:
    case Shape::Kind::Map: o["item"] = shape_json(s.items.front()); break;
    case Shape::Kind::Tuple:
    case Shape::Kind::OneOf: {
      json::array items;
      for (const auto& i : s.items) items.push_back(shape_json(i));
      // A tuple lists its children under "items", and a one_of under "options".
      o[s.kind == Shape::Kind::Tuple ? "items" : "options"] = std::move(items);
      break;
    }
    case Shape::Kind::Object: {
      json::array members;
      for (const auto& m : s.members)
        members.push_back(json::object{{"key", m.key}, {"shape", shape_json(m.shape)}, {"optional", m.optional}});
      o["members"] = std::move(members);
      break;
    }
    default: break;
  }
  return o;
}

// Checking starts from the empty root path.
std::optional<std::string> shape_mismatch(const Shape& s, const json::value& v) {
  auto m = check(s, v, "");
  if (!m) return std::nullopt;
  return (m->at.empty() ? std::string("at the top") : "at " + m->at) + ": " + m->reason;
}

}  // namespace vuzi::app
