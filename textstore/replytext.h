#pragma once

// Laid-out reply text kept as UTF-8 bytes with an index of its line starts, so that a view can show any
// line of a reply of hundreds of megabytes without turning the whole text into UTF-16.

#include "textstore/linestarts.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A place in the text: a line counted from 0 and a byte offset within that line.
struct TextPoint {
  std::size_t line = 0;
  std::size_t byte = 0;
  bool operator==(const TextPoint &) const = default;
  bool operator<(const TextPoint &other) const { return line != other.line ? line < other.line : byte < other.byte; }
};

// What a long indexing run listens to: `cancelled` is read before each piece, `progress` is told the
// bytes done out of the total after each piece. Both may be left empty.
struct IndexControl {
  const std::atomic<bool> *cancelled = nullptr;
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// Lines end at a line feed only: the reply layout writes no other break (it escapes carriage returns and
// the Unicode separators), so a carriage return is an ordinary character of its line. A text ending in a
// line feed has an empty last line, and an empty text has one empty line, as a text document counts its
// blocks.
//
// Columns and character positions count UTF-16 code units, as a text cursor over the same text counts
// them: a character outside the Basic Multilingual Plane counts two, and every line break one. The text
// is kept as well-formed UTF-8: each ill-formed sequence (a stray byte, a cut sequence, an encoded
// surrogate) is replaced by U+FFFD when the text is taken in, one replacement for each maximal part of
// a sequence, as Unicode recommends. A clipboard or a QString could not carry those bytes anyway.
//
// Immutable once built; any number of threads may read it at once.
class ReplyText {
public:
  // Bytes indexed between two looks at the cancel flag: a few milliseconds of work.
  static constexpr std::size_t kIndexPieceBytes = std::size_t(4) << 20;
  // Every this many lines the character position of the line start is kept, so that a position is
  // found by counting at most this many lines.
  static constexpr std::size_t kLinesPerCheckpoint = 64;

  ReplyText();
  // Takes the text and indexes it at once.
  explicit ReplyText(std::string text);
  // Takes the text and indexes it in pieces; nothing when cancelled (the text is then dropped).
  static std::optional<ReplyText> build(std::string text, const IndexControl &control);

  std::string_view text() const { return text_; }
  std::size_t lineCount() const { return lineStarts_.size(); }
  // The bytes of a line, without its line feed.
  std::string_view line(std::size_t line) const;
  // Byte offset of the line's first byte in the whole text.
  std::size_t lineStart(std::size_t line) const { return lineStarts_[line]; }
  // The line with the most bytes (the first of equals); a view sizes its horizontal range from it.
  std::size_t longestLine() const { return longestLine_; }
  // The point after the last byte.
  TextPoint endPoint() const;

  // UTF-16 column of a byte offset in a line; an offset inside a character counts as its start, one
  // past the line's end as the end.
  std::size_t columnOfByte(std::size_t line, std::size_t byte) const;
  // Byte offset of a UTF-16 column in a line; a column inside a surrogate pair gives the start of its
  // character, a column past the end the line's length.
  std::size_t byteOfColumn(std::size_t line, std::size_t column) const;
  // Length of a line in UTF-16 code units.
  std::size_t lineColumns(std::size_t line) const;

  // Position of a point in the whole text in UTF-16 code units (a text cursor's position).
  std::uint64_t characterPosition(TextPoint point) const;
  // The point of a character position; a position past the end gives the end.
  TextPoint pointOfCharacter(std::uint64_t position) const;

  // The point of a byte offset into the whole text; an offset past the end gives the end.
  TextPoint pointOfByte(std::size_t offset) const;

  // The exact bytes between two points (at character starts), in whichever order they are given.
  std::string_view textBetween(TextPoint a, TextPoint b) const;

  // UTF-16 code units of well-formed UTF-8.
  static std::uint64_t utf16Length(std::string_view wellFormed);

private:
  friend class ReplyTextIndexer;
  struct Cancelled {};
  // Where an indexing run stands: lines found up to `pos`, bytes checked as well-formed up to `checked`.
  struct Scan {
    std::size_t pos = 0;
    std::size_t checked = 0;
    std::size_t longestBytes = 0;
  };
  void index(const IndexControl &control);
  // Indexes the rest of text_ from where `scan` stands, in pieces, mending ill-formed sequences.
  void indexFrom(Scan &scan, const IndexControl &control);
  // Indexes the lines of data's first `end` bytes from where `scan` stands; false, with scan.checked at
  // it, when an ill-formed sequence (or one cut by data's end) starts there.
  bool scanTo(std::string_view data, std::size_t end, Scan &scan);
  void lineEnded(const char *data, std::size_t lineFeed, Scan &scan);
  std::size_t offsetOf(TextPoint point) const;

  std::string text_;
  LineStarts lineStarts_;
  // characterPosition of the start of line k * kLinesPerCheckpoint.
  std::vector<std::uint64_t> checkpoints_{0};
  std::size_t longestLine_ = 0;
};

// Indexes a text while another thread is still writing it, so that the index is ready soon after the
// text: told from time to time how much of the text is final, it indexes up to there; `finish` takes the
// whole text and indexes the rest. When the text turns out ill-formed, `finish` indexes it anew.
class ReplyTextIndexer {
public:
  // `expectedBytes`: about how long the text will be, to make room for its lines at once.
  explicit ReplyTextIndexer(std::size_t expectedBytes) : expectedBytes_(expectedBytes) {}
  // data's first `end` bytes no longer change; data is where the text lies now (it may have moved since
  // the last call).
  void indexUpTo(const char *data, std::size_t end);
  // The whole text, whose first bytes are those told to indexUpTo. Nothing when cancelled.
  std::optional<ReplyText> finish(std::string text, const IndexControl &control);

private:
  ReplyText reply_;
  ReplyText::Scan scan_;
  std::size_t expectedBytes_;
  bool roomMade_ = false;
  bool faulted_ = false;
};
