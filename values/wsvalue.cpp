// WsValue itself: making values of each kind, reading them, and growing containers. Equality is in
// wsvalueequality.cpp, copying and destruction in wsvaluelifetime.cpp, the text arena in textarena.cpp.
#include "values/wsvalue.h"

#include "common/utf8sequence.h"
#include "values/wsvaluebox.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

namespace {

void setFromLongLong(mpz_class &z, long long i) {
  if (i >= LONG_MIN && i <= LONG_MAX) {
    z = static_cast<long>(i);
    return;
  }
  // long is narrower than long long here: build from the magnitude's two halves
  unsigned long long m = i < 0 ? 0ULL - static_cast<unsigned long long>(i) : static_cast<unsigned long long>(i);
  // Imports the magnitude as one word; mpz_import knows no sign, so a negative number is negated
  // afterwards.
  mpz_import(z.get_mpz_t(), 1, 1, sizeof m, 0, 0, &m);
  if (i < 0)
    z = -z;
}

// The value of z when it fits 64 bits.
std::optional<long long> int64Of(const mpz_class &i) {
  // GMP keeps the sign of the number in the sign of _mp_size and the count of limbs in its
  // absolute value, so zero has no limb to read.
  mpz_srcptr z = i.get_mpz_t();
  int size = z->_mp_size;
  if (size == 0)
    return 0;
  unsigned long long m = 0;
  if (GMP_NUMB_BITS == 64) {
    if (size != 1 && size != -1)
      return std::nullopt;
    m = static_cast<unsigned long long>(z->_mp_d[0]);
  } else {
    if (mpz_sizeinbase(z, 2) > 64)
      return std::nullopt;
    mpz_export(&m, nullptr, 1, sizeof m, 0, 0, z);
  }
  // The negative range reaches one further: a magnitude of 2^63 is accepted only with a minus
  // sign.
  if (m > (size > 0 ? 0x7FFFFFFFFFFFFFFFULL : 0x8000000000000000ULL))
    return std::nullopt;
  // Negating while still unsigned avoids signed overflow for the lowest value, whose magnitude has
  // no positive long long.
  return static_cast<long long>(size < 0 ? 0ULL - m : m);
}

} // namespace

WsValue WsValue::boolean(bool b) {
  WsValue v;
  v.kind_ = Kind::Boolean;
  v.flag_ = b ? 1 : 0;
  return v;
}

WsValue WsValue::integer(long long i) {
  WsValue v;
  v.kind_ = Kind::Integer;
  // Marks the payload as the number itself; with 0 it would be taken for a pointer to an
  // mpz_class.
  v.flag_ = 1;
  v.store(i);
  return v;
}

WsValue WsValue::integer(const mpz_class &i) {
  // Whatever fits is stored inline, which keeps one form for each integer: 2^63 - 1 is inline,
  // 2^63 is on the heap. Readers rely on this when they decide by flag_ alone.
  if (auto small = int64Of(i))
    return integer(*small);
  WsValue v;
  v.kind_ = Kind::Integer;
  v.setPtr(new mpz_class(i));
  return v;
}

WsValue WsValue::floating(double d) {
  WsValue v;
  v.kind_ = Kind::Float;
  v.store(d);
  return v;
}

WsValue WsValue::text(std::u32string s) {
  WsValue v;
  v.kind_ = Kind::Text;
  v.setPtr(Box::Text::make(toUtf8(s)));
  return v;
}

// Well-formed bytes are stored as they are. Others make a round trip through code points, which
// puts U+FFFD in place of what cannot be decoded.
WsValue WsValue::textUtf8(std::string_view utf8) {
  if (!isWellFormedUtf8(utf8))
    return text(fromUtf8Lenient(utf8));
  return textUtf8Trusted(utf8);
}

WsValue WsValue::textUtf8Trusted(std::string_view utf8) {
  WsValue v;
  v.kind_ = Kind::Text;
  v.setPtr(Box::Text::make(utf8));
  return v;
}

WsValue WsValue::textUtf8Inline(std::string_view utf8) {
  WsValue v;
  v.kind_ = Kind::Text;
  // Storing one more than the length tells an empty inline text (1) from a text on the heap (0);
  // five bytes give 6. The caller must keep to kInlineTextBytes, as the copy below does not check
  // the length.
  v.flag_ = static_cast<std::uint8_t>(1 + utf8.size());
  std::memcpy(v.payload_, utf8.data(), utf8.size());
  return v;
}

