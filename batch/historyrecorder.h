#pragma once

#include "history/historystore.h"

#include <memory>

// The history of runs, opened on first use; a history that cannot be written never changes a run's
// outcome.
class HistoryRecorder {
public:
  // Records the run; the first failure is said on standard error, and later runs are not tried.
  void record(const RunFacts &facts);

private:
  std::unique_ptr<HistoryStore> store;
  bool broken = false;
};
