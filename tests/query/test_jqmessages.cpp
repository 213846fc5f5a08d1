// jq's compile and runtime errors, as libjq words them, said in Turkish.
#include "query/jqmessages.h"
#include "query/queryrun.h"
#include "values/replyreader.h"

#include <QTest>

class TestJqMessages : public QObject {
  Q_OBJECT

private slots:
  void compileErrors_data() {
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("turkish");
    QTest::newRow("stray parenthesis") << QByteArray(".a)")
                                       << QStringLiteral("1. satırda beklenmeyen ')' (beklenen: sorgunun sonu)");
    QTest::newRow("stray bracket on line 2")
        << QByteArray(".a\n| .b]") << QStringLiteral("2. satırda beklenmeyen ']' (beklenen: sorgunun sonu)");
    QTest::newRow("unfinished") << QByteArray(".result[") << QStringLiteral("1. satırda sorgu yarıda bitti");
    QTest::newRow("unclosed object") << QByteArray("{a:1")
                                     << QStringLiteral("1. satırda sorgu yarıda bitti (beklenen: '}')");
    QTest::newRow("unclosed text") << QByteArray("\"abc")
                                   << QStringLiteral("1. satırda sorgu yarıda bitti (beklenen: metnin kapanışı (\"))");
    QTest::newRow("keyword out of place") << QByteArray(".a | then") << QStringLiteral("1. satırda beklenmeyen 'then'");
    QTest::newRow("operator twice") << QByteArray(".a = = 1") << QStringLiteral("1. satırda beklenmeyen '='");
    QTest::newRow("unknown function") << QByteArray(".a | nosuch(1)")
                                      << QStringLiteral("1. satırda tanımsız işlev: nosuch/1");
    QTest::newRow("unknown variable") << QByteArray("$x") << QStringLiteral("1. satırda tanımsız değişken: $x");
    QTest::newRow("closer inside a text is no stray")
        << QByteArray("\")\" | .a}") << QStringLiteral("1. satırda beklenmeyen '}' (beklenen: sorgunun sonu)");
    QTest::newRow("letter outside a text") << QByteArray(".a | ş") << QStringLiteral("1. satırda beklenmeyen 'ş'");
    QTest::newRow("division by zero") << QByteArray("1 / 0") << QStringLiteral("1. satırda sıfıra bölme");
  }
  void compileErrors() {
    QFETCH(QByteArray, program);
    QFETCH(QString, turkish);
    const std::string_view text(program.data(), program.size());
    const QueryOutcome outcome = compileQuery(text);
    QCOMPARE(outcome.status, QueryStatus::CompileError);
    QCOMPARE(QString::fromStdString(jqCompileErrorUserText(outcome.message, text)), turkish);
    QCOMPARE(QString::fromStdString(queryFailureUserText(outcome, text)),
             QStringLiteral("Sorgu derlenemedi: ") + turkish);
    // jq's own words stay for the tooltip, without the hint meant for a shell.
    const QString plain = QString::fromStdString(jqMessagePlain(outcome.message));
    QVERIFY2(!plain.contains("Unix shell") && !plain.contains("compile error") && plain.contains("<top-level>, line"),
             qPrintable(plain));
  }

  // Without the program the stray character is not known, and says so.
  void strayCharacterWithoutProgram() {
    const QueryOutcome outcome = compileQuery(".a)");
    QCOMPARE(QString::fromStdString(jqCompileErrorUserText(outcome.message)),
             QStringLiteral("1. satırda beklenmeyen karakter (beklenen: sorgunun sonu)"));
  }

  void runtimeErrors_data() {
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("turkish");
    QTest::newRow("field of a text") << QByteArray(".a.b") << QStringLiteral("metin içinde \"b\" alanı aranamaz");
    QTest::newRow("number index of an object") << QByteArray(".[0]") << QStringLiteral("nesne, sayı ile dizinlenemez");
    QTest::newRow("iterating a number") << QByteArray("1 | .[]") << QStringLiteral("sayı (1) üzerinde dolaşılamaz");
    QTest::newRow("adding") << QByteArray("{} + 1") << QStringLiteral("nesne ({}) ile sayı (1) toplanamaz");
    QTest::newRow("not a number") << QByteArray("[] | tonumber") << QStringLiteral("dizi ([]) sayıya çevrilemez");
    QTest::newRow("the program's own error") << QByteArray("error(\"kayıt yok\")") << QStringLiteral("kayıt yok");
  }
  void runtimeErrors() {
    QFETCH(QByteArray, program);
    QFETCH(QString, turkish);
    const std::string_view reply = R"({"a": "s"})";
    const QueryOutcome outcome =
        runQuery(std::string_view(program.data(), program.size()), reply, readJsonReply(reply));
    QCOMPARE(outcome.status, QueryStatus::RuntimeError);
    QCOMPARE(QString::fromStdString(jqRuntimeErrorUserText(outcome.message)), turkish);
  }
};

QTEST_GUILESS_MAIN(TestJqMessages)
#include "test_jqmessages.moc"