// An empty list has a null pointer and no block until something is added or room is reserved, so
// code that follows the pointer must test it first. Objects and sets start in the same way.
WsValue WsValue::list() {
  WsValue v;
  v.kind_ = Kind::List;
  return v;
}

// The vector belongs to this call, so its elements can be moved out through the span; what it
// destroys afterwards are null values.
WsValue WsValue::list(std::vector<WsValue> elements) { return list(std::span<WsValue>(elements)); }

WsValue WsValue::list(std::span<WsValue> moved) {
  WsValue v = list();
  if (!moved.empty())
    v.setPtr(Box::List::of(moved));
  return v;
}

WsValue WsValue::object() {
  WsValue v;
  v.kind_ = Kind::Object;
  return v;
}

WsValue WsValue::object(std::vector<Member> members) { return object(std::span<Member>(members)); }

WsValue WsValue::object(std::span<Member> moved) {
  WsValue v = object();
  if (!moved.empty())
    v.setPtr(Box::Object::of(moved));
  return v;
}

WsValue WsValue::set() {
  WsValue v;
  v.kind_ = Kind::Set;
  return v;
}

WsValue WsValue::bytes(std::string b) {
  WsValue v;
  v.kind_ = Kind::Bytes;
  v.setPtr(new std::string(std::move(b)));
  return v;
}

WsValue WsValue::complex(double real, double imag) {
  WsValue v;
  v.kind_ = Kind::Complex;
  v.setPtr(new Box::Complex{real, imag});
  return v;
}

WsValue WsValue::ellipsis() {
  WsValue v;
  v.kind_ = Kind::Ellipsis;
  return v;
}

mpz_class WsValue::asInteger() const {
  // Without the flag the payload is a pointer, so it has to be tested before asInt64() is used.
  if (!flag_)
    return *static_cast<const mpz_class *>(ptr());
  mpz_class z;
  setFromLongLong(z, asInt64());
  return z;
}

std::u32string WsValue::asText() const { return fromUtf8Lenient(utf8View()); }

std::string WsValue::textAsUtf8() const { return std::string(utf8View()); }

const std::string &WsValue::asBytes() const { return *static_cast<const std::string *>(ptr()); }

double WsValue::realPart() const { return static_cast<const Box::Complex *>(ptr())->re; }
double WsValue::imagPart() const { return static_cast<const Box::Complex *>(ptr())->im; }

// Sets keep their items in the same Box::List as lists, so one cast serves both. Adding items may
// move the block and leave the span dangling.
std::span<const WsValue> WsValue::elements() const {
  if ((kind_ == Kind::List || kind_ == Kind::Set) && ptr()) {
    auto *items = static_cast<Box::List *>(ptr());
    return {items->begin(), items->size};
  }
  return {};
}

std::span<const WsValue::Member> WsValue::members() const {
  if (kind_ == Kind::Object && ptr()) {
    auto *items = static_cast<Box::Object *>(ptr());
    return {items->begin(), items->size};
  }
  return {};
}

// A set is searched from the start at each call, so building one of n members this way takes time
// in the order of n squared. Adding 1.0 to a set that holds 1 changes nothing, as keyEquals finds
// them equal.
void WsValue::append(WsValue element) {
  if (kind_ == Kind::Set)
    for (const WsValue &e : elements())
      if (keyEquals(e, element))
        return;
  appendElement(std::move(element));
}

// Does nothing on kinds other than lists and sets. The element is taken by value, so it stays
// valid even if it was copied from this container and the block then moves.
void WsValue::appendElement(WsValue element) {
  if (kind_ != Kind::List && kind_ != Kind::Set)
    return;
  auto *items = static_cast<Box::List *>(ptr());
  items = items ? items->withRoom() : Box::List::make(4);
  // The block may have been replaced to make room, so the new pointer is stored before anything is
  // pushed.
  setPtr(items);
  items->push(std::move(element));
}

void WsValue::setMember(WsValue key, WsValue value) {
  if (kind_ != Kind::Object)
    return;
  // Looks through the members one by one. On a match only the value is replaced: setting True
  // where the key is 1 keeps the key 1.
  for (Member &m : mutableMembers())
    if (keyEquals(m.first, key)) {
      m.second = std::move(value);
      return;
    }
  appendMember(std::move(key), std::move(value));
}

