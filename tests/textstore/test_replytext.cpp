// ReplyText: the line index, UTF-16 columns and positions, repair of ill-formed bytes, exact extraction,
// and indexing in pieces with progress and cancellation.
#include "textstore/replytext.h"

#include <QByteArrayList>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

std::string bytes(const QByteArray &text) { return text.toStdString(); }

// Copies each view from line(i) into an owned array, so a whole text can be compared with a table
// row in one step. The rows hold lines without their line feed.
QByteArrayList linesOf(const ReplyText &text) {
  QByteArrayList lines;
  for (std::size_t i = 0; i < text.lineCount(); ++i) {
    const std::string_view line = text.line(i);
    lines.append(QByteArray(line.data(), qsizetype(line.size())));
  }
  return lines;
}

// Lines of varying length, some of them with Turkish letters and characters outside the BMP, so that
// byte offsets, UTF-16 columns and checkpoints all differ.
std::string mixedText(std::size_t minimumBytes) {
  // The fourth piece is empty, so a line may take several pieces and still be short. The Turkish
  // letters take two bytes and one UTF-16 unit each, the emoji four bytes and two units.
  static const char *const pieces[] = {"'code' : '200',", "şğüçöıİ", "😀x", "", "    'ad' : 'Çağrı',", "a"};
  std::string text;
  for (std::size_t i = 0; text.size() < minimumBytes; ++i) {
    for (std::size_t k = 0; k < i % 7; ++k)
      text += pieces[(i + k) % 6];
    text += '\n';
  }
  return text;
}

// Line starts split the naive way.
std::vector<std::size_t> naiveLineStarts(const std::string &text) {
  // The 0 stands for the first line, which exists even in an empty text. A final line feed adds a
  // start equal to the text's size: "abc\n" gives 0 and 4.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n')
      starts.push_back(i + 1);
  }
  return starts;
}

} // namespace

// Most tests come in pairs: the slot ending in _data fills a table and the slot of the same name
// runs once for each row. A ReplyText is made in three ways here, by the constructor, by build
// with progress and cancellation, and by ReplyTextIndexer while the text is still growing. The
// later tests compare the last two with a naive split or with the constructor's result, so a
// change to the indexing has to keep all three in step.
class TestReplyText : public QObject {
  Q_OBJECT

private slots:
  void lines_data();
  void lines();
  void repair_data();
  void repair();
  void columns_data();
  void columns();
  void positionsAgreeWithUtf16();
  void textBetween_data();
  void textBetween();
  void piecesGiveTheSameIndex_data();
  void piecesGiveTheSameIndex();
  void cancellation_data();
  void cancellation();
  void lineStartsPastFourGiB();
  void indexerFollowingTheWriter_data();
  void indexerFollowingTheWriter();
};

void TestReplyText::lines_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArrayList>("lines");
  // The index of the longest line, not its length: in the row "empty lines between" it is 3, the
  // line "bb".
  QTest::addColumn<int>("longest");

  // Even an empty text has one line, so the line count never falls to 0 and the last line can
  // always be asked for.
  QTest::newRow("empty") << QByteArray() << QByteArrayList{""} << 0;
  QTest::newRow("one line without final line feed") << QByteArray("abc") << QByteArrayList{"abc"} << 0;
  QTest::newRow("final line feed gives an empty last line") << QByteArray("abc\n") << QByteArrayList{"abc", ""} << 0;
  QTest::newRow("only a line feed") << QByteArray("\n") << QByteArrayList{"", ""} << 0;
  QTest::newRow("empty lines between") << QByteArray("a\n\n\nbb") << QByteArrayList{"a", "", "", "bb"} << 3;
  // "ab" and "cd" are both two bytes long. A later line has to be strictly longer to take over, so
  // index 0 stays.
  QTest::newRow("longest is the first of equals") << QByteArray("ab\ncd\ne") << QByteArrayList{"ab", "cd", "e"} << 0;
  QTest::newRow("longest counted in bytes") << QByteArray("abc\nçş") << QByteArrayList{"abc", "çş"} << 1;
  // The layout never writes a carriage return unescaped; one in other text stays a character.
  QTest::newRow("carriage return is no break") << QByteArray("a\r\nb\rc") << QByteArrayList{"a\r", "b\rc"} << 1;
  QTest::newRow("multi-byte characters") << QByteArray("'msg' : 'Kayıt bulunamadı',\n😀\n")
                                         << QByteArrayList{"'msg' : 'Kayıt bulunamadı',", "😀", ""} << 0;
}

