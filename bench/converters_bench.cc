// Throughput of the converters on inputs shaped like a spreadsheet's exports,
// generated here: a full 51-by-51 table, and a large sheet of 200 columns at
// 1 MiB and at 16 MiB, of which only the top-left table is kept.
//
//   converters_bench [benchmark flags]   runs the benchmarks, then prints the
//                                        cost of 16 MiB against 1 MiB
//   converters_bench --write-inputs DIR  writes the inputs as files to DIR
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dif/dif.h"
#include "sylk/sylk.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr int kTableSide = 51;       // a full table: 51 columns by 51 rows
constexpr int kDifTableTuples = 50;  // a full DIF table: 50 tuples
constexpr int kSheetColumns = 200;   // the large sheet's width

// What a generated sheet holds. Rows are added until there are `rows` of
// them or the text is `target_bytes` long, whichever comes first (0: no
// limit of that kind).
struct SheetShape {
  int columns;
  int rows;
  std::size_t target_bytes;
  // The data cells of a working sheet: computed values at full precision
  // with their formulas (SYLK), long notes beside the numbers (DIF).
  bool working_sheet;
};

// Values that differ from cell to cell and are the same on every run.
class Numbers {
 public:
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint32_t state_ = 2463534242u;
};

// A number as a spreadsheet writes it: "1234", "130.5", "-4.25", "1.5E+3",
// or at full precision "48213.752901823".
std::string number_text(Numbers& n, bool full_precision) {
  char text[32];
  if (full_precision) {
    std::snprintf(text, sizeof text, "%u.%09u", n.below(100000),
                  n.below(1000000000));
    return text;
  }
  switch (n.below(4)) {
    case 0:
      std::snprintf(text, sizeof text, "%u", n.below(10000));
      break;
    case 1:
      std::snprintf(text, sizeof text, "%u.5", n.below(1000));
      break;
    case 2:
      std::snprintf(text, sizeof text, "-%u.25", n.below(100));
      break;
    default:
      std::snprintf(text, sizeof text, "%u.5E+3", n.below(10));
      break;
  }
  return text;
}

const char* const kWords[] = {"north", "south", "depot",  "pallet", "invoice",
                              "paid",  "late",  "return", "credit", "order",
                              "stock", "week",  "damaged"};

// A free-text note of about `length` characters.
std::string note_text(Numbers& n, std::size_t length) {
  std::string note = "Note";
  while (note.size() < length) {
    note += ' ';
    note += kWords[n.below(sizeof kWords / sizeof kWords[0])];
  }
  return note;
}

// The texts a sheet carries: the title, the column labels and the row names.
std::string cell_text(int column, int row) {
  char text[32];
  if (row == 1) {
    std::snprintf(text, sizeof text,
                  column == 1 ? "Quarterly figures" : "2024");
  } else if (row == 2) {
    // Every seventh label holds a semicolon.
    std::snprintf(text, sizeof text, column % 7 == 0 ? "Week; %d" : "Week %d",
                  column);
  } else {
    std::snprintf(text, sizeof text, "Store %04d", row);
  }
  return text;
}

// SYLK writes a semicolon in a text doubled.
std::string sylk_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == ';') out += ';';
  }
  return out;
}

bool holds_text(int column, int row) {
  return row == 2 || column == 1 || (row == 1 && column == 2);
}

void append_sylk_cell(const SheetShape& shape, int column, int row, Numbers& n,
                      std::string* out) {
  std::string x = std::to_string(column);
  // The cell's format comes first, in a record of its own.
  *out += shape.working_sheet ? "F;P4;FF2R;SM" + std::to_string(n.below(4))
                              : std::string("F;P2;FG0G");
  *out += ";X" + x + "\r\n";
  *out += "C;";
  if (column == 1) *out += "Y" + std::to_string(row) + ";";
  *out += "X" + x + ";K";
  if (holds_text(column, row)) {
    *out += '"' + sylk_text(cell_text(column, row)) + '"';
  } else {
    *out += number_text(n, shape.working_sheet);
    if (shape.working_sheet && row > 2) {
      *out += ";EROUND(R[-1]C*1.0625+R[-2]C+RC[-1]/" +
              std::to_string(n.below(97)) + ",2)";
    }
  }
  *out += "\r\n";
}

