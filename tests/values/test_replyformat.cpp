/*
 * Checks how a reply tree is laid out as Python-style text in lines of up to 80 columns, longer
 * only where a text offers no place to cut. Each table row is JSON that readJsonReply turns into a
 * tree, which is then laid out twice, once as a single string and once through a callback taking
 * pieces; both must give the expected text. A separate test covers the nesting limit and requires
 * that nothing is handed to the callback when it is exceeded.
 */
#include "common/failure.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <QTest>

namespace {

// Shares its name with a test slot, so the members of the class have to call it as ::layout. A
// WsFailure from reading or laying out passes through to the caller.
QByteArray layout(const QByteArray &json) {
  return QByteArray::fromStdString(formatReply(readJsonReply(std::string_view(json.data(), json.size()))));
}

} // namespace

// The slots are only declared here; their bodies stand behind the Q_MOC_RUN guard, so moc still
// sees all it needs.
class TestReplyFormat : public QObject {
  Q_OBJECT

private slots:
  void layout_data();
  void layout();

  void depthLimit();
};

// Out of moc's sight: it misreads some of the raw string literals below.
#ifndef Q_MOC_RUN
void TestReplyFormat::layout_data() {
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("fits on one line, keys sorted")
      << QByteArray(R"({"msg": "", "code": "200"})") << QByteArray("{'code': '200', 'msg': ''}");
  // Too long for one line, so each member gets its own. The opening " 'result': [" takes 12
  // columns, hence the 12 spaces before the second and third record.
  QTest::newRow("worked example")
      << QByteArray(R"({"result": [{"name": "abcdefghijabcdefghijabcdefghij", "id": 1}, )"
                    R"({"name": "abcdefghijabcdefghijabcdefghij", "id": 2}, )"
                    R"({"name": "abcdefghijabcdefghijabcdefghij", "id": 3}], "msg": "", "code": "200"})")
      << QByteArray("{'code': '200',\n"
                    " 'msg': '',\n"
                    " 'result': [{'id': 1, 'name': 'abcdefghijabcdefghijabcdefghij'},\n"
                    "            {'id': 2, 'name': 'abcdefghijabcdefghijabcdefghij'},\n"
                    "            {'id': 3, 'name': 'abcdefghijabcdefghijabcdefghij'}]}");
  // Single quotes are the rule. Double quotes are taken when the text has an apostrophe but no
  // double quote; with both present, single quotes stay and the apostrophe is escaped.
  QTest::newRow("quote choice") << QByteArray(R"(["it's", "say \"hi\"", "it's \"both\""])")
                                << QByteArray(R"(["it's", 'say "hi"', 'it\'s "both"'])");
  QTest::newRow("escapes and printable test")
      << QByteArray(R"("\\ \t\n\r \u00a0 \u200b \u0007 \ue000 \ud83d\ude00 \u0378 \u2028 ş")")
      << QByteArray(R"('\\ \t\n\r \xa0 \u200b \x07 \ue000 )"
                    "\xF0\x9F\x98\x80"
                    R"( \u0378 \u2028 ş')");
  // The first piece has 75 characters, 78 columns with the parenthesis and both quotes; the next
  // word and its space would make 83.
  QTest::newRow("top-level text breaks inside parentheses")
      << QByteArray(
             R"("Bu uzun bir metin Bu uzun bir metin Bu uzun bir metin Bu uzun bir metin Bu uzun bir metin Bu uzun bir metin ")")
      << QByteArray("('Bu uzun bir metin Bu uzun bir metin Bu uzun bir metin Bu uzun bir metin Bu '\n"
                    " 'uzun bir metin Bu uzun bir metin ')");
  // "{'aciklama': " takes 13 columns, so the further pieces start after 13 spaces. Unlike a
  // top-level text, a member's text gets no parentheses.
  QTest::newRow("member text aligned under its first piece")
      << QByteArray(
             R"({"aciklama": "Bu uzun bir metin, satir sonlarinda kesilir. Bu uzun bir metin, satir sonlarinda kesilir. Bu uzun bir metin, satir sonlarinda kesilir. "})")
      << QByteArray("{'aciklama': 'Bu uzun bir metin, satir sonlarinda kesilir. Bu uzun bir metin, '\n"
                    "             'satir sonlarinda kesilir. Bu uzun bir metin, satir sonlarinda '\n"
                    "             'kesilir. '}");
  // Pieces end only after whitespace, so this line grows to 7 + 100 + 2 = 109 columns.
  QTest::newRow("text without whitespace is never cut") << "{\"k\": \"" + QByteArray(100, 'x') + "\"}"
                                                        << "{'k': '" + QByteArray(100, 'x') + "'}";
  // A text too long for its line is split at its line breaks first, with \r\n kept together and
  // U+2028 counted as a break; only a line that is still too long is then cut between words.
  QTest::newRow("line breaks cut first")
      << QByteArray(
             R"(["satir bir\nsatir iki\r\nsatir uc\u2028son kelime kelime kelime kelime kelime kelime kelime kelime kelime kelime kelime kelime "])")
      << QByteArray("['satir bir\\n'\n"
                    " 'satir iki\\r\\n'\n"
                    " 'satir uc\\u2028'\n"
                    " 'son kelime kelime kelime kelime kelime kelime kelime kelime kelime kelime '\n"
                    " 'kelime kelime ']");
  // The first piece has only apostrophes and takes double quotes, the second has only double
  // quotes and takes single ones. A choice made for the whole text would need escapes.
  QTest::newRow("each piece chooses its quotes")
      << QByteArray(
             R"(["it's it's it's it's it's it's it's it's it's it's it's it's it's it's say \"hi\" say \"hi\" say \"hi\" say \"hi\" say \"hi\" say \"hi\" say \"hi\" say \"hi\" "])")
      << QByteArray("[\"it's it's it's it's it's it's it's it's it's it's it's it's it's it's say \"\n"
                    " '\"hi\" say \"hi\" say \"hi\" say \"hi\" say \"hi\" say \"hi\" say \"hi\" say \"hi\" ']");
  // The last element must share its line with the three brackets that close the lists around it,
  // so their width counts when deciding whether to break.
  QTest::newRow("allowance for closing brackets")
      << QByteArray(R"([[["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1]]])")
      << QByteArray("[[['aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa',\n"
                    "   1]]]");
  // 2 columns for the opening, 73 for the text, 1 for its quote, 2 for the comma and space, 1 for
  // the digit and 1 for the bracket make 80, which still fits.
  QTest::newRow("exactly 80 columns, ending in a one-digit number") << "[\"" + QByteArray(73, 'x') + "\", 1]"
                                                                    << "['" + QByteArray(73, 'x') + "', 1]";
  // An integer -0 loses its sign while the float keeps it, 1E400 exceeds a double and becomes inf,
  // and exponents get at least two digits.
  QTest::newRow("numbers") << QByteArray("[10, 10.0, 1E400, -0, -0.0, 1e16, 0.0001, 1e-5]")
                           << QByteArray("[10, 10.0, inf, 0, -0.0, 1e+16, 0.0001, 1e-05]");
}

