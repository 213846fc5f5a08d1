/*
 * Runs a pane's query over its text and turns the result into positions, step indices and Turkish
 * labels. findMatches compiles the query, mends the text and searches it under a deadline; the
 * index helpers then step through the list it returns, and selectionForMatch checks an entry
 * against the text's present end. No state is kept between calls, so the caller holds the list and
 * the current index.
 */
#include "search/matchlist.h"

#include "textstore/boundedpattern.h"

#include <QLocale>

QString repairLoneSurrogates(QStringView text) {
  QString fixed;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      // Skips the low half too, which would otherwise look lone on the next round.
      ++i;
      continue;
    }
    if (!c.isSurrogate())
      continue;
    // Copied at the first lone surrogate only, so intact text costs no allocation and the result
    // stays null.
    if (fixed.isNull())
      fixed = text.toString();
    fixed[i] = QChar::ReplacementCharacter;
  }
  return fixed;
}

std::optional<PaneMatches> findMatches(const QString &query, const QString &text, QString *error,
                                       std::chrono::milliseconds budget) {
  PaneMatches found;
  if (query.isEmpty())
    return found;
  std::string reason;
  std::size_t offset = 0;
  const std::optional<BoundedPattern<char16_t>> pattern =
      BoundedPattern<char16_t>::compile(unitsOf(query), &reason, &offset);
  if (!pattern) {
    if (error)
      *error = QStringLiteral("%1 at offset %2").arg(QString::fromStdString(reason)).arg(offset);
    return std::nullopt;
  }
  // Must outlive the search, which reads views into it.
  const QString repaired = repairLoneSurrogates(text);
  const QString &subject = repaired.isNull() ? text : repaired;
  SearchControl control;
  // The budget starts here, after compiling.
  control.deadline = std::chrono::steady_clock::now() + budget;
  const PatternSearch search = pattern->findAll(unitsOf(subject), control);
  found.matches.reserve(qsizetype(search.matches.size()));
  for (const TextMatch &match : search.matches)
    found.matches.append({int(match.start), int(match.end)});
  found.count = qsizetype(search.count);
  found.stopped = search.end != SearchEnd::finished;
  return found;
}

// From -1 this gives 0; with 3 matches, 2 wraps to 0.
int nextMatchIndex(int index, int count) { return count > 0 ? (index + 1) % count : index; }

int previousMatchIndex(int index, int count) {
  if (index == -1)
    return 0;
  if (index == 0)
    return count - 1;
  return index - 1;
}

// With textEnd 10, the entry (8, 12) gives (8, 8) and (11, 12) gives nothing.
std::optional<MatchSelection> selectionForMatch(const MatchList &matches, int index, int textEnd) {
  if (index < 0 || index >= matches.size())
    return std::nullopt;
  const auto [start, end] = matches.at(index);
  if (start < 0 || start > textEnd)
    return std::nullopt;
  if (end < 0 || end > textEnd)
    return MatchSelection{start, start};
  return MatchSelection{start, end};
}

// A surrogate pair counts once, a lone surrogate also once: "a" plus one pair is 3 units but 2
// characters.
qsizetype characterCount(QStringView text) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
      ++i;
    ++count;
  }
  return count;
}

QString matchCountText(qsizetype count, qsizetype kept) {
  if (count <= kept)
    return QStringLiteral("%1 eşleşme").arg(count);
  // A fixed locale keeps the grouping independent of the system's: 1500 reads 1.500.
  const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
  return QStringLiteral("%1 eşleşme (ilk %2 gösteriliyor)").arg(turkish.toString(count), turkish.toString(kept));
}

QString matchPositionText(qsizetype current, qsizetype count, qsizetype kept) {
  // Grouped as the count is: plain while every match is kept.
  const QString place =
      count <= kept ? QString::number(current) : QLocale(QLocale::Turkish, QLocale::Turkey).toString(current);
  return place + QStringLiteral(" / ") + matchCountText(count, kept);
}

QString searchStoppedText() { return QStringLiteral("ifade çok karmaşık; arama durduruldu"); }
