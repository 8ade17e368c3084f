#include "device/chunked.hpp"

#include <gtest/gtest.h>

namespace vuzi::device {
namespace {

using Status = ChunkDecoder::Status;

TEST(ChunkDecoder, Table) {
  struct Case {
    const char* wire;
    Status status;
    const char* body;  // when Done
  } cases[] = {
      {"5\r\nhello\r\n0\r\n\r\n", Status::Done, "hello"},
      {"1\r\na\r\n1\r\nb\r\n0\r\n\r\n", Status::Done, "ab"},
      {"A\r\n0123456789\r\n0\r\n\r\n", Status::Done, "0123456789"},
      {"3;name=value\r\nabc\r\n0;x\r\n\r\n", Status::Done, "abc"},
      {"3 ;x\r\nabc\r\n0\r\n\r\n", Status::Done, "abc"},
      {"3\r\nabc\r\n0\r\nX-Trailer: 1\r\nY: 2\r\n\r\n", Status::Done, "abc"},
      {"0\r\n\r\n", Status::Done, ""},
      {"000\r\n\r\n", Status::Done, ""},
      {"3\r\nabc\r\n", Status::NeedMore, nullptr},
      {"3\r\nab", Status::NeedMore, nullptr},
      {"", Status::NeedMore, nullptr},
      {"g\r\n", Status::Invalid, nullptr},
      {"\r\n", Status::Invalid, nullptr},
      {";x\r\n", Status::Invalid, nullptr},
      {"3\nabc\r\n", Status::Invalid, nullptr},
      {"3\r\nabcd\r\n", Status::Invalid, nullptr},
      {"3\r\nabc\n0\r\n\r\n", Status::Invalid, nullptr},
      {"0\r\nX: 1\n\r\n", Status::Invalid, nullptr},
      {"0\r\n\n", Status::Invalid, nullptr},
      {"11\r\n", Status::TooLarge, nullptr},  // 17 bytes, over a limit of 16
      {"fffffffffffffffff\r\n", Status::TooLarge, nullptr},
      {"8\r\n01234567\r\n9\r\n", Status::TooLarge, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    ChunkDecoder d(16);
    std::size_t used = 0;
    EXPECT_EQ(d.feed(c.wire, used), c.status);
    if (c.body) {
      EXPECT_EQ(d.body(), c.body);
    }
  }
}

TEST(ChunkDecoder, AnySplitOfTheWireGivesTheSameBody) {
  const std::string wire = "4;a=b\r\nWiki\r\n6\r\npedia \r\nE\r\nin \r\n\r\nchunks.\r\n0\r\nT: v\r\n\r\nNEXT";
  for (std::size_t step = 1; step <= wire.size(); ++step) {
    SCOPED_TRACE(step);
    ChunkDecoder d(1024);
    std::size_t at = 0;
    Status s = Status::NeedMore;
    while (s == Status::NeedMore && at < wire.size()) {
      std::size_t used = 0;
      s = d.feed(std::string_view(wire).substr(at, step), used);
      at += used;
    }
    ASSERT_EQ(s, Status::Done);
    EXPECT_EQ(d.body(), "Wikipedia in \r\n\r\nchunks.");
    EXPECT_EQ(wire.substr(at), "NEXT");  // what follows the message is left alone
  }
}

}  // namespace
}  // namespace vuzi::device
