// The settings file format: reading rules, the written text, and the file on disk.
#include "settings/settingsfile.h"
#include "settings/storedsettings.h"
#include "tests/settings/fakecredentialstore.h"
#include "tests/support/core/testfolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// These two marks stand in the expected column for results that are not text: a key without a
// usable value, and a file that is refused as a whole. An empty string cannot serve, because it is
// a valid value.
const QString noValue = QStringLiteral("<no value>");
const QString unreadableFile = QStringLiteral("<unreadable file>");

// Makes an optional value comparable with a table column while keeping "absent" apart from
// "present but empty".
QString text(const std::optional<std::string> &value) { return value ? QString::fromStdString(*value) : noValue; }

} // namespace

// Checks the settings format from the inside out: first how text is parsed into sections and keys,
// then how settings are turned into text and read back, and last how the file is replaced or
// edited on disk. Many tests go round in a circle, reading, writing and reading again, so a rule
// changed only in the reader or only in the writer shows up as a difference. The tests share no
// state; those that touch the disk work in temporary folders of their own.
class TestSettingsFile : public QObject {
  Q_OBJECT
private slots:
  void readingRules_data();
  void readingRules();
  void writtenText();
  void storedValuesReadBack_data();
  void storedValuesReadBack();
  void strayPercentCannotBeStored();
  void readFromHomeFolder();
  void replaceKeepsOldFileOnFailure();
  void connectionKeys_data();
  void connectionKeys();
  void connectionKeysChangeNothingElse();
  void timeLimitKey_data();
  void timeLimitKey();
  void fileIsTheOwnersAlone();
  void oneValueSet_data();
  void oneValueSet();
  void addressesAndExportFolderKept_data();
  void addressesAndExportFolderKept();
};

