// orvws table: the records of a reply on standard input as a table, in CSV or XLSX.
#include "batch/tableoutput.h"
#include "cli/commands.h"
#include "cli/standardinput.h"
#include "commandline/exitcodes.h"
#include "commandline/options.h"

#include "common/failure.h"
#include "common/printable.h"
#include "common/utf8path.h"
#include "table/csvexport.h"
#include "table/recordlists.h"
#include "table/rowfilter.h"
#include "table/tableview.h"
#include "table/xlsxexport.h"
#include "values/replyreader.h"

#include <cstdio>
#include <optional>

namespace {

// Reads a JSON reply from standard input, picks one list of records in it and writes that list as
// a table, sorted and filtered on request. tableCommand works in three stages, each with its own
// exit code: a wrong command line gives usage, a reply without the wanted list or column gives
// checkFailed, and output that cannot be written gives stopped. parseTableArguments serves the
// first stage and columnNamed the second. The reply, the table and its rows are built in that
// order, each from the one before. With --lists the run ends in the second stage, once the lists
// are named.
const std::string kTableHelp =
    std::string("Usage: orvws table [--path PATH] [--csv FILE | --xlsx FILE] [--force]\n"
                "                   [--csv-dialect excel-tr | --csv-dialect rfc4180 [--delimiter ';']]\n"
                "                   [--sort KEY [--descending]] [--filter TEXT [--column KEY]]\n"
                "       orvws table --lists\n"
                "\n"
                "Reads a JSON reply (UTF-8, UTF-16 or UTF-32) from standard input and writes the records of\n"
                "one of its lists as a table: a header row of the keys (in the order they first appear),\n"
                "then a row a record. Without --csv or --xlsx the table goes to standard output as CSV\n"
                "(UTF-8, no byte order mark).\n"
                "\n"
                "--path PATH   the list to write: members joined by \".\", list elements as [n]\n"
                "              (result, result.satirlar, result[0].adresler; \".\" for a reply that is\n"
                "              itself the list). Default: the largest list of records.\n"
                "--lists       write the lists of records the reply holds, one a line: path, a tab, the\n"
                "              number of records; largest first\n"
                "--csv FILE    write CSV to FILE: UTF-8 with a byte order mark, RFC 4180 quoting, CR LF\n"
                "--xlsx FILE   write an XLSX workbook to FILE: numbers as numbers, texts as texts (codes keep\n"
                "              their leading zeros), nulls as empty cells, a frozen header row\n"
                "--csv-dialect D  who reads the CSV: rfc4180 (default), for programs; excel-tr, for a\n"
                "              spreadsheet under Turkish settings: \";\" between fields, numbers with a\n"
                "              decimal comma (1,5), DOĞRU and YANLIŞ, nulls as empty fields. A spreadsheet\n"
                "              reads a code with leading zeros or more than 15 digits as a number and\n"
                "              changes it; excel-tr names such columns on standard error (use --xlsx)\n"
                "--delimiter D the field separator of rfc4180: \",\" (default) or \";\"\n"
                "--force       replace FILE also when it is read-only (refused otherwise)\n"
                "--sort KEY    rows sorted by the column KEY: numbers by value, texts by Turkish\n"
                "              collation; --descending for the reverse order\n"
                "--filter TEXT only the rows holding TEXT in some cell, without regard to case under\n"
                "              Turkish rules; --column KEY looks in that column only\n"
                "\n"
                "Cells in rfc4180: texts as they are, numbers as the reply layout writes them, True, False\n"
                "and None, lists and objects in their one-line form; a missing member is an empty field,\n"
                "an empty text a quoted one (\"\"). Cells that a spreadsheet would run as a formula\n"
                "(starting with =, +, - or @ after any blanks, and not a plain number) get an apostrophe\n"
                "in front in CSV; in excel-tr only those where a formula could run (\"-5 TL\" stays as it\n"
                "is). A NUL in a text is written as U+FFFD. A file is written whole or not at all.\n"
                "\n"
                "Exit codes:\n") +
    kExitCodeTable +
    "Here 1 means the reply does not read, holds no list of records, or has nothing at --path\n"
    "or no column KEY; 2 that the file could not be written.\n";

// An absent path means the default list, an absent sortKey or filter means that step is left out,
// and an absent filterColumn means the filter looks in every column.
struct TableArguments {
  std::optional<std::string> path, sortKey, filter, filterColumn;
  // Filled by parseTableOutputOption, not by the branches of the parsing loop.
  TableOutputOptions output;
  bool descending = false;
  bool lists = false;
};

// Takes options only: whatever no branch recognises, a stray file name included, ends in the
// UsageError of the last branch.
TableArguments parseTableArguments(int argc, char **argv) {
  TableArguments a;
  Arguments args(argc, argv);
  std::optional<std::string> v;
  while (!args.done()) {
    // v holds the value for the branch it selects. parseTableOutputOption returns true when it has
    // dealt with the argument itself, so its branch has nothing left to do.
    if ((v = args.value("--path")))
      a.path = *v;
    else if (args.flag("--lists"))
      a.lists = true;
    else if (parseTableOutputOption(args, a.output))
      continue;
    else if ((v = args.value("--sort")))
      a.sortKey = *v;
    else if (args.flag("--descending"))
      a.descending = true;
    else if ((v = args.value("--filter")))
      a.filter = *v;
    else if ((v = args.value("--column")))
      a.filterColumn = *v;
    else
      throw UsageError("unexpected argument '" + args.positional() + "'");
  }
  // The checks of options that depend on each other wait until all arguments are read, because the
  // order is free: --descending may stand before --sort.
  checkTableOutputOptions(a.output);
  if (a.descending && !a.sortKey)
    throw UsageError("--descending needs --sort");
  if (a.filterColumn && !a.filter)
    throw UsageError("--column needs --filter");
  return a;
}

// The column of a key, or a failure naming it.
std::size_t columnNamed(const RecordTable &table, const std::string &key) {
  // columnOf answers columnCount() for an unknown key, one past the last index: in a table of 3
  // columns, 0 to 2 are columns and 3 means not found. Passing that on would point outside the
  // table.
  const std::size_t column = table.columnOf(key);
  if (column == table.columnCount())
    throw WsFailure("no record has the key '" + printableText(key, 200) + "'", "");
  return column;
}

} // namespace

