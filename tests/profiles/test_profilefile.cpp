// The profile file: what it holds, how it reads back, what it refuses, and what happens to a damaged one.
#include "profiles/profile.h"
#include "profiles/profilefile.h"
#include "profiles/profilesecrets.h"
#include "tests/settings/fakecredentialstore.h"
#include "tests/support/core/testfolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(Profile)

namespace {
Profile sample(const std::string &name) {
  Profile p;
  p.name = name;
  p.address = "https://erp.example.com:8443/ws/";
  p.userName = "entegrasyon";
  p.firmCode = "12";
  p.periodCode = "3";
  return p;
}

QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The profile file's own keys, whose lines are written anew; every other line is the user's.
bool isOwnKeyLine(const QString &line) {
  static const QStringList keys = {"wsadres",
                                   "kullaniciadi",
                                   "firmakodu",
                                   "donemkodu",
                                   "lang",
                                   "sertifikayetkilisi",
                                   "istemcisertifikasi",
                                   "istemcianahtari",
                                   "cevapsiniri",
                                   "renk",
                                   "canli",
                                   "zamansiniri"};
  return keys.contains(line.section('=', 0, 0).trimmed().toLower());
}

// The lines of the text that are not the profile file's own key lines, in their order.
QStringList handLines(const std::string &text) {
  QStringList lines;
  for (const QString &line : QString::fromStdString(text).split('\n'))
    if (!isOwnKeyLine(line))
      lines << line;
  return lines;
}

const char *const handWritten = "# OrvWSTester sunucu profilleri.\n"
                                "\n"
                                "# elle: bu dosya yedekleniyor\n"
                                "\n"
                                "; A müşterisi\n"
                                "[A]\n"
                                "wsadres = http://a.example/\n"
                                "# VPN açıkken\n"
                                "kullaniciadi = demo\n"
                                "notlar = elle eklenen anahtar\n"
                                "\n"
                                "# B'nin notu\n"
                                "[B]\n"
                                "wsadres = http://b.example/\n"
                                "\n";
} // namespace

class TestProfileFile : public QObject {
  Q_OBJECT
private slots:
  void roundTrip_data();
  void roundTrip();
  void refused_data();
  void refused();
  void liveReadsSafe_data();
  void liveReadsSafe();
  void colours_data();
  void colours();
  void damagedFileIsSetAside_data();
  void damagedFileIsSetAside();
  void unreadableFileIsNeverReplaced();
  void newFileIsTheOwnersAlone();
  void secretsFollowTheProfile();
  void handLinesAreKept_data();
  void handLinesAreKept();
  void addressPasswords_data();
  void addressPasswords();
  void passwordInANewAddressIsRefused();
  void unsafeFileIsNotRead_data();
  void unsafeFileIsNotRead();
  void fileOfAnotherUserIsNotRead();
};

void TestProfileFile::roundTrip_data() {
  QTest::addColumn<Profile>("profile");
  QTest::newRow("plain") << sample("Müşteri A test");
  Profile live = sample("Müşteri A canlı");
  live.live = true;
  live.colour = "#d32f2f";
  live.lang = "en";
  live.maxReplyMb = 64;
  live.timeLimitSeconds = 30;
  live.caFile = "/home/u/ca şirket.pem";
  live.clientCertFile = "/home/u/istemci.pem";
  live.clientKeyFile = "/home/u/istemci.key";
  QTest::newRow("everything set") << live;
  Profile percent = sample("yüzde");
  percent.address = "http://h/ws%20x/";
  percent.userName = "a%(b)s";
  QTest::newRow("percent signs stay") << percent;
  QTest::newRow("brackets and comment marks in the name") << sample("[a] ;b #c = d: e");
  Profile empty;
  empty.name = "boş";
  empty.lang = "";
  QTest::newRow("empty values") << empty;
}

void TestProfileFile::roundTrip() {
  QFETCH(Profile, profile);
  const std::vector<Profile> profiles = {sample("önce"), profile, sample("sonra")};
  const std::string text = profilesFileText(profiles);
  const auto back = profilesFromText(text);
  QVERIFY(back.has_value());
  QCOMPARE(back->size(), profiles.size());
  for (std::size_t i = 0; i < profiles.size(); ++i)
    QVERIFY2((*back)[i] == profiles[i], (*back)[i].name.c_str());
}