// Each row is a whole file, a key to look up in [Ayarlar] and what the lookup gives. Rows marked
// with noValue still parse; those marked with unreadableFile do not.
void TestSettingsFile::readingRules_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");

  QTest::newRow("equals") << QByteArray("[Ayarlar]\nwsadres = http://h/\n") << "wsadres"
                          << "http://h/";
  QTest::newRow("colon") << QByteArray("[Ayarlar]\nwsadres: http://h:8420/\n") << "wsadres"
                         << "http://h:8420/";
  // Whichever separator comes first wins: the colon ends the key "a", and the equals sign belongs
  // to the value.
  QTest::newRow("first separator splits") << QByteArray("[Ayarlar]\na: b = c\n") << "a"
                                          << "b = c";
  // A key with nothing after the separator has the value "", which differs from having no value.
  QTest::newRow("empty value") << QByteArray("[Ayarlar]\na = \n") << "a"
                               << "";
  QTest::newRow("whitespace dropped") << QByteArray("[Ayarlar]\n a \t=   x y  \n") << "a"
                                      << "x y";
  QTest::newRow("key case ignored") << QByteArray("[Ayarlar]\nWsAdres = x\n") << "WSADRES"
                                    << "x";
  // Unlike keys, section names are compared exactly, so [ayarlar] is some other section and the
  // key is not found.
  QTest::newRow("section case counts") << QByteArray("[ayarlar]\nwsadres = x\n") << "wsadres" << noValue;
  QTest::newRow("comments and blanks") << QByteArray("# top\n\n[Ayarlar]\n; c\n   # indented\n\na = 1\n\n") << "a"
                                       << "1";
  // A semicolon starts a comment only at the beginning of a line.
  QTest::newRow("semicolon inside a value") << QByteArray("[Ayarlar]\na = x ; y\n") << "a"
                                            << "x ; y";
  QTest::newRow("CRLF") << QByteArray("[Ayarlar]\r\na = 1\r\nb = 2\r\n") << "a"
                        << "1";
  // Lines indented deeper than their key continue its value. They are joined by line breaks and
  // lose their own indentation, whether spaces or a tab.
  QTest::newRow("continuation") << QByteArray("[Ayarlar]\na = one\n  two\n\tthree\nb = 2\n") << "a"
                                << "one\ntwo\nthree";
  // A comment line between the parts neither ends the value nor leaves an empty line in it.
  QTest::newRow("comment inside continuation") << QByteArray("[Ayarlar]\na = one\n# c\n  two\n") << "a"
                                               << "one\ntwo";
  // What counts is the indentation relative to the key, not to the margin: b stands as deep as a,
  // so it is a key and not a continuation.
  QTest::newRow("same indent is a new key") << QByteArray("[Ayarlar]\n  a = 1\n  b = 2\n") << "b"
                                            << "2";
  QTest::newRow("DEFAULT stands in") << QByteArray("[DEFAULT]\na = d\n[Ayarlar]\nb = 1\n") << "a"
                                     << "d";
  QTest::newRow("own key beats DEFAULT") << QByteArray("[DEFAULT]\na = d\n[Ayarlar]\na = own\n") << "a"
                                         << "own";
  QTest::newRow("other section ignored") << QByteArray("[Diger]\na = x\n[Ayarlar]\nb = 1\n") << "a" << noValue;
  QTest::newRow("double percent") << QByteArray("[Ayarlar]\na = 100%%\n") << "a"
                                  << "100%";
  // The "s" after the bracket closes the reference, so "%(h)sws/" is the value of h followed by
  // "ws/".
  QTest::newRow("reference") << QByteArray("[Ayarlar]\nh = http://h/\na = %(h)sws/\n") << "a"
                             << "http://h/ws/";
  QTest::newRow("reference, other case") << QByteArray("[Ayarlar]\nh = x\na = %(H)s\n") << "a"
                                         << "x";
  QTest::newRow("reference to DEFAULT") << QByteArray("[DEFAULT]\nh = d\n[Ayarlar]\na = <%(h)s>\n") << "a"
                                        << "<d>";
  // x gives "5%", y gives "5%!" and a repeats that twice. The percent sign that came out of "%%"
  // must not be read again as the start of a reference, or the value would be lost.
  QTest::newRow("nested reference") << QByteArray("[Ayarlar]\nx = 5%%\ny = %(x)s!\na = %(y)s%(y)s\n") << "a"
                                    << "5%!5%!";
  // A percent sign that begins neither "%%" nor "%(name)s" costs the key its value, while the file
  // stays readable.
  QTest::newRow("stray percent") << QByteArray("[Ayarlar]\na = 50%\n") << "a" << noValue;
  // "%20" falls under the same rule, which is why addresses have to be written with doubled
  // percent signs.
  QTest::newRow("percent-encoded") << QByteArray("[Ayarlar]\na = http://h/a%20b/\n") << "a" << noValue;
  QTest::newRow("reference to missing key") << QByteArray("[Ayarlar]\na = %(yok)s\n") << "a" << noValue;
  QTest::newRow("reference without s") << QByteArray("[Ayarlar]\nh = 1\na = %(h)\n") << "a" << noValue;
  // a leads to b and b back to a; the lookup has to end with no value instead of going round for
  // ever.
  QTest::newRow("reference loop") << QByteArray("[Ayarlar]\na = %(b)s\nb = %(a)s\n") << "a" << noValue;
  // The damage stays with the key that has it: b is unusable, a reads normally.
  QTest::newRow("bad value leaves others") << QByteArray("[Ayarlar]\nb = 50%\na = ok\n") << "a"
                                           << "ok";
  // From here on the layout itself is broken, and the whole file is refused even when the key
  // asked for, here b, is well formed.
  QTest::newRow("key before section") << QByteArray("a = 1\n[Ayarlar]\nb = 2\n") << "b" << unreadableFile;
  QTest::newRow("repeated section") << QByteArray("[Ayarlar]\na = 1\n[Ayarlar]\nb = 2\n") << "a" << unreadableFile;
  QTest::newRow("repeated DEFAULT") << QByteArray("[DEFAULT]\n[DEFAULT]\n[Ayarlar]\na = 1\n") << "a" << unreadableFile;
  QTest::newRow("repeated key") << QByteArray("[Ayarlar]\na = 1\nb = 2\na = 3\n") << "b" << unreadableFile;
  // Because key names ignore case, "a" and "A" are the same key given twice.
  QTest::newRow("repeated key, other case") << QByteArray("[Ayarlar]\na = 1\nA = 3\n") << "a" << unreadableFile;
  QTest::newRow("line of no kind") << QByteArray("[Ayarlar]\na = 1\njunk\n") << "a" << unreadableFile;
  QTest::newRow("key without name") << QByteArray("[Ayarlar]\n = 1\n") << "a" << unreadableFile;
}

