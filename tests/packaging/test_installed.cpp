// The window over an installed tree (ORVWS_INSTALLED_ROOT, unpacked from the Debian package by
// scripts/test-package): the shipped templates are found under share/, copied to the user's data
// folder and listed; the logo is found; edits go to the copy, never to the shipped files.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "tests/support/gui/windowundertest.h"

#include <QDirIterator>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {
int templatesBelow(const QString &folder) {
  int count = 0;
  QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    ++count;
  }
  return count;
}
} // namespace

class TestInstalled : public QObject {
  Q_OBJECT
  QString root;
  QTemporaryDir home;

private slots:
  void initTestCase() {
    root = qEnvironmentVariable("ORVWS_INSTALLED_ROOT");
    if (root.isEmpty())
      QSKIP("ORVWS_INSTALLED_ROOT is not set (scripts/test-package sets it)");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    Dialogs::setTestMode(true);
    WsTest::setAppDirOverride(root + "/usr/bin");
  }

  void catalogueIsTheUsersCopy() {
    const QString shipped = root + "/usr/share/orvwstester/json_files";
    const int count = templatesBelow(shipped);
    QVERIFY(count > 0);
    WindowUnderTest window;
    const QString copy = home.path() + "/.local/share/OrvWSTester/json_files";
    QCOMPARE(QDir::cleanPath(window.catalogueFolder()), copy);
    QCOMPARE(templatesBelow(copy), count);
    QCOMPARE(window.lbl_ServisSayisi->text(), QStringLiteral("Servis sayısı: %1").arg(window.catalogue().size()));
    QVERIFY(window.catalogue().size() > 0);
    QVERIFY(!window.lbl_Logo->pixmap().isNull());

    // Writing a template back changes the copy only.
    const auto found =
        window.lsv_Servisler->findItems(QStringLiteral("login.json"), Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    window.lsv_Servisler->setCurrentItem(found.first());
    const QString relative = window.catalogue().value(QStringLiteral("login.json"));
    QFile original(shipped + "/" + relative);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    window.txe_Input->setPlainText(QStringLiteral("{\"edited\": 1}"));
    window.btn_InputToFile->click();
    QFile edited(copy + "/" + relative);
    QVERIFY(edited.open(QIODevice::ReadOnly));
    QCOMPARE(edited.readAll(), QByteArray("{\"edited\": 1}"));
    original.seek(0);
    QCOMPARE(original.readAll(), before);
  }
};

QTEST_MAIN(TestInstalled)
#include "test_installed.moc"