void TestReplyText::lines() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArrayList, lines);
  QFETCH(int, longest);
  const ReplyText reply(bytes(text));
  QCOMPARE(linesOf(reply), lines);
  QCOMPARE(reply.lineCount(), std::size_t(lines.size()));
  QCOMPARE(reply.longestLine(), std::size_t(longest));
  QCOMPARE(QByteArray::fromStdString(std::string(reply.text())), text);
  QCOMPARE(reply.endPoint(), (TextPoint{std::size_t(lines.size() - 1), std::size_t(lines.last().size())}));
}

void TestReplyText::repair_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("kept");

  // U+FFFD, the replacement character, as its three UTF-8 bytes.
  const QByteArray fffd("\xEF\xBF\xBD");
  QTest::newRow("well-formed stays") << QByteArray("aç😀\n") << QByteArray("aç😀\n");
  QTest::newRow("stray continuation byte") << QByteArray("a\x80z") << "a" + fffd + "z";
  // Neither byte can begin a well-formed sequence, so they are not taken together: two bytes give
  // two replacements.
  QTest::newRow("byte that starts nothing") << QByteArray("\xC0\xFF") << fffd + fffd;
  // F0 9F 98 is a correct beginning of a four-byte character, so the three bytes count as one
  // mistake. The line feed that cuts it is kept and still ends the line.
  QTest::newRow("cut sequence is one replacement") << QByteArray("\xF0\x9F\x98\nx") << fffd + "\nx";
  QTest::newRow("cut at the end") << QByteArray("ab\xE2\x82") << "ab" + fffd;
  // After ED only 80 to 9F may follow, so A0 does not continue it. ED is replaced alone, and A0
  // and 80 are then stray continuation bytes: three replacements in all.
  QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << fffd + fffd + fffd;
  // E0 needs A0 to BF as its second byte. With 80 there, the three bytes fail one by one, as in
  // the row above.
  QTest::newRow("overlong form") << QByteArray("\xE0\x80\xAF") << fffd + fffd + fffd;
  // The bad byte lies in the second piece, at offset kIndexPieceBytes + 5. One byte grows to three
  // there, so the line start after it has to be counted in the mended text, not in the input.
  QTest::newRow("past the first piece") << QByteArray(qsizetype(ReplyText::kIndexPieceBytes) + 5, 'a') + "\xFF\nb"
                                        << QByteArray(qsizetype(ReplyText::kIndexPieceBytes) + 5, 'a') + fffd + "\nb";
  // A character cut by the edge of a piece is whole, not ill-formed.
  QTest::newRow("character across the edge of a piece")
      << QByteArray(qsizetype(ReplyText::kIndexPieceBytes) - 2, 'a') + "😀\n"
      << QByteArray(qsizetype(ReplyText::kIndexPieceBytes) - 2, 'a') + "😀\n";
}

void TestReplyText::repair() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, kept);
  const ReplyText reply(bytes(text));
  // text() gives the mended bytes. Offsets, lines and positions refer to these and not to what was
  // passed in.
  QCOMPARE(QByteArray::fromStdString(std::string(reply.text())), kept);
  QCOMPARE(reply.lineCount(), std::size_t(kept.count('\n') + 1));
  // A replacement is three bytes but one UTF-16 unit: "a\x80z" is kept as five bytes and ends at
  // position 3.
  QCOMPARE(reply.characterPosition(reply.endPoint()), std::uint64_t(QString::fromUtf8(kept).size()));
}

void TestReplyText::columns_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<int>("byte");
  QTest::addColumn<int>("column");
  // The byte that the column leads back to. It differs from the byte asked for where that one lies
  // inside a character or past the end.
  QTest::addColumn<int>("byteOfColumn");

  // a: 1 byte, ç: 2 bytes, 😀: 4 bytes and two UTF-16 units, b: 1 byte.
  const QByteArray line("aç😀b");
  // The characters start at bytes 0, 1, 3 and 7 and the line ends at 8. The matching columns are
  // 0, 1, 2, 4 and 5.
  QTest::newRow("start") << line << 0 << 0 << 0;
  QTest::newRow("after a") << line << 1 << 1 << 1;
  QTest::newRow("inside ç counts as its start") << line << 2 << 1 << 1;
  QTest::newRow("after ç") << line << 3 << 2 << 3;
  // The emoji covers bytes 3 to 6. Byte 5 falls back to its start, column 2, so no column ever
  // points between the two halves of the pair.
  QTest::newRow("inside the pair counts as its start") << line << 5 << 2 << 3;
  QTest::newRow("after the pair") << line << 7 << 4 << 7;
  QTest::newRow("end") << line << 8 << 5 << 8;
  // A byte past the end is clamped to the line's length, 8, and not carried into the next line.
  QTest::newRow("past the end") << line << 20 << 5 << 8;
}