void TestSettingsFile::readingRules() {
  QFETCH(QByteArray, file);
  QFETCH(QString, key);
  QFETCH(QString, expected);
  const auto doc = SettingsDocument::parse(file.toStdString());
  if (expected == unreadableFile) {
    QVERIFY(!doc);
    // There is no document to look into for these rows, so the lookup below must not be reached.
    return;
  }
  QVERIFY(doc);
  QCOMPARE(text(doc->value("Ayarlar", key.toStdString())), expected);
}

void TestSettingsFile::writtenText() {
  // The fields are filled by position: address, user, firm code, period code, font size, language,
  // connection. The connection is left at its defaults.
  SettingsToSave settings{"http://h:8420/a%20b/", "ali", "", "2024", 12, "tr", {}};
  const auto written = settingsFileText(settings);
  QVERIFY(written);
  // The text is compared whole, so order, spacing and the closing empty line are part of the
  // format. "%20" is written as "%%20", an empty firm code still gets its line, and a default
  // connection writes empty file names and a limit of 512.
  QCOMPARE(QString::fromStdString(*written), QStringLiteral("[Ayarlar]\n"
                                                            "wsadres = http://h:8420/a%%20b/\n"
                                                            "kullaniciadi = ali\n"
                                                            "firmakodu = \n"
                                                            "donemkodu = 2024\n"
                                                            "fontsize = 12\n"
                                                            "lang = tr\n"
                                                            "sertifikayetkilisi = \n"
                                                            "istemcisertifikasi = \n"
                                                            "istemcianahtari = \n"
                                                            "cevapsiniri = 512\n"
                                                            "\n"));
}

void TestSettingsFile::storedValuesReadBack_data() {
  QTest::addColumn<QString>("value");
  QTest::newRow("percent-encoded") << "http://h/a%20b/?q=%41";
  // Text that looks like a reference must come back letter for letter instead of being replaced by
  // the address.
  QTest::newRow("looks like a reference") << "%(wsadres)s and %%";
  // After "key = " none of these marks may act as a comment, separator or section heading.
  QTest::newRow("separators and comment marks") << "#a = b: c ; d [e]";
  QTest::newRow("non-ASCII") << "Çağrı Öztürk";
  // A value of several lines has to be written so that the reader takes the later lines as
  // continuations.
  QTest::newRow("line breaks") << "one\ntwo\r\nthree";
}

void TestSettingsFile::storedValuesReadBack() {
  QFETCH(QString, value);
  const std::string v = value.toStdString();
  // The same text goes into every text field, so each key's escaping is tested and not just the
  // address's.
  const auto written = settingsFileText({v, v, v, v, 9, v, {}});
  QVERIFY(written);
  const auto read = storedSettingsFromText(*written);
  QVERIFY(read);
  QVERIFY(read->complete);
  QString expected = value;
  // Line ends do not survive exactly: "two\r\nthree" comes back as "two\nthree".
  expected.replace("\r\n", "\n");
  QCOMPARE(QString::fromStdString(read->address), expected);
  QCOMPARE(text(read->userName), expected);
  QCOMPARE(QString::fromStdString(read->firmCode), expected);
  QCOMPARE(QString::fromStdString(read->periodCode), expected);
  QCOMPARE(read->fontSize, 9);
}

// The check is made on the text as it would stand in the file, after escaping: "%%" and a complete
// "%(c)s" pass, while "%20" and a reference without its "s" fail.
void TestSettingsFile::strayPercentCannotBeStored() {
  QVERIFY(isValidStoredValue("a%%b%(c)s"));
  QVERIFY(!isValidStoredValue("a%20b"));
  QVERIFY(!isValidStoredValue("%(c)"));
  // The same two faults as above, in one value; escaping turns them into text that may be stored.
  QVERIFY(isValidStoredValue(escapePercent("a%20b%(c)")));
}

