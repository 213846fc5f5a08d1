// The table of a 100,000-record listing (about 20 keys a record, nested lists): building it, sorting,
// a filter keystroke, its memory beside the tree's, and CSV (both dialects) and XLSX export; reading the reply, the
// step before the table, runs beside them for comparison.
#include "bench/values/listingreply.h"
#include "table/csvexport.h"
#include "table/recordlists.h"
#include "table/recordtable.h"
#include "table/rowfilter.h"
#include "table/tableview.h"
#include "table/xlsxexport.h"
#include "values/replyreader.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <malloc.h>
#include <unistd.h>

namespace {
constexpr int kRecords = 100000;

const std::string &replyBytes() {
  static const std::string bytes = makeTurkishListingReply(kRecords);
  return bytes;
}

std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The tree, read once, and the heap it took.
struct Tree {
  std::size_t bytes = 0;
  WsValue value;
  Tree() {
    const std::string &reply = replyBytes(); // made before the heap is measured
    malloc_trim(0);
    const std::size_t before = heapInUse();
    value = readJsonReply(reply);
    bytes = heapInUse() - before;
  }
};
const Tree &tree() {
  static const Tree t;
  return t;
}
const WsValue &records() { return *tree().value.findMember(std::string_view("result")); }

void readReply(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(readJsonReply(replyBytes()));
  state.counters["reply_MB"] = static_cast<double>(replyBytes().size()) / 1e6;
}

// What the window does before the first screen: find the lists, build the table, read a screen of cells.
void showTable(benchmark::State &state) {
  const WsValue &reply = tree().value;
  for (auto _ : state) {
    const auto lists = findRecordLists(reply);
    const RecordTable table(*lists.front().list);
    TableRows rows(table);
    std::size_t shown = 0;
    for (std::size_t r = 0; r < 40; ++r)
      for (std::size_t c = 0; c < table.columnCount(); ++c)
        shown += table.cell(rows.rows()[r], c) != nullptr;
    benchmark::DoNotOptimize(shown);
    state.counters["columns"] = static_cast<double>(table.columnCount());
  }
}

void sortBy(benchmark::State &state, const char *key) {
  const RecordTable table(records());
  TableRows rows(table);
  const std::size_t column = table.columnOf(key);
  for (auto _ : state) {
    rows.sortBy(column, SortOrder::Ascending);
    benchmark::DoNotOptimize(rows.rows().data());
  }
}
void sortByText(benchmark::State &state) { sortBy(state, "unvan"); }
void sortByNumber(benchmark::State &state) { sortBy(state, "bakiye"); }

// One keystroke of the filter over every column: the text typed so far.
void filterKeystroke(benchmark::State &state) {
  const RecordTable table(records());
  TableRows rows(table);
  for (auto _ : state) {
    rows.setKept(*matchingRows(table, "yıl", std::nullopt));
    state.counters["rows_kept"] = static_cast<double>(rows.size());
  }
}

// The heap the table adds (columns, shapes, sorted and kept rows) against the tree's.
void tableMemory(benchmark::State &state) {
  const std::size_t treeBytes = tree().bytes;
  for (auto _ : state) {
    malloc_trim(0);
    const std::size_t before = heapInUse();
    auto table = std::make_unique<RecordTable>(records());
    auto rows = std::make_unique<TableRows>(*table);
    rows->sortBy(table->columnOf("unvan"));
    rows->setKept(*matchingRows(*table, "a", std::nullopt));
    const std::size_t added = heapInUse() - before;
    state.counters["table_MB"] = static_cast<double>(added) / 1e6;
    state.counters["tree_MB"] = static_cast<double>(treeBytes) / 1e6;
    state.counters["table_per_tree"] = static_cast<double>(added) / static_cast<double>(treeBytes);
  }
}

enum class Format { CsvRfc4180, CsvExcelTurkish, Xlsx };

void exportTo(benchmark::State &state, Format format) {
  const bool xlsx = format == Format::Xlsx;
  const RecordTable table(records());
  TableRows rows(table);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("bench_table_" + std::to_string(getpid()) + (xlsx ? ".xlsx" : ".csv"));
  for (auto _ : state) {
    if (xlsx)
      exportXlsx(file, table, rows.rows());
    else
      exportCsv(file, table, rows.rows(),
                CsvOptions{format == Format::CsvExcelTurkish ? CsvDialect::ExcelTurkish : CsvDialect::Rfc4180});
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  }
  state.counters["columns"] = static_cast<double>(table.columnCount());
  std::filesystem::remove(file);
}
void exportCsv(benchmark::State &state) { exportTo(state, Format::CsvRfc4180); }
// The window's default: for a spreadsheet under Turkish settings.
void exportCsvExcelTurkish(benchmark::State &state) { exportTo(state, Format::CsvExcelTurkish); }
void exportXlsx(benchmark::State &state) { exportTo(state, Format::Xlsx); }
} // namespace

BENCHMARK(readReply)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(showTable)->Unit(benchmark::kMillisecond);
BENCHMARK(sortByText)->Unit(benchmark::kMillisecond);
BENCHMARK(sortByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(filterKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(tableMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(exportCsv)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(exportCsvExcelTurkish)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(exportXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
