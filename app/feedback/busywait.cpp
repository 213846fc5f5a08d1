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

QString waitingText(const QString &text, qint64 elapsedMs, std::optional<int> percent) {
  const qint64 seconds = (elapsedMs + 500) / 1000; // the ticks may come a little early or late
  const QString done = percent ? text + QStringLiteral(" %") + QString::number(*percent) : text;
  return seconds < 1 ? done : QStringLiteral("%1 (%2 sn)").arg(done).arg(seconds);
}

WaitScope::WaitScope(const WaitDisplay &shown, std::atomic<bool> &cancelFlag) : display_(shown), cancel_(cancelFlag) {
  if (display_.status) {
    earlierText_ = display_.status->text();
    earlierStyle_ = display_.status->styleSheet();
    display_.status->setText(display_.text);
    display_.status->setStyleSheet(QStringLiteral("color: black"));
  }
  if (display_.cancelButton) {
    connect(display_.cancelButton, &QPushButton::clicked, this, [this] { cancel_ = true; });
    // Clicked, it must not take the focus: hidden again afterwards, it would hand it to a neighbour.
    earlierFocusPolicy_ = display_.cancelButton->focusPolicy();
    display_.cancelButton->setFocusPolicy(Qt::NoFocus);
    display_.cancelButton->show();
  }
  waited_.start();
  ticker_.setTimerType(Qt::PreciseTimer);
  // A share of the work done moves more often than the seconds.
  ticker_.setInterval(display_.percent != nullptr ? 250 : 1000);
  connect(&ticker_, &QTimer::timeout, this, &WaitScope::showSeconds);
  ticker_.start();
  QApplication::setOverrideCursor(Qt::BusyCursor); // still a pointer: the cancel button can be clicked
  qApp->installEventFilter(this);
}

WaitScope::~WaitScope() {
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
  ticker_.stop();
  if (display_.cancelButton) {
    display_.cancelButton->hide();
    display_.cancelButton->setFocusPolicy(earlierFocusPolicy_);
  }
  if (display_.status) {
    display_.status->setText(earlierText_);
    display_.status->setStyleSheet(earlierStyle_);
  }
}

void WaitScope::showSeconds() {
  if (!display_.status)
    return;
  std::optional<int> percent;
  if (display_.percent != nullptr)
    percent = display_.percent->load(std::memory_order_relaxed);
  display_.status->setText(waitingText(display_.text, waited_.elapsed(), percent));
}

bool WaitScope::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (!isUserInput(type))
    return false;
  if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    cancel_ = true;
    return true;
  }
  if (type == QEvent::ShortcutOverride) {
    event->accept(); // taken here, so that no shortcut of the window fires
    return true;
  }
  QPushButton *button = display_.cancelButton;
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
