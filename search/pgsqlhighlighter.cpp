#include "search/pgsqlhighlighter.h"

#include "search/matchlist.h"
#include "textstore/boundedpattern.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

// A rule's compiled pattern and, for a searched word, what it has taken so far. The blocks may be
// coloured on a second thread while the window's thread reads the rules (see highlightedtext.h).
struct RuleMatcher {
  RuleMatcher(BoundedPattern<char16_t> p, bool byTime) : pattern(std::move(p)), timed(byTime) {}
  BoundedPattern<char16_t> pattern;
  const bool timed;
  std::atomic<bool> stopped{false};
  std::atomic<std::chrono::steady_clock::rep> spent{0};
};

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

std::shared_ptr<RuleMatcher> matcherOf(const QString &word, bool timed) {
  std::optional<BoundedPattern<char16_t>> pattern = BoundedPattern<char16_t>::compile(unitsOf(word));
  return pattern ? std::make_shared<RuleMatcher>(std::move(*pattern), timed) : nullptr;
}

// The matches of one rule in one block: what it finds until it proves too complex, and nothing once
// it has.
std::vector<TextMatch> blockMatches(RuleMatcher &matcher, QStringView text) {
  if (matcher.stopped.load(std::memory_order_relaxed))
    return {};
  SearchControl control;
  control.afterEmpty = AfterEmptyMatch::stepOn;
  const auto began = std::chrono::steady_clock::now();
  if (matcher.timed)
    control.deadline =
        began + highlightTime - std::chrono::steady_clock::duration(matcher.spent.load(std::memory_order_relaxed));
  const QString repaired = repairLoneSurrogates(text);
  PatternSearch found = matcher.pattern.findAll(unitsOf(repaired.isNull() ? text : QStringView(repaired)), control);
  if (matcher.timed)
    matcher.spent.fetch_add((std::chrono::steady_clock::now() - began).count(), std::memory_order_relaxed);
  if (found.end != SearchEnd::finished)
    matcher.stopped.store(true, std::memory_order_relaxed);
  return std::move(found.matches);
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
    highlightingRules.append({QRegularExpression(word), key, word, matcherOf(word, false)});
  }
  const QTextCharFormat search = searchFormat();
  for (const QString &word : hlList)
    highlightingRules.append(
        {QRegularExpression(word), search, isLiteralPattern(word) ? word : QString(), matcherOf(word, true)});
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
    // An invalid word matches nothing.
    if (!rule.matcher)
      continue;
    // After an empty match the search goes on one character further.
    for (const TextMatch &match : blockMatches(*rule.matcher, text))
      onMatch(qsizetype(match.start), qsizetype(match.end - match.start), rule.format);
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
