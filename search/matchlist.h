#pragma once

// Widget-free part of the pane search: the match list of a query over a text and the index arithmetic.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <optional>

// (start, end) positions in UTF-16 units, the same units a QTextCursor counts in a document.
using MatchList = QList<QPair<int, int>>;

// All non-overlapping matches of `query`, read as a Perl-compatible expression, from left to right.
// An empty query gives an empty list. Empty matches are listed; after one, the search goes on at the same
// position but may not stop there with an empty match again. An invalid expression gives nothing, with
// the reason in *error when it is given.
std::optional<MatchList> findMatches(const QString &query, const QString &text, QString *error = nullptr);

// Index after a step forward: (index + 1) modulo count; unchanged when there are no matches.
int nextMatchIndex(int index, int count);
// Index after a step back: -1 becomes 0, 0 becomes count - 1, any other index decreases by one.
int previousMatchIndex(int index, int count);

// What selecting entry `index` of `matches` does to a text whose last cursor position is `textEnd`:
// nothing when the index is outside the list or the start lies beyond the text; a bare cursor at the
// start when only the end lies beyond; otherwise (anchor, position) = (start, end).
struct MatchSelection {
  int anchor = 0;
  int position = 0;
  bool operator==(const MatchSelection &) const = default;
};
std::optional<MatchSelection> selectionForMatch(const MatchList &matches, int index, int textEnd);

// Number of characters (code points) in a text, as a user counts them.
qsizetype characterCount(QStringView text);
