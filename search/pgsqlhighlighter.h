#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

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

  QTextDocument *parent = nullptr;
  QList<HighlightingRule> highlightingRules;

protected:
  void highlightBlock(const QString &text) override;
};
