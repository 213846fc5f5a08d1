// Feedback and view helpers: splash, boxes, status line, cursor labels, font size.
#include "app/feedback/cursorinfo.h"
#include "app/feedback/dialogs.h"
#include "app/replyview/largereplyview.h"
#include "app/replyview/replypane.h"
#include "app/wstest.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <QThread>

namespace {
// The panes lay replies out in columns, which only a fixed-width font keeps. A platform theme that
// names no fixed font hands out the proportional default instead; the generic family is asked then.
// What the reply layout needs of a font: narrow and wide letters take the same room. Qt's fixedPitch()
// flag is not that measure: it is false for Noto Sans Mono, whose letters all take the same room.
bool lettersTakeSameRoom(const QFont &font) {
  const QFontMetrics metrics(font);
  const int wide = metrics.horizontalAdvance(QStringLiteral("WWWWWW"));
  return wide > 0 && metrics.horizontalAdvance(QStringLiteral("iiiiii")) == wide &&
         metrics.horizontalAdvance(QStringLiteral("......")) == wide;
}

// The system's fixed-width font, else the first of the usual ones whose letters take the same room.
QFont fixedWidthFont(int pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(pointSize);
  if (lettersTakeSameRoom(font))
    return font;
  for (const char *family :
       {"monospace", "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Consolas", "Courier New", "Menlo"}) {
    QFont candidate{QString::fromLatin1(family)};
    candidate.setStyleHint(QFont::TypeWriter);
    candidate.setFixedPitch(true);
    candidate.setPointSize(pointSize);
    if (lettersTakeSameRoom(candidate))
      return candidate;
  }
  return font;
}
} // namespace

QSplashScreen *createSplash() {
#ifdef Q_OS_WIN
  return nullptr;
#else
  QPixmap pixmap(250, 30);
  pixmap.fill(QColor(0, 170, 255));
  auto *splash = new QSplashScreen(QGuiApplication::primaryScreen(), pixmap, Qt::WindowStaysOnTopHint);
  return splash;
#endif
}

void WsTest::splashMessage(const QString &message) {
  if (splash == nullptr)
    return; // no splash window on Windows: the confirmation is skipped there
  splash->showMessage(message, Qt::AlignLeft, Qt::black);
  splash->show();
  splash->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QThread::msleep(500);
  splash->finish(this);
}

void WsTest::dropSplash() {
  delete splash;
  splash = nullptr;
}

void WsTest::showWarningDialog(const QString &title, const QString &msg) {
  Dialogs::ask(title, msg, QMessageBox::Ok, QMessageBox::Ok);
}

bool WsTest::showDialog() {
  const QString text = QStringLiteral("json'lar üzerindeki kayıtlı ayarlarınız SİLİNECEKTİR.\n"
                                      "Güncellemeden önce yedek almanız önerilir.\n"
                                      "Devam etmek ister misiniz?");
  return Dialogs::ask(QStringLiteral("Güncelleme Uyarısı"), text, QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::No) == QMessageBox::Yes;
}

void WsTest::setStatus(const QString &text, StatusColour colour) {
  _ui.lbl_ServisBilgiDurum->setText(text);
  switch (colour) {
  case StatusColour::Black:
    _ui.lbl_ServisBilgiDurum->setStyleSheet(QStringLiteral("color: black"));
    break;
  case StatusColour::Red:
    _ui.lbl_ServisBilgiDurum->setStyleSheet(QStringLiteral("color: red"));
    break;
  case StatusColour::Green:
    _ui.lbl_ServisBilgiDurum->setStyleSheet(QStringLiteral("color: green"));
    break;
  }
}

QString WsTest::getInputLineCharInfo() const { return cursorPositionText(_ui.txe_Input); }
QString WsTest::getResponseLineCharInfo() const {
  return _replyPane != nullptr ? _replyPane->positionText() : cursorPositionText(_ui.txe_Response);
}

void WsTest::txe_Input_cursorPositionChanged() { _ui.lbl_InputLineCharBilgi->setText(getInputLineCharInfo()); }

void WsTest::txe_Response_cursorPositionChanged() {
  if (!largeReplyShown())
    _ui.lbl_ResponseLineCharBilgi->setText(getResponseLineCharInfo());
}

void WsTest::fontuAyarla() {
  bool ok = false;
  const int size = _ui.cmb_Font->currentText().trimmed().toInt(&ok);
  if (!ok)
    return;
  fontBoyu = size;
  const int applied = clampedFontSize(fontBoyu);
  const QFont fixed = fixedWidthFont(applied);
  _ui.txe_Input->setFont(fixed);
  _ui.txe_Response->setFont(fixed);
  if (_responseView)
    _responseView->setFont(fixed);
  QFont treeFont;
  treeFont.setPointSize(applied);
  _ui.lsv_Servisler->setFont(treeFont);
  fitTreeColumn();
}
