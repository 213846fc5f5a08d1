#include "textstore/replytext.h"

#include "common/hugepages.h"
#include "common/utf8sequence.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Length of the well-formed UTF-8 sequence at p, or 0 when it is ill-formed; then `maximalPart` is the
// number of bytes that one replacement character stands for. Encoded surrogates are ill-formed here: a
// clipboard or a QString could not carry them.
std::size_t sequenceLength(const unsigned char *p, std::size_t available, std::size_t &maximalPart) {
  if (p[0] < 0x80)
    return 1;
  if (p[0] == 0xED && available > 1 && p[1] >= 0xA0) {
    maximalPart = 1; // ED takes only 80 to 9F after it once surrogates are out
    return 0;
  }
  int length = 0, goodPrefix = 1;
  if (checkUtf8Sequence(p, available, length, &goodPrefix) != Utf8Fault::None) {
    maximalPart = static_cast<std::size_t>(goodPrefix);
    return 0;
  }
  return static_cast<std::size_t>(length);
}

constexpr std::size_t kNotFound = std::string::npos;

// How many bytes of x have bit 7 set (no other bit may be): the multiplication adds the bytes' ones up
// in its top byte. A population count is a library call on the baseline x86-64.
std::uint64_t bytesSet(std::uint64_t highBits) { return ((highBits >> 7) * 0x0101010101010101ULL) >> 56; }

// Eight bytes at a time: a byte of x ^ "\n\n…" is zero exactly where a line feed is, and bit 7 of each
// byte of `nonZero` is set for the others (no carry crosses a byte).
std::size_t lineFeedCount(std::string_view text) {
  constexpr std::uint64_t lineFeeds = 0x0A0A0A0A0A0A0A0AULL, low = 0x7F7F7F7F7F7F7F7FULL;
  std::size_t count = 0, i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, text.data() + i, 8);
    const std::uint64_t t = x ^ lineFeeds;
    const std::uint64_t nonZero = (((t & low) + low) | t) & ~low;
    count += std::size_t(bytesSet(~nonZero & ~low));
  }
  for (; i < text.size(); ++i)
    count += text[i] == '\n';
  return count;
}

// First ill-formed sequence that starts in [from, to), or kNotFound; `next` is where the check stopped
// (a sequence that starts before `to` is read whole, so it may lie beyond).
std::size_t firstIllFormed(std::string_view text, std::size_t from, std::size_t to, std::size_t &next) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  std::size_t i = from;
  while (i < to) {
    // Eight bytes at a time while they are all ASCII, which most of a reply is.
    while (i + 8 <= to) {
      std::uint64_t word = 0;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ULL)
        break;
      i += 8;
    }
    if (i >= to)
      break;
    std::size_t part = 0;
    const std::size_t length = sequenceLength(p + i, text.size() - i, part);
    if (length == 0) {
      next = i;
      return i;
    }
    i += length;
  }
  next = i;
  return kNotFound;
}

// Replaces every ill-formed sequence from `from` on by U+FFFD.
void repairFrom(std::string &text, std::size_t from) {
  std::string repaired(text, 0, from);
  repaired.reserve(text.size() + text.size() / 8);
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  std::size_t i = from;
  while (i < text.size()) {
    std::size_t part = 0;
    const std::size_t length = sequenceLength(p + i, text.size() - i, part);
    if (length == 0) {
      repaired += "\xEF\xBF\xBD";
      i += part;
    } else {
      repaired.append(text, i, length);
      i += length;
    }
  }
  text = std::move(repaired);
}

std::size_t sequenceLengthOfLead(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  if (lead < 0xE0)
    return 2;
  if (lead < 0xF0)
    return 3;
  return 4;
}

} // namespace

ReplyText::ReplyText() = default;

ReplyText::ReplyText(std::string text) : text_(std::move(text)) { index({}); }

std::optional<ReplyText> ReplyText::build(std::string text, const IndexControl &control) {
  ReplyText result;
  result.text_ = std::move(text);
  try {
    result.index(control);
  } catch (const Cancelled &) {
    return std::nullopt;
  }
  return result;
}