void TestSettingsFile::readFromHomeFolder() {
  QTemporaryDir home;
  const std::string homeDir = home.path().toStdString();
  // A folder without the file gives an empty result, not an exception.
  QVERIFY(!readStoredSettings(homeDir));

  QVERIFY(writeFile(home.filePath(".orvwstester.conf"), "[Ayarlar]\nwsadres = http://h/\nkullaniciadi = ali\n"
                                                        "firmakodu = 1\ndonemkodu = 2\nfontsize = 16\nlang = en\n\n"));
  FakeCredentialStore store;
  // The password is filed under the user name that the settings file holds, so it is found only
  // after that name has been read.
  store.passwords["ali"] = "gizli";
  const auto read = readStoredSettings(homeDir, &store);
  QVERIFY(read);
  QCOMPARE(read->address, "http://h/");
  QCOMPARE(read->userName, "ali");
  QCOMPARE(read->password, "gizli");
  QCOMPARE(read->firmCode, "1");
  QCOMPARE(read->periodCode, "2");
  QCOMPARE(read->fontSize, 16);

  // Without a store the password is only what the file holds: nothing here.
  QVERIFY(!readStoredSettings(homeDir)->password);

  QTemporaryDir other;
  // A folder under the file's name exists but cannot be read as a file; the result is the same as
  // for no file.
  QVERIFY(QDir(other.path()).mkdir(".orvwstester.conf"));
  QVERIFY(!readStoredSettings(other.path().toStdString()));
}

void TestSettingsFile::replaceKeepsOldFileOnFailure() {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.conf");
  replaceFileContent(path.toStdString(), "first\n");
  // The first call creates the file and the second replaces it, so both ways are covered.
  replaceFileContent(path.toStdString(), "second\n");
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), QByteArray("second\n"));
  // Hidden files are listed too, so that a temporary file left beside the target would be seen.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.conf"});

  // A directory in the file's place cannot be replaced: it stays, and nothing is left beside it.
  const QString blocked = dir.filePath("blocked.conf");
  QVERIFY(QDir().mkdir(blocked));
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, replaceFileContent(blocked.toStdString(), "x\n"));
  QVERIFY(QFileInfo(blocked).isDir());
  QVERIFY(!QFileInfo::exists(blocked + ".new"));

  // Missing folders on the way to the file are not created; the call throws.
  QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                           replaceFileContent(dir.filePath("missing/settings.conf").toStdString(), "x\n"));
}

void TestSettingsFile::connectionKeys_data() {
  QTest::addColumn<QByteArray>("keys"); // lines after the older keys
  QTest::addColumn<QString>("caFile");
  QTest::addColumn<QString>("certFile");
  QTest::addColumn<QString>("keyFile");
  QTest::addColumn<int>("maxReplyMb");
  // None of the connection keys is there: the file names are empty and the reply limit is 512.
  QTest::newRow("file of an earlier version") << QByteArray() << ""
                                              << ""
                                              << "" << 512;
  // Paths follow the same percent rule as addresses: "100%%" in the file is "100%" in the setting.
  QTest::newRow("all keys") << QByteArray("sertifikayetkilisi = /etc/ca 100%%.pem\nistemcisertifikasi = c.pem\n"
                                          "istemcianahtari = k.pem\ncevapsiniri = 64\n")
                            << "/etc/ca 100%.pem"
                            << "c.pem"
                            << "k.pem" << 64;
  QTest::newRow("some keys, any order") << QByteArray("cevapsiniri = 2\nistemcianahtari = k.pem\n") << ""
                                        << ""
                                        << "k.pem" << 2;
  // A limit that is no number is replaced by the default and does not spoil the reading.
  QTest::newRow("limit not a whole number") << QByteArray("cevapsiniri = çok\n") << ""
                                            << ""
                                            << "" << 512;
  // Zero is not accepted as a reply limit and gives 512, unlike the time limit, where zero has a
  // meaning of its own.
  QTest::newRow("limit zero") << QByteArray("cevapsiniri = 0\n") << ""
                              << ""
                              << "" << 512;
  // The stray percent sign empties only the authority file; the certificate on the next line is
  // still read.
  QTest::newRow("unreadable value") << QByteArray("sertifikayetkilisi = a%b\nistemcisertifikasi = c.pem\n") << ""
                                    << "c.pem"
                                    << "" << 512;
}