void TestProfileFile::refused_data() {
  QTest::addColumn<Profile>("profile");
  QTest::addColumn<QString>("reason");
  QTest::newRow("empty name") << sample("") << "empty";
  QTest::newRow("DEFAULT") << sample("DEFAULT") << "DEFAULT";
  QTest::newRow("line break in the name") << sample("a\nb") << "control";
  QTest::newRow("space around the name") << sample(" a") << "space";
  QTest::newRow("not UTF-8") << sample("a\xff") << "UTF-8";
  QTest::newRow("too long") << sample(std::string(65, 'x')) << "64";
  QTest::newRow("twice") << sample("önce") << "two profiles";
  Profile blanks = sample("b");
  blanks.address = " http://h/";
  QTest::newRow("blank before a value") << blanks << "wsadres";
  Profile trailing = sample("c");
  trailing.firmCode = "12 ";
  QTest::newRow("blank after a value") << trailing << "firmakodu";
  Profile colour = sample("d");
  colour.colour = "red";
  QTest::newRow("colour not normalised") << colour << "colour";
}

void TestProfileFile::refused() {
  QFETCH(Profile, profile);
  QFETCH(QString, reason);
  try {
    profilesFileText({sample("önce"), profile});
    QFAIL("written");
  } catch (const ProfileError &error) {
    QVERIFY2(QString::fromUtf8(error.what()).contains(reason), error.what());
  }
}

void TestProfileFile::liveReadsSafe_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<bool>("live");
  QTest::newRow("evet") << QByteArray("canli = evet") << true;
  QTest::newRow("hayır") << QByteArray("canli = hayır") << false;
  QTest::newRow("Hayir") << QByteArray("canli = Hayir") << false;
  QTest::newRow("missing") << QByteArray() << false;
  QTest::newRow("typo counts as live") << QByteArray("canli = hyr") << true;
  QTest::newRow("unreadable value counts as live") << QByteArray("canli = 100%") << true;
}

void TestProfileFile::liveReadsSafe() {
  QFETCH(QByteArray, value);
  QFETCH(bool, live);
  const auto profiles = profilesFromText(("[P]\nwsadres = http://h/\n" + value + "\n").toStdString());
  QVERIFY(profiles && profiles->size() == 1);
  QCOMPARE(profiles->front().live, live);
}

void TestProfileFile::colours_data() {
  QTest::addColumn<QString>("given");
  QTest::addColumn<QString>("stored"); // "-" for refused
  QTest::newRow("hex") << "#1565C0"
                       << "#1565c0";
  QTest::newRow("short hex") << "#abc"
                             << "#aabbcc";
  QTest::newRow("Turkish name") << "kırmızı"
                                << "#d32f2f";
  QTest::newRow("English name") << "Green"
                                << "#2e7d32";
  QTest::newRow("none") << ""
                        << "";
  QTest::newRow("no hash") << "123456"
                           << "-";
  QTest::newRow("not hex") << "#12345g"
                           << "-";
}

void TestProfileFile::colours() {
  QFETCH(QString, given);
  QFETCH(QString, stored);
  const auto colour = normalisedColour(given.toStdString());
  QCOMPARE(colour ? QString::fromStdString(*colour) : QStringLiteral("-"), stored);
}

void TestProfileFile::damagedFileIsSetAside_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::newRow("key before a section") << QByteArray("wsadres = http://h/\n[P]\n");
  QTest::newRow("profile twice") << QByteArray("[P]\nwsadres = a\n[P]\nwsadres = b\n");
  QTest::newRow("not UTF-8") << QByteArray("[P\xff]\nwsadres = a\n");
  QTest::newRow("binary") << QByteArray("\x00\x01\x02garbage", 10);
}