void TestReplyText::columns() {
  QFETCH(QByteArray, line);
  QFETCH(int, byte);
  QFETCH(int, column);
  QFETCH(int, byteOfColumn);
  // The line under test is the second one, so that its start is not the text's start.
  const ReplyText reply("x\n" + bytes(line) + "\ny");
  QCOMPARE(reply.columnOfByte(1, std::size_t(byte)), std::size_t(column));
  QCOMPARE(reply.byteOfColumn(1, reply.columnOfByte(1, std::size_t(byte))), std::size_t(byteOfColumn));
  QCOMPARE(reply.lineColumns(1), std::size_t(QString::fromUtf8(line).size()));
}

void TestReplyText::positionsAgreeWithUtf16() {
  // More lines than a few checkpoints hold; every line start and end and a column inside each line
  // must give the position a text cursor over the UTF-16 text would have, and back.
  const std::string text = mixedText(20000);
  const ReplyText reply(text);
  const QString utf16 = QString::fromUtf8(text);
  // Guards the test itself: with fewer lines the positions would not have to be found across
  // several checkpoints.
  QVERIFY(reply.lineCount() > 3 * ReplyText::kLinesPerCheckpoint);
  qsizetype lineStart = 0;
  for (std::size_t line = 0; line < reply.lineCount(); ++line) {
    // The last line has no line feed after it, so its end is the end of the text.
    const qsizetype lineEnd = utf16.indexOf(u'\n', lineStart) < 0 ? utf16.size() : utf16.indexOf(u'\n', lineStart);
    const std::size_t lineBytes = reply.line(line).size();
    // The middle byte may fall inside a character. In "şğüçöıİ", 14 bytes long, byte 7 is the
    // second half of "ç", so it counts as column 3 and leads back to byte 6. The checks below
    // therefore compare with byteOfColumn and not with the byte itself.
    for (const std::size_t byte : {std::size_t(0), lineBytes / 2, lineBytes}) {
      const std::size_t column = reply.columnOfByte(line, byte);
      const std::uint64_t position = reply.characterPosition({line, byte});
      QCOMPARE(position, std::uint64_t(lineStart + qsizetype(column)));
      QVERIFY(position <= std::uint64_t(lineEnd));
      QCOMPARE(reply.pointOfCharacter(position), (TextPoint{line, reply.byteOfColumn(line, column)}));
      // The UTF-16 text up to that position is the UTF-8 text up to that point.
      QCOMPARE(utf16.left(qsizetype(position)).toUtf8().size(),
               qsizetype(reply.lineStart(line) + reply.byteOfColumn(line, column)));
    }
    // Steps over the line feed, which takes one position in the UTF-16 text but belongs to no
    // line's columns.
    lineStart = lineEnd + 1;
  }
  QCOMPARE(reply.characterPosition(reply.endPoint()), std::uint64_t(utf16.size()));
  // A position past the end gives the end point and not an invalid one.
  QCOMPARE(reply.pointOfCharacter(std::uint64_t(utf16.size()) + 10), reply.endPoint());
}

void TestReplyText::textBetween_data() {
  QTest::addColumn<int>("fromLine");
  QTest::addColumn<int>("fromByte");
  QTest::addColumn<int>("toLine");
  QTest::addColumn<int>("toByte");
  QTest::addColumn<QByteArray>("expected");

  // Lines: "'code' : '200',", "'msg' : 'Başarılı',", "😀", ""
  QTest::newRow("nothing") << 1 << 3 << 1 << 3 << QByteArray();
  QTest::newRow("inside one line") << 0 << 1 << 0 << 5 << QByteArray("code");
  QTest::newRow("across a line break") << 0 << 10 << 1 << 5 << QByteArray("200',\n'msg'");
  // The same two points in the other order: the ends are put in order first, so a selection
  // dragged upwards gives the same text.
  QTest::newRow("backwards gives the same") << 1 << 5 << 0 << 10 << QByteArray("200',\n'msg'");
  QTest::newRow("multi-byte characters whole") << 1 << 8 << 2 << 4 << QByteArray("'Başarılı',\n😀");
  QTest::newRow("byte past a line's end is its end") << 0 << 99 << 1 << 0 << QByteArray("\n");
  QTest::newRow("whole text") << 0 << 0 << 3 << 0 << QByteArray("'code' : '200',\n'msg' : 'Başarılı',\n😀\n");
}

