#include "app/feedback/standardtexts.h"
#include "app/wstest.h"
#include "update/startup.h"

#include "buildconfig.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[]) {
  // The one option of the program, for packagers and users; any other argument goes to Qt unchanged.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("orvwstester %s\n", buildconfig::VERSION);
    return 0;
  }
  QApplication app(argc, argv);
  const int platformBitWidth = static_cast<int>(sizeof(void *) * 8);
  setUpUpdateHooks(platformBitWidth);

  installQtTurkishTexts(QCoreApplication::applicationDirPath());

  WsTest window;
  // A missing file simply leaves the windows without icon.
  QApplication::setWindowIcon(QIcon(window.logoFile()));
  window.showMaximized();
#ifdef Q_OS_MACOS
  window.raise();
  window.activateWindow();
#endif
  return app.exec();
}