void TestProfileFile::damagedFileIsSetAside() {
  QFETCH(QByteArray, content);
  QTemporaryDir home;
  const std::string path = profilesFilePath(home.path().toStdString());
  QVERIFY(writeFile(QString::fromStdString(path), content));

  const ProfilesRead read = readProfilesFile(path);
  QVERIFY(read.usable);
  QVERIFY(read.profiles.empty());
  QVERIFY(read.setAsideFile.has_value());
  QVERIFY(!read.problem.empty() && !read.problemTurkish.empty());
  QCOMPARE(readFile(QString::fromStdString(*read.setAsideFile)), content);
  QVERIFY(!QFile::exists(QString::fromStdString(path)));

  // Saving now starts a new file and leaves the damaged one where it was put.
  changeProfilesFile(path, [](std::vector<Profile> &profiles) { profiles.push_back(sample("yeni")); });
  const ProfilesRead again = readProfilesFile(path);
  QCOMPARE(again.profiles.size(), std::size_t(1));
  QVERIFY(again.problem.empty());
  QCOMPARE(readFile(QString::fromStdString(*read.setAsideFile)), content);
}

void TestProfileFile::unreadableFileIsNeverReplaced() {
  if (::geteuid() == 0)
    QSKIP("root reads any file");
  QTemporaryDir home;
  const std::string path = profilesFilePath(home.path().toStdString());
  writeProfilesFile(path, {sample("A")});
  const QByteArray before = readFile(QString::fromStdString(path));
  std::filesystem::permissions(path, std::filesystem::perms::none);
  const ProfilesRead read = readProfilesFile(path);
  QVERIFY(!read.usable);
  QVERIFY_THROWS_EXCEPTION(ProfileError, changeProfilesFile(path, [](std::vector<Profile> &) {}));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  QCOMPARE(readFile(QString::fromStdString(path)), before);
}