std::string sylk_header(int columns, int rows) {
  std::string c = std::to_string(columns), r = std::to_string(rows);
  return "ID;PWXL;N;E\r\n"
         "P;PGeneral\r\nP;P0\r\nP;P0.00\r\nP;P#,##0\r\nP;P#,##0.00\r\n"
         "P;P0%\r\nP;P0.00%\r\nP;Pdd/mm/yyyy\r\nP;Phh:mm\r\n"
         "P;FCalibri;M220;L9\r\nP;FCalibri;M220;L9\r\nP;FCalibri;M220;L9\r\n"
         "P;FCalibri;M220;L9\r\nP;ECalibri;M220;L9\r\nP;ECalibri;M220;SB;L9\r\n"
         "F;P0;DG0G8;M300\r\n"
         "B;Y" +
         r + ";X" + c + ";D0 0 " + std::to_string(rows - 1) + " " +
         std::to_string(columns - 1) +
         "\r\n"
         "O;L;D;V0;K47;G100 0.001\r\n"
         "F;W1 1 18\r\nF;W2 " +
         c + " 11\r\n";
}

// A SYLK text as a current spreadsheet writes it: the header, its P and F
// records, the bounds, one C record a cell each after its F record, CR LF.
std::string sylk_sheet(const SheetShape& shape) {
  Numbers n;
  std::string body;
  int rows = 0;
  while ((shape.rows == 0 || rows < shape.rows) &&
         (shape.target_bytes == 0 || body.size() < shape.target_bytes)) {
    ++rows;
    for (int column = 1; column <= shape.columns; ++column) {
      append_sylk_cell(shape, column, rows, n, &body);
    }
  }
  return sylk_header(shape.columns, rows) + body + "E\r\n";
}

void append_dif_value(const SheetShape& shape, int column, int tuple,
                      Numbers& n, std::string* out) {
  if (holds_text(column, tuple + 1)) {  // the first tuple holds the labels
    *out += "1,0\n\"" + cell_text(column, tuple + 1) + "\"\n";
  } else if (shape.working_sheet && column % 3 == 0) {
    *out += "1,0\n\"" + note_text(n, 155 + n.below(100)) + "\"\n";
  } else {
    *out += "0," + number_text(n, shape.working_sheet) + "\nV\n";
  }
}

// A DIF text as a current spreadsheet writes it on this host: TABLE,
// VECTORS, TUPLES and DATA, then the tuples, each opened by BOT, LF alone.
std::string dif_sheet(const SheetShape& shape) {
  Numbers n;
  std::string body;
  int tuples = 0;
  while ((shape.rows == 0 || tuples < shape.rows) &&
         (shape.target_bytes == 0 || body.size() < shape.target_bytes)) {
    ++tuples;
    body += "-1,0\nBOT\n";
    for (int column = 1; column <= shape.columns; ++column) {
      append_dif_value(shape, column, tuples, n, &body);
    }
  }
  return "TABLE\n0,1\n\"Sheet1\"\nVECTORS\n0," + std::to_string(shape.columns) +
         "\n\"\"\nTUPLES\n0," + std::to_string(tuples) +
         "\n\"\"\nDATA\n0,0\n\"\"\n" + body + "-1,0\nEOD\n";
}

using Converter = std::string (*)(std::string_view);

struct Input {
  std::string name;  // also the file name of --write-inputs
  std::string text;
};

struct Inputs {
  Input sylk_table, sylk_1mib, sylk_16mib;
  Input dif_table, dif_1mib, dif_16mib;
};

