#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

class QLabel;
class QPushButton;

// What the window shows while an exchange runs.
struct WaitDisplay {
  QLabel *status = nullptr;                  // shows `text` and the seconds waited, "BAĞLANTI KURULUYOR... (3 sn)"
  QString text;                              // what is being waited for
  QPushButton *cancelButton = nullptr;       // shown during the wait; a click cancels
  const std::atomic<int> *percent = nullptr; // how far the work is (0–99), where it can tell
};

// The window's side of one wait, for as long as the object lives: user input reaches the cancel button
// only, Escape anywhere and a click on the button set `cancel`, the status line counts the seconds
// under a busy cursor. Afterwards the status line has its earlier text and colour again and the
// button is hidden.
class WaitScope : public QObject {
public:
  WaitScope(const WaitDisplay &display, std::atomic<bool> &cancel);
  ~WaitScope() override;
  WaitScope(const WaitScope &) = delete;
  WaitScope &operator=(const WaitScope &) = delete;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void showSeconds();

  WaitDisplay display_;
  std::atomic<bool> &cancel_;
  QString earlierText_;
  QString earlierStyle_;
  Qt::FocusPolicy earlierFocusPolicy_ = Qt::StrongFocus;
  QTimer ticker_;
  QElapsedTimer waited_;
};

// The status line text while waiting: "BAĞLANTI KURULUYOR... (3 sn)"; the text alone before the first second.
// With a share of the work done: "CEVAP DÜZENLENİYOR... %45 (3 sn)".
QString waitingText(const QString &text, qint64 elapsedMs, std::optional<int> percent = std::nullopt);

// Runs work(cancel) on a worker thread while the GUI thread waits in a local event loop: the window keeps
// repainting and its timers run, but user input is held back except what cancels (see WaitScope). work
// should stop soon once cancel is set, which a transport with that flag does by throwing WsCancelled.
// Returns work's result or rethrows its exception.
template <class Work>
auto runWhileWaiting(const WaitDisplay &display, Work &&work)
    -> decltype(work(std::declval<const std::atomic<bool> &>())) {
  using Result = decltype(work(std::declval<const std::atomic<bool> &>()));
  constexpr bool returnsNothing = std::is_void_v<Result>;
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  std::optional<std::conditional_t<returnsNothing, bool, Result>> result;
  std::exception_ptr failure;
  QEventLoop loop;
  WaitScope scope(display, cancel);
  std::thread worker([&] {
    try {
      if constexpr (returnsNothing)
        work(std::as_const(cancel));
      else
        result.emplace(work(std::as_const(cancel)));
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  if (!done) // the application is quitting: all its loops were told to end
    cancel = true;
  worker.join();
  if (failure)
    std::rethrow_exception(failure);
  if constexpr (!returnsNothing)
    return std::move(*result);
}
