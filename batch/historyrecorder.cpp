/*
 * Writes each run to a history store that is opened at the first run, and turns an exception from
 * opening or writing into one message on standard error.
 */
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
    // Also the place to learn that another program moved the history file meanwhile; that is only
    // reported, and recording goes on.
    store->record(makeRunRecord(facts));
    if (const std::optional<std::filesystem::path> aside = store->takeSetAsideElsewhere())
      std::cerr << "orvws run: another program set the damaged history aside as " << utf8FromPath(*aside)
                << "; the runs go on into a new one\n";
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: the history could not be written: " << failure.what() << "\n";
    broken = true; // said once
  }
}
