#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gmpxx.h>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class WsTextArena;

// One value of a request or a reply: null, boolean, integer, float, text, list, object, set, bytes,
// complex or ellipsis. Copies are deep (texts share their immutable storage); copying and destroying
// never recurse, so trees of any depth are safe.
// Twelve bytes: a kind tag and a flag, then an inline scalar (integers that fit 64 bits too) or a
// pointer to a heap payload, kept at a 4-byte boundary and read and written whole, so that large reply
// trees stay compact (a list of small numbers takes six bytes a value).
class alignas(4) WsValue {
public:
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Float, Text, List, Object, Set, Bytes, Complex, Ellipsis };
  using Member = std::pair<WsValue, WsValue>;

  WsValue() noexcept {}
  WsValue(const WsValue &other);
  WsValue(WsValue &&other) noexcept : kind_(other.kind_), flag_(other.flag_) {
    copyPayload(other);
    other.kind_ = Kind::Null;
    other.flag_ = 0;
    other.setPtr(nullptr);
  }
  WsValue &operator=(const WsValue &other);
  WsValue &operator=(WsValue &&other) noexcept;
  ~WsValue() {
    if (kind_ >= Kind::Integer && kind_ != Kind::Float && kind_ != Kind::Ellipsis)
      release();
  }

  static WsValue null() { return WsValue(); }
  static WsValue boolean(bool b);
  static WsValue integer(long long i);
  static WsValue integer(const mpz_class &i);
  static WsValue floating(double d);
  static WsValue text(std::u32string s);
  static WsValue textUtf8(std::string_view utf8); // invalid sequences become U+FFFD
  // The bytes must be well-formed UTF-8 (lone surrogates as three-byte sequences); not checked.
  static WsValue textUtf8Trusted(std::string_view utf8);
  // A text of at most kInlineTextBytes well-formed bytes kept in the value itself: no allocation, but
  // its utf8View() lies in the value and moves with it, so not for keys looked up by their view.
  static constexpr std::size_t kInlineTextBytes = 10;
  static WsValue textUtf8Inline(std::string_view utf8);
  // The same, carved from the arena's current block.
  static WsValue textUtf8Trusted(std::string_view utf8, WsTextArena &arena);
  static WsValue list();
  // A list or object of exactly these items; a span's items are moved out (left as null values).
  static WsValue list(std::vector<WsValue> elements);
  static WsValue list(std::span<WsValue> moved);
  static WsValue object();
  static WsValue object(std::vector<Member> members);
  static WsValue object(std::span<Member> moved);
  static WsValue set();
  static WsValue bytes(std::string b);
  static WsValue complex(double real, double imag);
  static WsValue ellipsis();

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isText() const { return kind_ == Kind::Text; }
  bool isContainer() const { return kind_ == Kind::List || kind_ == Kind::Object || kind_ == Kind::Set; }
  // True for null, boolean, integer, float and text: the kinds that JSON can hold as object keys.
  bool isScalar() const { return kind_ <= Kind::Text; }

  bool asBool() const { return flag_ != 0; }
  mpz_class asInteger() const;
  bool fitsInt64() const { return flag_ != 0; }           // an integer within the range of long long
  long long asInt64() const { return load<long long>(); } // only when fitsInt64()
  double asDouble() const { return load<double>(); }      // a float
  std::u32string asText() const;                          // decoded from UTF-8 at each call
  // A text as UTF-8 (lone surrogates as three-byte sequences).
  std::string_view utf8View() const {
    if (flag_)
      return {reinterpret_cast<const char *>(payload_), flag_ - 1u};
    auto *header = static_cast<const TextHeader *>(ptr());
    return {reinterpret_cast<const char *>(header + 1), header->size};
  }
  std::string textAsUtf8() const;
  const std::string &asBytes() const;
  double realPart() const; // a complex number
  double imagPart() const;

  // Lists and sets: elements(); objects: members(). Other kinds give an empty span. A container's
  // items lie in one block behind its pointer; adding to it may move them.
  std::span<const WsValue> elements() const;
  std::span<const Member> members() const;
  void append(WsValue element); // lists and sets (a set keeps its first equal member)
  // Lists and sets: appends without looking for an equal member (the caller knows it is new).
  void appendElement(WsValue element);
  // Objects: an equal key (see keyEquals) keeps its key and position and takes the new value.
  void setMember(WsValue key, WsValue value);
  // Objects: appends without looking for an equal key (the caller knows the key is new).
  void appendMember(WsValue key, WsValue value);
  // For readers that build large containers in place; the caller keeps object keys unique.
  void reserve(std::size_t items); // room for this many items in all (lists, sets and objects)
  std::size_t capacity() const;
  std::span<WsValue> mutableElements();
  std::span<Member> mutableMembers();
  void eraseFrom(std::size_t first); // drops the items from `first` on
  const WsValue *findMember(std::u32string_view textKey) const;
  const WsValue *findMember(std::string_view utf8Key) const;

  // The truth test: false for null, false, 0, 0.0, empty text, list, object, set and bytes.
  bool isEmptyValue() const;
  // List and set elements, object members, code points of a text; 0 otherwise.
  std::size_t countElements() const;

  // Key equality: a boolean equals the number of the same value, an integer a float of the same value,
  // a complex number with zero imaginary part its real part; a text never equals a number; lists
  // (read from parenthesised sequences) compare element by element.
  static bool keyEquals(const WsValue &a, const WsValue &b);
  // A hash that agrees with keyEquals: keys that are equal hash alike (1, 1.0, True and 1+0j too).
  static std::size_t keyHash(const WsValue &v);
  // Structural equality for tests: kinds must match (1 != 1.0 != True), floats compare by bits
  // except that NaN equals NaN; members compare in order.
  bool operator==(const WsValue &other) const;

