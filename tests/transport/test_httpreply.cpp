// What the window is told about a reply it cannot read: the rule for "not JSON" and the printable start.
#include "common/printable.h"
#include "wsclient/httpreply.h"

#include <QTest>

// The tables below have std::string columns, and addColumn and QFETCH pass their values through
// Qt's meta type system.
Q_DECLARE_METATYPE(std::string)

namespace {
QString fromUtf8(const std::string &text) { return QString::fromStdString(text); }
} // namespace

// Checks three steps of handling a body: looksLikeJson judges its beginning, printableStart makes
// a short quotable excerpt, and readReplyBody either returns the parsed value or throws a
// WsFailure with a Turkish text for the user and an English description. printableText is tested
// beside them because it treats control characters differently: it writes them as visible escapes,
// while printableStart puts a space or U+FFFD in their place.
class HttpReplyTest : public QObject {
  Q_OBJECT

private slots:
  void printableServerText_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("expected");
    QTest::newRow("plain and Turkish letters stay") << std::string("Şube bulunamadı") << std::string("Şube bulunamadı");
    // The literal is split because a hex escape takes as many hex digits as follow: "\x07b" would
    // be read as one escape.
    QTest::newRow("ESC and BEL") << std::string("a\x1b[2J\x07"
                                                "b")
                                 << std::string("a\\x1b[2J\\x07b");
    // Line breaks and tabs are escaped like other control characters, so the result stays on one
    // line.
    QTest::newRow("line breaks and tab") << std::string("a\r\n\tb") << std::string("a\\x0d\\x0a\\x09b");
    QTest::newRow("DEL") << std::string("a\x7f") << std::string("a\\x7f");
    // C2 9B is well-formed UTF-8 for U+009B, so it is shown as one code point. Bytes that do not
    // decode are shown one by one as \x, as in the row with FF and C3.
    QTest::newRow("C1 control (CSI)") << std::string("a\xc2\x9b"
                                                     "31m")
                                      << std::string("a\\u009b31m");
    // U+00A0 is the first character after the C1 range 80 to 9F, so it marks the upper edge of
    // what is escaped.
    QTest::newRow("no-break space stays") << std::string("a\xc2\xa0"
                                                         "b")
                                          << std::string("a\xc2\xa0"
                                                         "b");
    QTest::newRow("bytes that are not UTF-8") << std::string("a\xff\xc3") << std::string("a\\xff\\xc3");
    QTest::newRow("encoded surrogate") << std::string("\xed\xa0\x80") << std::string("\\xed\\xa0\\x80");
    // Of 250 characters the first 200 stay, 150 "x" and 50 "y". The ellipsis comes on top of the
    // 200.
    QTest::newRow("cut at 200 characters")
        << std::string(150, 'x') + std::string(100, 'y') << std::string(150, 'x') + std::string(50, 'y') + "…";
    QTest::newRow("exactly 200 characters") << std::string(200, 'x') << std::string(200, 'x');
    // The text has 201 characters. The first ESC is the 200th and is written out in full, the
    // second is cut. The limit counts characters of the input, so the result can be longer than
    // 200.
    QTest::newRow("escapes count as one character")
        << std::string(199, 'x') + "\x1b\x1b" << std::string(199, 'x') + "\\x1b…";
  }
  void printableServerText() {
    QFETCH(std::string, text);
    QFETCH(std::string, expected);
    QCOMPARE(printableText(text), expected);
  }

  void looksLikeJson_data() {
    QTest::addColumn<std::string>("body");
    QTest::addColumn<bool>("expected");
    QTest::newRow("object") << std::string(R"({"code": "200"})") << true;
    QTest::newRow("list after blanks") << std::string("\r\n\t [1]") << true;
    // Only the beginning is judged. Broken JSON must still pass here, so that the JSON reader can
    // report where it fails.
    QTest::newRow("broken object") << std::string("{\"code\": ") << true;
    QTest::newRow("after a UTF-8 byte order mark") << std::string("\xEF\xBB\xBF{}") << true;
    // The length is given because the text contains zero bytes, at the first of which a plain
    // literal would end.
    QTest::newRow("UTF-16 little-endian") << std::string("\xFF\xFE{\0}\0", 6) << true;
    QTest::newRow("UTF-16 big-endian without a mark") << std::string("\0[\0]", 4) << true;
    QTest::newRow("HTML page") << std::string("<!DOCTYPE html><html></html>") << false;
    QTest::newRow("empty") << std::string() << false;
    QTest::newRow("only blanks") << std::string(" \r\n") << false;
    QTest::newRow("plain text") << std::string("OK") << false;
    // A string alone is valid JSON, but only a body starting like an object or a list counts here.
    QTest::newRow("a JSON text alone") << std::string("\"yes\"") << false;
  }
  void looksLikeJson() {
    QFETCH(std::string, body);
    QFETCH(bool, expected);
    // The leading :: is needed: inside the class the plain name means this slot, not the function
    // under test.
    QCOMPARE(::looksLikeJson(body), expected);
  }

  void printableStart_data() {
    QTest::addColumn<std::string>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("line breaks and indentation become one space")
        << std::string("<html>\r\n  <head>\n\t<title>Hata</title>") << "<html> <head> <title>Hata</title>";
    QTest::newRow("leading and trailing blanks dropped") << std::string("\n\n  abc \r\n") << "abc";
    QTest::newRow("Unicode line separators") << std::string("a\u2028b\u2029c\u0085d") << "a b c d";
    // Only the control character itself is replaced, so the rest of the escape sequence, "[0m",
    // stays as text.
    QTest::newRow("control characters") << std::string("a\x01"
                                                       "b\x7f"
                                                       "c\x1b[0m")
                                        << "a\uFFFDb\uFFFDc\uFFFD[0m";
    QTest::newRow("Turkish letters stay") << std::string("Çalışma sürüyor") << "Çalışma sürüyor";
    QTest::newRow("a byte of another code page") << std::string("Bak\xFDm") << "Bak\uFFFDm";
    QTest::newRow("a sequence cut at the end") << std::string("ab\xC5") << "ab\uFFFD";
    // The three bytes of the surrogate give a single replacement here.
    QTest::newRow("an encoded surrogate") << std::string("a\xED\xA0\x80z") << "a\uFFFDz";
    QTest::newRow("byte order mark dropped") << std::string("\xEF\xBB\xBFok") << "ok";
    QTest::newRow("exactly 200 characters") << std::string(200, 'a') << QString(200, 'a');
    // Blanks at the end are dropped and do not count as cut text, so there is no ellipsis.
    QTest::newRow("blanks after 200 characters") << std::string(200, 'a') + "\r\n" << QString(200, 'a');
    // The two line feeds become one space, the 200th character, and "bc" is cut off. The space
    // left at the end goes too, so the ellipsis follows the last "a" directly.
    QTest::newRow("more than 200 characters") << std::string(199, 'a') + "\n\nbc" << QString(199, 'a') + "…";
    std::string letters;
    for (int i = 0; i < 201; ++i)
      letters += "ş";
    // 201 letters of two bytes each. A limit in bytes would stop after 100 of them; U+015F is "ş".
    QTest::newRow("counted in characters, not bytes") << letters << QString(200, QChar(0x15F)) + "…";
  }
  void printableStart() {
    QFETCH(std::string, body);
    QFETCH(QString, expected);
    QCOMPARE(fromUtf8(::printableStart(body)), expected);
  }

  // A body that cannot be meant as JSON is described by what came; a JSON-looking one by the reader.
  void readReplyBody_data() {
    QTest::addColumn<long>("status");
    QTest::addColumn<std::string>("contentType");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<QString>("userText");
    QTest::addColumn<QString>("description");
    // The size is that of the body in bytes: 38 characters, of which "ç" and "ı" take two bytes
    // each, make 40. The quoted start has a space where the body has a line feed.
    QTest::newRow("HTML page")
        << 200L << std::string("text/html; charset=utf-8") << std::string("<html>\n<body>Oturum açın</body></html>")
        << "Sunucunun cevabı JSON değil (HTTP 200 OK, içerik türü text/html; charset=utf-8, 40 bayt): "
           "\"<html> <body>Oturum açın</body></html>\". Adresin web servisini gösterdiğini kontrol edin; araya bir ağ "
           "giriş sayfası ya da vekil sunucu girmiş olabilir."
        << "The reply is not JSON (HTTP 200 OK, text/html; charset=utf-8, 40 bytes): "
           "\"<html> <body>Oturum açın</body></html>\"";
    QTest::newRow("nothing") << 200L << std::string() << std::string()
                             << "Sunucunun cevabı boş (HTTP 200 OK, içerik türü yok, 0 bayt). Adresin web servisini "
                                "gösterdiğini kontrol edin."
                             << "The reply is empty (HTTP 200 OK, no content type, 0 bytes)";
    QTest::newRow("broken JSON") << 200L << std::string("application/json") << std::string("{\"code\": \"200\",\n ]")
                                 << "Cevap JSON olarak okunamadı, satır 2, sütun 2 (karakter 17): çift tırnak içinde "
                                    "üye adı bekleniyordu."
                                 << "expecting property name enclosed in double quotes: line 2 column 2 (char 17)";
  }
  void readReplyBody() {
    QFETCH(long, status);
    QFETCH(std::string, contentType);
    QFETCH(std::string, body);
    QFETCH(QString, userText);
    QFETCH(QString, description);
    try {
      ::readReplyBody(HttpReply{status, "OK", contentType, body, {}});
      // Reached only if nothing was thrown. QFAIL records the failure and returns, so the handler
      // below does not run for it.
      QFAIL("the body was read");
    } catch (const WsFailure &failure) {
      QCOMPARE(fromUtf8(failure.userText()), userText);
      QCOMPARE(fromUtf8(failure.what()), description);
    }
  }

  void readReplyBodyReadsJson() {
    // The body decides, not the declared type: JSON sent as text/html and behind a byte order mark
    // is still read.
    const WsValue value = ::readReplyBody(HttpReply{200, "OK", "text/html", "\xEF\xBB\xBF{\"code\": \"200\"}", {}});
    QVERIFY(value.findMember(U"code") != nullptr);
  }
};

QTEST_GUILESS_MAIN(HttpReplyTest)
#include "test_httpreply.moc"