void TestProfileFile::newFileIsTheOwnersAlone() {
  QTemporaryDir home;
  const std::string path = profilesFilePath(home.path().toStdString());
  QCOMPARE(QString::fromStdString(path), QDir(home.path()).filePath(".orvwstester-profiles.conf"));
  const auto oldMask = ::umask(0);
  writeProfilesFile(path, {sample("A")});
  ::umask(oldMask);
  const auto perms = std::filesystem::status(path).permissions();
  QCOMPARE(perms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void TestProfileFile::secretsFollowTheProfile() {
  FakeCredentialStore store;
  writeProfileSecret(store, "A", ProfileSecret::Password, "gizli-A");
  writeProfileSecret(store, "A", ProfileSecret::ApiKey, "anahtar-A");
  writeProfileSecret(store, "B", ProfileSecret::Password, "gizli-B");
  // Two profiles of one user keep their own passwords.
  QCOMPARE(readProfileSecret(store, "A", ProfileSecret::Password).value_or(""), std::string("gizli-A"));
  QCOMPARE(readProfileSecret(store, "B", ProfileSecret::Password).value_or(""), std::string("gizli-B"));

  QCOMPARE(moveProfileSecrets(store, "A", "A2"), std::string());
  QVERIFY(!readProfileSecret(store, "A", ProfileSecret::Password));
  QCOMPARE(readProfileSecret(store, "A2", ProfileSecret::Password).value_or(""), std::string("gizli-A"));
  QCOMPARE(readProfileSecret(store, "A2", ProfileSecret::ApiKey).value_or(""), std::string("anahtar-A"));

  QCOMPARE(moveProfileSecrets(store, "A2", ""), std::string());
  QVERIFY(!readProfileSecret(store, "A2", ProfileSecret::Password));
  QCOMPARE(store.passwords.size(), std::size_t(1)); // B's alone

  store.failing = true;
  QVERIFY(!moveProfileSecrets(store, "B", "").empty());
}

// profile add, rename, remove and a replaced profile keep the lines written by hand where they stood;
// those of a removed profile go with it. The values read back as they were changed.
void TestProfileFile::handLinesAreKept_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QStringList>("lines");
  const QStringList top = {"# OrvWSTester sunucu profilleri.", "", "# elle: bu dosya yedekleniyor", ""};
  const QStringList a = {"; A müşterisi", "[A]", "# VPN açıkken", "notlar = elle eklenen anahtar", ""};
  const QStringList b = {"# B'nin notu", "[B]", ""};
  QTest::newRow("add") << "add" << top + a + b + QStringList{"[C]", "", ""};
  QTest::newRow("replace") << "replace" << top + a + b + QStringList{""};
  QStringList renamed = a;
  renamed[1] = "[A2]";
  QTest::newRow("rename") << "rename" << top + renamed + b + QStringList{""};
  QTest::newRow("remove") << "remove" << top + b + QStringList{""};
}

void TestProfileFile::handLinesAreKept() {
  QFETCH(QString, change);
  QFETCH(QStringList, lines);
  QTemporaryDir home;
  const std::string path = profilesFilePath(home.path().toStdString());
  QVERIFY(writeFile(QString::fromStdString(path), handWritten));
  changeProfilesFile(path, [&](std::vector<Profile> &profiles) {
    if (change == "add")
      profiles.push_back(sample("C"));
    else if (change == "replace")
      findProfile(profiles, "A")->userName = "entegre";
    else if (change == "rename")
      findProfile(profiles, "A")->name = "A2";
    else
      std::erase_if(profiles, [](const Profile &p) { return p.name == "A"; });
  });
  const std::string text = readFile(QString::fromStdString(path)).toStdString();
  QCOMPARE(handLines(text), lines);
  const ProfilesRead read = readProfilesFile(path);
  QVERIFY(read.problem.empty());
  const Profile *a = findProfile(read.profiles, change == "rename" ? "A2" : "A");
  QCOMPARE(a != nullptr, change != "remove");
  if (a != nullptr)
    QCOMPARE(a->userName, std::string(change == "replace" ? "entegre" : "demo"));
  QCOMPARE(findProfile(read.profiles, "B")->address, std::string("http://b.example/"));
  QCOMPARE(findProfile(read.profiles, "C") != nullptr, change == "add");
}

void TestProfileFile::addressPasswords_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<QString>("masked"); // the address itself when it holds no password
  QTest::newRow("user and password") << "http://demo:SECRET@host/"
                                     << "http://demo:***@host/";
  QTest::newRow("with port and path") << "https://demo:SECRET@erp.example.com:8443/ws/"
                                      << "https://demo:***@erp.example.com:8443/ws/";
  QTest::newRow("@ in the password") << "http://demo:SE@CRET@host/"
                                     << "http://demo:***@host/";
  QTest::newRow("user alone") << "http://demo@host/"
                              << "http://demo@host/";
  QTest::newRow("empty password") << "http://demo:@host/"
                                  << "http://demo:@host/";
  QTest::newRow("port, no user") << "http://host:8080/"
                                 << "http://host:8080/";
  QTest::newRow("@ and : in the path") << "http://host/a:b@c/"
                                       << "http://host/a:b@c/";
}

void TestProfileFile::addressPasswords() {
  QFETCH(QString, address);
  QFETCH(QString, masked);
  QCOMPARE(addressHoldsPassword(address.toStdString()), masked != address);
  QCOMPARE(QString::fromStdString(addressWithPasswordMasked(address.toStdString())), masked);
}

// A new profile whose address holds a password is not written; one that the file held already stays,
// and the other profiles can still be saved beside it.
void TestProfileFile::passwordInANewAddressIsRefused() {
  QTemporaryDir home;
  const std::string path = profilesFilePath(home.path().toStdString());
  QVERIFY(writeFile(QString::fromStdString(path), "[eski]\nwsadres = http://demo:SECRET@old/\n"));
  Profile secret = sample("yeni");
  secret.address = "http://demo:SECRET@host/";
  try {
    changeProfilesFile(path, [&](std::vector<Profile> &profiles) { profiles.push_back(secret); });
    QFAIL("written");
  } catch (const ProfileError &error) {
    QVERIFY2(QString(error.what()).contains("http://demo:***@host/"), error.what());
    QVERIFY(!QString(error.what()).contains("SECRET") && !error.turkish().empty());
  }
  QVERIFY(!readFile(QString::fromStdString(path)).contains("@host"));

  changeProfilesFile(path, [&](std::vector<Profile> &profiles) { profiles.push_back(sample("başka")); });
  const ProfilesRead read = readProfilesFile(path);
  QCOMPARE(read.profiles.size(), std::size_t(2));
  QCOMPARE(read.profiles.front().address, std::string("http://demo:SECRET@old/"));
}

