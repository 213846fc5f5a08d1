#include "search/matchlist.h"

#include <QRegularExpression>

std::optional<MatchList> findMatches(const QString &query, const QString &text, QString *error) {
  MatchList found;
  if (query.isEmpty())
    return found;
  const QRegularExpression expression(query);
  if (!expression.isValid()) {
    if (error)
      *error = QStringLiteral("%1 at offset %2").arg(expression.errorString()).arg(expression.patternErrorOffset());
    return std::nullopt;
  }
  // The global iterator retries an empty match's position for a non-empty one before moving on,
  // and steps over surrogate pairs as one character.
  QRegularExpressionMatchIterator it = expression.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    found.append({int(match.capturedStart()), int(match.capturedEnd())});
  }
  return found;
}

int nextMatchIndex(int index, int count) { return count > 0 ? (index + 1) % count : index; }

int previousMatchIndex(int index, int count) {
  if (index == -1)
    return 0;
  if (index == 0)
    return count - 1;
  return index - 1;
}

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

qsizetype characterCount(QStringView text) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
      ++i;
    ++count;
  }
  return count;
}
