#include "device/chunked.hpp"

#include <algorithm>

namespace vuzi::device {

namespace {

constexpr std::size_t kMaxLine = 4096;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ChunkDecoder::Status ChunkDecoder::feed(std::string_view wire, std::size_t& used) {
  used = 0;
  std::size_t i = 0;
  while (i < wire.size()) {
    if (state_ == State::Done) break;
    if (state_ == State::Failed) return Status::Invalid;
    if (state_ == State::Data) {
      // The chunk's bytes in one step, whatever is at hand of them.
      const std::size_t n = std::min(chunk_left_, wire.size() - i);
      body_.append(wire.data() + i, n);
      i += n;
      chunk_left_ -= n;
      if (chunk_left_ == 0) state_ = State::DataCr;
      continue;
    }
    const char c = wire[i++];
    switch (state_) {
      case State::Size:
        if (int d = hex_value(c); d >= 0) {
          // More digits than any size within the limit can have is no size of ours.
          if (++digits_ > 16 || chunk_left_ > (max_body_ >> 4)) return fail(Status::TooLarge);
          chunk_left_ = chunk_left_ * 16 + std::size_t(d);
          ++line_bytes_;
        } else if (digits_ > 0 && (c == ';' || c == ' ' || c == '\t')) {
          state_ = State::Extension;
        } else if (digits_ > 0 && c == '\r') {
          state_ = State::SizeLf;
        } else {
          return fail(Status::Invalid);
        }
        break;
      case State::Extension:
        // Extensions are read past, not interpreted.
        if (++line_bytes_ > kMaxLine) return fail(Status::Invalid);
        if (c == '\r') state_ = State::SizeLf;
        else if (c == '\n') return fail(Status::Invalid);
        break;
      case State::SizeLf:
        if (c != '\n') return fail(Status::Invalid);
        if (chunk_left_ == 0) {
          state_ = State::Trailer;
          line_bytes_ = 0;
          trailer_run_ = 0;
        } else if (chunk_left_ > max_body_ - body_.size()) {
          return fail(Status::TooLarge);
        } else {
          state_ = State::Data;
        }
        break;
      case State::DataCr:
        if (c != '\r') return fail(Status::Invalid);
        state_ = State::DataLf;
        break;
      case State::DataLf:
        if (c != '\n') return fail(Status::Invalid);
        state_ = State::Size;
        digits_ = 0;
        line_bytes_ = 0;
        break;
      case State::Trailer:
        // trailer_run_: 0 at the start of a line, 1 after a CR there, 2 inside a line,
        // 3 after a CR inside a line. An empty line ends the message.
        if (++line_bytes_ > kMaxLine) return fail(Status::Invalid);
        switch (trailer_run_) {
          case 0: trailer_run_ = c == '\r' ? 1 : (c == '\n' ? 4 : 2); break;
          case 1:
            if (c != '\n') return fail(Status::Invalid);
            state_ = State::Done;
            break;
          case 2: trailer_run_ = c == '\r' ? 3 : (c == '\n' ? 4 : 2); break;
          case 3:
            if (c != '\n') return fail(Status::Invalid);
            trailer_run_ = 0;
            break;
        }
        if (trailer_run_ == 4) return fail(Status::Invalid);  // a bare line feed
        break;
      case State::Data:
      case State::Done:
      case State::Failed:
        break;
    }
  }
  used = i;
  if (state_ == State::Done) return Status::Done;
  if (state_ == State::Failed) return Status::Invalid;
  return Status::NeedMore;
}

}  // namespace vuzi::device
