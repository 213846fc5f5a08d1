// Sorting under Turkish collation with numbers by value, and the filter under Turkish case rules.
#include "table/celltext.h"
#include "table/recordtable.h"
#include "table/rowfilter.h"
#include "table/rowsort.h"
#include "table/tableview.h"
#include "values/replyreader.h"

#include <QtTest>

#include <numeric>

namespace {
// The column "v" of a list of records, in the order of the rows given; "·" for a missing cell.
QString column(const RecordTable &table, std::span<const std::uint32_t> rows) {
  QStringList out;
  for (const std::uint32_t row : rows) {
    const WsValue *v = table.cell(row, table.columnOf("v"));
    // cell gives null for a row without "v"; the dot keeps that row countable in the expected
    // text.
    out << (v ? QString::fromStdString(cellText(*v)) : QStringLiteral("·"));
  }
  return out.join(',');
}

// Splits on ";", so a value itself must not contain one. For "1;_" it builds [{"v":1},{"w":0}]:
// the second row exists but has no "v" cell, which is not the same as a null.
WsValue listOf(const QString &valuesJson) {
  // [a, b, ...] → [{"v": a}, {"v": b}, ...]; "_" leaves the member out
  QString json = "[";
  const QStringList values = valuesJson.split(';');
  for (int i = 0; i < values.size(); ++i)
    json += (i ? "," : "") + (values[i] == "_" ? QString("{\"w\":0}") : "{\"v\":" + values[i] + "}");
  json += "]";
  const QByteArray bytes = json.toUtf8();
  return readJsonReply(std::string_view(bytes.constData(), bytes.size()));
}
} // namespace

