// The layout of a reply read a batch of records at a time: the same text as the layout of the whole tree,
// and the replies it leaves to be read whole.
#include "common/failure.h"
#include "values/replyformat.h"
#include "values/replyoutline.h"
#include "values/replyreader.h"

#include <QTest>

#include <string>

namespace {

// n records alike, each with a few kinds of values; `filler` lengthens each.
std::string records(int n, const std::string &filler = "") {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i)
      out += ", ";
    // Values differ by record: for i = 60, 60 * 17 % 1000 is 20, so bakiye is 20.5, and aktif is
    // false because 60 is a multiple of three. The list in adresler puts brackets inside each
    // record.
    out += R"({"kodu": "C)" + std::to_string(100000 + i) + R"(", "unvan": "Yılmaz Tekstil )" + filler +
           R"(", "bakiye": )" + std::to_string(i * 17 % 1000) + ".5" + R"(, "aktif": )" + (i % 3 ? "true" : "false") +
           R"(, "adresler": [{"il": "İzmir", "posta_kodu": ")" + std::to_string(35000 + i) + R"("}]})";
  }
  return out + "]";
}

std::string envelope(const std::string &list) { return R"({"code": "200", "msg": "", "result": )" + list + "}"; }

// Outlined: find() gives an outline and the layout from it succeeds. NotOutlined: find() gives
// nothing. NeedsWhole: find() gives an outline, but laying it out throws ReplyLayoutNeedsWhole
// because of something inside the list.
enum class Outcome { Outlined, NotOutlined, NeedsWhole };

} // namespace

// Lets QTest store the enum in a column and fetch it again; it has to stand outside any namespace
// and before the first use in addColumn.
Q_DECLARE_METATYPE(Outcome)

class TestReplyOutline : public QObject {
  Q_OBJECT

private slots:
  void sameLayout_data();
  void sameLayout();
};

void TestReplyOutline::sameLayout_data() {
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<Outcome>("outcome");
  // fromStdString copies the text, so a row does not depend on the temporary strings it was built
  // from.
  auto row = [](const char *name, const std::string &json, Outcome outcome) {
    QTest::newRow(name) << QByteArray::fromStdString(json) << outcome;
  };
  row("records in an envelope", envelope(records(40)), Outcome::Outlined);
  // The output begins with code, which the input holds after the list, and ends with zz, so
  // members on both sides of the list must find their sorted places.
  row("the list before the keys that sort first", R"({"result": )" + records(40) + R"(, "code": "200", "zz": [1, 2]})",
      Outcome::Outlined);
  row("the root is the list", records(40), Outcome::Outlined);
  row("the list in objects in objects", R"({"data": {"page": {"rows": )" + records(40) + R"(}}, "code": 1})",
      Outcome::Outlined);
  row("the longer of two lists", R"({"a": )" + records(40) + R"(, "b": )" + records(50, "uzun") + "}",
      Outcome::Outlined);
  row("several batches", envelope(records(4000, std::string(60, 'x'))), Outcome::Outlined);
  row("a byte order mark", "\xEF\xBB\xBF" + envelope(records(40)), Outcome::Outlined);
  // Brackets, braces, commas and escaped quotes inside the strings must not be taken for structure
  // when the list is divided into elements.
  std::string kinds = R"({"r": [1, "x]\"},", [1, [2, {"a": "}"}]], {}, [], null, true, false, -1.5e3, "\\", )"
                      R"("\\\"", 12345678901234567890123, {"k": {"l": [null]}})";
  // 13 elements of mixed kinds and 30 numbers make 43, more than the 31 that a row below shows to
  // be too few.
  for (int i = 0; i < 30; ++i)
    kinds += ", " + std::to_string(i);
  row("elements of every kind", kinds + "]}", Outcome::Outlined);
  row("a short list", envelope(records(31)), Outcome::NotOutlined);
  // The last value of a repeated key counts, so the long list is not part of the tree at all.
  row("a key twice on the way", R"({"result": )" + records(40) + R"(, "result": []})", Outcome::NotOutlined);
  row("an escaped key on the way", R"({"res\u0075lt": )" + records(40) + "}", Outcome::NotOutlined);
  // The long list is an element of the root list here, not a member of an object.
  row("a list in a list", "[" + records(40) + ", 1]", Outcome::NotOutlined);
  row("unbalanced brackets", R"({"result": )" + records(40) + "]", Outcome::NotOutlined);
  row("something after the reply", envelope(records(40)) + " x", Outcome::NotOutlined);
  std::string malformedInList = records(40);
  // Inserting at size() - 1 puts the record just before the closing bracket. The brackets stay
  // balanced, so the outline is found and the fault shows only when the records are read.
  malformedInList.insert(malformedInList.size() - 1, R"(, {"a": tru})");
  row("a malformed record", envelope(malformedInList), Outcome::NeedsWhole);
  std::string trailingComma = records(40);
  trailingComma.insert(trailingComma.size() - 1, ",");
  row("a comma after the last record", envelope(trailingComma), Outcome::NeedsWhole);
  // The missing comma lies outside the list, so find() itself already declines.
  row("a malformed envelope", R"({"code": "200" "result": )" + records(40) + "}", Outcome::NotOutlined);
  // 39 empty lists, then one nested 1100 levels deep as the last element.
  std::string deep = "[";
  for (int i = 0; i < 40; ++i)
    deep += (i ? ", " : "") + std::string(i == 39 ? 1100 : 1, '[') + std::string(i == 39 ? 1100 : 1, ']');
  row("a record nested too deep for the layout", envelope(deep + "]"), Outcome::NeedsWhole);
}

