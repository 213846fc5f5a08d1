// orvws-screenshot ADDRESS OUTPUT.png: shows the window maximised (run it under xvfb-run), logs in as
// demo / demo at ADDRESS, runs the customer listing, searches the reply and saves the screen.
#include "app/wstest.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QTreeWidgetItem>

#include <cstdio>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fputs("usage: orvws-screenshot ADDRESS OUTPUT.png\n", stderr);
    return 1;
  }
  WsTest window;
  QApplication::setWindowIcon(QIcon(window.logoFile()));
  window.showMaximized();
  // Xvfb has no window manager to maximise the window.
  window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  window.txt_Adres->setText(QString::fromLocal8Bit(argv[1]));
  window.txt_KullaniciAdi->setText(QStringLiteral("demo"));
  window.txt_Sifre->setText(QStringLiteral("demo"));
  window.txt_FirmaKodu->setText(QStringLiteral("1"));
  window.txt_DonemKodu->setText(QStringLiteral("1"));
  const QString output = QString::fromLocal8Bit(argv[2]);
  QTimer::singleShot(500, [&] {
    window.btn_Login->click();
    window.txt_Ara->setText(QStringLiteral("listele"));
    const auto found = window.lsv_Servisler->findItems(QStringLiteral("scf_carikart_listele.json"),
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty())
      window.lsv_Servisler->setCurrentItem(found.first());
    window.btn_Calistir->click();
    window.txt_ResponseAra->setText(QStringLiteral("İstanbul"));
  });
  // The search colours its matches two seconds after the edit.
  QTimer::singleShot(4000, [&] {
    QScreen *screen = QGuiApplication::primaryScreen();
    const bool saved = screen->grabWindow(0).save(output);
    std::fprintf(stderr, saved ? "saved %s\n" : "could not save %s\n", qPrintable(output));
    app.exit(saved ? 0 : 1);
  });
  return app.exec();
}
