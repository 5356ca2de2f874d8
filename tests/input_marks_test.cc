#include "sylk/input_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using sylk::InputMarks;
using sylk::Marking;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool is_stop(char c) { return is_line_end(c) || c == ';'; }

// Whether the line starting at `i` begins with B, C or E: the searches'
// meaning of a record line. The first line of a text is its header.
bool is_record_line(const std::string& text, std::size_t i) {
  return i > 0 && is_line_end(text[i - 1]) &&
         (text[i] == 'B' || text[i] == 'C' || text[i] == 'E');
}

// The searches done byte by byte, to hold the marks against.
std::size_t plain_next(const std::string& text, std::size_t from,
                       bool (*wanted)(const std::string&, std::size_t)) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (wanted(text, i)) return i;
  }
  return text.size();
}

bool stop_at(const std::string& text, std::size_t i) {
  return is_stop(text[i]);
}

std::uint64_t plain_bits(const std::string& text, std::size_t from,
                         bool (*wanted)(const std::string&, std::size_t)) {
  std::uint64_t bits = 0;
  for (std::size_t j = 0; j < 64 && from + j < text.size(); ++j) {
    if (wanted(text, from + j)) bits |= std::uint64_t{1} << j;
  }
  return bits;
}

// A text of `size` bytes, most of them bytes the marks are for, with runs
// of bytes of every value, so that each lane of a wide comparison meets
// each kind.
std::string random_text(std::size_t size, std::mt19937& random) {
  const std::string kinds = "\r\n;BCEDAK \"x";
  std::string text;
  while (text.size() < size) {
    if (random() % 8 == 0) {
      for (int i = 0; i < 16; ++i) text += static_cast<char>(random() % 256);
    } else {
      text += kinds[random() % kinds.size()];
    }
  }
  text.resize(size);
  return text;
}

// The places searched from, in an order that moves back and forth across
// the runs, and the places next to the edges of blocks and runs.
std::vector<std::size_t> places(std::size_t size, std::mt19937& random) {
  std::vector<std::size_t> at;
  const std::size_t run = InputMarks::kRun * InputMarks::kBlock;
  for (std::size_t edge = 0; edge <= size; edge += InputMarks::kBlock) {
    for (std::size_t near : {edge, edge + 1, edge + 63}) {
      if (near < size && (edge % run == 0 || random() % 4 == 0)) {
        at.push_back(near);
      }
    }
  }
  for (int i = 0; i < 300 && size > 0; ++i) at.push_back(random() % size);
  if (size > 0) at.push_back(size - 1);
  std::shuffle(at.begin(), at.end(), random);
  return at;
}

// Every search gives what the byte-by-byte search gives, each way of
// marking that this build has, on texts that end anywhere in a block
// and span several runs.
TEST(InputMarks, EveryWayOfMarkingFindsWhatAByteByByteSearchFinds) {
  std::vector<Marking> markings = sylk::usable_markings();
  ASSERT_FALSE(markings.empty());
  std::mt19937 random(11);
  const std::size_t run = InputMarks::kRun * InputMarks::kBlock;
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
        std::size_t{65}, run - 1, run, run + 64 + 7, 3 * run + 1000}) {
    std::string text = random_text(size, random);
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (Marking marking : markings) {
      SCOPED_TRACE("size " + std::to_string(size) + ", marking " +
                   std::to_string(static_cast<int>(marking)));
      InputMarks marks(begin, end, marking);
      for (std::size_t from : places(size, random)) {
        SCOPED_TRACE("from " + std::to_string(from));
        const char* p = begin + from;
        ASSERT_EQ(marks.next_stop(p) - begin, plain_next(text, from, stop_at));
        ASSERT_EQ(marks.next_record_line(p) - begin,
                  plain_next(text, from, is_record_line));
        std::uint64_t stops = plain_bits(text, from, stop_at);
        ASSERT_EQ(marks.stops_from(p), stops);
        // The near marks are the first kNear of these, or more of them.
        std::uint64_t lines = plain_bits(text, from, is_record_line);
        marks.hold(p);
        ASSERT_TRUE(marks.holds(p));
        std::uint64_t near_stops = marks.stops_near(p);
        std::uint64_t near_lines = marks.starts_near(p);
        const std::uint64_t kNearBits =
            (std::uint64_t{1} << InputMarks::kNear) - 1;
        ASSERT_EQ(near_stops & kNearBits, stops & kNearBits);
        ASSERT_EQ(near_stops & ~stops, 0u);
        ASSERT_EQ(near_lines & kNearBits, lines & kNearBits);
        ASSERT_EQ(near_lines & ~lines, 0u);
      }
      // Searches from the end find nothing.
      ASSERT_EQ(marks.next_stop(end), end);
      ASSERT_EQ(marks.next_record_line(end), end);
      ASSERT_EQ(marks.stops_from(end), 0u);
    }
  }
}

}  // namespace
