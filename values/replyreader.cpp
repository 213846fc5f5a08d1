// Hand-written JSON reply reader: encoding detection, exact big integers, lone surrogates and
// repeated keys need rules that no JSON library offers together. The encoding is told and checked in
// replyencoding.cpp; this file reads the JSON.
#include "values/replyreader.h"

#include "common/failure.h"
#include "common/utf8sequence.h"
#include "values/jsonwriter.h"
#include "values/replyencoding.h"
#include "values/replyescapes.h"
#include "values/valuetext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>

namespace {

// The length of the well-formed UTF-8 sequence (encoded surrogates allowed) that starts with a byte
// of 80 hex or above at p, or 0.
inline int sequenceLength(const char *p, const char *end) {
  int len = 0;
  return checkUtf8Sequence(reinterpret_cast<const unsigned char *>(p), static_cast<std::size_t>(end - p), len) ==
                 Utf8Fault::None
             ? len
             : 0;
}

// The reader proper works on UTF-8 (with possible encoded surrogates) that has been checked.
class Reader {
public:
  // unchecked: UTF-8 not yet checked, starting at byte offset of the reply. Bytes above 7F are
  // checked where they may stand (in strings); any failure first checks the whole document, so that
  // undecodable bytes are reported before malformed JSON, as when decoding came first.
  Reader(std::string_view doc, bool unchecked, std::size_t offset,
         const std::function<void(std::size_t)> *release = nullptr)
      : s_(doc), p_(doc.data()), end_(doc.data() + doc.size()), unchecked_(unchecked), offset_(offset),
        release_(release), nextRelease_(release ? kReleaseStep : SIZE_MAX) {}

  WsValue read() {
    if (s_.size() >= (1u << 20)) // small replies would leave most of a block unused
      arena_.emplace();
    reserveScratch();
    skipSpace();
    WsValue root = readTree();
    skipSpace();
    if (p_ != end_)
      fail("extra data", "değerden sonra fazladan veri var", p_);
    return root;
  }

private:
  // An open container: its elements or members gather on the reader's scratch stacks from `first`
  // on and move into a vector of exact size when it closes.
  struct Frame {
    bool isObject;
    std::size_t first;
    WsValue key; // pending key of an object member
    std::unordered_map<std::string_view, std::size_t> *index = nullptr;
    Frame(bool object, std::size_t start) : isObject(object), first(start) {}
    Frame(Frame &&o) noexcept : isObject(o.isObject), first(o.first), key(std::move(o.key)), index(o.index) {
      o.index = nullptr;
    }
    Frame &operator=(Frame &&) = delete;
    ~Frame() { delete index; }
  };

  [[noreturn]] void fail(const std::string &what, const std::string &whatTurkish, const char *at) const {
    if (unchecked_)
      replyencoding::validateUtf8(s_, offset_);
    replyreading::failAt(s_, at, what, whatTurkish);
  }

  // The length of the sequence at p_ (a byte above 7F); fails on undecodable bytes. One check of the
  // sequence, so that this stays small enough to be taken into the string loops.
  std::size_t checkedSequence() const {
    int n = sequenceLength(p_, end_);
    if (n == 0 && unchecked_)
      fail("undecodable byte", "çözülemeyen bayt", p_); // reports the first undecodable byte of the reply
    return static_cast<std::size_t>(n);
  }

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
      ++p_;
  }

  bool startsWith(std::string_view word) const {
    return static_cast<std::size_t>(end_ - p_) >= word.size() && std::memcmp(p_, word.data(), word.size()) == 0;
  }

