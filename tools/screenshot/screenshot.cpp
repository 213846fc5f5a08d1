// orvws-screenshot ADDRESS OUTPUT.png [QUERY.png]: shows the window maximised (run it under xvfb-run)
// with the demo server at ADDRESS chosen as a profile, logs in as demo / demo, runs the customer
// listing and saves the screen with its records on the "Tablo" side; with QUERY.png it then goes back
// to "Metin", runs a jq query over the reply and saves the screen again. It works in a home folder of
// its own, so that the user's profiles, settings and run history stay untouched.
#include "app/profiles/profilebar.h"
#include "app/query/queryfield.h"
#include "app/wstest.h"
#include "profiles/profilefile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {
const QString profileName = QStringLiteral("Demo sunucusu");
const QString listing = QStringLiteral("scf_carikart_listele.json");
const QString program = QStringLiteral(R"(.result[] | select(.il == "İzmir") | {kodu, unvan, bakiye})");

// The window's widget of that object name (forms/wstest.ui); the program stops when there is none.
template <class T> T *widgetOf(const QWidget &window, const char *name) {
  auto *widget = window.findChild<T *>(QString::fromLatin1(name));
  if (widget == nullptr) {
    std::fprintf(stderr, "the window has no %s\n", name);
    std::exit(1);
  }
  return widget;
}

bool saveScreen(const QString &file) {
  const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(file);
  std::fprintf(stderr, saved ? "saved %s\n" : "could not save %s\n", qPrintable(file));
  return saved;
}
} // namespace

int main(int argc, char *argv[]) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: orvws-screenshot ADDRESS OUTPUT.png [QUERY.png]\n", stderr);
    return 64;
  }
  QTemporaryDir home;
  if (!home.isValid()) {
    std::fputs("could not make a temporary home folder\n", stderr);
    return 1;
  }
  // Before the application object, which reads them once.
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
  QApplication app(argc, argv);
  const QString address = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);
  const QString queryOutput = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();

  Profile demo;
  demo.name = profileName.toStdString();
  demo.address = address.toStdString();
  demo.userName = "demo";
  demo.firmCode = "1";
  demo.periodCode = "1";
  demo.colour = "#2e7d32";
  try {
    writeProfilesFile(profilesFilePath(QDir::homePath().toStdString()), {demo});
  } catch (const std::exception &failure) {
    std::fprintf(stderr, "could not write the profile: %s\n", failure.what());
    return 1;
  }

  WsTest window;
  QApplication::setWindowIcon(QIcon(window.logoFile()));
  window.showMaximized();
  // Xvfb has no window manager to maximise the window.
  window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  widgetOf<QLineEdit>(window, "txt_Adres")->setText(address);
  widgetOf<QLineEdit>(window, "txt_KullaniciAdi")->setText(QStringLiteral("demo"));
  widgetOf<QLineEdit>(window, "txt_Sifre")->setText(QStringLiteral("demo"));
  widgetOf<QLineEdit>(window, "txt_FirmaKodu")->setText(QStringLiteral("1"));
  widgetOf<QLineEdit>(window, "txt_DonemKodu")->setText(QStringLiteral("1"));
  auto *services = widgetOf<QTreeWidget>(window, "lsv_Servisler");
  window.profileBar()->reload(profileName);
  auto *views = window.findChild<QTabBar *>(QStringLiteral("tab_ReplyView"));

  int status = 1;
  auto finish = [&](bool ok) {
    status = ok ? 0 : 1;
    app.exit(status);
  };
  // Each step gives the window a second to paint before the screen is taken.
  auto takeQuery = [&] {
    views->setCurrentIndex(0);
    window.queryField()->txt_Sorgu->setText(program);
    window.queryField()->runProgram(); // waits in the window until the results are shown
    QTimer::singleShot(1000, [&] { finish(saveScreen(queryOutput)); });
  };
  QTimer::singleShot(500, [&] {
    widgetOf<QPushButton>(window, "btn_Login")->click();
    widgetOf<QLineEdit>(window, "txt_Ara")->setText(QStringLiteral("listele"));
    const auto found = services->findItems(listing, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty() || views == nullptr) {
      std::fprintf(stderr, "%s is not in the catalogue, or the window has no table switch\n", qPrintable(listing));
      finish(false);
      return;
    }
    services->setCurrentItem(found.first());
    widgetOf<QPushButton>(window, "btn_Calistir")->click(); // waits in the window until the reply is shown
    if (!views->isTabEnabled(1)) {
      std::fputs("the reply offers no table\n", stderr);
      finish(false);
      return;
    }
    views->setCurrentIndex(1);
    QTimer::singleShot(1000, [&] {
      if (!saveScreen(output))
        finish(false);
      else if (queryOutput.isEmpty())
        finish(true);
      else
        takeQuery();
    });
  });
  app.exec();
  return status;
}
