// Times the two readings of syk2asc, quick and field by field, in this
// process on each file named, the conversion alone (no file is written):
// ROUNDS rounds (default 7) alternate the two, each round one conversion
// of each. Prints, per file, the median and the lowest and highest round of
// each reading, in milliseconds, and the ratio of the medians.
//
//   sylk_readings FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sylk/reader.h"

namespace {

double milliseconds(const std::string& input, sylk::Reading reading,
                    std::size_t* output_size) {
  auto start = std::chrono::steady_clock::now();
  asc::Conversion conversion = sylk::sylk_conversion(input, reading);
  auto stop = std::chrono::steady_clock::now();
  *output_size = conversion.text.str().size();
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

struct Spread {
  double median, low, high;
};

Spread spread(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), times.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const char* rounds_text = std::getenv("ROUNDS");
  int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 7;
  if (argc < 2 || rounds < 1) {
    std::fprintf(stderr, "usage: sylk_readings FILE...\n");
    return 2;
  }
  std::printf("%-28s %24s %24s %8s\n", "file", "quick ms (low-high)",
              "field by field ms", "ratio");
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "sylk_readings: cannot read %s\n", argv[i]);
      return 1;
    }
    std::string input((std::istreambuf_iterator<char>(file)),
                      std::istreambuf_iterator<char>());
    std::vector<double> quick, field_by_field;
    std::size_t quick_size = 0, field_size = 0;
    for (int round = 0; round < rounds; ++round) {
      quick.push_back(milliseconds(input, sylk::Reading::kQuick, &quick_size));
      field_by_field.push_back(
          milliseconds(input, sylk::Reading::kFieldByField, &field_size));
    }
    if (quick_size != field_size) {
      std::fprintf(stderr, "sylk_readings: the readings differ on %s\n",
                   argv[i]);
      return 1;
    }
    Spread q = spread(quick), f = spread(field_by_field);
    std::string name = argv[i];
    name = name.substr(name.find_last_of('/') + 1);
    std::printf("%-28s %9.2f (%5.2f-%6.2f) %9.2f (%5.2f-%6.2f) %8.2f\n",
                name.c_str(), q.median, q.low, q.high, f.median, f.low, f.high,
                q.median / f.median);
  }
  return 0;
}