Inputs make_inputs() {
  const SheetShape table{kTableSide, kTableSide, 0, false};
  const SheetShape dif_table{kTableSide, kDifTableTuples, 0, false};
  const SheetShape mib{kSheetColumns, 0, kMiB, true};
  const SheetShape mib16{kSheetColumns, 0, 16 * kMiB, true};
  return {
      {"table", sylk_sheet(table)},       {"sheet_1mib", sylk_sheet(mib)},
      {"sheet_16mib", sylk_sheet(mib16)}, {"table", dif_sheet(dif_table)},
      {"sheet_1mib", dif_sheet(mib)},     {"sheet_16mib", dif_sheet(mib16)}};
}

bool write_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

int write_inputs(const std::string& dir, const Inputs& in) {
  const std::pair<const Input*, const char*> files[] = {
      {&in.sylk_table, ".syk"}, {&in.sylk_1mib, ".syk"},
      {&in.sylk_16mib, ".syk"}, {&in.dif_table, ".dif"},
      {&in.dif_1mib, ".dif"},   {&in.dif_16mib, ".dif"}};
  for (const auto& [input, extension] : files) {
    std::string path = dir + "/" + input->name + extension;
    if (!write_file(path, input->text)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

void run_converter(benchmark::State& state, Converter convert,
                   const std::string* input) {
  for (auto _ : state) {
    std::string output = convert(*input);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input->size()));
  state.counters["input_bytes"] = static_cast<double>(input->size());
}

void register_converter(const char* converter, Converter convert,
                        const Input& input) {
  std::string name = std::string(converter) + "/" + input.name;
  benchmark::RegisterBenchmark(name.c_str(), run_converter, convert,
                               &input.text)
      ->Unit(benchmark::kMicrosecond);
}

// The console report, keeping the time per call of every run by name, in
// the one unit all benchmarks report in. A "median" aggregate, reported
// after the repetitions it sums up, takes their place.
class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::vector<double>& times = times_[run.run_name.function_name];
      if (run.run_type == Run::RT_Iteration) {
        times.push_back(run.GetAdjustedRealTime());
      } else if (run.aggregate_name == "median") {
        times.assign(1, run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median time per call of the benchmark `name`, 0 when it did not run.
  double median(const std::string& name) {
    auto it = times_.find(name);
    if (it == times_.end() || it->second.empty()) return 0;
    std::vector<double>& s = it->second;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

// A linear converter costs 16 times as much on 16 MiB as on 1 MiB.
void print_cost_ratio(TimingReporter& reporter, const char* converter,
                      const Input& mib, const Input& mib16) {
  std::string prefix = std::string(converter) + "/";
  double t1 = reporter.median(prefix + mib.name);
  double t16 = reporter.median(prefix + mib16.name);
  if (t1 == 0 || t16 == 0) return;
  std::printf(
      "%s cost ratio 16 MiB / 1 MiB: %.2f (bytes ratio %.2f; target at most "
      "18)\n",
      converter, t16 / t1,
      static_cast<double>(mib16.text.size()) /
          static_cast<double>(mib.text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Inputs inputs = make_inputs();
  if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
    return write_inputs(argv[2], inputs);
  }
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  for (const Input* input :
       {&inputs.sylk_table, &inputs.sylk_1mib, &inputs.sylk_16mib}) {
    register_converter("convert_sylk", convert_sylk, *input);
  }
  for (const Input* input :
       {&inputs.dif_table, &inputs.dif_1mib, &inputs.dif_16mib}) {
    register_converter("convert_dif", convert_dif, *input);
  }
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_cost_ratio(reporter, "convert_sylk", inputs.sylk_1mib,
                   inputs.sylk_16mib);
  print_cost_ratio(reporter, "convert_dif", inputs.dif_1mib, inputs.dif_16mib);
  benchmark::Shutdown();
  return 0;
}
