// A chunked answer, fed in the pieces the input's first byte chooses: the body is the same
// however the wire is split.
#include "device/chunked.hpp"
#include "fuzz_support.hpp"

namespace {

using vuzi::device::ChunkDecoder;

std::pair<ChunkDecoder::Status, std::string> decode(std::string_view wire, std::size_t piece) {
  ChunkDecoder d(1 << 16);
  std::string pending;
  auto status = ChunkDecoder::Status::NeedMore;
  for (std::size_t at = 0; at < wire.size() && status == ChunkDecoder::Status::NeedMore; at += piece) {
    pending.append(wire.substr(at, piece));
    std::size_t used = 0;
    status = d.feed(pending, used);
    if (used > pending.size()) std::abort();
    pending.erase(0, used);
  }
  return {status, d.body()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 7 + 1;
  const auto wire = vuzi::fuzz::text_of(data + 1, size - 1);
  const auto whole = decode(wire, wire.size() + 1);
  const auto split = decode(wire, piece);
  if (whole.first == ChunkDecoder::Status::Done && split != whole) std::abort();
  return 0;
}
