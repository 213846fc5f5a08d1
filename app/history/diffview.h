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

  // Shows the folded comparison of the two texts, whose line differences are hunks, and steps to its
  // first change.
  void showDifferences(const std::string &oldText, const std::string &newText, const std::vector<DiffHunk> &hunks);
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
