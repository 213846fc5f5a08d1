#include "search/pgsqlhighlighter.h"

PgSqlHighlighter::PgSqlHighlighter(QTextDocument *document) : QSyntaxHighlighter(document), parent(document) {
  setHiglihList({});
}

void PgSqlHighlighter::setHiglihList(const QStringList &) { highlightingRules.clear(); }

void PgSqlHighlighter::highlightBlock(const QString &) { setCurrentBlockState(0); }
