// Catalogue scan and tree building, without a window.
#include "catalogue/datafolder.h"
#include "catalogue/doclinks.h"
#include "catalogue/scan.h"
#include "catalogue/servicetree.h"
#include "catalogue/templatefile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

namespace {
// One line per item, two spaces of indent per level.
QString render(const std::vector<ServiceTreeItem> &items, int depth = 0) {
  // The result is a depth-first listing: an item's line, then its children, then its next sibling.
  // An empty list gives an empty string, which is what the row "empty" compares with.
  QString out;
  for (const auto &item : items) {
    out += QString(depth * 2, QLatin1Char(' ')) + QString::fromStdString(item.text) + QLatin1Char('\n');
    out += render(item.children, depth + 1);
  }
  return out;
}

// Makes an empty file under root. The parent folders come first because QFile creates a file but
// not the folders above it. No content is needed, since the scan tests compare only names and
// paths.
void touch(const QString &root, const QString &relative) {
  const QString path = root + QLatin1Char('/') + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
}
} // namespace

// Qt Test calls a slot once for each row that its namesake ending in _data adds. The tree tests
// pass plain lists of names and need no disk; the scan tests build a temporary folder for each
// row, so rows cannot see each other's files.
class TestCatalogue : public QObject {
  Q_OBJECT
private slots:
  void tree_data();
  void tree();
  void scanRules_data();
  void scanRules();
  void relativePaths_data();
  void relativePaths();
  void documentation();
  void lineEnds();
  void dataFolder_data();
  void dataFolder();
};

void TestCatalogue::tree_data() {
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QString>("expected");

  // The module is the part before the first underscore. A variant (a name with @) turns its base
  // name into a group holding both files, while a plain name stays a leaf of the module.
  // login.json has no underscore and still belongs under sis.
  QTest::newRow("worked example") << QStringList{"login.json", "scf_fatura_ekle.json",
                                                 "scf_fatura_ekle@irsaliyeli.json", "scf_carikart_listele.json"}
                                  << "scf\n  scf_carikart_listele.json\n  scf_fatura_ekle\n    scf_fatura_ekle.json\n"
                                     "    scf_fatura_ekle@irsaliyeli.json\nsis\n  login.json\n";
  QTest::newRow("login and logout under sis")
      << QStringList{"sis_x.json", "logout.json", "login.json"} << "sis\n  login.json\n  logout.json\n  sis_x.json\n";
  // With no underscore to cut at, the whole file name, suffix included, serves as the module, so
  // the same text appears on both levels.
  QTest::newRow("name without underscore") << QStringList{"abc.json"} << "abc.json\n  abc.json\n";
  // The base leaf scf_a.json is in the tree although the list has no such name, and it comes
  // before the variants, which are sorted whatever order they arrive in.
  QTest::newRow("variant without base file") << QStringList{"scf_a@v2.json", "scf_a@v1.json"}
                                             << "scf\n  scf_a\n    scf_a.json\n    scf_a@v1.json\n    scf_a@v2.json\n";
  // Repeats are treated differently by kind: a variant found twice gives two leaves, a plain name
  // found twice gives one.
  QTest::newRow("variant found twice, plain found twice")
      << QStringList{"scf_a@v.json", "scf_b.json", "scf_a@v.json", "scf_b.json"}
      << "scf\n  scf_a\n    scf_a.json\n    scf_a@v.json\n    scf_a@v.json\n  scf_b.json\n";
  // The module is cut from the full name at its first underscore, giving x@scf, but the group is
  // the part before the @, giving x. Cutting at the @ first would lose the module.
  QTest::newRow("module from the full variant name")
      << QStringList{"x@scf_y.json"} << "x@scf\n  x\n    x.json\n    x@scf_y.json\n";
  // A is U+0041, z is U+007A and ş is U+015F, so ş comes last. A sort by language rules would put
  // Abc, şbc and zzz in another order and fail here.
  QTest::newRow("code-point order") << QStringList{"şbc_a.json", "zzz_a.json", "Abc_a.json"}
                                    << "Abc\n  Abc_a.json\nzzz\n  zzz_a.json\nşbc\n  şbc_a.json\n";
  QTest::newRow("empty") << QStringList{} << "";
}