  // Reads one value; containers are kept on an explicit stack so that nesting costs no recursion.
  WsValue readTree() {
    std::vector<Frame> stack;
    for (;;) {
      WsValue value;
      // Read a value, or open a container.
      if (p_ == end_)
        fail("expecting value", "değer bekleniyordu", p_);
      char c = *p_;
      if (c == '[' || c == '{') {
        if (stack.size() >= static_cast<std::size_t>(kReplyReaderMaxDepth))
          fail("nesting deeper than " + std::to_string(kReplyReaderMaxDepth) + " levels",
               std::to_string(kReplyReaderMaxDepth) + " düzeyden daha derin iç içe yapı", p_);
        ++p_;
        skipSpace();
        if (c == '[') {
          if (p_ != end_ && *p_ == ']') {
            ++p_;
            value = WsValue::list();
          } else {
            stack.emplace_back(false, elements_.elements().size());
            continue;
          }
        } else {
          if (p_ != end_ && *p_ == '}') {
            ++p_;
            value = WsValue::object();
          } else {
            stack.emplace_back(true, members_.members().size());
            readKey(stack.back());
            continue;
          }
        }
      } else {
        value = readScalar();
      }
      if (static_cast<std::size_t>(p_ - s_.data()) > nextRelease_) {
        (*release_)(offset_ + static_cast<std::size_t>(p_ - s_.data()));
        nextRelease_ = static_cast<std::size_t>(p_ - s_.data()) + kReleaseStep;
      }
      // Hand the value to its container, closing containers as they end.
      for (;;) {
        if (stack.empty())
          return value;
        Frame &f = stack.back();
        if (f.isObject)
          addMember(f, std::move(value));
        else
          elements_.appendElement(std::move(value));
        skipSpace();
        if (p_ != end_ && *p_ == ',') {
          ++p_;
          skipSpace();
          if (f.isObject)
            readKey(f);
          break;
        }
        if (p_ == end_ || *p_ != (f.isObject ? '}' : ']'))
          fail("expecting ',' delimiter", "',' bekleniyordu", p_);
        ++p_;
        if (f.isObject) {
          value = WsValue::object();
          if (takesWholeScratch(f, members_)) {
            value = std::move(members_);
            members_ = WsValue::object();
          } else {
            value = WsValue::object(members_.mutableMembers().subspan(f.first));
            members_.eraseFrom(f.first);
          }
        } else if (takesWholeScratch(f, elements_)) {
          value = std::move(elements_);
          elements_ = WsValue::list();
        } else {
          value = WsValue::list(elements_.mutableElements().subspan(f.first));
          elements_.eraseFrom(f.first);
        }
        stack.pop_back();
      }
    }
  }

  // The scratch stacks never regrow: each element takes at least two bytes of the reply (a value and
  // a comma or bracket), each member at least five. What is reserved but not used is never touched,
  // so it costs address space, not memory.
  void reserveScratch() {
    try {
      elements_.reserve(std::min<std::size_t>(s_.size() / 2 + 1, std::size_t{1} << 27));
      members_.reserve(std::min<std::size_t>(s_.size() / 5 + 1, std::size_t{1} << 26));
    } catch (const std::bad_alloc &) {
      // then they grow as they must
    }
  }

  // A container that holds the whole of a large scratch stack takes it over instead of a copy (a
  // list that makes up most of the reply would otherwise be held twice for a moment).
  static bool takesWholeScratch(const Frame &f, const WsValue &scratch) {
    const std::size_t size = scratch.countElements();
    return f.first == 0 && size >= 4096 && size >= scratch.capacity() / 2;
  }

  void readKey(Frame &f) {
    if (p_ == end_ || *p_ != '"')
      fail("expecting property name enclosed in double quotes", "çift tırnak içinde üye adı bekleniyordu", p_);
    f.key = readString(true);
    skipSpace();
    if (p_ == end_ || *p_ != ':')
      fail("expecting ':' delimiter", "':' bekleniyordu", p_);
    ++p_;
    skipSpace();
  }

