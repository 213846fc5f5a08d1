#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <optional>
#include <thread>
#include <utility>

// Runs work on a worker thread while the GUI thread waits in a local event loop that handles no
// user input, under a busy cursor: the window keeps repainting but takes no input until the work
// is done. Returns work's result or rethrows its exception.
template <class Work> auto runWhileWaiting(Work &&work) -> decltype(work()) {
  using Result = decltype(work());
  std::optional<Result> result;
  std::exception_ptr failure;
  QEventLoop loop;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::thread worker([&] {
    try {
      result.emplace(work());
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  QApplication::restoreOverrideCursor();
  if (failure)
    std::rethrow_exception(failure);
  return std::move(*result);
}
