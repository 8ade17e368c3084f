#pragma once
// A decoder of the chunked transfer-coding (RFC 9112, section 7.1) whose cost is linear in
// the bytes it is given, however small the chunks: a drone may send its answer one byte
// per chunk. Fed pieces of the wire in order; appends the body's bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace vuzi::device {

class ChunkDecoder {
 public:
  enum class Status { NeedMore, Done, Invalid, TooLarge };

  // The body may grow to `max_body` bytes; one chunk-size line or the trailer section to
  // 4 KiB.
  explicit ChunkDecoder(std::size_t max_body) : max_body_(max_body) {}

  // Consumes what it can of `wire` and reports how many bytes it used; after Done the
  // bytes past the end of the message are left unused.
  Status feed(std::string_view wire, std::size_t& used);

  std::string& body() { return body_; }

 private:
  enum class State { Size, Extension, SizeLf, Data, DataCr, DataLf, Trailer, Done, Failed };
  Status fail(Status s) {
    state_ = State::Failed;
    return s;
  }

  std::size_t max_body_;
  State state_ = State::Size;
  std::size_t chunk_left_ = 0;   // bytes of the current chunk still to come
  std::size_t digits_ = 0;       // hex digits of the size seen so far
  std::size_t line_bytes_ = 0;   // bytes of the current size line or trailer section
  std::size_t trailer_run_ = 0;  // state within the trailer section (see feed)
  std::string body_;
};

}  // namespace vuzi::device
