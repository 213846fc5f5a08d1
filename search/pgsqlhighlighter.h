#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

struct HighlightingRule {
  QRegularExpression pattern;
  QTextCharFormat format;
};

// Colours the envelope and request keywords in blue and the searched words in red.
class PgSqlHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  explicit PgSqlHighlighter(QTextDocument *document);
  void setHiglihList(const QStringList &hlList = {});

  QTextDocument *parent = nullptr;
  QList<HighlightingRule> highlightingRules;

protected:
  void highlightBlock(const QString &text) override;
};