  void addMember(Frame &f, WsValue value) {
    // A repeated key keeps its first position and takes the last value.
    std::string_view key = f.key.utf8View();
    const std::span<WsValue::Member> members = members_.mutableMembers();
    std::size_t count = members.size() - f.first;
    // Records rarely have more than a few dozen keys: a scan (shared keys compare by address first)
    // costs less than building a table for each of them.
    if (!f.index && count < 40) {
      for (std::size_t i = f.first; i < members.size(); ++i) {
        std::string_view k = members[i].first.utf8View();
        if (k.data() == key.data() || k == key) {
          members[i].second = std::move(value);
          return;
        }
      }
    } else {
      if (!f.index) {
        f.index = new std::unordered_map<std::string_view, std::size_t>;
        for (std::size_t i = f.first; i < members.size(); ++i)
          f.index->emplace(members[i].first.utf8View(), i);
      }
      auto it = f.index->find(key);
      if (it != f.index->end()) {
        members[it->second].second = std::move(value);
        return;
      }
      f.index->emplace(key, members.size());
    }
    members_.appendMember(std::move(f.key), std::move(value));
  }

  WsValue readScalar() {
    char c = *p_;
    switch (c) {
    case '"':
      return readString(false);
    case 'n':
      if (startsWith("null")) {
        p_ += 4;
        return WsValue::null();
      }
      break;
    case 't':
      if (startsWith("true")) {
        p_ += 4;
        return WsValue::boolean(true);
      }
      break;
    case 'f':
      if (startsWith("false")) {
        p_ += 5;
        return WsValue::boolean(false);
      }
      break;
    case 'N':
      if (startsWith("NaN")) {
        p_ += 3;
        return WsValue::floating(std::numeric_limits<double>::quiet_NaN());
      }
      break;
    case 'I':
      if (startsWith("Infinity")) {
        p_ += 8;
        return WsValue::floating(std::numeric_limits<double>::infinity());
      }
      break;
    case '-':
      if (startsWith("-Infinity")) {
        p_ += 9;
        return WsValue::floating(-std::numeric_limits<double>::infinity());
      }
      if (end_ - p_ > 1 && p_[1] >= '0' && p_[1] <= '9')
        return readNumber();
      break;
    default:
      if (c >= '0' && c <= '9')
        return readNumber();
    }
    fail("expecting value", "değer bekleniyordu", p_);
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  WsValue readNumber() {
    const char *start = p_;
    if (*p_ == '-')
      ++p_;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && isDigit(*p_))
        ++p_;
    }
    const char *intEnd = p_;
    bool isFloat = false;
    if (end_ - p_ > 1 && *p_ == '.' && isDigit(p_[1])) {
      isFloat = true;
      p_ += 2;
      while (p_ != end_ && isDigit(*p_))
        ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      const char *q = p_ + 1;
      if (q != end_ && (*q == '+' || *q == '-'))
        ++q;
      if (q != end_ && isDigit(*q)) {
        isFloat = true;
        while (q != end_ && isDigit(*q))
          ++q;
        p_ = q;
      }
    }
    if (!isFloat) {
      std::size_t digits = static_cast<std::size_t>(intEnd - start) - (*start == '-');
      if (digits <= 18) {
        long long v = 0;
        std::from_chars(start, intEnd, v);
        return WsValue::integer(v);
      }
      if (digits > kMaxIntegerDigits)
        fail("integer of more than " + std::to_string(kMaxIntegerDigits) + " digits",
             "tam sayı " + std::to_string(kMaxIntegerDigits) + " basamaktan uzun", start);
      mpz_class z;
      z.set_str(std::string(start, intEnd), 10);
      return WsValue::integer(z);
    }
    return WsValue::floating(decimalToDouble(std::string_view(start, static_cast<std::size_t>(p_ - start))));
  }

  // A short text in a value's place is kept in the value itself; keys are not, as the key table looks
  // them up by their bytes.
  WsValue newValueText(std::string_view utf8) {
    if (utf8.size() <= WsValue::kInlineTextBytes)
      return WsValue::textUtf8Inline(utf8);
    return newText(utf8);
  }

  WsValue newText(std::string_view utf8) {
    return arena_ ? WsValue::textUtf8Trusted(utf8, *arena_) : WsValue::textUtf8Trusted(utf8);
  }

  WsValue readString(bool isKey) {
    const char *open = p_++;
    const char *runStart = p_;
    // Fast path: no escapes; keys of this kind are shared between the objects of a reply.
    while (p_ != end_) {
      auto b = static_cast<unsigned char>(*p_);
      if (b == '"' || b == '\\' || b < 0x20)
        break;
      p_ += b < 0x80 ? 1 : checkedSequence();
    }
    if (p_ != end_ && *p_ == '"') {
      std::string_view raw(runStart, static_cast<std::size_t>(p_ - runStart));
      ++p_;
      if (!isKey)
        return newValueText(raw);
      if (raw.empty())
        return newText(raw);
      // Keys repeat from record to record: a small direct-mapped cache in front of the table.
      KeySlot &slot = keySlots_[(raw.size() * 131 + static_cast<unsigned char>(raw.front()) * 31 +
                                 static_cast<unsigned char>(raw.back())) &
                                (keySlots_.size() - 1)];
      if (slot.raw == raw)
        return slot.value;
      auto it = keys_.find(raw);
      if (it == keys_.end()) {
        if (keys_.size() >= 8192)
          return newText(raw);
        // The table looks at the key's own bytes, not at the reply's, which may be let go of.
        WsValue key = newText(raw);
        std::string_view own = key.utf8View();
        it = keys_.emplace(own, std::move(key)).first;
      }
      slot.raw = it->first;
      slot.value = it->second;
      return it->second;
    }
    std::string out(runStart, static_cast<std::size_t>(p_ - runStart));
    for (;;) {
      if (p_ == end_)
        fail("unterminated string starting at", "burada başlayan metin kapanmamış", open);
      auto b = static_cast<unsigned char>(*p_);
      if (b == '"') {
        ++p_;
        break;
      }
      if (b < 0x20)
        fail("invalid control character at", "metnin içinde izin verilmeyen denetim karakteri", p_);
      if (b != '\\') {
        std::size_t n = b < 0x80 ? 1 : checkedSequence();
        out.append(p_, n);
        p_ += n;
        continue;
      }
      if (end_ - p_ < 2)
        fail("unterminated string starting at", "burada başlayan metin kapanmamış", open);
      const replyreading::EscapeRead escape = replyreading::appendEscape(p_, end_, out);
      if (escape.fault == replyreading::EscapeFault::BadUnicode)
        fail("invalid \\uXXXX escape", "geçersiz \\uXXXX kaçış dizisi", escape.at);
      if (escape.fault == replyreading::EscapeFault::BadEscape)
        fail("invalid \\escape", "geçersiz \\ kaçış dizisi", escape.at);
      p_ = escape.next;
    }
    return isKey ? newText(out) : newValueText(out);
  }

  static constexpr std::size_t kReleaseStep = 2 << 20;
  std::string_view s_;
  const char *p_;
  const char *end_;
  bool unchecked_;
  std::size_t offset_;
  const std::function<void(std::size_t)> *release_;
  std::size_t nextRelease_;
  std::unordered_map<std::string_view, WsValue> keys_;
  struct KeySlot {
    std::string_view raw;
    WsValue value;
  };
  std::array<KeySlot, 256> keySlots_;
  // Scratch stacks: the items of the open containers, innermost last.
  WsValue elements_ = WsValue::list();
  WsValue members_ = WsValue::object();
  std::optional<WsTextArena> arena_;
};

} // namespace

WsValue readJsonReply(std::string_view bytes) { return readJsonReply(bytes, nullptr); }

WsValue readJsonReply(std::string_view bytes, const std::function<void(std::size_t)> &release) {
  std::string decoded;
  const replyencoding::ReplyUtf8 doc = replyencoding::replyAsUtf8(bytes, decoded);
  // Only a reply read in place can be let go of as reading passes it.
  return Reader(doc.text, doc.unchecked, doc.offset, doc.unchecked && release ? &release : nullptr).read();
}
