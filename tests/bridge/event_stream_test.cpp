// One event stream between the threads that feed it and the server thread that sends it.
#include "bridge/event_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace sokara::bridge {
namespace {

// Takes everything queued, as the server would in blocks of `block` bytes.
std::string take_all(EventStream& s, EventStream::Taken& last, int& parks, size_t block = 7) {
  std::string out;
  char buf[64];
  for (;;) {
    size_t n = 0;
    last = s.take(buf, block, n, [&] { ++parks; });
    if (last != EventStream::Taken::text) return out;
    out.append(buf, n);
  }
}

TEST(EventStream, ParksWhenEmptyAndIsWokenOnceByTheNextText) {
  EventStream s;
  int wakes = 0, parks = 0;
  s.set_wake([&] { ++wakes; });
  EventStream::Taken last;
  EXPECT_EQ(take_all(s, last, parks), "");
  EXPECT_EQ(last, EventStream::Taken::parked);
  EXPECT_TRUE(s.parked_generation().has_value());

  s.push("rag-stream", R"({"a":1})");
  s.comment("keep-alive");
  EXPECT_EQ(wakes, 1);
  EXPECT_FALSE(s.parked_generation().has_value());
  EXPECT_EQ(take_all(s, last, parks), "event: rag-stream\ndata: {\"a\":1}\n\n: keep-alive\n\n");
  EXPECT_EQ(parks, 2);
}

TEST(EventStream, CloseSendsWhatIsQueuedThenEnds) {
  EventStream s;
  s.push("tick", "{}");
  s.close();
  s.push("late", "{}");
  int parks = 0;
  EventStream::Taken last;
  EXPECT_EQ(take_all(s, last, parks), "event: tick\ndata: {}\n\n");
  EXPECT_EQ(last, EventStream::Taken::ended);
  EXPECT_EQ(parks, 0);
}

TEST(EventStream, AClientTooFarBehindLosesItsStream) {
  EventStream s(32);
  s.push("a", std::string(10, 'x'));
  s.push("b", std::string(10, 'x'));  // two frames of 27 bytes: over the limit
  int parks = 0;
  EventStream::Taken last;
  EXPECT_EQ(take_all(s, last, parks), "");
  EXPECT_EQ(last, EventStream::Taken::failed);
}

TEST(EventStream, HangUpCheckActsOnlyOnTheSameParking) {
  EventStream s;
  int wakes = 0, parks = 0;
  s.set_wake([&] { ++wakes; });
  EventStream::Taken last;
  take_all(s, last, parks);
  uint64_t first = *s.parked_generation();
  s.push("tick", "{}");
  take_all(s, last, parks);  // parked again: a later parking
  s.fail_if_parked(first);
  EXPECT_EQ(wakes, 1);
  s.fail_if_parked(*s.parked_generation());
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(take_all(s, last, parks), "");
  EXPECT_EQ(last, EventStream::Taken::failed);
}

TEST(EventStream, EndHookRunsOnceWhenTheServerIsDone) {
  EventStream s;
  int ended = 0;
  s.on_end([&] { ++ended; });
  s.finished();
  s.finished();
  EXPECT_EQ(ended, 1);
  s.on_end([&] { ++ended; });  // already done: runs at once
  EXPECT_EQ(ended, 2);
}

}  // namespace
}  // namespace sokara::bridge
