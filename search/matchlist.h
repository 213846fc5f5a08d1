#pragma once

// Widget-free part of the pane search: the match list of a query over a text and the index arithmetic.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>
#include <string_view>

// (start, end) positions in UTF-16 units, the same units a QTextCursor counts in a document.
using MatchList = QList<QPair<int, int>>;

// What a search of a pane's text found: the positions of the first searchlimits::keptMatches matches,
// how many there are in all, and whether the expression proved too complex for the search to go on
// (then both are what was found before it stopped).
struct PaneMatches {
  MatchList matches;
  qsizetype count = 0;
  bool stopped = false;
};

// How long one search of a pane may take: it runs on the window's thread.
inline constexpr std::chrono::milliseconds paneSearchTime{2000};

// All non-overlapping matches of `query`, read as a Perl-compatible expression, from left to right,
// within the bounds of textstore/boundedpattern.h and `budget`. An empty query gives an empty list.
// Empty matches are listed; after one, the search goes on at the same position but may not stop there
// with an empty match again. An invalid expression gives nothing, with the reason in *error when it is
// given.
std::optional<PaneMatches> findMatches(const QString &query, const QString &text, QString *error = nullptr,
                                       std::chrono::milliseconds budget = paneSearchTime);

// A text's UTF-16 units, as the bounded matcher takes them.
inline std::u16string_view unitsOf(QStringView text) { return {text.utf16(), std::size_t(text.size())}; }

// The text with each lone surrogate (half a pair, which PCRE2 refuses) replaced by U+FFFD, so that
// every position stays; a null string when there is none.
QString repairLoneSurrogates(QStringView text);

// Beside a search field: "N eşleşme", and beyond the kept matches how many of them can be stepped through.
QString matchCountText(qsizetype count, qsizetype kept);
// The same with the selected match before it, counted from 1: "3 / 39 eşleşme".
QString matchPositionText(qsizetype current, qsizetype count, qsizetype kept);
// Beside a search field when the expression stopped the search.
QString searchStoppedText();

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
