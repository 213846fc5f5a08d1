// The profile file: what it holds, how it reads back, what it refuses, and what happens to a damaged one.
#include "profiles/profile.h"
#include "profiles/profilefile.h"
#include "profiles/profilesecrets.h"
#include "tests/settings/fakecredentialstore.h"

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

void writeFile(const QString &path, const QByteArray &content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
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
  writeFile(QString::fromStdString(path), content);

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

QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profilefile.moc"