void TestReplyFormat::layout() {
  QFETCH(QByteArray, json);
  QFETCH(QByteArray, text);
  QCOMPARE(::layout(json), text);
  // Written in pieces, the same text.
  std::string pieces;
  formatReplyTo(readJsonReply(std::string_view(json.data(), json.size())),
                [&pieces](std::string_view piece) { pieces += piece; });
  QCOMPARE(QByteArray::fromStdString(pieces), text);
}

void TestReplyFormat::depthLimit() {
  // Exactly the limit is accepted. Lists holding a single list have no place to break, so the text
  // equals the input at any length.
  QByteArray ok = QByteArray(kReplyLayoutMaxDepth, '[') + QByteArray(kReplyLayoutMaxDepth, ']');
  QCOMPARE(::layout(ok), ok);
  QByteArray deep = QByteArray(kReplyLayoutMaxDepth + 1, '[') + QByteArray(kReplyLayoutMaxDepth + 1, ']');
  QVERIFY_THROWS_EXCEPTION(WsFailure, ::layout(deep));
  // Written in pieces: the failure comes before the first piece, also after much text.
  QByteArray wide = "[" + QByteArray(200000, '1').replace("11", "1,") + deep + "]";
  // The 200000 ones became 100000 elements "1,", with the list that is too deep after them; none
  // of those elements may reach the callback.
  std::string written;
  QVERIFY_THROWS_EXCEPTION(WsFailure, formatReplyTo(readJsonReply(std::string_view(wide.data(), wide.size())),
                                                    [&written](std::string_view piece) { written += piece; }));
  QVERIFY(written.empty());
}

#endif

QTEST_APPLESS_MAIN(TestReplyFormat)
#include "test_replyformat.moc"