void TestReplyText::textBetween() {
  QFETCH(int, fromLine);
  QFETCH(int, fromByte);
  QFETCH(int, toLine);
  QFETCH(int, toByte);
  QFETCH(QByteArray, expected);
  const ReplyText reply("'code' : '200',\n'msg' : 'Başarılı',\n😀\n");
  // The result is a view, so the reply is a named variable that lives until the comparison below
  // has copied the bytes.
  const std::string_view got =
      reply.textBetween({std::size_t(fromLine), std::size_t(fromByte)}, {std::size_t(toLine), std::size_t(toByte)});
  QCOMPARE(QByteArray(got.data(), qsizetype(got.size())), expected);
}

void TestReplyText::piecesGiveTheSameIndex_data() {
  QTest::addColumn<int>("pieces");
  QTest::newRow("within one piece") << 0;
  QTest::newRow("over several pieces") << 3;
}

void TestReplyText::piecesGiveTheSameIndex() {
  QFETCH(int, pieces);
  // The 1000 bytes and the rest of the last line make a final, partial piece. With 3 that is three
  // full pieces and a part, hence pieces + 1 reports below.
  const std::string text = mixedText(std::size_t(pieces) * ReplyText::kIndexPieceBytes + 1000);
  std::vector<std::size_t> reported;
  IndexControl control;
  control.progress = [&](std::size_t done, std::size_t total) {
    // A failing comparison returns from the lambda alone. It marks the test as failed, but the
    // indexing goes on.
    QCOMPARE(total, text.size());
    reported.push_back(done);
  };
  const std::optional<ReplyText> reply = ReplyText::build(text, control);
  // No cancellation flag is set in the control, so an empty result would be an error here.
  QVERIFY(reply);
  const std::vector<std::size_t> starts = naiveLineStarts(text);
  QCOMPARE(reply->lineCount(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i)
    QCOMPARE(reply->lineStart(i), starts[i]);
  QCOMPARE(reply->text(), std::string_view(text));
  QCOMPARE(reply->textBetween({0, 0}, reply->endPoint()), std::string_view(text));
  // One report for each piece, the partial last one included. The last report must reach the full
  // size, so that a progress display ends complete.
  QCOMPARE(reported.size(), std::size_t(pieces + 1));
  QVERIFY(std::is_sorted(reported.begin(), reported.end()));
  QCOMPARE(reported.back(), text.size());
}

void TestReplyText::cancellation_data() {
  QTest::addColumn<int>("cancelAfterPieces");
  QTest::newRow("before it starts") << 0;
  QTest::newRow("after the first piece") << 1;
  QTest::newRow("after the second piece") << 2;
}

void TestReplyText::cancellation() {
  QFETCH(int, cancelAfterPieces);
  // In the row with 0 the flag is already up when build is called, so not even the first piece may
  // be indexed.
  std::atomic<bool> cancelled = cancelAfterPieces == 0;
  int piecesDone = 0;
  IndexControl control;
  control.cancelled = &cancelled;
  control.progress = [&](std::size_t, std::size_t) {
    // Progress is reported after a piece is done, so raising the flag here must stop the work
    // before the next piece.
    if (++piecesDone == cancelAfterPieces)
      cancelled = true;
  };
  // Four pieces' worth of text leaves work to do after the second piece, the latest point at which
  // a row cancels.
  const std::optional<ReplyText> reply = ReplyText::build(mixedText(4 * ReplyText::kIndexPieceBytes), control);
  QVERIFY(!reply);
  // No piece is indexed once the flag is seen.
  QCOMPARE(piecesDone, cancelAfterPieces);
}

// Offsets of a text over 4 GiB, without such a text: kept in 32 bits plus the lines where they wrap.
void TestReplyText::lineStartsPastFourGiB() {
  // Needs a 64-bit size_t: the shift is not valid for a 32-bit one.
  constexpr std::size_t G4 = std::size_t(1) << 32;
  // The low 32 bits run 0, 10, 2^32 - 1, 0, 5, 1, 7. The last step goes up from 1 to 7 although it
  // crosses a multiple of 4 GiB, so a wrap cannot be recognized from a falling low half alone.
  const std::vector<std::size_t> offsets{0, 10, G4 - 1, G4, G4 + 5, 2 * G4 + 1, 3 * G4 + 7};
  LineStarts starts;
  // Starts at 1 because a new LineStarts already holds the 0 of the first line. Six calls give the
  // seven entries compared below.
  for (std::size_t i = 1; i < offsets.size(); ++i)
    starts.push_back(offsets[i]);
  QCOMPARE(starts.size(), offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i)
    QCOMPARE(starts[i], offsets[i]);
  QCOMPARE(starts.back(), offsets.back());
  // Values just before, on and just after the starts. A start equal to the offset does not count
  // as after it: 9 gives index 1 and 10 gives 2. Past the last start, as with 5 * G4, the answer
  // is the number of starts, 7.
  for (std::size_t offset : {std::size_t(0), std::size_t(9), std::size_t(10), G4 - 2, G4, G4 + 4, G4 + 5, 2 * G4,
                             3 * G4 + 6, 3 * G4 + 7, 5 * G4}) {
    const auto expected = std::size_t(std::upper_bound(offsets.begin(), offsets.end(), offset) - offsets.begin());
    QCOMPARE(starts.firstAfter(offset), expected);
  }
}

void TestReplyText::indexerFollowingTheWriter_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("step");     // bytes between two calls of indexUpTo; 0: none
  QTest::addColumn<bool>("moving");  // the text lies somewhere else at each call
  QTest::addColumn<int>("expected"); // the size the indexer is told to expect
  // At least 3 MiB, so steps of one megabyte give several calls and usually leave a rest for
  // finish.
  const QByteArray mixed = QByteArray::fromStdString(mixedText(3 << 20));
  QTest::newRow("told every megabyte") << mixed << (1 << 20) << false << int(mixed.size());
  QTest::newRow("moved between calls") << mixed << (1 << 20) << true << int(mixed.size());
  // The expected size is only a hint: a text far longer than 1000 bytes must give the same index.
  QTest::newRow("longer than expected") << mixed << (1 << 20) << false << 1000;
  QTest::newRow("told nothing") << mixed << 0 << false << int(mixed.size());
  // A call whose end cuts a character, or ill-formed bytes: the text is indexed anew, mended.
  QTest::newRow("an end inside a character") << QByteArray::fromStdString(mixedText(20000)) << 7 << false << 20000;
  // The text is 13 bytes. With a step of 2, the call up to byte 4 ends between FF and FE, and the
  // one up to byte 10 ends inside the encoded surrogate.
  QTest::newRow("ill-formed bytes") << QByteArray("a\nb\xff\xfe c\n\xed\xa0\x80\nd") << 2 << false << 10;
}

