// Which lists of a reply become tables, and how their columns and cells read.
#include "table/celltext.h"
#include "table/recordlists.h"
#include "table/recordtable.h"
#include "values/replyreader.h"

#include <QtTest>

namespace {
// Each cell of the table as it reads, "·" for a missing one; rows joined by "|", cells by ",".
QString cells(const RecordTable &table) {
  // Texts are not escaped, so a comma inside a nested list's text looks like a border between
  // cells. The expected strings are written the same way.
  QStringList rows;
  for (std::size_t r = 0; r < table.rowCount(); ++r) {
    QStringList row;
    for (std::size_t c = 0; c < table.columnCount(); ++c) {
      const WsValue *v = table.cell(r, c);
      // The mark keeps a missing cell apart from an empty text, which leaves nothing between two
      // commas.
      row << (v ? QString::fromStdString(cellText(*v)) : QStringLiteral("·"));
    }
    rows << row.join(',');
  }
  return rows.join('|');
}

QString columns(const RecordTable &table) {
  QStringList names;
  for (std::size_t c = 0; c < table.columnCount(); ++c)
    names << QString::fromStdString(table.columnName(c));
  return names.join(',');
}
} // namespace

// Data-driven checks that work on parsed replies and plain strings, without files or windows.
// Lists are found first, a table is built over one of them, and its cells are then read through
// pointers into the reply, so the reply has to outlive the table.
class TestRecordTable : public QObject {
  Q_OBJECT
private slots:
  void shapes_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("lists");   // path:records of each list found, largest first
    QTest::addColumn<QString>("columns"); // of the first list
    QTest::addColumn<QString>("cells");

