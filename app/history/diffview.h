#pragma once

#include "history/replydiff.h"

#include <QPlainTextEdit>

#include <string>
#include <vector>

// The comparison of two replies for reading: removed lines on red, added on green, unchanged stretches
// folded, and a cursor that steps from one change to the next.
class DiffView : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit DiffView(QWidget *parent = nullptr);

  // Shows a folded comparison (foldedDifference's text, made on a worker for long replies, and where
  // each change starts in it) and steps to its first change.
  void showFolded(const std::string &folded, std::vector<int> differenceStarts);
  // Forgets the changes shown; the text stays.
  void forgetDifferences();

  // Block numbers where each change starts, and the one last stepped to (-1: none).
  const std::vector<int> &differenceBlocks() const { return differenceBlocks_; }
  int currentDifference() const { return currentDifference_; }

public slots:
  // Both wrap around at the ends.
  void showPreviousDifference();
  void showNextDifference();

private:
  void showDifference(int index);

  std::vector<int> differenceBlocks_;
  int currentDifference_ = -1;
};