void TestReplyText::indexerFollowingTheWriter() {
  QFETCH(QByteArray, text);
  QFETCH(int, step);
  QFETCH(bool, moving);
  QFETCH(int, expected);
  const std::string whole = text.toStdString();
  ReplyTextIndexer indexer{std::size_t(expected)};
  std::string elsewhere;
  // The ends grow and stay below the full size, so the last bytes are always left to finish. A
  // step of 0 skips the loop, and finish then indexes the whole text.
  for (std::size_t end = std::size_t(step); step > 0 && end < whole.size(); end += std::size_t(step)) {
    if (moving) {
      // The buffer of the call before is gone after this, so the indexer may carry offsets from
      // one call to the next but no pointers.
      elsewhere = std::string(whole, 0, end); // a new allocation each time
      indexer.indexUpTo(elsewhere.data(), end);
    } else {
      indexer.indexUpTo(whole.data(), end);
    }
  }
  const std::optional<ReplyText> followed = indexer.finish(whole, {});
  QVERIFY(followed);
  // The same text indexed in one go is the reference. It mends ill-formed bytes too, so the
  // comparison holds for those rows as well.
  const ReplyText atOnce(whole);
  QCOMPARE(followed->text(), atOnce.text());
  QCOMPARE(followed->lineCount(), atOnce.lineCount());
  for (std::size_t line = 0; line < atOnce.lineCount(); ++line) {
    QCOMPARE(followed->lineStart(line), atOnce.lineStart(line));
    if (line % 61 == 0)
      QCOMPARE(followed->characterPosition({line, 0}), atOnce.characterPosition({line, 0}));
  }
  QCOMPARE(followed->longestLine(), atOnce.longestLine());
  QCOMPARE(followed->endPoint(), atOnce.endPoint());
}

QTEST_APPLESS_MAIN(TestReplyText)
#include "test_replytext.moc"