void TestReplyOutline::sameLayout() {
  QFETCH(QByteArray, json);
  QFETCH(Outcome, outcome);
  const std::string_view reply(json.data(), std::size_t(json.size()));
  // The outline is used together with the same view of the reply, whose bytes json keeps alive to
  // the end of the function.
  std::optional<ReplyOutline> outline = ReplyOutline::find(reply, 64);
  QCOMPARE(outline.has_value(), outcome != Outcome::NotOutlined);
  if (!outline)
    return;
  std::string text;
  std::size_t lastRead = 0;
  // The first callback must be given strictly rising positions; the second collects the text. As a
  // lambda, the same call serves the rows that must throw and those that must succeed.
  auto laidOut = [&] {
    formatOutlinedReplyTo(
        reply, *outline,
        [&](std::size_t read) {
          QVERIFY(read > lastRead);
          lastRead = read;
        },
        [&](std::string_view piece) { text.append(piece); });
  };
  if (outcome == Outcome::NeedsWhole) {
    QVERIFY_THROWS_EXCEPTION(ReplyLayoutNeedsWhole, laidOut());
    return;
  }
  laidOut();
  // Reading and laying out the whole reply at once gives the reference text.
  const WsValue whole = readJsonReply(reply);
  QCOMPARE(QByteArray::fromStdString(text), QByteArray::fromStdString(formatReply(whole)));
  QVERIFY(lastRead < reply.size());
  // The tree with placeholders counts the records as the whole tree does.
  const WsValue counted = outline->takeTreeWithPlaceholders();
  // Walks from the root through members that are objects, with a stack of its own instead of
  // recursion. Lists are measured but not entered, so the lists inside records do not count. A
  // root that is a list is measured first and pushed as well, so members() is called on it too.
  const auto longestList = [](const WsValue &tree) {
    std::size_t longest = tree.kind() == WsValue::Kind::List ? tree.elements().size() : 0;
    std::vector<const WsValue *> objects{&tree};
    while (!objects.empty()) {
      const WsValue *object = objects.back();
      objects.pop_back();
      for (const auto &member : object->members()) {
        if (member.second.kind() == WsValue::Kind::List)
          longest = std::max(longest, member.second.elements().size());
        if (member.second.kind() == WsValue::Kind::Object)
          objects.push_back(&member.second);
      }
    }
    return longest;
  };
  // For the row with lists of 40 and 50 records, both trees must give 50.
  QCOMPARE(longestList(counted), longestList(whole));
}

QTEST_APPLESS_MAIN(TestReplyOutline)
#include "test_replyoutline.moc"
