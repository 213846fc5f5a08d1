#include "app/feedback/busywait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

namespace {

bool isMouseEvent(QEvent::Type type) {
  switch (type) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
    return true;
  default:
    return false;
  }
}

// The events through which a user changes something; what the window may not act on while it waits.
bool isUserInput(QEvent::Type type) {
  if (isMouseEvent(type))
    return true;
  switch (type) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::ShortcutOverride:
  case QEvent::Shortcut:
  case QEvent::InputMethod:
  case QEvent::Wheel:
  case QEvent::ContextMenu:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
  case QEvent::TabletPress:
  case QEvent::TabletMove:
  case QEvent::TabletRelease:
  case QEvent::NativeGesture:
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::Drop:
    return true;
  default:
    return false;
  }
}

} // namespace

QString waitingText(const QString &text, qint64 elapsedMs) {
  const qint64 seconds = (elapsedMs + 500) / 1000; // the ticks may come a little early or late
  return seconds < 1 ? text : QStringLiteral("%1 (%2 sn)").arg(text).arg(seconds);
}

WaitScope::WaitScope(const WaitDisplay &shown, std::atomic<bool> &cancelFlag) : display(shown), cancel(cancelFlag) {
  if (display.status) {
    earlierText = display.status->text();
    earlierStyle = display.status->styleSheet();
    display.status->setText(display.text);
    display.status->setStyleSheet(QStringLiteral("color: black"));
  }
  if (display.cancelButton) {
    connect(display.cancelButton, &QPushButton::clicked, this, [this] { cancel = true; });
    // Clicked, it must not take the focus: hidden again afterwards, it would hand it to a neighbour.
    earlierFocusPolicy = display.cancelButton->focusPolicy();
    display.cancelButton->setFocusPolicy(Qt::NoFocus);
    display.cancelButton->show();
  }
  waited.start();
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1000);
  connect(&ticker, &QTimer::timeout, this, &WaitScope::showSeconds);
  ticker.start();
  QApplication::setOverrideCursor(Qt::BusyCursor); // still a pointer: the cancel button can be clicked
  qApp->installEventFilter(this);
}

WaitScope::~WaitScope() {
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
  ticker.stop();
  if (display.cancelButton) {
    display.cancelButton->hide();
    display.cancelButton->setFocusPolicy(earlierFocusPolicy);
  }
  if (display.status) {
    display.status->setText(earlierText);
    display.status->setStyleSheet(earlierStyle);
  }
}

void WaitScope::showSeconds() {
  if (display.status)
    display.status->setText(waitingText(display.text, waited.elapsed()));
}

bool WaitScope::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (!isUserInput(type))
    return false;
  if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    cancel = true;
    return true;
  }
  if (type == QEvent::ShortcutOverride) {
    event->accept(); // taken here, so that no shortcut of the window fires
    return true;
  }
  QPushButton *button = display.cancelButton;
  if (button && isMouseEvent(type)) {
    if (watched == button)
      return false;
    // A press reaches the window first, which then gives focus to the widget under the mouse; only a
    // press on the cancel button goes on. The rest of a gesture is judged when it reaches a widget.
    if (auto *window = qobject_cast<QWindow *>(watched)) {
      if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
      if (window != button->window()->windowHandle())
        return true;
      const QPoint at = button->mapFrom(button->window(), static_cast<QMouseEvent *>(event)->position().toPoint());
      return !button->rect().contains(at);
    }
  }
  return true;
}
