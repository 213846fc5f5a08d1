// The reply layout: each list and object on one line when that fits, else broken over lines, members
// in key order. The pieces it is made of: printablechars (what is escaped), quotedtext (quoted forms
// and their measure), scalarforms (everything but lists and objects), keyorder (member order),
// textbreaking (long texts).
#include "values/replyformat.h"
#include "common/hugepages.h"

#include "common/failure.h"
#include "values/jsonwriter.h"
#include "values/keyorder.h"
#include "values/printablechars.h"
#include "values/scalarforms.h"
#include "values/textbreaking.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace replylayout;

bool isLaidOutAsWritten(const WsValue &v) {
  switch (v.kind()) {
  case Kind::Null:
  case Kind::Boolean:
  case Kind::Float:
  case Kind::Text:
    return true;
  case Kind::Integer:
    return v.fitsInt64() || mpz_sizeinbase(v.asInteger().get_mpz_t(), 10) <= kMaxIntegerDigits;
  default:
    return false;
  }
}

// True when the layout cannot fail: no container too deep, no integer too long. Trees of other kinds
// (sets, bytes and the like never come in replies) count as unsure.
bool layoutCannotFail(const WsValue &root) {
  std::vector<std::pair<const WsValue *, int>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    if (v->kind() == Kind::List) {
      if (depth >= kReplyLayoutMaxDepth)
        return false;
      for (const WsValue &e : v->elements())
        if (e.isContainer())
          stack.emplace_back(&e, depth + 1);
        else if (!isLaidOutAsWritten(e))
          return false;
    } else if (v->kind() == Kind::Object) {
      if (depth >= kReplyLayoutMaxDepth)
        return false;
      for (const auto &m : v->members()) {
        if (!isLaidOutAsWritten(m.first))
          return false;
        if (m.second.isContainer())
          stack.emplace_back(&m.second, depth + 1);
        else if (!isLaidOutAsWritten(m.second))
          return false;
      }
    } else if (!isLaidOutAsWritten(*v)) {
      return false;
    }
  }
  return true;
}

// Lays out a tree: each list and object is written on one line when that fits, else broken.
class Layout {
public:
  explicit Layout(const WsValue &root) : root_(root) { fillPrintableTable(); }

  std::string oneLine() {
    std::string out;
    writeOneLine(out, root_);
    return out;
  }

  std::string format(std::size_t sizeHint) {
    out_.reserve(sizeHint);
    adviseHugePages(out_.data(), out_.capacity());
    formatValue(root_, 0, 0, true, 0);
    return std::move(out_);
  }

  void formatTo(const std::function<void(std::string_view)> &write, const WsValue *standIn = nullptr,
                ReplyListParts *parts = nullptr) {
    standIn_ = standIn;
    parts_ = parts;
    write_ = &write;
    out_.reserve(kChunk + 4096);
    formatValue(root_, 0, 0, true, 0);
    if (!out_.empty())
      write(out_);
  }

private:
  static bool isContainer(const WsValue &v) { return v.kind() == Kind::List || v.kind() == Kind::Object; }

  [[noreturn]] static void tooDeep() {
    throw WsFailure(
        "cannot lay out the reply: it is nested deeper than " + std::to_string(kReplyLayoutMaxDepth) + " levels",
        "Cevap gösterilemedi: " + std::to_string(kReplyLayoutMaxDepth) + " düzeyden daha derin iç içe yapı içeriyor.");
  }

  // The length of the one-line form when it is at most limit; otherwise some number above limit.
  // The walk stops as soon as the limit is passed, so a check never costs more than a line's worth,
  // and no one-line form is built or measured in full at every level.
  long long lengthUpTo(const WsValue &v, long long limit) {
    if (&v == standIn_) // a list that long never fits a line
      return limit + 1;
    Kind kind = v.kind();
    if (kind != Kind::Text && kind != Kind::List && kind != Kind::Object)
      return static_cast<long long>(scalarLength(v, scratch_));
    if (limit < 2) // texts, lists and objects take at least two characters
      return limit + 1;
    if (kind == Kind::Text) {
      // at least one character a code point, a code point at most four bytes
      if (2 + static_cast<long long>(v.utf8View().size() / 4) > limit)
        return limit + 1;
      return static_cast<long long>(scalarLength(v, scratch_));
    }
    long long total = 2;
    if (kind == Kind::List) {
      const auto &els = v.elements();
      for (std::size_t i = 0; i < els.size() && total <= limit; ++i)
        total += (i ? 2 : 0) + lengthUpTo(els[i], limit - total - (i ? 2 : 0));
    } else {
      const auto &ms = v.members();
      for (std::size_t i = 0; i < ms.size() && total <= limit; ++i) {
        total += (i ? 2 : 0) + lengthUpTo(ms[i].first, limit - total) + 2;
        if (total <= limit)
          total += lengthUpTo(ms[i].second, limit - total);
      }
    }
    return total;
  }

