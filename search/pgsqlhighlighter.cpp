#include "search/pgsqlhighlighter.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>
#include <vector>

namespace {

// The quoted keywords, in the order they are applied: reply envelope keys in apostrophes, then the
// request template keys in double quotes.
const char *const fixedKeywords[] = {"'code'",         "'msg'",       "'result'",  "\"session_id\"", "\"firma_kodu\"",
                                     "\"donem_kodu\"", "\"filters\"", "\"sorts\"", "\"params\"",     "\"limit\"",
                                     "\"offset\"",     "\"key\"",     "\"kart\""};

QTextCharFormat keyFormat() {
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  format.setForeground(QColor(0x00, 0x00, 0xFF));
  return format;
}

QTextCharFormat searchFormat() {
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  format.setForeground(QBrush(QColor(0xFF, 0x00, 0x00), Qt::SolidPattern));
  return format;
}

// A word without any character that has a meaning in an expression matches only itself.
bool isLiteralPattern(const QString &word) {
  static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
  for (const QChar c : word) {
    if (special.contains(c))
      return false;
  }
  return !word.isEmpty();
}

} // namespace

PgSqlHighlighter::PgSqlHighlighter(QTextDocument *document) : QSyntaxHighlighter(document), parent(document) {
  setHiglihList({});
}

void PgSqlHighlighter::setHiglihList(const QStringList &hlList) {
  highlightingRules.clear();
  const QTextCharFormat key = keyFormat();
  for (const char *keyword : fixedKeywords) {
    const QString word = QString::fromLatin1(keyword);
    highlightingRules.append({QRegularExpression(word), key, word});
  }
  const QTextCharFormat search = searchFormat();
  for (const QString &word : hlList) {
    QRegularExpression pattern(word);
    pattern.optimize();
    highlightingRules.append({pattern, search, isLiteralPattern(word) ? word : QString()});
  }
}

template <typename OnMatch> void PgSqlHighlighter::forEachMatch(QStringView text, OnMatch &&onMatch) const {
  // Whether the block holds a rule's first required character, looked up once per character: most blocks
  // of a reply hold no double quote, which rules out the ten request keys with one scan.
  QChar lastLead;
  bool lastLeadFound = false;
  for (const HighlightingRule &rule : highlightingRules) {
    if (!rule.requiredText.isEmpty()) {
      const QChar lead = rule.requiredText.front();
      if (lead != lastLead || lastLead.isNull()) {
        lastLead = lead;
        lastLeadFound = text.contains(lead);
      }
      if (!lastLeadFound || !text.contains(rule.requiredText))
        continue;
    }
    // An invalid word matches nothing; asking it anyway would warn once per block.
    if (!rule.pattern.isValid())
      continue;
    QRegularExpressionMatch match = rule.pattern.match(text);
    while (match.hasMatch()) {
      const qsizetype start = match.capturedStart();
      const qsizetype length = match.capturedLength();
      onMatch(start, length, rule.format);
      qsizetype next = start + length;
      if (length == 0) {
        // One character further; a surrogate pair is one character, and a search may not start inside it.
        ++next;
        if (next < text.size() && text.at(next).isLowSurrogate() && text.at(next - 1).isHighSurrogate())
          ++next;
      }
      if (next > text.size())
        break;
      match = rule.pattern.match(text, next);
    }
  }
}

void PgSqlHighlighter::highlightBlock(const QString &text) {
  forEachMatch(text, [this](qsizetype start, qsizetype length, const QTextCharFormat &format) {
    setFormat(int(start), int(length), format);
  });
  setCurrentBlockState(0);
}

QList<QTextLayout::FormatRange> PgSqlHighlighter::blockFormats(QStringView text) const {
  // Each character holds the index of its format among the distinct formats met, -1 for none; formats
  // that compare equal share an index, so their neighbouring characters join into one range.
  std::vector<int> formatOf;
  QList<QTextCharFormat> distinct;
  forEachMatch(text, [&](qsizetype start, qsizetype length, const QTextCharFormat &format) {
    if (formatOf.empty())
      formatOf.assign(size_t(text.size()), -1);
    qsizetype index = distinct.indexOf(format);
    if (index < 0) {
      index = distinct.size();
      distinct.append(format);
    }
    std::fill(formatOf.begin() + start, formatOf.begin() + start + length, int(index));
  });
  QList<QTextLayout::FormatRange> ranges;
  for (size_t i = 0; i < formatOf.size();) {
    if (formatOf[i] < 0 || distinct.at(formatOf[i]) == QTextCharFormat()) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < formatOf.size() && formatOf[end] == formatOf[i])
      ++end;
    ranges.append({int(i), int(end - i), distinct.at(formatOf[i])});
    i = end;
  }
  return ranges;
}