void TestCatalogue::tree() {
  QFETCH(QStringList, names);
  QFETCH(QString, expected);
  std::vector<std::string> list;
  for (const auto &name : names)
    list.push_back(name.toStdString());
  QCOMPARE(render(buildServiceTree(list)), expected);
}

void TestCatalogue::scanRules_data() {
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("expected");

  // Two of the six files are expected. The tsifm_ name, the file directly in shy_detail_services,
  // the upper-case suffix and the text file drop out. scf_acik.json, one folder below
  // shy_detail_services, stays: the exclusion does not reach into subfolders.
  const QStringList mixed{"scf/scf_cari/scf_carikart_listele.json",
                          "scf/scf_cari/tsifm_x.json",
                          "scf/shy_detail_services/scf_gizli.json",
                          "scf/shy_detail_services/alt/scf_acik.json",
                          "scf/scf_cari/scf_buyuk.JSON",
                          "scf/scf_cari/notlar.txt"};
  QTest::newRow("exclusions and suffix case")
      << mixed << "" << QStringList{"scf_carikart_listele.json", "scf_acik.json"};
  QTest::newRow("filter is a case-sensitive substring")
      << QStringList{"a/b/scf_Cari.json", "a/b/scf_cari.json"} << "cari" << QStringList{"scf_cari.json"};
  QTest::newRow("filter matching nothing") << QStringList{"a/b/scf_x.json"} << "zzz" << QStringList{};
  QTest::newRow("same name in two folders counts twice")
      << QStringList{"a/b/sis_x.json", "c/d/sis_x.json"} << "" << QStringList{"sis_x.json", "sis_x.json"};
}

void TestCatalogue::scanRules() {
  QFETCH(QStringList, files);
  QFETCH(QString, filter);
  QFETCH(QStringList, expected);
  QTemporaryDir dir;
  for (const auto &file : files)
    touch(dir.path(), file);
  const auto scan = scanCatalogue(dir.path().toStdString(), filter.toStdString());
  QStringList names;
  for (const auto &name : scan.names)
    names << QString::fromStdString(name);
  // Both lists are sorted so that the order in which folders are read does not matter. Whole lists
  // are still compared, so a name missing or counted once too often fails.
  names.sort();
  QStringList sortedExpected = expected;
  sortedExpected.sort();
  QCOMPARE(names, sortedExpected);
}

// A path keeps the file name and the two folders above it: a/b/c/scf_a.json becomes
// b/c/scf_a.json. A file less deep borrows from above the scan, first the root's own name, then
// that of the folder holding the root.
void TestCatalogue::relativePaths_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("relative");
  QTest::newRow("two levels") << "scf/scf_cari/scf_a.json"
                              << "scf/scf_cari/scf_a.json";
  QTest::newRow("one level") << "scf/scf_a.json"
                             << "json_files/scf/scf_a.json";
  // ROOT is a placeholder. The temporary folder's name is known only at run time, so
  // relativePaths() puts it in before comparing.
  QTest::newRow("directly in the root") << "scf_a.json"
                                        << "ROOT/json_files/scf_a.json";
  QTest::newRow("three levels") << "a/b/c/scf_a.json"
                                << "b/c/scf_a.json";
  QTest::newRow("spaces and letters") << "ş ç/ğ ü/scf_ö ı.json"
                                      << "ş ç/ğ ü/scf_ö ı.json";
}

