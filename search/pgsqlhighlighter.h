#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextLayout>

struct HighlightingRule {
  QRegularExpression pattern;
  QTextCharFormat format;
  // Text every match of the pattern contains, or empty when unknown. A block without it cannot match,
  // so the expression is not run there; large replies have hundreds of thousands of blocks.
  QString requiredText;
};

// Colours the envelope and request keywords in blue and the searched words in red.
class PgSqlHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  explicit PgSqlHighlighter(QTextDocument *document);
  // Rebuilds the rules; the caller recolours with rehighlight().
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