void ReplyText::index(const IndexControl &control) {
  // Counted first (a fast pass): growing the list of millions of line starts copied it again and
  // again, and page by page, which took two thirds of the indexing.
  const std::size_t lines = lineFeedCount(text_) + 1;
  lineStarts_.clear();
  lineStarts_.reserve(lines);
  adviseHugePages(lineStarts_.data(), lineStarts_.capacityBytes());
  lineStarts_.push_back(0);
  checkpoints_.clear();
  checkpoints_.reserve(lines / kLinesPerCheckpoint + 2);
  checkpoints_.push_back(0);
  longestLine_ = 0;
  Scan scan;
  indexFrom(scan, control);
}

void ReplyText::indexFrom(Scan &scan, const IndexControl &control) {
  while (scan.pos < text_.size()) {
    if (control.cancelled && control.cancelled->load(std::memory_order_relaxed))
      throw Cancelled{};
    const std::size_t end = std::min(text_.size(), scan.pos + kIndexPieceBytes);
    if (!scanTo(text_, end, scan)) {
      // Rare (the layout writes well-formed text), so the rest is mended in one go.
      repairFrom(text_, scan.checked);
      scan.checked = text_.size();
      continue;
    }
    if (control.progress)
      control.progress(scan.pos, text_.size());
  }
  if (text_.size() - lineStarts_.back() > scan.longestBytes)
    longestLine_ = lineStarts_.size() - 1;
}

bool ReplyText::scanTo(std::string_view data, std::size_t end, Scan &scan) {
  if (scan.checked < end && firstIllFormed(data, scan.checked, end, scan.checked) != kNotFound)
    return false;
  std::size_t pos = scan.pos;
  while (pos < end) {
    const void *found = std::memchr(data.data() + pos, '\n', end - pos);
    if (!found)
      break;
    const auto lineFeed = std::size_t(static_cast<const char *>(found) - data.data());
    lineEnded(data.data(), lineFeed, scan);
    pos = lineFeed + 1;
  }
  scan.pos = end;
  return true;
}

void ReplyText::lineEnded(const char *data, std::size_t lineFeed, Scan &scan) {
  const std::size_t line = lineStarts_.size() - 1;
  const std::size_t bytes = lineFeed - lineStarts_.back();
  if (bytes > scan.longestBytes) {
    scan.longestBytes = bytes;
    longestLine_ = line;
  }
  lineStarts_.push_back(lineFeed + 1);
  if (lineStarts_.size() % kLinesPerCheckpoint == 1) {
    const std::size_t from = lineStarts_[lineStarts_.size() - 1 - kLinesPerCheckpoint];
    checkpoints_.push_back(checkpoints_.back() + utf16Length(std::string_view(data + from, lineFeed + 1 - from)));
  }
}

void ReplyTextIndexer::indexUpTo(const char *data, std::size_t end) {
  if (faulted_ || end <= scan_.pos)
    return;
  if (!roomMade_ && end >= (std::size_t(1) << 20)) {
    // Room for the lines the whole text will likely have, judged by the first megabyte or more.
    roomMade_ = true;
    const double linesPerByte = double(reply_.lineStarts_.size()) / double(std::max(scan_.pos, std::size_t(1)));
    const auto lines = std::size_t(linesPerByte * double(std::max(expectedBytes_, end)) * 1.1) + 1024;
    reply_.lineStarts_.reserve(lines);
    adviseHugePages(reply_.lineStarts_.data(), reply_.lineStarts_.capacityBytes());
    reply_.checkpoints_.reserve(lines / ReplyText::kLinesPerCheckpoint + 2);
  }
  // A text the layout wrote is well-formed; one that is not is indexed anew, mended, by finish.
  if (!reply_.scanTo(std::string_view(data, end), end, scan_))
    faulted_ = true;
}

std::optional<ReplyText> ReplyTextIndexer::finish(std::string text, const IndexControl &control) {
  if (faulted_ || text.size() < scan_.pos)
    return ReplyText::build(std::move(text), control);
  reply_.text_ = std::move(text);
  try {
    reply_.indexFrom(scan_, control);
  } catch (const ReplyText::Cancelled &) {
    return std::nullopt;
  }
  return std::move(reply_);
}