    QTest::newRow("one list")
        << QByteArray(R"({"code":"200","msg":"","result":[{"kod":"A","adi":"Bir"},{"kod":"B","adi":"İki"}]})")
        << "result:2"
        << "kod,adi"
        << "A,Bir|B,İki";
    // The order goes by the number of records, not by place: uyarilar comes first in the reply,
    // but its one record puts it behind the three of result.cariler.
    QTest::newRow("several lists, largest first")
        << QByteArray(R"({"uyarilar":[{"m":"x"}],"result":{"cariler":[{"k":1},{"k":2},{"k":3}]}})")
        << "result.cariler:3,uyarilar:1"
        << "k"
        << "1|2|3";
    // A list that is the whole reply has an empty path, hence ":3". The first record gives a and
    // b, the second adds c at the end, although c stands before a in it.
    QTest::newRow("different keys: union in first-seen order, missing cells")
        << QByteArray(R"([{"a":1,"b":2},{"c":3,"a":4},{"b":5}])") << ":3"
        << "a,b,c"
        << "1,2,·|4,·,3|·,5,·";
    // satirlar is a list of objects too, but inside a record it is not reported as a table of its
    // own.
    QTest::newRow("nested lists stay in their cells")
        << QByteArray(R"({"result":[{"no":1,"satirlar":[{"u":"x"},{"u":"y"}],"adres":{"il":"Van"}}]})") << "result:1"
        << "no,satirlar,adres"
        << "1,[{'u': 'x'}, {'u': 'y'}],{'il': 'Van'}";
    // An empty list still counts as a table, with no records and no columns, unlike the list of
    // scalars below.
    QTest::newRow("empty list") << QByteArray(R"({"result":[]})") << "result:0"
                                << ""
                                << "";
    // Nothing is found, so shapes() returns before it compares the last two columns.
    QTest::newRow("no list at all") << QByteArray(R"({"code":"200","result":{"a":1}})") << ""
                                    << ""
                                    << "";
    QTest::newRow("list of scalars is no table") << QByteArray(R"({"result":[1,2,3]})") << ""
                                                 << ""
                                                 << "";
    // The text and the null go into the extra column "(değer)". The null is a value and reads
    // None, while the object's cell there is missing.
    QTest::newRow("elements that are not objects get their own column")
        << QByteArray(R"([{"a":1},"metin",null])") << ":3"
        << "a,(değer)"
        << "1,·|·,metin|·,None";
    // The integer of 30 digits keeps every digit, which a double could not hold, while 12.50 loses
    // its closing zero. The empty text under "e" leaves the two commas side by side.
    QTest::newRow("scalars in the layout's words, numbers as they came")
        << QByteArray(
               R"([{"t":true,"f":false,"n":null,"i":123456789012345678901234567890,"x":12.50,"e":"","s":"a\u0027b"}])")
        << ":1"
        << "t,f,n,i,x,e,s"
        << "True,False,None,123456789012345678901234567890,12.5,,a'b";
    // Indexes in these paths count from 0. The second inner list leads because it holds two
    // records against one, so the columns and cells are read from it.
    QTest::newRow("lists inside a list of lists")
        << QByteArray(R"({"result":[[{"a":1}],[{"a":2},{"a":3}]]})") << "result[1]:2,result[0]:1"
        << "a"
        << "2|3";
  }
  void shapes() {
    QFETCH(QByteArray, reply);
    const WsValue value = readJsonReply(std::string_view(reply.constData(), reply.size()));
    const auto lists = findRecordLists(value);
    QStringList found;
    for (const RecordList &list : lists) {
      found << QString::fromStdString(list.path) + ":" + QString::number(list.records);
      // Compares pointers, not contents: the path must lead back to the very list found, not to an
      // equal one elsewhere in the reply.
      QCOMPARE(valueAtPath(value, list.path), list.list);
    }
    QTEST(found.join(','), "lists");
    // front() must not be called on an empty result.
    if (lists.empty())
      return;
    const RecordTable table(*lists.front().list);
    QTEST(columns(table), "columns");
    QTEST(cells(table), "cells");
  }

  // A missing member and an empty text are different cells.
  void missingIsNotEmptyText() {
    // The second object is empty, so the column "a" comes from the first record alone.
    const WsValue value = readJsonReply(R"([{"a":""},{}])");
    const RecordTable table(value);
    QVERIFY(table.cell(0, 0) != nullptr);
    QVERIFY(table.cell(0, 0)->isText());
    QCOMPARE(table.cell(1, 0), nullptr);
  }

  // Past the number of shapes kept, cells are looked up by name and still right.
  void manyShapes() {
    std::string json = "[";
    // Each record has a key of its own, such as {"k5":5,"v":5}, so each brings a new shape. That
    // gives 3000 single-use columns and the shared "v", 3001 in all.
    for (int i = 0; i < 3000; ++i)
      json += (i ? "," : "") + std::string("{\"k") + std::to_string(i) + "\":" + std::to_string(i) +
              ",\"v\":" + std::to_string(i) + "}";
    json += "]";
    const WsValue value = readJsonReply(json);
    const RecordTable table(value);
    QCOMPARE(table.columnCount(), std::size_t{3001});
    const std::size_t v = table.columnOf("v");
    // The first row, the last and two neighbours between them. As every record adds a shape, a
    // row's number is also the number of shapes seen before it.
    for (std::size_t r : {0, 1023, 1024, 2999}) {
      QCOMPARE(table.cell(r, v)->asInt64(), static_cast<long long>(r));
      QCOMPARE(table.cell(r, table.columnOf("k" + std::to_string(r)))->asInt64(), static_cast<long long>(r));
      // The key of another record must be missing here: row 0 asks for k1, the other rows for k0.
      QCOMPARE(table.cell(r, table.columnOf("k" + std::to_string(r == 0 ? 1 : 0))), nullptr);
    }
  }

  void paths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found"); // the one-line form, or "-" for nowhere
    QTest::newRow("member") << "a"
                            << "[1]";
    // The reply has no member "b", so splitting at every point would find nothing. The key "b.c"
    // has to be matched as a whole before going on to "d".
    QTest::newRow("key holding a point") << "b.c.d"
                                         << "[2]";
    QTest::newRow("member of an element") << "e[1].f"
                                          << "[3]";
    // "e" has two elements, so 2 is the first index past its end.
    QTest::newRow("index out of range") << "e[2]"
                                        << "-";
    QTest::newRow("no such key") << "x"
                                 << "-";
    QTest::newRow("element") << "a[0]"
                             << "1";
    // "b.c" exists but holds an object, and an index only fits a list.
    QTest::newRow("index on an object") << "b.c[0]"
                                        << "-";
    QTest::newRow("bad index") << "e[x]"
                               << "-";
  }
  void paths() {
    QFETCH(QString, path);
    const WsValue value = readJsonReply(R"({"a":[1],"b.c":{"d":[2]},"e":[{},{"f":[3]}]})");
    // Null means that the path leads nowhere and is written as "-" for the comparison.
    const WsValue *at = valueAtPath(value, path.toStdString());
    QTEST(at ? QString::fromStdString(cellText(*at)) : QStringLiteral("-"), "found");
  }

  // Paths count elements from 0, but the user sees rows numbered from 1, so each index goes up by
  // one: 203 is shown as 204.
  void pathsAsShown_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole reply") << ""
                                 << "";
    QTest::newRow("no element") << "result.satirlar"
                                << "result.satirlar";
    QTest::newRow("row 204") << "result[203].adresler"
                             << "result[204].adresler";
    QTest::newRow("first") << "data[0]"
                           << "data[1]";
    // Both indexes gain a digit, 9 to 10 and 99 to 100, so the text after them moves along.
    QTest::newRow("nested") << "a[9].b[99].c"
                            << "a[10].b[100].c";
    // Brackets without a number belong to the key and stay as they are, but the index after them
    // is still raised.
    QTest::newRow("key's own bracket") << "a[x].b[0]"
                                       << "a[x].b[1]";
    // Without the closing bracket 12 is no index, so it is not raised.
    QTest::newRow("unclosed") << "a[12"
                              << "a[12";
  }
  void pathsAsShown() {
    QFETCH(QString, path);
    QTEST(QString::fromStdString(pathAsShown(path.toStdString())), "shown");
  }

  // The guard for RFC 4180 (safe) and where its mark shows, in the CSV for a spreadsheet (shown).
  void formulaLookingCells_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("safe");
    QTest::addColumn<QString>("shown");
    QTest::newRow("formula") << "=1+2"
                             << "'=1+2"
                             << "'=1+2";
    // The strict form marks a leading sign unless the whole text is a number. The shown form
    // leaves a phone number alone, since the mark would be visible in the cell.
    QTest::newRow("plus") << "+90 532"
                          << "'+90 532"
                          << "+90 532";
    QTest::newRow("minus text") << "-A"
                                << "'-A"
                                << "'-A";
    QTest::newRow("minus before an amount") << "-5 TL"
                                            << "'-5 TL"
                                            << "-5 TL";
    // Here the sign leads into a calculation, so both forms mark it, unlike the amount above.
    QTest::newRow("sum after a sign") << "-2+3"
                                      << "'-2+3"
                                      << "'-2+3";
    QTest::newRow("program link after a sign") << "+1|cmd"
                                               << "'+1|cmd"
                                               << "'+1|cmd";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)"
                        << "'@SUM(A1)";
    // Blanks, tabs and line ends are passed over when looking for the first sign. The mark goes
    // before them, and they are kept.
    QTest::newRow("behind a blank") << " =1+1"
                                    << "' =1+1"
                                    << "' =1+1";
    QTest::newRow("behind a tab") << "\t=1+1"
                                  << "'\t=1+1"
                                  << "'\t=1+1";
    QTest::newRow("behind a carriage return") << "\r=1+1"
                                              << "'\r=1+1"
                                              << "'\r=1+1";
    QTest::newRow("behind a line feed and blanks") << "\n  -A"
                                                   << "'\n  -A"
                                                   << "'\n  -A";
    // A plain negative number needs no mark in either form, and its text is not rewritten: the
    // closing zero stays.
    QTest::newRow("negative number as text") << "-12.50"
                                             << "-12.50"
                                             << "-12.50";
    QTest::newRow("ordinary") << "Çay"
                              << "Çay"
                              << "Çay";
    QTest::newRow("only blanks") << "  "
                                 << "  "
                                 << "  ";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
  }
  void formulaLookingCells() {
    QFETCH(QString, text);
    // Both calls use the same scratch, so each result is copied into a string before the next call
    // can overwrite it.
    std::string scratch;
    const std::string utf8 = text.toStdString();
    QTEST(QString::fromStdString(std::string(spreadsheetSafe(utf8, scratch))), "safe");
    QTEST(QString::fromStdString(std::string(spreadsheetSafeShown(utf8, scratch))), "shown");
  }
};

QTEST_APPLESS_MAIN(TestRecordTable)
#include "test_recordtable.moc"