void TestCatalogue::relativePaths() {
  QFETCH(QString, file);
  QFETCH(QString, relative);
  QTemporaryDir dir;
  const QString root = dir.path() + QStringLiteral("/json_files");
  touch(root, file);
  const auto scan = scanCatalogue(root.toStdString(), "");
  // This check returns from the test when it fails, so the element read below exists.
  QCOMPARE(scan.relativePaths.size(), size_t(1));
  relative.replace(QStringLiteral("ROOT"), QFileInfo(dir.path()).fileName());
  QCOMPARE(QString::fromStdString(scan.relativePaths[0].second), relative);
}

void TestCatalogue::documentation() {
  const std::string base = "https://doc.example/";
  QCOMPARE(QString::fromStdString(*documentationForLeaf(base, "scf/scf_x/scf_fatura_ekle@irsaliyeli.json", '/')),
           QStringLiteral("https://doc.example/doku.php?id=gelistirici:wsapi:scf#scf_fatura_ekle"));
  QCOMPARE(QString::fromStdString(*documentationForLeaf(base, "sis/sis_genel/login.json", '/')),
           QStringLiteral("https://doc.example/doku.php?id=gelistirici:wsapi:sis#login"));
  QCOMPARE(QString::fromStdString(documentationForItem(base, "scf")),
           QStringLiteral("https://doc.example/doku.php?id=gelistirici:wsapi:scf"));
  QCOMPARE(QString::fromStdString(documentationStartPage(base)),
           QStringLiteral("https://doc.example/doku.php?id=gelistirici:wsapi:anasayfa"));
}

// A CR LF pair must count as one line end: taken singly, the first pair would leave an empty line
// between a and b. The second input ends right after its CR, where there is no next character to
// look at.
void TestCatalogue::lineEnds() {
  QCOMPARE(normaliseLineEnds("a\r\nb\rc\n\r\n"), std::string("a\nb\nc\n\n"));
  QCOMPARE(normaliseLineEnds("\r"), std::string("\n"));
}

// The window, orvws sample and orvws-run find the user's templates and history in one folder: the one
// that Qt names, though the programs find it without Qt.
void TestCatalogue::dataFolder_data() {
  QTest::addColumn<QByteArray>("home");
  QTest::addColumn<QByteArray>("xdgDataHome"); // empty: unset
  QTest::addColumn<QString>("expected");
  QTest::newRow("XDG_DATA_HOME") << QByteArray("/home/ayşe") << QByteArray("/veri/ş") << "/veri/ş/OrvWSTester";
  QTest::newRow("no XDG_DATA_HOME") << QByteArray("/home/ayşe") << QByteArray()
                                    << "/home/ayşe/.local/share/OrvWSTester";
  QTest::newRow("no home either") << QByteArray() << QByteArray() << "/.local/share/OrvWSTester";
}

void TestCatalogue::dataFolder() {
#if defined(Q_OS_LINUX)
  QFETCH(QByteArray, home);
  QFETCH(QByteArray, xdgDataHome);
  QFETCH(QString, expected);
  const QByteArray oldHome = qgetenv("HOME"), oldXdg = qgetenv("XDG_DATA_HOME");
  // Kept apart from the value, so that a variable that was unset is unset again afterwards and not
  // left behind as an empty one.
  const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  qputenv("HOME", home);
  if (xdgDataHome.isEmpty())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", xdgDataHome);
  // Both folders are worked out while the row's environment is in place. The comparisons wait
  // until it is restored, because a failing QCOMPARE returns at once and would leave the changed
  // HOME to the rows after it.
  const QString ours = QString::fromStdString(utf8FromPath(userDataFolder()));
  const QString qts = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                          .filePath(QStringLiteral("OrvWSTester"));
  qputenv("HOME", oldHome);
  if (hadXdg)
    qputenv("XDG_DATA_HOME", oldXdg);
  else
    qunsetenv("XDG_DATA_HOME");
  QCOMPARE(ours, expected);
  QCOMPARE(ours, QDir::cleanPath(qts)); // without a home Qt writes "//.local/share", the same folder
#else
  QSKIP("the folder is read from the environment on Linux");
#endif
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