std::uint64_t ReplyText::utf16Length(std::string_view wellFormed) {
  // Every byte but a continuation byte starts a character; a four-byte one needs a surrogate pair.
  // Eight bytes at a time: bit 7 of each byte of `continuation` is set for a 10xxxxxx byte, of `fourByte`
  // for a 11110xxx one (the shifts bring bits 6 to 4 of a byte up to its own bit 7).
  std::uint64_t units = 0;
  std::size_t i = 0;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  for (; i + 8 <= wellFormed.size(); i += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, wellFormed.data() + i, 8);
    const std::uint64_t continuation = x & ~(x << 1) & high;
    const std::uint64_t fourByte = x & (x << 1) & (x << 2) & (x << 3) & high;
    units += 8 - bytesSet(continuation) + bytesSet(fourByte);
  }
  for (; i < wellFormed.size(); ++i) {
    const auto b = static_cast<unsigned char>(wellFormed[i]);
    units += std::uint64_t((b & 0xC0) != 0x80) + std::uint64_t(b >= 0xF0);
  }
  return units;
}

std::string_view ReplyText::line(std::size_t line) const {
  const std::size_t start = lineStarts_[line];
  const std::size_t end = line + 1 < lineStarts_.size() ? lineStarts_[line + 1] - 1 : text_.size();
  return std::string_view(text_).substr(start, end - start);
}

TextPoint ReplyText::endPoint() const {
  const std::size_t last = lineStarts_.size() - 1;
  return {last, text_.size() - lineStarts_[last]};
}

std::size_t ReplyText::columnOfByte(std::size_t line, std::size_t byte) const {
  const std::string_view bytes = this->line(line);
  byte = std::min(byte, bytes.size());
  while (byte > 0 && byte < bytes.size() && (static_cast<unsigned char>(bytes[byte]) & 0xC0) == 0x80)
    --byte;
  return std::size_t(utf16Length(bytes.substr(0, byte)));
}

std::size_t ReplyText::byteOfColumn(std::size_t line, std::size_t column) const {
  const std::string_view bytes = this->line(line);
  std::size_t byte = 0;
  std::size_t units = 0;
  while (byte < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[byte]);
    const std::size_t width = lead >= 0xF0 ? 2 : 1;
    if (units + width > column)
      break;
    units += width;
    byte += sequenceLengthOfLead(lead);
  }
  return byte;
}

std::size_t ReplyText::lineColumns(std::size_t line) const { return std::size_t(utf16Length(this->line(line))); }

std::uint64_t ReplyText::characterPosition(TextPoint point) const {
  point.line = std::min(point.line, lineStarts_.size() - 1);
  const std::size_t checkpoint = point.line / kLinesPerCheckpoint;
  const std::size_t from = lineStarts_[checkpoint * kLinesPerCheckpoint];
  return checkpoints_[checkpoint] + utf16Length(std::string_view(text_).substr(from, lineStarts_[point.line] - from)) +
         columnOfByte(point.line, point.byte);
}

TextPoint ReplyText::pointOfCharacter(std::uint64_t position) const {
  const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position);
  const auto checkpoint = std::size_t(after - checkpoints_.begin()) - 1;
  std::size_t line = checkpoint * kLinesPerCheckpoint;
  std::uint64_t start = checkpoints_[checkpoint];
  while (line + 1 < lineStarts_.size()) {
    const std::uint64_t withBreak = lineColumns(line) + 1;
    if (position < start + withBreak)
      break;
    start += withBreak;
    ++line;
  }
  return {line, byteOfColumn(line, std::size_t(position - start))};
}

std::size_t ReplyText::offsetOf(TextPoint point) const {
  if (point.line >= lineStarts_.size())
    return text_.size();
  return lineStarts_[point.line] + std::min(point.byte, line(point.line).size());
}

TextPoint ReplyText::pointOfByte(std::size_t offset) const {
  if (offset >= text_.size())
    return endPoint();
  const std::size_t line = lineStarts_.firstAfter(offset) - 1;
  return TextPoint{line, offset - lineStarts_[line]};
}

std::string_view ReplyText::textBetween(TextPoint a, TextPoint b) const {
  std::size_t from = offsetOf(a);
  std::size_t to = offsetOf(b);
  if (from > to)
    std::swap(from, to);
  return std::string_view(text_).substr(from, to - from);
}