// Each test builds a small table from JSON, runs the sort or the filter, and compares the "v"
// cells joined with commas, so one string shows both which rows came back and in what order.
class TestTableSort : public QObject {
  Q_OBJECT
private slots:
  void sort_data() {
    QTest::addColumn<QString>("values"); // JSON values separated by ";"
    QTest::addColumn<QString>("ascending");
    QTest::addColumn<QString>("descending");
    // Ç is a letter of its own after C, and Ü after U. Where just the case differs, the small
    // letter comes first ascending.
    QTest::newRow("Turkish letters") << R"("D";"Ç";"C";"ç";"c";"Ü";"U";"Z")"
                                     << "c,C,ç,Ç,D,U,Ü,Z"
                                     << "Z,Ü,U,D,Ç,ç,C,c";
    QTest::newRow("dotless and dotted i") << R"("İ";"I";"i";"ı";"J";"H")"
                                          << "H,ı,I,i,İ,J"
                                          << "J,İ,i,I,ı,H";
    QTest::newRow("Ş and Ğ") << R"("Şeker";"Sabun";"Tuz";"Ğ";"G";"H")"
                             << "G,Ğ,H,Sabun,Şeker,Tuz"
                             << "Tuz,Şeker,Sabun,H,Ğ,G";
    // The two 30-digit integers differ in the last digit alone, so as doubles they would tie and
    // keep their input order, larger first. 1e400 is beyond a double, reads as inf and sorts above
    // them.
    QTest::newRow("numbers by value, integers exact")
        << "10;9.5;-3;123456789012345678901234567891;123456789012345678901234567890;0;1e400"
        << "-3,0,9.5,10,123456789012345678901234567890,123456789012345678901234567891,inf"
        << "inf,123456789012345678901234567891,123456789012345678901234567890,10,9.5,0,-3";
    // A quoted number takes its place by value: "9.75" falls between 9 and "10". A text that is no
    // number follows them.
    QTest::newRow("numeric texts among numbers") << R"("10";9;"9.75";"-1";"abc")"
                                                 << "-1,9,9.75,10,abc"
                                                 << "abc,10,9.75,9,-1";
    // Compared character by character, "Fatura 10" and "Fatura 100" would come before "Fatura 9".
    QTest::newRow("numbers inside texts by value") << R"("Fatura 10";"Fatura 9";"Fatura 100")"
                                                   << "Fatura 9,Fatura 10,Fatura 100"
                                                   << "Fatura 100,Fatura 10,Fatura 9";
    // Descending reverses the kinds but not the two rows without the cell, which stay at the end
    // both ways. A null counts as a value here and moves with the rest.
    QTest::newRow("kinds, missing always last") << R"(_;null;true;"a";1;false;[1];_)"
                                                << "1,a,False,True,None,[1],·,·"
                                                << "[1],None,True,False,a,1,·,·";
    // The texts first differ at Çorum against Corum, far from their start, so a comparison of the
    // opening characters alone would call them equal.
    QTest::newRow("long texts alike at the start")
        << R"("Yılmaz Tekstil Sanayi ve Ticaret Anonim Şirketi Çorum Şubesi";"Yılmaz Tekstil Sanayi ve Ticaret Anonim Şirketi Corum Şubesi";"Yılmaz Tekstil Sanayi ve Ticaret Anonim Şirketi Çorum Şubesi 2";"Yılmaz Tekstil Sanayi ve Ticaret Anonim Şirketi Çorum Şubesi")"
        << "Yılmaz Tekstil Sanayi ve Ticaret Anonim Şirketi Corum Şubesi,Yılmaz Tekstil Sanayi ve Ticaret Anonim "
           "Şirketi Çorum Şubesi,Yılmaz Tekstil Sanayi ve Ticaret Anonim Şirketi Çorum Şubesi,Yılmaz Tekstil Sanayi ve "
           "Ticaret Anonim Şirketi Çorum Şubesi 2"
        << "Yılmaz Tekstil Sanayi ve Ticaret Anonim Şirketi Çorum Şubesi 2,Yılmaz Tekstil Sanayi ve Ticaret Anonim "
           "Şirketi Çorum Şubesi,Yılmaz Tekstil Sanayi ve Ticaret Anonim Şirketi Çorum Şubesi,Yılmaz Tekstil Sanayi ve "
           "Ticaret Anonim Şirketi Corum Şubesi";
    QTest::newRow("equal keys keep their order") << R"("b";"a";"b";"a")"
                                                 << "a,a,b,b"
                                                 << "b,b,a,a";
    // 9007199254740993 is 2^53 + 1 and would round to 2^53 as a double, hence the exact
    // comparison. The other two are equal and stay in input order in both directions, so
    // descending is not simply ascending read backwards.
    QTest::newRow("big integer beside a float") << "9007199254740993;9007199254740992.0;9007199254740992"
                                                << "9007199254740992.0,9007199254740992,9007199254740993"
                                                << "9007199254740993,9007199254740992.0,9007199254740992";
  }
  void sort() {
    QFETCH(QString, values);
    const WsValue list = listOf(values);
    const RecordTable table(list);
    std::vector<std::uint32_t> rows(table.rowCount());
    // sortRows works on row numbers; they start as 0, 1, 2 and so on, the order of the reply,
    // which decides ties.
    std::iota(rows.begin(), rows.end(), 0u);
    const std::size_t v = table.columnOf("v");
    QTEST(column(table, sortRows(table, rows, v, SortOrder::Ascending)), "ascending");
    QTEST(column(table, sortRows(table, rows, v, SortOrder::Descending)), "descending");
  }

