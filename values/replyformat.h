#pragma once

#include "values/wsvalue.h"

#include <functional>
#include <string>
#include <string_view>

// Lays a reply out for reading (UTF-8): texts in apostrophes, True/False/None, object members sorted
// by key, containers and long texts broken to fit 80 columns. Throws WsFailure for trees nested
// deeper than kReplyLayoutMaxDepth.
// sizeHint: room to reserve for the text; twice the size of the reply's bytes is usually enough.
std::string formatReply(const WsValue &value, std::size_t sizeHint = 0);

// The same layout handed to write in pieces as it grows (each some tens of kilobytes), so that a large
// reply is never held whole as text. Throws as formatReply does; what was written by then stays.
void formatReplyTo(const WsValue &value, const std::function<void(std::string_view)> &write);

// The elements of one long list of a reply, a batch at a time, for a layout that never holds them all.
class ReplyListParts {
public:
  virtual ~ReplyListParts() = default;
  virtual std::size_t count() const = 0;
  // The next batch of elements as a list, or a null value once all were given.
  virtual WsValue next() = 0;
  // A batch given by next() that the layout is done with.
  virtual void spent(WsValue batch) { (void)batch; }
};

// Thrown by the layout in parts when a batch holds what the layout of the whole could refuse (nesting
// too deep, an integer too long): the reply must then be laid out whole, which says so.
struct ReplyLayoutNeedsWhole {};

// formatReplyTo for a tree in which `standIn` (a list in it) stands for the list whose elements `parts`
// gives: laid out as the tree with those elements in its place would be.
void formatReplyTo(const WsValue &value, const WsValue &standIn, ReplyListParts &parts,
                   const std::function<void(std::string_view)> &write);

// The one-line form of a value (no breaking).
std::string oneLineForm(const WsValue &value);

inline constexpr int kReplyLayoutMaxDepth = 1000;
inline constexpr int kReplyLayoutWidth = 80;
