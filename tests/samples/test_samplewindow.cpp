// The sample code page of the window: when it is rebuilt, for which leaf, and when it is left alone.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "tests/samples/goldenrows.h"
#include "tests/support/core/testfolders.h"
#include "tests/support/gui/windowfixture.h"

#include <QFile>
#include <QTest>
#include <QTreeWidgetItem>

namespace {
const QString listLeaf = QStringLiteral("scf_carikart_listele.json");
const QString stockLeaf = QStringLiteral("stk_stok_listele.json");

QString golden(const QString &name) {
  const QByteArray bytes =
      readFileBytes(qEnvironmentVariable("ORVWS_SOURCE_DIR") + QStringLiteral("/tests/samples/golden/") + name);
  if (bytes.isEmpty())
    qFatal("missing golden file %s", qPrintable(name));
  return QString::fromUtf8(bytes);
}

QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &text) {
  const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return items.isEmpty() ? nullptr : items.first();
}
} // namespace

class TestSampleWindow : public QObject {
  Q_OBJECT

  std::unique_ptr<WindowFixture> fixture;
  std::unique_ptr<WindowUnderTest> window;

  // Makes leaf current with the golden request in the editor (whatever the tree loaded).
  void selectLeaf(const QString &name) {
    QTreeWidgetItem *item = findItem(window->lsv_Servisler, name);
    QVERIFY(item != nullptr);
    // The request put in for an earlier leaf is an unsaved edit of that template: dropped on leaving it.
    if (!window->txe_Input->toPlainText().isEmpty())
      Dialogs::setNextAnswer(QMessageBox::Discard);
    window->lsv_Servisler->setCurrentItem(item);
    window->txe_Input->setPlainText(golden(QStringLiteral("request.json")));
  }

  void chooseLanguage(const QString &language) {
    window->cmb_Dil->setCurrentText(language);
    emit window->cmb_Dil->activated(window->cmb_Dil->currentIndex());
  }

private slots:
  void init() {
    fixture = std::make_unique<WindowFixture>();
    fixture->addTemplate(QStringLiteral("scf_modul/scf_carikart/") + listLeaf);
    fixture->addTemplate(QStringLiteral("stk_modul/stk_stok/") + stockLeaf);
    window = fixture->makeWindow();
    window->txt_Adres->setText(QStringLiteral("http://127.0.0.1:8420/"));
    window->txt_FirmaKodu->setText(QStringLiteral("3"));
    window->txt_DonemKodu->setText(QStringLiteral("5"));
    window->tab_Genel->setCurrentIndex(0);
  }
  void cleanup() {
    window.reset();
    fixture.reset();
  }

  void openingThePageBuildsTheSample_data() { addGoldenRows(); }
  void openingThePageBuildsTheSample() {
    QFETCH(QString, language);
    QFETCH(QString, goldenFile);
    selectLeaf(listLeaf);
    window->cmb_Dil->setCurrentText(language);
    window->tab_Genel->setCurrentIndex(2);
    QCOMPARE(window->txt_SeciliServis->text(), listLeaf);
    QCOMPARE(window->txe_Code->toPlainText(), golden(goldenFile));
  }

  // The form's three come first; the added languages follow, once each, and choosing one of them
  // builds its sample.
  void languageListOffersTheAddedLanguages() {
    QStringList entries;
    for (int i = 0; i < window->cmb_Dil->count(); ++i)
      entries << window->cmb_Dil->itemText(i);
    QCOMPARE(entries, (QStringList{"Python", "C#", "PHP", "Python 3", "curl", "JavaScript"}));
    selectLeaf(listLeaf);
    window->tab_Genel->setCurrentIndex(2);
    window->cmb_Dil->setCurrentIndex(5);
    emit window->cmb_Dil->activated(5);
    QCOMPARE(window->txe_Code->toPlainText(), golden(QStringLiteral("javascript.txt")));
  }

