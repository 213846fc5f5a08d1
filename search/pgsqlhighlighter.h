#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextLayout>

#include <chrono>
#include <memory>

struct RuleMatcher;

struct HighlightingRule {
  QRegularExpression pattern;
  QTextCharFormat format;
  // Text every match of the pattern contains, or empty when unknown. A block without it cannot match,
  // so the expression is not run there; large replies have hundreds of thousands of blocks.
  QString requiredText;
  // The pattern as it is matched, within the bounds of the panes' search; null when it does not read.
  std::shared_ptr<RuleMatcher> matcher;
};

// How long a searched word may take in all, summed over the blocks, until setHiglihList is called
// again: the blocks are coloured on the window's thread.
inline constexpr std::chrono::milliseconds highlightTime{2000};

// Colours the envelope and request keywords in blue and the searched words in red.
class PgSqlHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  explicit PgSqlHighlighter(QTextDocument *document);
  // Rebuilds the rules; the caller recolours with rehighlight(). A searched word that proves too complex
  // in one block (see textstore/boundedpattern.h), or takes more than highlightTime in all, colours no
  // further blocks.
  void setHiglihList(const QStringList &hlList = {});

  // The colouring highlightBlock gives a block of this text, as the ranges Qt keeps in the block's
  // layout: later rules overwrite earlier ones, and neighbouring characters of equal format form one
  // range. Only reads the rules, so another thread may call it while this one leaves them alone.
  QList<QTextLayout::FormatRange> blockFormats(QStringView text) const;

  QTextDocument *parent = nullptr;
  QList<HighlightingRule> highlightingRules;

protected:
  void highlightBlock(const QString &text) override;

private:
  template <typename OnMatch> void forEachMatch(QStringView text, OnMatch &&onMatch) const;
};
