#pragma once
// The form of a command's answer, declared beside the command in the table: printed with the
// command list for the page's contract test, and checked against what plain-JSON commands
// write. Kept to standard headers: the command table's header includes this one.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boost::json {
class value;
}

namespace vuzi::app {

struct Shape {
  enum class Kind { Text, Number, Boolean, Null, Any, Enum, List, Tuple, Map, Object, OneOf };
  struct Member;

  Kind kind = Kind::Any;
  std::vector<std::string_view> values;  // Enum: the accepted texts
  std::vector<Shape> items;              // List, Map: the one element; Tuple: each position; OneOf: the choices
  std::vector<Member> members;           // Object, in the order they are written
};

struct Shape::Member {
  std::string_view key;
  Shape shape;
  bool optional = false;  // may be left out (null is a separate choice of its shape)
};

namespace shape {

Shape text();
Shape number();
Shape boolean();
Shape null();
Shape any();
Shape one_of_texts(std::initializer_list<std::string_view> values);
Shape list(Shape item);
Shape tuple(std::vector<Shape> items);
// An object with any keys, every value of one shape.
Shape map(Shape value);
Shape object(std::vector<Shape::Member> members);
Shape one_of(std::vector<Shape> choices);
Shape nullable(Shape s);
// An object member that is always written, and one that may be left out.
Shape::Member member(std::string_view key, Shape s);
Shape::Member optional_member(std::string_view key, Shape s);
// The members of `a` followed by those of `b` (a record written with a tag in front).
Shape merged(Shape a, const Shape& b);

}  // namespace shape

// The shape as the command list prints it: {"type":…} and, as the kind needs, "values" (enum),
// "item" (list, map), "items" (tuple), "options" (one_of) or "members" (object:
// {"key","shape","optional"}).
boost::json::value shape_json(const Shape& s);

// Where and how `v` departs from `s` ("at .drones[0].online: expected a boolean, got a
// string"), or nothing when it matches.
std::optional<std::string> shape_mismatch(const Shape& s, const boost::json::value& v);

}  // namespace vuzi::app