  void moduleItemLeavesThePageAlone() {
    window->lsv_Servisler->setCurrentItem(findItem(window->lsv_Servisler, QStringLiteral("scf")));
    window->txe_Input->setPlainText(golden(QStringLiteral("request.json")));
    window->txt_SeciliServis->setText(QStringLiteral("earlier.json"));
    window->txe_Code->setPlainText(QStringLiteral("earlier sample"));
    window->tab_Genel->setCurrentIndex(2);
    QCOMPARE(window->txt_SeciliServis->text(), QStringLiteral("earlier.json"));
    QCOMPARE(window->txe_Code->toPlainText(), QStringLiteral("earlier sample"));
  }

  void languageChoiceRebuildsForTheCurrentLeaf() {
    selectLeaf(listLeaf);
    window->tab_Genel->setCurrentIndex(2);
    selectLeaf(stockLeaf); // on the open page: the selected-service field is not updated
    chooseLanguage(QStringLiteral("PHP"));
    QCOMPARE(window->txt_SeciliServis->text(), listLeaf);
    QString expected = golden(QStringLiteral("php.txt"));
    expected.replace(QStringLiteral("/scf/json"), QStringLiteral("/stk/json"));
    QCOMPARE(window->txe_Code->toPlainText(), expected);
  }

  // A sample that cannot carry the request as data is not written: the page is emptied and the
  // status line says why, in red.
  void refusedSampleSaysWhyOnTheStatusLine() {
    selectLeaf(listLeaf);
    window->txe_Input->setPlainText(QStringLiteral("x") + QChar(0) + QStringLiteral("\nEOT\ntouch MARKER"));
    window->txe_Code->setPlainText(QStringLiteral("earlier sample"));
    chooseLanguage(QStringLiteral("curl"));
    QCOMPARE(window->txe_Code->toPlainText(), QString());
    QVERIFY2(window->lbl_ServisBilgiDurum->text().startsWith(QStringLiteral("curl örneği yazılmadı")),
             qPrintable(window->lbl_ServisBilgiDurum->text()));
    QCOMPARE(window->lbl_ServisBilgiDurum->styleSheet(), QStringLiteral("color: red"));
    chooseLanguage(QStringLiteral("PHP"));
    QVERIFY(window->txe_Code->toPlainText().contains(QStringLiteral("<<<EOT_1\n")));
  }

  void emptyEditorEmptiesTheSample() {
    selectLeaf(listLeaf);
    window->txe_Code->setPlainText(QStringLiteral("earlier sample"));
    window->txe_Input->clear();
    chooseLanguage(QStringLiteral("C#"));
    QCOMPARE(window->txe_Code->toPlainText(), QString());
  }

  void moduleItemWithRequestEmptiesTheSample() {
    selectLeaf(listLeaf);
    window->txe_Code->setPlainText(QStringLiteral("earlier sample"));
    window->lsv_Servisler->setCurrentItem(findItem(window->lsv_Servisler, QStringLiteral("scf")));
    window->txe_Input->setPlainText(golden(QStringLiteral("request.json")));
    chooseLanguage(QStringLiteral("Python"));
    QCOMPARE(window->txe_Code->toPlainText(), QString());
  }

  // Without a current item, or for a leaf the catalogue map does not know, the page keeps its text.
  void unknownLeafKeepsTheSample_data() {
    QTest::addColumn<bool>("withItem");
    QTest::newRow("no current item") << false;
    QTest::newRow("leaf not in the catalogue map") << true;
  }
  void unknownLeafKeepsTheSample() {
    QFETCH(bool, withItem);
    if (withItem) {
      selectLeaf(listLeaf);
      window->dropFromCatalogue(listLeaf);
    } else {
      window->lsv_Servisler->setCurrentItem(nullptr);
      window->txe_Input->setPlainText(golden(QStringLiteral("request.json")));
    }
    window->txe_Code->setPlainText(QStringLiteral("earlier sample"));
    chooseLanguage(QStringLiteral("Python"));
    QCOMPARE(window->txe_Code->toPlainText(), QStringLiteral("earlier sample"));
  }
};

QTEST_MAIN(TestSampleWindow)
#include "test_samplewindow.moc"
