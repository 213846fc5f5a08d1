#include "batch/historyrecorder.h"

#include "catalogue/datafolder.h"
#include "common/utf8path.h"

#include <exception>
#include <iostream>

void HistoryRecorder::record(const RunFacts &facts) {
  if (broken)
    return;
  try {
    if (!store) {
      store = std::make_unique<HistoryStore>(HistoryStore::defaultFile(userDataFolder()));
      if (store->setAsideFile())
        std::cerr << "orvws run: the damaged history was set aside as " << utf8FromPath(*store->setAsideFile()) << "\n";
    }
    store->record(makeRunRecord(facts));
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: the history could not be written: " << failure.what() << "\n";
    broken = true; // said once
  }
}