// The key is not compared with those present; a duplicate would stay in the object, and findMember
// would return only the first.
void WsValue::appendMember(WsValue key, WsValue value) {
  if (kind_ != Kind::Object)
    return;
  auto *items = static_cast<Box::Object *>(ptr());
  items = items ? items->withRoom() : Box::Object::make(4);
  setPtr(items);
  items->push(Member(std::move(key), std::move(value)));
}

void WsValue::reserve(std::size_t count) {
  // Asking for no room leaves an empty container with its null pointer.
  if (count == 0)
    return;
  if (kind_ == Kind::Object)
    setPtr(Box::Object::reserved(static_cast<Box::Object *>(ptr()), count));
  else if (kind_ == Kind::List || kind_ == Kind::Set)
    setPtr(Box::List::reserved(static_cast<Box::List *>(ptr()), count));
}

std::size_t WsValue::capacity() const {
  if (!isContainer() || !ptr())
    return 0;
  return kind_ == Kind::Object ? static_cast<Box::Object *>(ptr())->capacity
                               : static_cast<Box::List *>(ptr())->capacity;
}

std::span<WsValue> WsValue::mutableElements() {
  if ((kind_ == Kind::List || kind_ == Kind::Set) && ptr()) {
    auto *items = static_cast<Box::List *>(ptr());
    return {items->begin(), items->size};
  }
  return {};
}

std::span<WsValue::Member> WsValue::mutableMembers() {
  if (kind_ == Kind::Object && ptr()) {
    auto *items = static_cast<Box::Object *>(ptr());
    return {items->begin(), items->size};
  }
  return {};
}

void WsValue::eraseFrom(std::size_t first) {
  // An empty container has nothing to drop. For an inline integer or a short text ptr() is merely
  // payload bits; the kind tests below keep it from being followed.
  if (!ptr())
    return;
  if (kind_ == Kind::Object)
    static_cast<Box::Object *>(ptr())->eraseFrom(first);
  else if (kind_ == Kind::List || kind_ == Kind::Set)
    static_cast<Box::List *>(ptr())->eraseFrom(first);
}

// Keys are stored as UTF-8, so the key is converted once and then compared as bytes.
const WsValue *WsValue::findMember(std::u32string_view textKey) const { return findMember(toUtf8(textKey)); }

// Returns the first text key with exactly these bytes, or null when there is none; keys of other
// kinds are passed over. The pointer leads into the object's block, so it must not be kept while
// members are added.
const WsValue *WsValue::findMember(std::string_view utf8Key) const {
  for (const Member &m : members())
    if (m.first.kind_ == Kind::Text && m.first.utf8View() == utf8Key)
      return &m.second;
  return nullptr;
}

bool WsValue::isEmptyValue() const {
  switch (kind_) {
  case Kind::Null:
    return true;
  case Kind::Boolean:
    return !flag_;
  case Kind::Integer:
    // The flag comes first because a big integer's payload is a pointer, not a number.
    return flag_ && asInt64() == 0; // a big integer is never 0
  case Kind::Float:
    // True for -0.0 as well, and false for NaN.
    return asDouble() == 0.0;
  case Kind::Text:
    return utf8View().empty();
  case Kind::List:
  case Kind::Set:
    return elements().empty();
  case Kind::Object:
    return members().empty();
  case Kind::Bytes:
    return asBytes().empty();
  case Kind::Complex:
    return realPart() == 0.0 && imagPart() == 0.0;
  case Kind::Ellipsis:
    return false;
  }
  return false;
}

std::size_t WsValue::countElements() const {
  switch (kind_) {
  case Kind::List:
  case Kind::Set:
    return elements().size();
  case Kind::Object:
    return members().size();
  case Kind::Text: {
    std::size_t count = 0;
    // Counts the bytes that are not continuation bytes, one for each code point: the two bytes C3
    // A9 count as 1.
    for (char c : utf8View())
      count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
  }
  default:
    return 0;
  }
}

// The tag and flag take two bytes and payload_ ten. The payload thus starts at offset 2, where a
// pointer or double is not aligned, which is why load() and store() copy with memcpy.
static_assert(sizeof(WsValue) == 12 && alignof(WsValue) == 4, "a value is a tag, a flag and eight payload bytes");