  void writeOneLine(std::string &out, const WsValue &v, int depth = 0) {
    if ((v.kind() == Kind::List || v.kind() == Kind::Object) && depth >= kReplyLayoutMaxDepth)
      tooDeep();
    if (v.kind() == Kind::List) {
      out.push_back('[');
      const auto &els = v.elements();
      for (std::size_t i = 0; i < els.size(); ++i) {
        if (i)
          out.append(", ");
        writeOneLine(out, els[i], depth + 1);
      }
      out.push_back(']');
    } else if (v.kind() == Kind::Object) {
      out.push_back('{');
      const auto &ms = v.members();
      std::size_t at = orders_.push(v);
      for (std::size_t i = 0; i < ms.size(); ++i) {
        if (i)
          out.append(", ");
        const auto &m = ms[orders_.member(at + i)];
        appendScalarForm(out, m.first);
        out.append(": ");
        writeOneLine(out, m.second, depth + 1);
      }
      orders_.pop(at);
      out.push_back('}');
    } else {
      appendScalarForm(out, v);
    }
  }

  // Writes one value whose first character goes to column indent; allowance characters follow it.
  // depth counts the lists and objects around the value.
  void formatValue(const WsValue &v, long long indent, long long allowance, bool top, int depth) {
    // Handing the text on here is safe: nothing before this point is taken back.
    if (write_ && out_.size() >= kChunk) {
      (*write_)(out_);
      out_.clear();
    }
    long long room = kReplyLayoutWidth - indent - allowance;
    if (!isContainer(v)) {
      // A text whose quoted form may be too long is measured, and broken when it is.
      if (v.kind() == Kind::Text && !v.utf8View().empty() &&
          2 + 4 * static_cast<long long>(v.utf8View().size()) > room) { // at most 4 characters a byte
        writeText(out_, v.utf8View(), indent, allowance, top, room, textBreaking_);
        return;
      }
      appendScalarForm(out_, v);
      return;
    }
    if (depth >= kReplyLayoutMaxDepth)
      tooDeep();
    if (&v == standIn_) {
      formatParts(indent, allowance, depth);
      return;
    }
    if (lengthUpTo(v, room) <= room) {
      writeOneLine(out_, v, depth);
      return;
    }
    std::size_t count = v.countElements();
    if (v.kind() == Kind::List) {
      out_.push_back('[');
      const auto &els = v.elements();
      for (std::size_t i = 0; i < count; ++i) {
        if (i) {
          out_.push_back(',');
          newLine(out_, indent + 1);
        }
        formatValue(els[i], indent + 1, i + 1 == count ? allowance + 1 : 1, false, depth + 1);
      }
      out_.push_back(']');
    } else {
      out_.push_back('{');
      const auto &ms = v.members();
      std::size_t at = orders_.push(v);
      for (std::size_t i = 0; i < count; ++i) {
        if (i) {
          out_.push_back(',');
          newLine(out_, indent + 1);
        }
        const auto &m = ms[orders_.member(at + i)];
        appendScalarForm(out_, m.first);
        out_.append(": ");
        formatValue(m.second, indent + 1 + orders_.keyLength(at + i) + 2, i + 1 == count ? allowance + 1 : 1, false,
                    depth + 1);
      }
      orders_.pop(at);
      out_.push_back('}');
    }
  }

  // The stand-in's elements, read a batch at a time, written as formatValue writes a broken list's. What
  // the layout refuses in them (nesting, an integer too long) comes after text already written: the
  // layout of the whole says so instead.
  void formatParts(long long indent, long long allowance, int depth) {
    const std::size_t count = parts_->count();
    std::size_t i = 0;
    out_.push_back('[');
    for (WsValue batch = parts_->next(); !batch.isNull(); batch = parts_->next()) {
      try {
        for (const WsValue &element : batch.elements()) {
          if (i == count)
            throw ReplyLayoutNeedsWhole{};
          if (i) {
            out_.push_back(',');
            newLine(out_, indent + 1);
          }
          formatValue(element, indent + 1, i + 1 == count ? allowance + 1 : 1, false, depth + 1);
          ++i;
        }
      } catch (const WsFailure &) {
        throw ReplyLayoutNeedsWhole{};
      }
      orders_.forgetShapes(); // the batch goes, and the next may lie where it lay
      parts_->spent(std::move(batch));
    }
    if (i != count)
      throw ReplyLayoutNeedsWhole{};
    out_.push_back(']');
  }

  static constexpr std::size_t kChunk = 64 * 1024;
  const WsValue *standIn_ = nullptr;
  ReplyListParts *parts_ = nullptr;
  const WsValue &root_;
  const std::function<void(std::string_view)> *write_ = nullptr;
  std::string out_;
  std::string scratch_; // for the lengths of forms that are written to be measured
  MemberOrders orders_;
  TextBreakingScratch textBreaking_;
};

} // namespace

std::string formatReply(const WsValue &value, std::size_t sizeHint) { return Layout(value).format(sizeHint); }

void formatReplyTo(const WsValue &value, const std::function<void(std::string_view)> &write) {
  // A failure must come before the first piece, as it does for formatReply.
  if (!layoutCannotFail(value)) {
    const std::string text = formatReply(value);
    write(text);
    return;
  }
  Layout(value).formatTo(write);
}

void formatReplyTo(const WsValue &value, const WsValue &standIn, ReplyListParts &parts,
                   const std::function<void(std::string_view)> &write) {
  if (!layoutCannotFail(value))
    throw ReplyLayoutNeedsWhole{};
  Layout(value).formatTo(write, &standIn, &parts);
}

std::string oneLineForm(const WsValue &value) { return Layout(value).oneLine(); }
