#include "app/feedback/standardtexts.h"
#include "app/wstest.h"
#include "update/startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[]) {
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