void TestSettingsFile::connectionKeys() {
  QFETCH(QByteArray, keys);
  QFETCH(QString, caFile);
  QFETCH(QString, certFile);
  QFETCH(QString, keyFile);
  QFETCH(int, maxReplyMb);
  // The keys under test follow the older ones inside [Ayarlar], as they do in a written file.
  const QByteArray file = "[Ayarlar]\nwsadres = http://h/\nkullaniciadi = ali\nfirmakodu = 1\ndonemkodu = 2\n"
                          "fontsize = 16\nlang = tr\n" +
                          keys + "\n";
  const ConnectionSettings read = connectionSettingsFromText(file.toStdString());
  QCOMPARE(QString::fromStdString(read.caFile), caFile);
  QCOMPARE(QString::fromStdString(read.clientCertFile), certFile);
  QCOMPARE(QString::fromStdString(read.clientKeyFile), keyFile);
  QCOMPARE(read.maxReplyMb, maxReplyMb);

  SettingsToSave settings{"http://h/", "ali", "1", "2", 16, "tr", {}};
  // The second half saves what was read and reads it again. A limit that fell back to 512 is thus
  // written as 512, and the faulty text is not carried over.
  settings.connection = read;
  const auto written = settingsFileText(settings);
  QVERIFY(written);
  const ConnectionSettings again = connectionSettingsFromText(*written);
  QCOMPARE(again.caFile, read.caFile);
  QCOMPARE(again.clientCertFile, read.clientCertFile);
  QCOMPARE(again.clientKeyFile, read.clientKeyFile);
  QCOMPARE(again.maxReplyMb, read.maxReplyMb);
}

// The older keys read the same with or without the new ones, whichever of them is missing: the
// reading still stops at the first missing older key.
void TestSettingsFile::connectionKeysChangeNothingElse() {
  const QStringList older{"wsadres = http://h/", "kullaniciadi = ali", "firmakodu = 1", "donemkodu = 2",
                          "fontsize = 16"};
  const QString newer = "sertifikayetkilisi = ca.pem\nistemcisertifikasi = c.pem\nistemcianahtari = k.pem\n"
                        "cevapsiniri = 8\n";
  // -1 removes nothing and tests the complete file; 0 to 4 remove one older key each, from the
  // address to the font size.
  for (int missing = -1; missing < older.size(); ++missing) {
    QStringList lines = older;
    if (missing >= 0)
      lines.removeAt(missing);
    const QString oldFile = "[Ayarlar]\n" + lines.join('\n') + "\n\n";
    const QString newFile = "[Ayarlar]\n" + lines.join('\n') + "\n" + newer + "\n";
    // A fresh store for each round, holding the password for "ali", lets the comparison cover the
    // password as well.
    FakeCredentialStore store;
    store.passwords["ali"] = "gizli";
    const auto before = storedSettingsFromText(oldFile.toStdString(), &store);
    const auto after = storedSettingsFromText(newFile.toStdString(), &store);
    // The test does not say which missing key makes the result empty, only that both files agree
    // on it. This has to be compared before the contents, since an empty result has none.
    QCOMPARE(after.has_value(), before.has_value());
    if (!before)
      continue;
    QCOMPARE(after->address, before->address);
    QCOMPARE(after->userName, before->userName);
    QCOMPARE(after->password, before->password);
    QCOMPARE(after->firmCode, before->firmCode);
    QCOMPARE(after->periodCode, before->periodCode);
    QCOMPARE(after->fontSize, before->fontSize);
    QCOMPARE(after->complete, before->complete);
  }
}

// "zamansiniri" is kept only when the file has it, so that a save from the window leaves each side
// its own default; 0 (no limit) is a value like any other.
void TestSettingsFile::timeLimitKey_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<int>("seconds"); // -1: absent
  QTest::newRow("absent") << QByteArray() << -1;
  QTest::newRow("seconds") << QByteArray("zamansiniri = 90\n") << 90;
  // Zero must stay distinct from "absent", or a user's choice of no limit would be lost at the
  // next save.
  QTest::newRow("no limit") << QByteArray("zamansiniri = 0\n") << 0;
  QTest::newRow("any case, colon") << QByteArray("ZamanSiniri: 15\n") << 15;
  // This row and those after it hold text that is no usable number of seconds, and they count as
  // absent instead of being rounded or cut. 99999999999 is beyond a 32-bit int, which ends at
  // 2147483647.
  QTest::newRow("negative") << QByteArray("zamansiniri = -5\n") << -1;
  QTest::newRow("fraction") << QByteArray("zamansiniri = 1.5\n") << -1;
  QTest::newRow("word") << QByteArray("zamansiniri = uzun\n") << -1;
  QTest::newRow("too large") << QByteArray("zamansiniri = 99999999999\n") << -1;
}

