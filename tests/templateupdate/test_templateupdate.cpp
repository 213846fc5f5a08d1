// Template archive download and extraction with set-aside and restore.
#include "catalogue/download.h"
#include "catalogue/templateupdate.h"
#include "common/failure.h"
#include "tests/support/core/rawserver.h"
#include "tests/templateupdate/updatefixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <stdexcept>
#include <thread>

// Tests the two halves of a template update in a temporary folder: downloadFile fetches an archive
// from a local test server, and replaceTemplateSet unpacks it in place of the template folder or
// over it. init gives each run fresh target and archive paths; a test then lays out the old set
// and an archive, runs one half and compares the files left with what it expects. Failures matter
// as much as successes: the tests check what remains of the old set, the set-aside folder and the
// earlier download after each kind of error. Smaller tests cover the cleaning of entry names and
// the private folder.
Q_DECLARE_METATYPE(std::vector<ZipEntry>)

namespace {
// Goes through UTF-16 because a narrow string would be read in the platform's own encoding, which
// on Windows need not be UTF-8.
std::filesystem::path fsPath(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

// Written in the form snapshot returns: paths relative to the folder, with folders as keys ending
// in "/" and no content. One file is also in the new set and one is not, which tells replacing
// from merging.
const QMap<QString, QByteArray> oldSet = {
    {QStringLiteral("scf_modul/"), {}},
    {QStringLiteral("scf_modul/scf_carikart/"), {}},
    {QStringLiteral("scf_modul/scf_carikart/scf_carikart_listele.json"), "{\"old\": \"edited by hand\"}\n"},
    {QStringLiteral("scf_modul/scf_carikart/scf_only_old.json"), "{\"old\": 1}\n"},
};

// Has no entries for folders, so the folders listed in newSet must come from the paths of the
// files.
std::vector<ZipEntry> newSetEntries() {
  return {{QStringLiteral("scf_modul/scf_carikart/scf_carikart_listele.json"), "{\"new\": true}\n"},
          {QStringLiteral("sis_modul/sis_genel/login.json"), "{\"login\": 1}\n"}};
}

const QMap<QString, QByteArray> newSet = {
    {QStringLiteral("scf_modul/"), {}},
    {QStringLiteral("scf_modul/scf_carikart/"), {}},
    {QStringLiteral("scf_modul/scf_carikart/scf_carikart_listele.json"), "{\"new\": true}\n"},
    {QStringLiteral("sis_modul/"), {}},
    {QStringLiteral("sis_modul/sis_genel/"), {}},
    {QStringLiteral("sis_modul/sis_genel/login.json"), "{\"login\": 1}\n"},
};
} // namespace

class TestTemplateUpdate : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root;
  QString target;  // <root>/app/json_files
  QString archive; // <root>/download/archive.zip

  // Folder keys are skipped because writing the files brings their folders into being. A failing
  // QVERIFY leaves just this helper, not the test that called it.
  void writeOldSet() {
    for (auto it = oldSet.begin(); it != oldSet.end(); ++it)
      if (!it.key().endsWith(QLatin1Char('/')))
        QVERIFY(writeFile(target + QLatin1Char('/') + it.key(), it.value()));
  }
  // Must agree with the name setAsideFolder builds, which setAsideName checks.
  QString aside() const { return target + QStringLiteral("_tmp_yedek_"); }
  void replace(bool inPlace = false) { replaceTemplateSet(fsPath(archive), fsPath(target), inPlace); }

private slots:
  // QtTest calls this before every test function and every data row. Assigning a new root deletes
  // the previous one with its files. The app folder is not made here, so a test that skips
  // writeOldSet starts without even the target's parent.
  void init() {
    root = std::make_unique<QTemporaryDir>();
    target = root->filePath(QStringLiteral("app/json_files"));
    archive = root->filePath(QStringLiteral("download/archive.zip"));
    QDir().mkpath(root->filePath(QStringLiteral("download")));
  }