// As ssh does: a file or folder that others can write is not read, and never replaced or set aside.
void TestProfileFile::unsafeFileIsNotRead_data() {
  QTest::addColumn<int>("fileMode");
  QTest::addColumn<int>("folderMode");
  QTest::addColumn<QByteArray>("content"); // empty: one profile
  QTest::addColumn<QString>("hint");       // empty: the file is read
  QTest::newRow("owner only") << 0600 << 0700 << QByteArray() << "";
  QTest::newRow("readable by all") << 0644 << 0755 << QByteArray() << "";
  QTest::newRow("group writable") << 0660 << 0700 << QByteArray() << "chmod 600";
  QTest::newRow("writable by all") << 0666 << 0700 << QByteArray() << "chmod 600";
  QTest::newRow("damaged and writable: not set aside") << 0606 << 0700 << QByteArray("[x\n") << "chmod 600";
  QTest::newRow("folder group writable") << 0600 << 0770 << QByteArray() << "chmod go-w";
  QTest::newRow("folder writable by all, sticky") << 0600 << 01777 << QByteArray() << "chmod go-w";
}

void TestProfileFile::unsafeFileIsNotRead() {
  QFETCH(int, fileMode);
  QFETCH(int, folderMode);
  QFETCH(QByteArray, content);
  QFETCH(QString, hint);
  QTemporaryDir home;
  const std::string path = profilesFilePath(home.path().toStdString());
  if (content.isEmpty())
    writeProfilesFile(path, {sample("A")});
  else
    QVERIFY(writeFile(QString::fromStdString(path), content));
  const QByteArray before = readFile(QString::fromStdString(path));
  QCOMPARE(::chmod(path.c_str(), static_cast<mode_t>(fileMode)), 0);
  QCOMPARE(::chmod(home.path().toLocal8Bit().constData(), static_cast<mode_t>(folderMode)), 0);

  const ProfilesRead read = readProfilesFile(path);
  QCOMPARE(read.usable, hint.isEmpty());
  if (hint.isEmpty()) {
    QCOMPARE(read.profiles.size(), std::size_t(1));
    return;
  }
  const QString problem = QString::fromStdString(read.problem);
  QVERIFY2(problem.contains(hint), qPrintable(problem));
  QVERIFY2(problem.contains(hint.endsWith("600") ? QString::fromStdString(path) : home.path()), qPrintable(problem));
  QVERIFY(QString::fromStdString(read.problemTurkish).contains(hint));
  QVERIFY(read.profiles.empty() && !read.setAsideFile);
  QVERIFY_THROWS_EXCEPTION(
      ProfileError, changeProfilesFile(path, [](std::vector<Profile> &profiles) { profiles.push_back(sample("B")); }));
  QVERIFY_THROWS_EXCEPTION(ProfileError, profileNamed(path, "A"));
  QCOMPARE(readFile(QString::fromStdString(path)), before);
  QVERIFY(QDir(home.path()).entryList({"*.damaged-*"}, QDir::Files | QDir::Hidden).isEmpty());
  ::chmod(home.path().toLocal8Bit().constData(), 0700);
}

void TestProfileFile::fileOfAnotherUserIsNotRead() {
  QTemporaryDir home;
  const std::string path = profilesFilePath(home.path().toStdString());
  if (::geteuid() == 0) {
    writeProfilesFile(path, {sample("A")});
    QCOMPARE(::chown(path.c_str(), 65534, 65534), 0);
  } else {
    // A link to a file of root's: the file it reads is not the user's.
    QVERIFY(QFile::link("/etc/passwd", QString::fromStdString(path)));
  }
  const ProfilesRead read = readProfilesFile(path);
  QVERIFY(!read.usable);
  QVERIFY2(QString::fromStdString(read.problem).contains("belongs to another user"), read.problem.c_str());
  QVERIFY(!read.setAsideFile && QFile::exists(QString::fromStdString(path)));
  QVERIFY_THROWS_EXCEPTION(ProfileError, changeProfilesFile(path, [](std::vector<Profile> &) {}));
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profilefile.moc"