void TestSettingsFile::timeLimitKey() {
  QFETCH(QByteArray, line);
  QFETCH(int, seconds);
  const QByteArray file = "[Ayarlar]\nwsadres = http://h/\nkullaniciadi = ali\nfirmakodu = 1\ndonemkodu = 2\n"
                          "fontsize = 16\nlang = tr\ncevapsiniri = 64\n" +
                          line + "\n";
  const ConnectionSettings read = connectionSettingsFromText(file.toStdString());
  // -1 can stand for "absent" because a negative number in the file is never taken as a value.
  QCOMPARE(read.timeLimitSeconds.value_or(-1), seconds);
  // An unusable time limit must not disturb the reply limit on the line before it.
  QCOMPARE(read.maxReplyMb, 64);

  SettingsToSave settings{"http://h/", "ali", "1", "2", 16, "tr", {}};
  settings.connection = read;
  const auto written = settingsFileText(settings);
  QVERIFY(written);
  // An absent or unusable limit is left out of the written file altogether, not written as a
  // default.
  QCOMPARE(QString::fromStdString(*written).contains("zamansiniri"), seconds >= 0);
  if (seconds >= 0)
    QVERIFY(written->find("cevapsiniri = 64\nzamansiniri = " + std::to_string(seconds) + "\n") != std::string::npos);
  // Optional values are compared here, so "absent" has to come back as absent and 0 as 0.
  QCOMPARE(connectionSettingsFromText(*written).timeLimitSeconds, read.timeLimitSeconds);
}

void TestSettingsFile::fileIsTheOwnersAlone() {
  QTemporaryDir dir;
  const QString path = dir.filePath(".orvwstester.conf");
  replaceFileContent(path.toStdString(), "first\n");
  // Qt keeps owner, user, group and others in one hex digit each. The mask 0x7077 leaves out the
  // user digit, which describes the current user's access and would repeat the owner's. A new file
  // must give 0x6000: read and write for the owner, nothing for group and others.
  QCOMPARE(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

  // A mode the user chose stays through a save.
  QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  // Replacing the content must carry the mode over: with the group's read bit the result is
  // 0x6040, not the 0x6000 of a new file.
  replaceFileContent(path.toStdString(), "second\n");
  QCOMPARE(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), QByteArray("second\n"));
}

// A choice kept at once (the window's CSV dialect) sets its key and leaves the rest of the file as it
// was, whatever the file's layout.
void TestSettingsFile::oneValueSet_data() {
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<QByteArray>("after"); // "-" when the file is not written
  // The line is changed where it stands, and its neighbours keep their order.
  QTest::newRow("key replaced") << QByteArray("[Ayarlar]\nwsadres = x\ncsvlehcesi = rfc4180\nfontsize = 14\n")
                                << QByteArray("[Ayarlar]\nwsadres = x\ncsvlehcesi = excel-tr\nfontsize = 14\n");
  // The whole line is written anew, so the indentation, the capital letters and the colon give way
  // to the standard form.
  QTest::newRow("key in other letters") << QByteArray("[Ayarlar]\n  CSVLehcesi: rfc4180\n")
                                        << QByteArray("[Ayarlar]\ncsvlehcesi = excel-tr\n");
  // Both continuation lines belong to the old value and go with it. Left behind, they would be
  // read as part of the new one. The comment between them stays.
  QTest::newRow("its continuation dropped") << QByteArray("[Ayarlar]\ncsvlehcesi = a\n\tb\n# not\n\tc\nx = 1\n")
                                            << QByteArray("[Ayarlar]\ncsvlehcesi = excel-tr\n# not\nx = 1\n");
  // The new line goes directly after wsadres, before the empty line and the comment, and thus
  // still inside [Ayarlar]. The key of the same name in [Diger] is another setting and is not
  // touched.
  QTest::newRow("added after the section's last key")
      << QByteArray("[Ayarlar]\nwsadres = x\n\n; yorum\n[Diger]\ncsvlehcesi = kalir\n")
      << QByteArray("[Ayarlar]\nwsadres = x\ncsvlehcesi = excel-tr\n\n; yorum\n[Diger]\ncsvlehcesi = kalir\n");
  // Without an [Ayarlar] section, one is added at the end, set off by an empty line.
  QTest::newRow("section added") << QByteArray("[Diger]\na = 1\n")
                                 << QByteArray("[Diger]\na = 1\n\n[Ayarlar]\ncsvlehcesi = excel-tr\n");
  QTest::newRow("no file") << QByteArray() << QByteArray("[Ayarlar]\ncsvlehcesi = excel-tr\n");
  // The added line takes the line ending that the file already uses.
  QTest::newRow("CR LF kept") << QByteArray("[Ayarlar]\r\nwsadres = x\r\n")
                              << QByteArray("[Ayarlar]\r\nwsadres = x\r\ncsvlehcesi = excel-tr\r\n");
  // A key before any section makes the file unparsable; the call has to throw instead of writing
  // over it.
  QTest::newRow("unreadable file left alone") << QByteArray("wsadres = x\n") << QByteArray("-");
}