  void filter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");   // -1: any
    QTest::addColumn<QString>("kept"); // the "v" cells of the rows kept
    QTest::addColumn<bool>("ignoreMarks");
    QTest::newRow("empty keeps all") << "" << -1 << "İstanbul,ISPARTA,ılgın,izmir,Çorum,12.5,·,Kılıç,Göğüş" << false;
    // Without ignoreMarks the i of "kilic" does not match ı, nor its c the ç.
    QTest::newRow("marks looked at") << "kilic" << -1 << "" << false;
    QTest::newRow("kilic finds Kılıç") << "kilic" << -1 << "Kılıç" << true;
    QTest::newRow("marked text finds marked") << "KILIÇ" << -1 << "Kılıç" << true;
    QTest::newRow("IZMIR finds İzmir") << "IZMIR" << -1 << "izmir" << true;
    QTest::newRow("i finds I and İ") << "is" << -1 << "İstanbul,ISPARTA" << true;
    QTest::newRow("ğ, ü, ş, ö") << "gogus" << -1 << "Göğüş" << true;
    QTest::newRow("GÖĞÜŞ folded") << "GÖĞÜŞ" << -1 << "Göğüş" << true;
    QTest::newRow("c finds Ç") << "cor" << -1 << "Çorum" << true;
    QTest::newRow("i finds İ, not I") << "is" << -1 << "İstanbul" << false;
    QTest::newRow("ı finds I") << "ıs" << -1 << "ISPARTA" << false;
    QTest::newRow("I finds ı") << "IL" << -1 << "ılgın,Kılıç" << false;
    QTest::newRow("İ finds i") << "İZ" << -1 << "izmir" << false;
    QTest::newRow("ç finds Ç") << "ço" << -1 << "Çorum" << false;
    QTest::newRow("numbers as they read") << "2.5" << -1 << "12.5" << false;
    // The match is in column "w" of the row that has no "v", so the row kept shows as a dot. The
    // next case looks in column 0 alone and finds nothing.
    QTest::newRow("any column") << "ankara" << -1 << "·" << false;
    QTest::newRow("one column") << "ankara" << 0 << "" << false;
    // A nested list is searched in its one-line form, where the text x stands in single quotes.
    QTest::newRow("in a nested value") << "'x'" << -1 << "ılgın" << false;
  }
  void filter() {
    QFETCH(QString, text);
    QFETCH(int, column);
    const WsValue list = readJsonReply(
        R"([{"v":"İstanbul"},{"v":"ISPARTA"},{"v":"ılgın","n":["x"]},{"v":"izmir"},{"v":"Çorum"},{"v":12.5},{"w":"Ankara"},{"v":"Kılıç"},{"v":"Göğüş"}])");
    const RecordTable table(list);
    QFETCH(bool, ignoreMarks);
    const auto kept =
        matchingRows(table, text.toStdString(), column < 0 ? std::nullopt : std::optional<std::size_t>(column), nullptr,
                     ignoreMarks);
    // The result is empty after a cancel, so it is checked before it is dereferenced.
    QVERIFY(kept);
    TableRows rows(table);
    rows.setKept(*kept);
    // The fetched int named column hides the helper function, hence the leading "::".
    QTEST(::column(table, rows.rows()), "kept");
  }

  // The filter keeps the sort, and a new sort keeps the filter.
  void sortAndFilterTogether() {
    const WsValue list = readJsonReply(R"([{"v":"b1"},{"v":"a2"},{"v":"b3"},{"v":"a4"}])");
    const RecordTable table(list);
    TableRows rows(table);
    // Descending order is b3, b1, a4, a2; the filter then leaves a4, a2.
    rows.sortBy(0, SortOrder::Descending);
    rows.setKept(*matchingRows(table, "a", std::nullopt));
    QCOMPARE(column(table, rows.rows()), QString("a4,a2"));
    rows.sortBy(0, SortOrder::Ascending);
    QCOMPARE(column(table, rows.rows()), QString("a2,a4"));
    rows.sortBy(std::nullopt);
    // An empty argument lifts the filter and brings all four rows back; it does not mean that no
    // rows are kept.
    rows.setKept({});
    QCOMPARE(column(table, rows.rows()), QString("b1,a2,b3,a4"));
  }

  // The row would match, but the flag is set before the call, so the result must be empty and not
  // a list of rows found so far.
  void filterStopsWhenCancelled() {
    const WsValue list = readJsonReply(R"([{"v":"a"}])");
    const RecordTable table(list);
    const std::atomic<bool> cancel{true};
    QVERIFY(!matchingRows(table, "a", std::nullopt, &cancel));
  }
};

QTEST_APPLESS_MAIN(TestTableSort)
#include "test_tablesort.moc"
