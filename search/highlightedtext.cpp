#include "search/highlightedtext.h"

#include "search/pgsqlhighlighter.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <future>
#include <system_error>
#include <utility>
#include <vector>

namespace {

struct BlockColouring {
  int block = 0;
  QList<QTextLayout::FormatRange> ranges;
};

struct TextColouring {
  int blockCount = 0;
  std::vector<BlockColouring> coloured;
};

// Splits the text into blocks where QTextCursor::insertText does: at a line feed, a carriage return (with
// a line feed after it, the two together), a paragraph separator and the two frame marks.
TextColouring colourBlocks(const PgSqlHighlighter &highlighter, const QString &text) {
  TextColouring result;
  const auto colour = [&](qsizetype from, qsizetype to) {
    QList<QTextLayout::FormatRange> ranges = highlighter.blockFormats(QStringView(text).sliced(from, to - from));
    if (!ranges.isEmpty())
      result.coloured.push_back({result.blockCount, std::move(ranges)});
    ++result.blockCount;
  };
  qsizetype blockStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c != u'\n' && c != u'\r' && c != QChar::ParagraphSeparator && c != 0xFDD0 && c != 0xFDD1)
      continue;
    colour(blockStart, i);
    if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
      ++i;
    blockStart = i + 1;
  }
  colour(blockStart, text.size());
  return result;
}

} // namespace

bool setHighlightedText(QPlainTextEdit *pane, PgSqlHighlighter *highlighter, const QString &text) {
  QTextDocument *doc = pane->document();
  {
    // Like setPlainText, report one change of the text, once the new one is in.
    const QSignalBlocker quiet(pane);
    doc->clear();
  }
  // While the text goes in, Qt's highlighter must not colour the new blocks itself. It listens through
  // this internal slot; should a Qt release name it otherwise, the disconnection fails and the text goes
  // in the ordinary way, coloured by Qt.
  const bool detached =
      highlighter->document() == doc && QObject::disconnect(doc, SIGNAL(contentsChange(int, int, int)), highlighter,
                                                            SLOT(_q_reformatBlocks(int, int, int)));
  if (!detached) {
    pane->setPlainText(text);
    return false;
  }
  const auto colourText = [highlighter, &text] { return colourBlocks(*highlighter, text); };
  std::future<TextColouring> colouring;
  try {
    colouring = std::async(std::launch::async, colourText);
  } catch (const std::system_error &) {
    // No thread to be had: colour here once the text is in.
    colouring = std::async(std::launch::deferred, colourText);
  }

  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  cursor.insertText(text);
  const TextColouring result = colouring.get();
  const bool sameBlocks = result.blockCount == doc->blockCount();
  if (sameBlocks) {
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
      block.setUserState(0);
    for (const BlockColouring &entry : result.coloured)
      doc->findBlockByNumber(entry.block).layout()->setFormats(entry.ranges);
  }
  cursor.endEditBlock();
  doc->setUndoRedoEnabled(undo);
  doc->setModified(false);

  QObject::connect(doc, SIGNAL(contentsChange(int, int, int)), highlighter, SLOT(_q_reformatBlocks(int, int, int)));
  if (!sameBlocks)
    highlighter->rehighlight();
  pane->setTextCursor(QTextCursor(doc));
  return sameBlocks;
}
