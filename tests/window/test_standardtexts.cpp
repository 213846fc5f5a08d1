// Qt's standard button texts in Turkish, read back from boxes really shown through the dialog seam.
#include "app/feedback/dialogs.h"
#include "app/feedback/standardtexts.h"
#include "app/history/historypage.h"
#include "app/wstest.h"
#include "tests/support/gui/windowfixture.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {
struct BoxSeen {
  bool visible = false;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;   // texts without their accelerator marks, in the box's order
  QString defaultButton; // what Enter presses
};

BoxSeen look(QMessageBox &box) {
  BoxSeen seen{box.isVisible(), box.windowTitle(), box.icon(), {}, {}};
  for (QAbstractButton *button : box.buttons())
    seen.buttons << button->text().remove(u'&');
  if (box.defaultButton())
    seen.defaultButton = box.defaultButton()->text().remove(u'&');
  seen.buttons.sort();
  return seen;
}
} // namespace

class TestStandardTexts : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void fileLookup();
  void turkishButtons_data();
  void turkishButtons();
  void fileDialogInTurkish();

private:
  std::unique_ptr<WindowFixture> fixture;
};

void TestStandardTexts::initTestCase() {
  dropOffscreenSizeHintWarnings();
  // As the program does at start; the file comes with Debian's qt6-translations-l10n.
  QVERIFY(installQtTurkishTexts(QCoreApplication::applicationDirPath()));
  QVERIFY(installQtTurkishTexts(QCoreApplication::applicationDirPath()));
}

void TestStandardTexts::init() { fixture = std::make_unique<WindowFixture>(); }
void TestStandardTexts::cleanup() { fixture.reset(); }

void TestStandardTexts::fileLookup() {
  const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  QCOMPARE(qtTurkishTextsFile(fixture->appDir()), qtFolder + QStringLiteral("/qtbase_tr.qm"));
  // A packaged build carries its own copy beside the program, which wins.
  const QString own = fixture->appDir() + QStringLiteral("/qtbase_tr.qm");
  QVERIFY(QFile::copy(qtFolder + QStringLiteral("/qtbase_tr.qm"), own));
  QCOMPARE(qtTurkishTextsFile(fixture->appDir()), own);
}

void TestStandardTexts::turkishButtons_data() {
  using Show = std::function<bool(WsTest &)>;
  QTest::addColumn<Show>("show");
  QTest::addColumn<int>("answer"); // queued for the box; 0: none, so the escape button
  QTest::addColumn<QString>("title");
  QTest::addColumn<QStringList>("buttons");
  QTest::addColumn<bool>("result");
  QTest::addColumn<QString>("defaultButton"); // a question that deletes or closes defaults to "Hayır"
  const Show exit = [](WsTest &w) { return w.showExitDialog(); };
  const Show update = [](WsTest &w) { return w.showDialog(); };
  const Show warning = [](WsTest &w) {
    w.showWarningDialog(QStringLiteral("Seçim Yapınız"), QStringLiteral("Lütfen servis seçimi yapınız"));
    return true;
  };
  const Show clearHistory = [](WsTest &w) {
    w.historyPage()->btn_GecmisTemizle->click();
    return true;
  };
  const QStringList yesNo{QStringLiteral("Evet"), QStringLiteral("Hayır")};
  QTest::newRow("exit, yes") << exit << int(QMessageBox::Yes) << "Kapat" << yesNo << true << "Hayır";
  QTest::newRow("exit, escape") << exit << 0 << "Kapat" << yesNo << false << "Hayır";
  QTest::newRow("update, no") << update << int(QMessageBox::No) << "Güncelleme Uyarısı" << yesNo << false << "Hayır";
  QTest::newRow("clear history") << clearHistory << 0 << "Geçmişi temizle" << yesNo << true << "Hayır";
  QTest::newRow("warning") << warning << 0 << "Seçim Yapınız" << QStringList{QStringLiteral("Tamam")} << true
                           << "Tamam";
}

void TestStandardTexts::turkishButtons() {
  QFETCH(std::function<bool(WsTest &)>, show);
  QFETCH(int, answer);
  QFETCH(QString, title);
  QFETCH(QStringList, buttons);
  QFETCH(bool, result);
  QFETCH(QString, defaultButton);
  auto w = fixture->makeWindow();
  w->show();
  if (answer != 0)
    Dialogs::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
  BoxSeen seen;
  int looks = 0;
  Dialogs::inspectNextBox([&](QMessageBox &box) {
    seen = look(box);
    ++looks;
  });
  QCOMPARE(show(*w), result);
  QCOMPARE(looks, 1);
  QVERIFY(seen.visible);
  QCOMPARE(seen.title, title);
  QCOMPARE(seen.icon, QMessageBox::Warning);
  QStringList expected = buttons;
  expected.sort();
  QCOMPARE(seen.buttons, expected);
  QCOMPARE(seen.defaultButton, defaultButton);
  QCOMPARE(Dialogs::shown().size(), size_t(1));
  QCOMPARE(Dialogs::shown()[0].title, title);

  // Only that one box was put on screen: the next is answered by test mode without a window.
  show(*w);
  QCOMPARE(looks, 1);
  QCOMPARE(Dialogs::shown().size(), size_t(2));
}

// The file dialog of the table export and the connection settings: its type column says "Klasör" and
// its dates name the month in Turkish, whatever the system's language.
void TestStandardTexts::fileDialogInTurkish() {
  QTemporaryDir folder;
  QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("kayitlar")));
  QFileDialog dialog(nullptr, QStringLiteral("Kaydet"), folder.path());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  showFileDatesInTurkish(dialog); // as the dialog seam does
  auto *files = dialog.findChild<QFileSystemModel *>();
  QAbstractItemModel *model = dialog.proxyModel();
  QVERIFY(files && model);
  QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
  dialog.show();
  QVERIFY(loaded.count() > 0 || loaded.wait(5000));
  const QModelIndex sub =
      dialog.proxyModel()->mapFromSource(files->index(QDir(folder.path()).filePath(QStringLiteral("kayitlar"))));
  QTRY_COMPARE(model->data(sub.siblingAtColumn(2)).toString(), QStringLiteral("Klasör"));
  const QDateTime modified = QFileInfo(QDir(folder.path()).filePath(QStringLiteral("kayitlar"))).lastModified();
  QCOMPARE(model->data(sub.siblingAtColumn(3)).toString(),
           QLocale(QLocale::Turkish, QLocale::Turkey).toString(modified, QLocale::ShortFormat));
  QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Tür"));
}

QTEST_MAIN(TestStandardTexts)
#include "test_standardtexts.moc"