private:
  struct Box;
  // The start of a text's payload; its UTF-8 bytes follow it.
  struct TextHeader {
    std::uint32_t refs;
    std::uint32_t size;
  };
  void release() noexcept;
  static void destroyTree(WsValue &root) noexcept;
  void copyFrom(const WsValue &other);

  template <class T> T load() const {
    T t;
    std::memcpy(&t, payload_, sizeof t);
    return t;
  }
  template <class T> void store(T t) { std::memcpy(payload_, &t, sizeof t); }
  void *ptr() const { return load<void *>(); }
  void setPtr(void *p) { store(p); }
  void copyPayload(const WsValue &other) { std::memcpy(payload_, other.payload_, sizeof payload_); }

  Kind kind_ = Kind::Null;
  // Boolean value; for integers: 1 when the value is inline in i (it fits 64 bits), 0 when ptr points
  // to an mpz_class (it does not: an integer has one form only); for texts: 0 when ptr points to the
  // text's header, else one more than the count of its bytes, kept in the payload.
  std::uint8_t flag_ = 0;
  // A pointer, a double or a long long; a short text's bytes (with flag_ one more than their count).
  unsigned char payload_[10] = {};

  friend class WsTextArena;
};

// Hands out the texts of one large reply from blocks of 256 KiB instead of one allocation each:
// fewer allocations and no per-allocation overhead. A block is freed when its last text goes (and
// the arena has moved on), so texts outlive the arena like any other.
class WsTextArena {
public:
  WsTextArena() = default;
  WsTextArena(const WsTextArena &) = delete;
  WsTextArena &operator=(const WsTextArena &) = delete;
  ~WsTextArena();

  static constexpr std::size_t kBlockSize = 256 * 1024;

private:
  friend class WsValue;
  void *allocate(std::size_t bytes); // 8-aligned; the caller counts the text in its block
  // Defined in textarena.h, inline for the value layer's own files.
  static inline void releaseText(void *text) noexcept;
  static inline void releaseBlock(void *block) noexcept;

  char *block_ = nullptr;
  std::size_t used_ = 0;
};

// UTF-8 of code points; lone surrogates are written as their three-byte sequences.
std::string toUtf8(std::u32string_view text);
void appendUtf8(std::string &out, char32_t c);
// Code points of UTF-8; invalid sequences become U+FFFD.
std::u32string fromUtf8Lenient(std::string_view utf8);