  void safeNames_data() {
    QTest::addColumn<QString>("entry");
    // The rules are an argument and not taken from the platform, so both sets can be tested on one
    // machine.
    QTest::addColumn<bool>("windowsRules");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "a/b/c.json" << false << "a/b/c.json";
    QTest::newRow("leading slash") << "/etc/x.json" << false << "etc/x.json";
    QTest::newRow("dot dot") << "../../x.json" << false << "x.json";
    // A ".." is dropped, not resolved: resolving it would climb above the start and lose the "a".
    QTest::newRow("dot dot inside") << "a/../../b/./c.json" << false << "a/b/c.json";
    QTest::newRow("empty components") << "a//b///c.json" << false << "a/b/c.json";
    QTest::newRow("drive") << "C:/Windows/x.json" << false << "Windows/x.json";
    QTest::newRow("drive without separator") << "c:x.json" << false << "x.json";
    // An empty result means that nothing of the name is usable.
    QTest::newRow("nothing left") << "/../." << false << "";
    QTest::newRow("backslash is a name character on POSIX") << "..\\x.json" << false << "..\\x.json";
    QTest::newRow("folder entry") << "a/b/" << false << "a/b";
    QTest::newRow("windows: backslash separates") << "..\\..\\a\\x.json" << true << "a/x.json";
    // The colon is replaced here because it does not follow a drive letter at the start of the
    // path; in "C:/Windows/x.json" the whole "C:" goes.
    QTest::newRow("windows: forbidden characters") << "a<b>/c:d\"e|f?g*h.json" << true << "a_b_/c_d_e_f_g_h.json";
    QTest::newRow("windows: trailing dots") << "a../b.json." << true << "a/b.json";
    // Removing trailing dots from "..." leaves nothing, so the component disappears.
    QTest::newRow("windows: only dots") << "a/.../b.json" << true << "a/b.json";
    QTest::newRow("windows: control character") << QStringLiteral("a\tb.json") << true << "a_b.json";
    QTest::newRow("windows: unc") << "\\\\server\\share\\x.json" << true << "server/share/x.json";
    QTest::newRow("non-ascii kept") << "çağrı/şube.json" << true << "çağrı/şube.json";
  }
  void safeNames() {
    QFETCH(QString, entry);
    QFETCH(bool, windowsRules);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(safeEntryPath(entry.toStdString(), windowsRules)), expected);
  }

  void goodArchiveReplacesTheSet() {
    writeOldSet();
    QVERIFY(writeFile(archive, makeZip(newSetEntries())));
    replace();
    // The snapshot must match exactly, so the template found only in the old set has to be gone
    // too.
    QCOMPARE(snapshot(target), newSet);
    QVERIFY(!QFile::exists(archive));
    QVERIFY(!QFileInfo::exists(aside()));
  }

  void missingTargetIsCreated() {
    QVERIFY(writeFile(archive, makeZip(newSetEntries())));
    replace();
    QCOMPARE(snapshot(target), newSet);
  }

  // Hostile names land inside the target, under their cleaned name; nothing appears beside it.
  void entriesStayInside_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("landsAt");
    QTest::newRow("absolute") << "/abs.json"
                              << "abs.json";
    QTest::newRow("climbing") << "../../evil.json"
                              << "evil.json";
    QTest::newRow("climbing inside") << "a/../../../b/evil.json"
                                     << "a/b/evil.json";
    QTest::newRow("drive") << "C:/x/evil.json"
                           << "x/evil.json";
  }
  void entriesStayInside() {
    QFETCH(QString, entry);
    QFETCH(QString, landsAt);
    QVERIFY(writeFile(archive, makeZip({{entry, "payload"}})));
    replace();
    QCOMPARE(readFile(target + QLatin1Char('/') + landsAt), QByteArray("payload"));
    // Listing the root and the app folder would reveal a file that landed outside the target, even
    // under an unexpected name.
    QCOMPARE(QDir(root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"app", "download"}));
    QCOMPARE(QDir(root->filePath(QStringLiteral("app"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"json_files"}));
  }

  // For a link entry the content is the path it points to. Neither link may appear, while the
  // folder entry must create both of its levels although no file lies in it.
  void linksAreSkippedAndFoldersCreated() {
    QVERIFY(writeFile(archive, makeZip({{QStringLiteral("scf/link.json"), "/etc/passwd", ZipEntry::Link},
                                        {QStringLiteral("scf/up"), "../..", ZipEntry::Link},
                                        {QStringLiteral("empty_folder/inner"), {}, ZipEntry::Folder},
                                        {QStringLiteral("scf/real.json"), "{}"}})));
    replace();
    const QMap<QString, QByteArray> expected = {{QStringLiteral("empty_folder/"), {}},
                                                {QStringLiteral("empty_folder/inner/"), {}},
                                                {QStringLiteral("scf/"), {}},
                                                {QStringLiteral("scf/real.json"), "{}"}};
    QCOMPARE(snapshot(target), expected);
  }

  // A failed extraction puts the old set back byte for byte; the download stays for inspection.
  void failedExtractionRestores_data() {
    QTest::addColumn<QByteArray>("download");
    const QByteArray good = makeZip(newSetEntries());
    QTest::newRow("html page") << QByteArray("<html><body>Bakımdayız</body></html>");
    QTest::newRow("empty file") << QByteArray();
    // A ZIP keeps its directory of entries at the end, so half an archive has lost it.
    QTest::newRow("truncated archive") << good.left(good.size() / 2);
    QByteArray corrupt = good;
    // The first entry's data starts after its 30-byte local header, name and extra field.
    const auto le16 = [&](int at) { return static_cast<uchar>(good[at]) | static_cast<uchar>(good[at + 1]) << 8; };
    // The local header holds the name's length at offset 26 and the extra field's at 28. The first
    // name has 48 bytes, so without an extra field the data starts at 30 + 48 = 78 and byte 80 is
    // changed.
    const int data = 30 + le16(26) + le16(28);
    // XOR with a nonzero value always changes the byte, so the entry no longer unpacks to what its
    // checksum covers.
    corrupt[data + 2] = static_cast<char>(corrupt[data + 2] ^ 0x5a);
    QTest::newRow("corrupt entry") << corrupt;
    // The first entry makes a.json a file, and the second then needs a folder of that name. The
    // failure comes after something was written, so restoring also has to clear the partial new
    // set.
    QTest::newRow("file where a folder must go")
        << makeZip({{QStringLiteral("a.json"), "x"}, {QStringLiteral("a.json/b.json"), "y"}});
  }
  void failedExtractionRestores() {
    QFETCH(QByteArray, download);
    writeOldSet();
    QVERIFY(writeFile(archive, download));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, replace());
    QCOMPARE(snapshot(target), oldSet);
    QVERIFY(!QFileInfo::exists(aside()));
    QVERIFY(QFile::exists(archive));
  }

  // What an unfinished update left at the set-aside name is kept beside it, under a new name, and the
  // update goes on.
  void staleSetAsideIsKept_data() {
    QTest::addColumn<QString>("leftover"); // relative to the set-aside name; "" = a plain file there
    QTest::newRow("folder with a template") << QStringLiteral("/sis_modul/edited.json");
    QTest::newRow("plain file") << QString();
  }
  void staleSetAsideIsKept() {
    QFETCH(QString, leftover);
    writeOldSet();
    // With an empty leftover this writes a plain file at the set-aside name itself; otherwise that
    // name becomes a folder with the template inside.
    QVERIFY(writeFile(aside() + leftover, "edited"));
    QVERIFY(writeFile(archive, makeZip(newSetEntries())));
    replace();
    QCOMPARE(snapshot(target), newSet);
    QVERIFY(!QFileInfo::exists(aside()));
    const QFileInfoList kept = QDir(root->filePath(QStringLiteral("app")))
                                   .entryInfoList({QStringLiteral("json_files_tmp_yedek_2*")}, QDir::AllEntries);
    QCOMPARE(kept.size(), 1);
    // The kept copy's name is the set-aside name followed by eight digits, a hyphen and six
    // digits.
    QVERIFY(kept[0].fileName().contains(QRegularExpression(QStringLiteral("^json_files_tmp_yedek_\\d{8}-\\d{6}$"))));
    // For the plain file the leftover is empty, so this opens the kept entry itself.
    QFile file(kept[0].filePath() + leftover);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("edited"));
  }

  void emptySetAsideFolderIsNoObstacle() {
    writeOldSet();
    QVERIFY(QDir().mkpath(aside()));
    QVERIFY(writeFile(archive, makeZip(newSetEntries())));
    replace();
    QCOMPARE(snapshot(target), newSet);
    QVERIFY(!QFileInfo::exists(aside()));
  }

  // Packaged macOS: extracted over the set; files not in the archive stay, a stale set-aside folder goes.
  void inPlaceExtraction() {
    writeOldSet();
    QVERIFY(writeFile(aside() + QStringLiteral("/leftover.json"), "left"));
    QVERIFY(writeFile(archive, makeZip(newSetEntries())));
    replace(true);
    // In place the result is a merge: the shared template has the new content, and the one the
    // archive lacks survives.
    QMap<QString, QByteArray> expected = newSet;
    expected.insert(QStringLiteral("scf_modul/scf_carikart/scf_only_old.json"), "{\"old\": 1}\n");
    QCOMPARE(snapshot(target), expected);
    QVERIFY(!QFileInfo::exists(aside()));
    QVERIFY(!QFile::exists(archive));
  }

  // Archive bombs are refused before anything is written: the old set stays byte for byte.
  void bombsAreRefused_data() {
    // A column of this type works because the vector is declared as a metatype at the top.
    QTest::addColumn<std::vector<ZipEntry>>("entries");
    QTest::addColumn<quint64>("maxEntries");
    QTest::addColumn<quint64>("maxTotalBytes");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("inPlace");
    const ArchiveLimits standard;
    std::vector<ZipEntry> many;
    // Counts from 0 to 10000 inclusive, which makes 10,001 entries.
    for (int i = 0; i <= 10000; ++i)
      many.push_back({QStringLiteral("scf/scf_x/t%1.json").arg(i), "{}"});
    // Zeros shrink roughly a thousandfold under deflate, far over the ratio of 200, while the
    // entry count and the total stay small.
    const std::vector<ZipEntry> dense{{QStringLiteral("scf/scf_x/zeros.json"), QByteArray(1 << 20, '\0')}};
    // Noise hardly compresses, so the ratio check stays out of the way and the total alone
    // decides: three times 512 KiB is 1.5 MiB. The fixed seed makes every run use the same bytes.
    QByteArray noise(512 * 1024, '\0');
    quint32 seed = 12345;
    for (char &c : noise) {
      seed = seed * 1103515245u + 12345u;
      // Takes the top byte because the low bits of such a generator repeat after a short cycle,
      // which deflate could exploit.
      c = static_cast<char>(seed >> 24);
    }
    const std::vector<ZipEntry> large{{QStringLiteral("a/b/1.json"), noise},
                                      {QStringLiteral("a/b/2.json"), noise},
                                      {QStringLiteral("a/b/3.json"), noise}};
    QTest::newRow("10,001 entries") << many << quint64(standard.maxEntries) << quint64(standard.maxTotalBytes) << true
                                    << false;
    QTest::newRow("10,001 entries, in place")
        << many << quint64(standard.maxEntries) << quint64(standard.maxTotalBytes) << true << true;
    // The set has two entries: a limit of 2 lets it through and a limit of 1 refuses it, so the
    // limit itself is still allowed.
    QTest::newRow("entries at the limit")
        << newSetEntries() << quint64(2) << quint64(standard.maxTotalBytes) << false << false;
    QTest::newRow("one entry over the limit")
        << newSetEntries() << quint64(1) << quint64(standard.maxTotalBytes) << true << false;
    QTest::newRow("1 MiB of zeros, ratio over 200")
        << dense << quint64(standard.maxEntries) << quint64(standard.maxTotalBytes) << true << false;
    QTest::newRow("ratio over 200, in place")
        << dense << quint64(standard.maxEntries) << quint64(standard.maxTotalBytes) << true << true;
    QTest::newRow("1.5 MiB against 1 MiB in all")
        << large << quint64(standard.maxEntries) << quint64(1 << 20) << true << false;
    QTest::newRow("1.5 MiB against 2 MiB in all")
        << large << quint64(standard.maxEntries) << quint64(2 << 20) << false << false;
  }
  void bombsAreRefused() {
    QFETCH(std::vector<ZipEntry>, entries);
    QFETCH(quint64, maxEntries);
    QFETCH(quint64, maxTotalBytes);
    QFETCH(bool, refused);
    QFETCH(bool, inPlace);
    writeOldSet();
    QVERIFY(writeFile(archive, makeZip(entries)));
    ArchiveLimits limits;
    limits.maxEntries = maxEntries;
    limits.maxTotalBytes = maxTotalBytes;
    if (!refused) {
      replaceTemplateSet(fsPath(archive), fsPath(target), inPlace, limits);
      // For accepted archives it is enough that the old set was changed; other tests check the
      // exact content.
      QVERIFY(snapshot(target) != oldSet);
      return;
    }
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, replaceTemplateSet(fsPath(archive), fsPath(target), inPlace, limits));
    QCOMPARE(snapshot(target), oldSet);
    QVERIFY(!QFileInfo::exists(aside()));
  }

  // In place, a link already in the template folder is replaced, never written through.
  void inPlaceReplacesLinks() {
    writeOldSet();
    const QString outside = root->filePath(QStringLiteral("outside"));
    QVERIFY(writeFile(outside + QStringLiteral("/secret.json"), "secret"));
    QVERIFY(writeFile(outside + QStringLiteral("/folder/keep.json"), "keep"));
    const QString fileLink = target + QStringLiteral("/scf_modul/scf_carikart/scf_carikart_listele.json");
    // The old file has to go first, since a link cannot be created under a name already in use.
    QVERIFY(QFile::remove(fileLink));
    QVERIFY(QFile::link(outside + QStringLiteral("/secret.json"), fileLink));
    // The archive holds sis_modul/sis_genel/login.json, so following this link would create
    // sis_genel inside the outside folder.
    QVERIFY(QFile::link(outside + QStringLiteral("/folder"), target + QStringLiteral("/sis_modul")));
    QVERIFY(writeFile(archive, makeZip(newSetEntries())));
    replace(true);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(snapshot(outside), (QMap<QString, QByteArray>{{QStringLiteral("folder/"), {}},
                                                           {QStringLiteral("folder/keep.json"), "keep"},
                                                           {QStringLiteral("secret.json"), "secret"}}));
    QMap<QString, QByteArray> expected = newSet;
    expected.insert(QStringLiteral("scf_modul/scf_carikart/scf_only_old.json"), "{\"old\": 1}\n");
    QCOMPARE(snapshot(target), expected);
  }

  void setAsideName() {
    QCOMPARE(setAsideFolder("/a/json_files"), std::filesystem::path("/a/json_files_tmp_yedek_"));
    // With a trailing slash, plain appending would give a name inside the folder instead of beside
    // it.
    QCOMPARE(setAsideFolder("/a/json_files/"), std::filesystem::path("/a/json_files_tmp_yedek_"));
  }

  // Downloads: only a complete 2xx reply writes the file; a refused one leaves the earlier file alone.
  void download_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<bool>("keepsEarlierFile");
    const QByteArray zip = makeZip(newSetEntries());
    QTest::newRow("200") << 200 << zip << qint64(-1) << true << false;
    // An empty body is still a complete reply: the file must exist and be empty, which readFile
    // tells apart from a missing one.
    QTest::newRow("200, empty body") << 200 << QByteArray() << qint64(-1) << true << false;
    QTest::newRow("404 with a page") << 404 << QByteArray("<html>not found</html>") << qint64(-1) << false << true;
    QTest::newRow("500 without a body") << 500 << QByteArray() << qint64(-1) << false << true;
    QTest::newRow("redirect not followed") << 302 << QByteArray("moved") << qint64(-1) << false << true;
    // By the time the body breaks off, the earlier file has already been given up, so this row
    // makes no promise about it.
    QTest::newRow("body shorter than announced") << 200 << zip.left(100) << qint64(zip.size()) << false << false;
  }
  void download() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, announced);
    QFETCH(bool, succeeds);
    QFETCH(bool, keepsEarlierFile);
    ArchiveServer server;
    server.reply(status, body, "application/zip", announced, server.url(QStringLiteral("/other.zip")).toUtf8());
    QVERIFY(writeFile(archive, "earlier download"));
    const auto run = [&] { downloadFile(server.url().toStdString(), archive.toStdString()); };
    if (succeeds) {
      run();
      QCOMPARE(readFile(archive), body);
    } else {
      QVERIFY_THROWS_EXCEPTION(std::runtime_error, run());
      if (keepsEarlierFile)
        QCOMPARE(readFile(archive), QByteArray("earlier download"));
    }
    // The reply carries a second address for the redirect row. A single hit shows that it was not
    // requested and that a failed download is not tried again.
    QCOMPARE(server.hits(), 1);
  }

  void downloadStopsAtItsLimit_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("at the limit") << 4096 << true;
    QTest::newRow("one byte over") << 4097 << false;
  }
  void downloadStopsAtItsLimit() {
    QFETCH(int, size);
    QFETCH(bool, succeeds);
    ArchiveServer server;
    const QByteArray body(size, 'z');
    server.reply(200, body);
    // The last argument is the limit in bytes, and 4096 bytes exactly still pass. The null pointer
    // stands where a cancel flag could go.
    const auto run = [&] { downloadFile(server.url().toStdString(), archive.toStdString(), nullptr, 4096); };
    if (succeeds) {
      run();
      QCOMPARE(readFile(archive), body);
      return;
    }
    // Caught by hand because the message matters too: it must name the limit, 4096 bytes written
    // as 4 KiB.
    try {
      run();
      QFAIL("the download went through");
    } catch (const std::runtime_error &failure) {
      QVERIFY2(QString::fromUtf8(failure.what()).contains("larger than 4 KiB"), failure.what());
    }
    QVERIFY(!QFileInfo::exists(archive)); // nothing of it stays
  }

  void downloadReplacesALinkInsteadOfFollowingIt() {
    const QString victim = root->filePath(QStringLiteral("victim.txt"));
    QVERIFY(writeFile(victim, "not yours"));
    QVERIFY(QFile::link(victim, archive));
    ArchiveServer server;
    server.reply(200, "archive bytes");
    downloadFile(server.url().toStdString(), archive.toStdString());
    // Opening the archive path for writing without removing the link would have emptied this file.
    QCOMPARE(readFile(victim), QByteArray("not yours"));
    QVERIFY(!QFileInfo(archive).isSymLink());
    QCOMPARE(readFile(archive), QByteArray("archive bytes"));
  }

  void privateFolderIsOwnerOnlyAndGoesAway() {
    std::filesystem::path made;
    {
      const PrivateFolder folder(fsPath(root->path()));
      made = folder.path();
      QVERIFY(std::filesystem::is_directory(made));
      // The mask leaves the read, write and execute bits, so bits such as set-group-ID inherited
      // from the parent do not disturb the comparison.
      QCOMPARE(std::filesystem::status(made).permissions() & std::filesystem::perms::all,
               std::filesystem::perms::owner_all);
      // A file inside makes sure that the folder goes away with its contents, not just when it is
      // empty.
      QVERIFY(writeFile(QString::fromStdString(made.string()) + QStringLiteral("/inside.zip"), "x"));
      // Made while the first still exists in the same parent, so the two must get different names.
      const PrivateFolder other(fsPath(root->path()));
      QVERIFY(other.path() != made);
    }
    // The closing brace above destroyed the folder object, and its destructor removes the folder.
    QVERIFY(!std::filesystem::exists(made));
  }

  void refusedConnection() {
    QVERIFY(writeFile(archive, "earlier download"));
    const std::string url = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/json.zip";
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, downloadFile(url, archive.toStdString()));
    QCOMPARE(readFile(archive), QByteArray("earlier download"));
  }

  void httpsVerifiesTheCertificate() {
    ArchiveServer server(true);
    server.reply(200, makeZip(newSetEntries()));
    QVERIFY(writeFile(archive, "earlier download"));
    try {
      downloadFile(server.url().toStdString(), archive.toStdString());
      QFAIL("a self-signed certificate was accepted");
    } catch (const std::runtime_error &failure) {
      // The text is checked so that some other failure, such as a refused connection, does not
      // pass for a rejected certificate.
      QVERIFY2(QByteArray(failure.what()).contains("certificate"), failure.what());
    }
    QCOMPARE(readFile(archive), QByteArray("earlier download"));
  }

  // A cancel stops the download at once and leaves no partial archive: before the server answered the
  // earlier file is untouched, once the body flows the file it had begun is gone. The server's thread
  // cancels when it has sent what it sends before going quiet and, in the second case, the download
  // has opened its file (which empties the earlier one).
  void cancelledDownload_data() {
    QTest::addColumn<QByteArray>("sentBeforeStalling");
    QTest::addColumn<QByteArray>("fileAfter");
    QTest::newRow("before the reply") << QByteArray() << QByteArray("earlier download");
    QTest::newRow("in the middle of the body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nPK\x03\x04 part of an archive")
        << QByteArray("<missing>");
  }
  void cancelledDownload() {
    QFETCH(QByteArray, sentBeforeStalling);
    QFETCH(QByteArray, fileAfter);
    const bool bodySent = !sentBeforeStalling.isEmpty();
    // Set on the server's thread and read by the download on the test's thread, hence atomic; so
    // is the time of the cancel.
    std::atomic<bool> cancel{false};
    std::atomic<qint64> cancelledAt{0};
    QElapsedTimer clock;
    clock.start();
    RawServer server([&](const RawRequest &) {
      return RawReply{sentBeforeStalling.toStdString(), true, [&] {
                        // The earlier file is not empty, so a size of 0 shows that the download
                        // has opened it. The five seconds bound the wait if that never happens;
                        // without a body there is nothing to wait for.
                        while (bodySent && QFileInfo(archive).size() != 0 && clock.elapsed() < 5000)
                          std::this_thread::yield();
                        // Stored before the flag is set: the other way round, the download could
                        // end and the test subtract a time not yet written.
                        cancelledAt = clock.elapsed();
                        cancel = true;
                      }};
    });
    QVERIFY(writeFile(archive, "earlier download"));
    QVERIFY_THROWS_EXCEPTION(WsCancelled, downloadFile(server.url("/json.zip"), archive.toStdString(), &cancel));
    const qint64 waited = clock.elapsed() - cancelledAt;
    // The reply never completes, so a download that noticed the flag only after its transfer would
    // not end in time.
    QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));
    QCOMPARE(readFile(archive), fileAfter);
  }

  void unwritableOutputFails() {
    ArchiveServer server;
    server.reply(200, "zip");
    const QString folder = root->filePath(QStringLiteral("download")); // a folder cannot be written as a file
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, downloadFile(server.url().toStdString(), folder.toStdString()));
    // The folder is empty here, so a cleanup after the failure that removed the output path could
    // have deleted it.
    QVERIFY(QFileInfo(folder).isDir());
  }

private:
  // The marker keeps a file that cannot be opened distinct from an empty one; cancelledDownload
  // expects it when the partial file is gone.
  static QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
};

QTEST_GUILESS_MAIN(TestTemplateUpdate)
#include "test_templateupdate.moc"