void TestSettingsFile::oneValueSet() {
  QFETCH(QByteArray, before);
  QFETCH(QByteArray, after);
  QTemporaryDir dir;
  const QString path = dir.filePath(".orvwstester.conf");
  // An empty "before" means that no file exists at all, so the call has to create it.
  if (!before.isEmpty())
    QVERIFY(writeFile(path, before));
  try {
    storeSettingValue(path.toStdString(), "csvlehcesi", "excel-tr");
    QVERIFY(after != "-");
  } catch (const std::runtime_error &failure) {
    // Only the row marked "-" may throw; in any other row the message of the exception is shown
    // with the failure.
    QVERIFY2(after == "-", failure.what());
    // After a refusal the old bytes are the expected ones, so the comparison below proves that the
    // file was not touched.
    after = before;
  }
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), after);
  // The text is also read back by its meaning: "excel-tr" where the value was stored, and no
  // dialect in the refused row, the only one where both texts are equal.
  QCOMPARE(connectionSettingsFromText(after.toStdString()).csvDialect.value_or("-"),
           std::string(after == before ? "-" : "excel-tr"));
}

// No application object is needed, since these tests handle only text and files. The two functions
// defined further down run as well, because the class declares them as slots.
QTEST_APPLESS_MAIN(TestSettingsFile)
#include "test_settingsfile.moc"

void TestSettingsFile::addressesAndExportFolderKept_data() {
  QTest::addColumn<QByteArray>("keys");
  QTest::addColumn<QString>("archive"); // "-": none
  QTest::addColumn<QString>("docs");
  QTest::addColumn<QString>("folder");
  QTest::newRow("none") << QByteArray() << "-"
                        << "-"
                        << "-";
  // Doubled percent signs are undone on reading: "a%%20b.zip" becomes "a%20b.zip" and "/ev/%%x"
  // becomes "/ev/%x".
  QTest::newRow("all, with percent signs")
      << QByteArray("sablonarsivi = http://s/a%%20b.zip\ndokumanadresi = http://d/\ndisaaktarmaklasoru = /ev/%%x\n")
      << "http://s/a%20b.zip"
      << "http://d/"
      << "/ev/%x";
  // A backslash has no special meaning in the file, so a Windows path is written as it is.
  QTest::newRow("one") << QByteArray("disaaktarmaklasoru = C:\\Belgeler\n") << "-"
                       << "-"
                       << "C:\\Belgeler";
}

// The template archive and documentation addresses and the export folder are read, and written back
// by the save button, only when they were there.
void TestSettingsFile::addressesAndExportFolderKept() {
  QFETCH(QByteArray, keys);
  QFETCH(QString, archive);
  QFETCH(QString, docs);
  QFETCH(QString, folder);
  const std::string text = "[Ayarlar]\nwsadres = http://h/\n" + keys.toStdString();
  SettingsToSave save;
  // Only the connection part is filled; the other settings keep their defaults, as the checks do
  // not look at them.
  save.connection = connectionSettingsFromText(text);
  const auto written = settingsFileText(save);
  QVERIFY(written);
  // The first reading and the one after saving must both give the row's values, so one loop checks
  // the two.
  for (const ConnectionSettings &read : {save.connection, connectionSettingsFromText(*written)}) {
    QCOMPARE(QString::fromStdString(read.templateArchiveUrl.value_or("-")), archive);
    QCOMPARE(QString::fromStdString(read.docBaseUrl.value_or("-")), docs);
    QCOMPARE(QString::fromStdString(read.exportFolder.value_or("-")), folder);
  }
  // An address that was not there must not appear in the file even as an empty key, which would
  // otherwise turn "not set" into "set to nothing".
  QCOMPARE(written->find("sablonarsivi") != std::string::npos, archive != "-");
}