// Returns the exit code. The two later stages catch WsFailure only; any other exception goes on to
// the caller.
int tableCommand(int argc, char **argv) {
  if (asksForHelp(argc, argv)) {
    std::fputs(kTableHelp.c_str(), stdout);
    return exitcode::success;
  }
  TableArguments arguments;
  try {
    arguments = parseTableArguments(argc, argv);
  } catch (const UsageError &error) {
    // Only a pointer to the help, not the whole text, so that the message itself stays in view.
    std::fprintf(stderr, "orvws table: %s (see orvws table --help)\n", error.what());
    return exitcode::usage;
  }
  // Declared outside the try block because the writing stage needs them too, and optional because
  // they can be built only once the list is known.
  std::optional<RecordTable> table;
  std::optional<TableRows> rows;
  WsValue reply;
  try {
    reply = readJsonReply(readStandardInput());
    if (arguments.lists) {
      // A reply that is itself the list has an empty path, shown as ".", which --path takes back.
      // A reply without lists prints nothing and still succeeds.
      for (const RecordList &list : findRecordLists(reply))
        std::printf("%s\t%zu\n", list.path.empty() ? "." : printableText(list.path, 1000).c_str(), list.records);
      // Leaves before --path, --sort and --filter are looked at, so they have no effect beside
      // --lists.
      return exitcode::success;
    }
    const WsValue *list = nullptr;
    if (arguments.path) {
      // "." is turned back into the empty path, which stands for the reply itself. A null result
      // means that nothing is there, and is tested before kind() is called on it.
      list = valueAtPath(reply, *arguments.path == "." ? std::string_view() : std::string_view(*arguments.path));
      if (list == nullptr)
        throw WsFailure("the reply has nothing at " + printableText(*arguments.path, 200), "");
      if (list->kind() != WsValue::Kind::List)
        throw WsFailure("the value at " + printableText(*arguments.path, 200) + " is not a list", "");
    } else {
      const auto lists = findRecordLists(reply, 1);
      if (lists.empty())
        throw WsFailure("the reply holds no list of records", "");
      // Only the pointer is kept, as lists itself ends with this block.
      list = lists.front().list;
    }
    // The table has to exist before the rows, which are built from it, and both before any column
    // can be looked up by key.
    table.emplace(*list);
    rows.emplace(*table);
    if (arguments.sortKey)
      rows->sortBy(columnNamed(*table, *arguments.sortKey),
                   arguments.descending ? SortOrder::Descending : SortOrder::Ascending);
    if (arguments.filter) {
      // Stays empty without --column, which makes the filter look in every column.
      std::optional<std::size_t> column;
      if (arguments.filterColumn)
        column = columnNamed(*table, *arguments.filterColumn);
      // The match is made on the table, not on the sorted rows, and then handed to rows, which
      // combines it with the order set above.
      rows->setKept(*matchingRows(*table, *arguments.filter, column));
    }
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "orvws table: %s\n", e.what());
    return exitcode::checkFailed;
  }
  try {
    // A returned text is a warning, not a failure: it goes to standard error and the exit code
    // stays success. A failed write comes as a WsFailure instead.
    if (const std::string warning = writeTableOutput(arguments.output, *table, rows->rows()); !warning.empty())
      std::fprintf(stderr, "orvws table: %s\n", warning.c_str());
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "orvws table: %s\n", e.what());
    return exitcode::stopped;
  }
  return exitcode::success;
}
