// Breaking a long text of the reply layout into quoted pieces, one a line.
#include "values/textbreaking.h"

namespace replylayout {

// Works in two passes, since the number of pieces decides whether the text is broken at all. The
// words must have been cut from this same s, because the pieces point into it.
void writeBrokenText(std::string &out, std::string_view s, const Measure &total, long long indent, long long allowance,
                     bool top, TextBreakingScratch &scratch) {
  const std::vector<TextWord> &words = scratch.words;
  std::vector<TextPiece> &pieces = scratch.pieces;
  // The opening parenthesis moves the pieces one column right, and the closing one takes a column
  // after the last.
  if (top) {
    indent += 1;
    allowance += 1;
  }
  pieces.clear();
  long long width = kReplyLayoutWidth - indent;
  long long lineWidth = width;
  const char *lineStart = s.data();
  for (std::size_t first = 0; first < words.size();) {
    std::size_t last = first; // the line's words: first to last
    Measure line = words[first].measure;
    // Stays in bounds because cutWords marks the last word of the text as ending a line.
    while (!words[last].endsLine)
      line.add(words[++last].measure);
    const char *lineEnd = words[last].end;
    bool lastLine = last + 1 == words.size();
    // Only the last line shares its room with the characters that follow the text.
    if (lastLine)
      lineWidth -= allowance;
    if (static_cast<long long>(line.quotedLength()) <= lineWidth) {
      pieces.push_back({lineStart, lineEnd, line});
    } else {
      long long wordWidth = width;
      const char *pieceStart = lineStart, *pieceEnd = lineStart;
      Measure current;
      for (std::size_t k = first; k <= last; ++k) {
        const TextWord &word = words[k];
        if (lastLine && k == last)
          wordWidth -= allowance;
        Measure candidate = current;
        candidate.add(word.measure);
        // Words are gathered greedily. One that does not fit closes the current piece and starts
        // the next; if it is the first, there is nothing to close, and a word wider than the line
        // gets a piece of its own, unsplit.
        if (static_cast<long long>(candidate.quotedLength()) > wordWidth) {
          if (pieceEnd > pieceStart)
            pieces.push_back({pieceStart, pieceEnd, current});
          pieceStart = pieceEnd;
          current = word.measure;
        } else {
          current = candidate;
        }
        pieceEnd = word.end;
      }
      if (pieceEnd > pieceStart)
        pieces.push_back({pieceStart, pieceEnd, current});
    }
    lineStart = lineEnd;
    first = last + 1;
  }
  // A single word too long for the room ends up here: it cannot be broken, so it is written whole
  // and without parentheses.
  if (pieces.size() == 1) {
    appendQuoted(out, s, total);
    return;
  }
  if (top)
    out.push_back('(');
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k)
      newLine(out, indent);
    const TextPiece &piece = pieces[k];
    appendQuoted(out, std::string_view(piece.start, static_cast<std::size_t>(piece.end - piece.start)), piece.measure);
  }
  if (top)
    out.push_back(')');
}

} // namespace replylayout
