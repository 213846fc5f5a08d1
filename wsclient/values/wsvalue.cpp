/*
 * Implements a 12-byte tagged value for JSON-like trees: a kind, a flag and a payload that holds
 * either the datum itself or a pointer to a heap block. The factories set the three together, and
 * copying, comparing and releasing read kind and flag to learn which form is present. Heap texts
 * are shared by reference count and may be carved from arena blocks that count their own live
 * texts. A container owns one block of items, or has a null pointer while nothing was ever stored
 * or reserved. Copying, operator== and destruction walk trees on explicit stacks, while keyHash
 * and keyEquals recurse through lists.
 */
#include "wsclient/values/wsvalue.h"
#include "wsclient/values/valuetext.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <span>

// The heap payloads behind the pointer of a WsValue.
struct WsValue::Box {
  // A text: its UTF-8 bytes (lone surrogates as three-byte sequences) follow the header in one
  // allocation; the code points are decoded on first request and kept.
  struct Text {
    // The low 31 bits count the holders and the top bit marks an arena text, so the release that
    // drops the last holder learns from the same read how to free the memory. For example,
    // 0x80000002 is an arena text with two holders.
    static constexpr std::uint32_t kInArena = 0x80000000u, kRefMask = 0x7FFFFFFFu;
    std::atomic<std::uint32_t> refs{1}; // kInArena: carved from a WsTextArena block
    std::uint32_t size = 0;
    char *bytes() { return reinterpret_cast<char *>(this + 1); }
    std::string_view view() { return {bytes(), size}; }

    // Memory passed in must have room for the header, the bytes and the closing NUL, which is the
    // sum textUtf8Trusted asks the arena for. The new text starts with one holder, the value about
    // to point at it.
    static Text *make(std::string_view utf8, void *memory = nullptr) {
      const bool inArena = memory != nullptr;
      if (!memory)
        memory = ::operator new(sizeof(Text) + utf8.size() + 1);
      auto *t = new (memory) Text;
      if (inArena)
        t->refs.store(1 | kInArena, std::memory_order_relaxed);
      t->size = static_cast<std::uint32_t>(utf8.size());
      std::memcpy(t->bytes(), utf8.data(), utf8.size());
      // The NUL is not counted in size, so view() ends before it.
      t->bytes()[utf8.size()] = '\0';
      // Code that reads a text through TextHeader finds size in the right place only while both
      // headers agree in length and offset.
      static_assert(sizeof(Text) == sizeof(TextHeader) && offsetof(Text, size) == offsetof(TextHeader, size));
      return t;
    }
    // An arena text gives no memory back by itself: it only lowers its block's count, and the
    // block goes when that count reaches zero.
    static void destroy(Text *t, bool inArena) {
      t->~Text();
      if (inArena)
        WsTextArena::releaseText(t);
      else
        ::operator delete(t);
    }
  };
  // The items of a list, set or object: a count and a capacity, the items following them in the
  // same block.
  template <class T> struct Items {
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    T *begin() { return reinterpret_cast<T *>(this + 1); }
    T *end() { return begin() + size; }

    static Items *make(std::size_t capacity) {
      // Both counters are 32 bits wide, so a larger capacity would be cut short when stored below.
      if (capacity > UINT32_MAX)
        throw std::bad_alloc();
      auto *items = new (::operator new(sizeof(Items) + capacity * sizeof(T))) Items;
      items->capacity = static_cast<std::uint32_t>(capacity);
      return items;
    }
    // The items moved into a block of the given capacity; this one is freed.
    Items *moved(std::size_t capacity) {
      // The new block is allocated before the old one is touched, so when make throws, the items
      // are still whole and the owner's pointer is still valid.
      Items *to = make(capacity);
      for (T *from = begin(); from != end(); ++from) {
        // The old block is freed at the end, so the owner must store the returned pointer at once,
        // as appendElement does with setPtr.
        new (to->begin() + to->size++) T(std::move(*from));
        from->~T();
      }
      ::operator delete(this);
      return to;
    }
    // Room for one more item: this block, or a larger one the items moved to.
    Items *withRoom() { return size < capacity ? this : moved(std::max<std::size_t>(4, 2 * std::size_t{capacity})); }
    // Does not check capacity: the caller must have made room through withRoom, or sized the block
    // for every item beforehand.
    void push(T &&item) {
      new (end()) T(std::move(item));
      ++size;
    }
    // Returns a block of at least the given capacity and never shrinks one. A null block, the form
    // of a fresh container, gets its first allocation here.
    static Items *reserved(Items *items, std::size_t capacity) {
      if (!items)
        return make(capacity);
      return items->capacity >= capacity ? items : items->moved(capacity);
    }
    static Items *of(std::span<T> moved) {
      Items *items = make(moved.size());
      for (T &item : moved)
        items->push(std::move(item));
      return items;
    }
    // Destroys the items from first to the end but keeps the block and its capacity, so an emptied
    // container can have a non-null pointer and size 0.
    void eraseFrom(std::size_t first) {
      if (first >= size)
        return;
      for (T *item = begin() + first; item != end(); ++item)
        item->~T();
      // end() is computed from size, so size may drop only after the loop has passed over the old
      // items.
      size = static_cast<std::uint32_t>(first);
    }
    // Each item is destroyed by its own destructor. destroyTree detaches nested containers
    // beforehand, so that this loop meets only leaves and empty containers.
    static void destroy(Items *items) noexcept {
      for (T &item : *items)
        item.~T();
      ::operator delete(items);
    }
  };
  using List = Items<WsValue>;
  using Object = Items<Member>;
  struct Complex {
    double re, im;
  };
};

namespace {

void setFromLongLong(mpz_class &z, long long i) {
  if (i >= LONG_MIN && i <= LONG_MAX) {
    z = static_cast<long>(i);
    return;
  }
  // long is narrower than long long here: build from the magnitude's two halves
  unsigned long long m = i < 0 ? 0ULL - static_cast<unsigned long long>(i) : static_cast<unsigned long long>(i);
  // The import takes a magnitude only, so the sign is put back afterwards. For the lowest long
  // long, the unsigned negation above gives 2^63 without a signed overflow.
  mpz_import(z.get_mpz_t(), 1, 1, sizeof m, 0, 0, &m);
  if (i < 0)
    z = -z;
}

// An integer (mpz) against a double, exactly.
bool integerEqualsDouble(const mpz_class &z, double d) {
  // mpz_cmp_d has no defined result for NaN, so NaN must be turned away first; infinities it can
  // compare.
  if (std::isnan(d))
    return false;
  return mpz_cmp_d(z.get_mpz_t(), d) == 0;
}

// A 64-bit integer against a double, exactly.
bool integerEqualsDouble(long long i, double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::trunc(d))
    return false; // NaN, the infinities and everything beyond 64 bits too
  // The double is turned into an integer, not the reverse, because the reverse rounds:
  // 9007199254740993 becomes 9007199254740992.0 as a double and would seem equal to it. The range
  // test above keeps this cast defined.
  return static_cast<long long>(d) == i;
}

} // namespace

WsValue WsValue::boolean(bool b) {
  WsValue v;
  v.kind_ = Kind::Boolean;
  // A boolean lives in the flag alone, as 0 or 1, and keyHash and keyEquals use it as that number.
  v.flag_ = b ? 1 : 0;
  return v;
}

WsValue WsValue::integer(long long i) {
  WsValue v;
  v.kind_ = Kind::Integer;
  // For an integer, flag 1 means the payload holds the 64-bit value itself; flag 0 means it points
  // to an mpz_class.
  v.flag_ = 1;
  v.store(i);
  return v;
}

namespace {

// The value of z when it fits 64 bits.
std::optional<long long> int64Of(const mpz_class &i) {
  mpz_srcptr z = i.get_mpz_t();
  // GMP keeps the sign in _mp_size: its absolute value is the number of limbs, and zero has none.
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
  // The negative side reaches one further: a magnitude of 2^63 is accepted for a negative number
  // and refused for a positive one.
  if (m > (size > 0 ? 0x7FFFFFFFFFFFFFFFULL : 0x8000000000000000ULL))
    return std::nullopt;
  // Negating as unsigned covers the lowest value too: 0 - 2^63 wraps to 2^63, whose bits are those
  // of the lowest long long.
  return static_cast<long long>(size < 0 ? 0ULL - m : m);
}

} // namespace

// Any number that fits 64 bits is stored in the payload, even when it arrives as an mpz_class.
// Equality and isEmptyValue rely on this single form: an integer with flag 0 is known to lie
// beyond 64 bits.
WsValue WsValue::integer(const mpz_class &i) {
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

namespace {

// Well-formed UTF-8, where encoded surrogates count as well-formed.
bool isWellFormed(std::string_view s) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  std::size_t i = 0, n = s.size();
  while (i < n) {
    // checkUtf8Sequence reports a byte below 0x80 as InvalidStart, so ASCII has to be stepped over
    // here.
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    int len = 0;
    if (checkUtf8Sequence(p + i, n - i, len) != Utf8Fault::None)
      return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

} // namespace

// Malformed input is not refused: it is decoded with U+FFFD in place of bad bytes and encoded
// again. Encoded lone surrogates pass the check and are kept byte for byte.
WsValue WsValue::textUtf8(std::string_view utf8) {
  if (!isWellFormed(utf8))
    return text(fromUtf8Lenient(utf8));
  return textUtf8Trusted(utf8);
}

// The bytes are stored without a check, so the caller must pass well-formed UTF-8. nextCodePoint
// later steps by the lead byte alone and depends on the sequence being complete.
WsValue WsValue::textUtf8Trusted(std::string_view utf8) {
  WsValue v;
  v.kind_ = Kind::Text;
  v.setPtr(Box::Text::make(utf8));
  return v;
}

// The text must fit in payload_, which is not checked here. The flag is the size plus one, so that
// the empty text gets 1 and stays distinct from 0, the mark of a heap text; "ab" gets 3.
WsValue WsValue::textUtf8Inline(std::string_view utf8) {
  WsValue v;
  v.kind_ = Kind::Text;
  v.flag_ = static_cast<std::uint8_t>(1 + utf8.size());
  std::memcpy(v.payload_, utf8.data(), utf8.size());
  return v;
}

WsValue WsValue::textUtf8Trusted(std::string_view utf8, WsTextArena &arena) {
  // The sum must match what Text::make writes: header, bytes and NUL. Sending larger texts
  // elsewhere also means that little more than an eighth of a block is left unused when the next
  // text does not fit.
  const std::size_t bytes = sizeof(Box::Text) + utf8.size() + 1;
  if (bytes > WsTextArena::kBlockSize / 8)
    return textUtf8Trusted(utf8); // a long text gets its own allocation
  WsValue v;
  v.kind_ = Kind::Text;
  v.setPtr(Box::Text::make(utf8, arena.allocate(bytes)));
  return v;
}

// A block starts with the count of its texts, plus one while the arena still carves from it.
namespace {
struct TextBlockHeader {
  std::atomic<std::size_t> live{1};
};
// Texts start here, past the count. The offset is a multiple of 8, as are the sizes allocate hands
// out, so each text header is aligned.
constexpr std::size_t kTextBlockStart = 16;
static_assert(sizeof(TextBlockHeader) <= kTextBlockStart);
} // namespace

// Drops only the arena's own share of its current block. Texts carved from it may outlive the
// arena, and the last of them frees the block.
WsTextArena::~WsTextArena() {
  if (block_)
    releaseBlock(block_);
}

// Carves the next bytes from the current block, rounded up to a multiple of 8. With an 8-byte
// header, a five-byte text needs 8 + 5 + 1 = 14 bytes and takes 16, so the first lies at offset 16
// and the next at 32. block_ and used_ are plain fields, so one arena must not be used by two
// threads at once.
void *WsTextArena::allocate(std::size_t bytes) {
  bytes = (bytes + 7) & ~std::size_t{7};
  if (!block_ || used_ + bytes > kBlockSize) {
    // The alignment is what lets releaseText find the block from a text's address. Allocating
    // before the old block is let go leaves the arena as it was if this throws.
    void *memory = ::operator new (kBlockSize, std::align_val_t{kBlockSize});
    new (memory) TextBlockHeader;
    if (block_)
      releaseBlock(block_);
    block_ = static_cast<char *>(memory);
    used_ = kTextBlockStart;
  }
  // Relaxed order is enough for the increase: the arena's own share keeps the block alive
  // meanwhile.
  reinterpret_cast<TextBlockHeader *>(block_)->live.fetch_add(1, std::memory_order_relaxed);
  void *at = block_ + used_;
  used_ += bytes;
  return at;
}

void WsTextArena::releaseText(void *text) noexcept {
  // Blocks are aligned to their size: a text's block starts at its address rounded down.
  auto address = reinterpret_cast<std::uintptr_t>(text);
  // The mask works only while kBlockSize is a power of two.
  releaseBlock(reinterpret_cast<void *>(address & ~(std::uintptr_t{kBlockSize} - 1)));
}

void WsTextArena::releaseBlock(void *block) noexcept {
  auto *header = static_cast<TextBlockHeader *>(block);
  // fetch_sub returns the count before the decrease, so 1 means this was the last share. Acquire
  // and release order make the other threads' use of the block happen before it is freed.
  if (header->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->~TextBlockHeader();
    ::operator delete (block, std::align_val_t{kBlockSize});
  }
}

WsValue WsValue::list() {
  WsValue v;
  v.kind_ = Kind::List;
  return v;
}

WsValue WsValue::list(std::vector<WsValue> elements) { return list(std::span<WsValue>(elements)); }

// Moves the items out of the caller's storage, which keeps moved-from values. An empty span leaves
// the pointer null, so empty lists cost no allocation.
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

// Keys are not compared here: duplicates stay in the order given, and findMember then returns the
// first.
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

// Returns a fresh mpz_class, also for small values. Like the other typed accessors it does not
// check the kind, so the caller must.
mpz_class WsValue::asInteger() const {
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

// The span points into the container's block, so it is no longer valid once an append or reserve
// moves the items. Other kinds, and containers without a block, give an empty span.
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

// A set keeps the first of equal elements: adding 2.0 to a set that holds 2 changes nothing. The
// search is linear. The element is taken by value, so it may be a copy of one of this container's
// own items even when the block moves.
void WsValue::append(WsValue element) {
  if (kind_ == Kind::Set)
    for (const WsValue &e : elements())
      if (keyEquals(e, element))
        return;
  appendElement(std::move(element));
}

// Skips the duplicate check, so for a set the caller must know that the element is new. Kinds
// other than list and set are left unchanged.
void WsValue::appendElement(WsValue element) {
  if (kind_ != Kind::List && kind_ != Kind::Set)
    return;
  auto *items = static_cast<Box::List *>(ptr());
  // A full block doubles, so capacities run 4, 8, 16. The new pointer is stored before the push
  // because the old block may already be freed.
  items = items ? items->withRoom() : Box::List::make(4);
  setPtr(items);
  items->push(std::move(element));
}

void WsValue::setMember(WsValue key, WsValue value) {
  if (kind_ != Kind::Object)
    return;
  for (Member &m : mutableMembers())
    if (keyEquals(m.first, key)) {
      // Only the value is replaced: the member keeps its place and its first key, so setting True
      // in an object with the key 1 leaves the key 1.
      m.second = std::move(value);
      return;
    }
  appendMember(std::move(key), std::move(value));
}

// Appends without looking for an equal key, which spares setMember's linear search. The caller
// must rule out duplicates if they matter.
void WsValue::appendMember(WsValue key, WsValue value) {
  if (kind_ != Kind::Object)
    return;
  auto *items = static_cast<Box::Object *>(ptr());
  items = items ? items->withRoom() : Box::Object::make(4);
  setPtr(items);
  items->push(Member(std::move(key), std::move(value)));
}

// Makes room without changing the size. A count of 0 allocates nothing, and values that are not
// containers ignore the call.
void WsValue::reserve(std::size_t count) {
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
  if (!ptr())
    return;
  if (kind_ == Kind::Object)
    static_cast<Box::Object *>(ptr())->eraseFrom(first);
  else if (kind_ == Kind::List || kind_ == Kind::Set)
    static_cast<Box::List *>(ptr())->eraseFrom(first);
}

const WsValue *WsValue::findMember(std::u32string_view textKey) const { return findMember(toUtf8(textKey)); }

// Linear search over the text keys; keys of other kinds are passed over. The pointer returned
// leads into the object's block and lasts only until the members move or are erased.
const WsValue *WsValue::findMember(std::string_view utf8Key) const {
  for (const Member &m : members())
    if (m.first.kind_ == Kind::Text && m.first.utf8View() == utf8Key)
      return &m.second;
  return nullptr;
}

// True for null, false, zero of any numeric kind and anything with no content. -0.0 counts as
// zero, NaN does not, and the ellipsis is never empty.
bool WsValue::isEmptyValue() const {
  switch (kind_) {
  case Kind::Null:
    return true;
  case Kind::Boolean:
    return !flag_;
  case Kind::Integer:
    return flag_ && asInt64() == 0; // a big integer is never 0
  case Kind::Float:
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
    // Counts code points by skipping continuation bytes (10xxxxxx): "é" is the two bytes C3 A9 and
    // counts once.
    std::size_t count = 0;
    for (char c : utf8View())
      count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
  }
  default:
    return 0;
  }
}

namespace {
// The seed is shifted and mixed in, so the result depends on order and the lists [1, 2] and [2, 1]
// can hash apart.
std::size_t mixHash(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
std::size_t hashDouble(double d) {
  if (d == 0)
    d = 0; // -0.0 equals 0.0
  return std::hash<double>{}(d);
}
// Integral values that fit 64 bits hash as integers, whatever their kind, so that 2, 2.0 and
// 2+0j meet; every other real value hashes as the double it equals.
std::size_t hashReal(double d) {
  // The upper bound is exclusive because 2^63 is a double but not a long long. So 3.0 hashes as
  // the integer 3, while 0.5 and 2^63 go to hashDouble.
  if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
    return std::hash<long long>{}(static_cast<long long>(d));
  return hashDouble(d);
}
} // namespace

// Must agree with keyEquals: keys that are equal there have to hash alike here. A change to either
// function needs the matching change in the other.
std::size_t WsValue::keyHash(const WsValue &v) {
  switch (v.kind_) {
  case Kind::Boolean:
    return std::hash<long long>{}(v.flag_ ? 1 : 0);
  case Kind::Integer:
    // An integer beyond 64 bits can only equal a float when the float holds it exactly.
    return v.fitsInt64() ? std::hash<long long>{}(v.asInt64())
                         : hashDouble(static_cast<const mpz_class *>(v.ptr())->get_d());
  case Kind::Float:
    return hashReal(v.asDouble());
  case Kind::Complex:
    // With no imaginary part, a complex number can equal a real one and must take the same hash.
    return v.imagPart() == 0 ? hashReal(v.realPart()) : mixHash(hashDouble(v.realPart()), hashDouble(v.imagPart()));
  case Kind::Text:
    return std::hash<std::string_view>{}(v.utf8View());
  case Kind::Bytes:
    return mixHash(1, std::hash<std::string>{}(v.asBytes()));
  case Kind::List: {
    std::size_t h = 2;
    for (const WsValue &e : v.elements())
      h = mixHash(h, keyHash(e));
    return h;
  }
  default:
    // Kinds without a case share one hash each. This still agrees with keyEquals and leaves
    // telling them apart to it.
    return static_cast<std::size_t>(v.kind_);
  }
}

// Equality as used for keys: numbers compare by value across kinds, so True, 1, 1.0 and 1+0j are
// one key. NaN equals nothing here, not even itself.
bool WsValue::keyEquals(const WsValue &a, const WsValue &b) {
  auto numeric = [](Kind k) {
    return k == Kind::Boolean || k == Kind::Integer || k == Kind::Float || k == Kind::Complex;
  };
  if (numeric(a.kind_) && numeric(b.kind_)) {
    double aim = a.kind_ == Kind::Complex ? a.imagPart() : 0.0;
    double bim = b.kind_ == Kind::Complex ? b.imagPart() : 0.0;
    if (aim != bim)
      return false;
    // Compare the real parts: booleans and integers exactly, floats and complex parts as doubles.
    auto isExact = [](const WsValue &v) { return v.kind_ == Kind::Boolean || v.kind_ == Kind::Integer; };
    // Booleans and integers of 64 bits as long long; a big integer stays where it is.
    auto small = [](const WsValue &v) { return v.kind_ == Kind::Boolean || v.flag_; };
    auto exact = [](const WsValue &v) -> long long { return v.kind_ == Kind::Boolean ? v.flag_ : v.asInt64(); };
    auto big = [](const WsValue &v) -> const mpz_class & { return *static_cast<const mpz_class *>(v.ptr()); };
    auto real = [](const WsValue &v) { return v.kind_ == Kind::Complex ? v.realPart() : v.asDouble(); };
    auto equalsDouble = [&](const WsValue &v, double d) {
      return small(v) ? integerEqualsDouble(exact(v), d) : integerEqualsDouble(big(v), d);
    };
    if (isExact(a) && isExact(b)) {
      if (small(a) != small(b))
        return false; // an integer has one form: big ones lie beyond 64 bits
      return small(a) ? exact(a) == exact(b) : big(a) == big(b);
    }
    if (isExact(a))
      return equalsDouble(a, real(b));
    if (isExact(b))
      return equalsDouble(b, real(a));
    return real(a) == real(b);
  }
  if (a.kind_ != b.kind_)
    return false;
  switch (a.kind_) {
  case Kind::Null:
  case Kind::Ellipsis:
    return true;
  case Kind::Text:
    return a.utf8View() == b.utf8View();
  case Kind::Bytes:
    return a.asBytes() == b.asBytes();
  case Kind::List: {
    const auto &x = a.elements(), &y = b.elements();
    if (x.size() != y.size())
      return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!keyEquals(x[i], y[i]))
        return false;
    return true;
  }
  default:
    // Sets and objects are equal as keys only when they are the very same value in memory.
    return &a == &b;
  }
}

bool WsValue::operator==(const WsValue &other) const {
  // Iterative, so deep trees compare without deep recursion.
  std::vector<std::pair<const WsValue *, const WsValue *>> stack{{this, &other}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (a->kind_ != b->kind_)
      return false;
    switch (a->kind_) {
    case Kind::Null:
    case Kind::Ellipsis:
      break;
    case Kind::Boolean:
      if (a->flag_ != b->flag_)
        return false;
      break;
    case Kind::Integer:
      // Each integer has one form, so differing flags already mean different numbers, and the
      // payloads are read only when both are of the same form.
      if (a->flag_ != b->flag_ ||
          (a->flag_ ? a->asInt64() != b->asInt64()
                    : *static_cast<const mpz_class *>(a->ptr()) != *static_cast<const mpz_class *>(b->ptr())))
        return false;
      break;
    case Kind::Float:
      // Two NaNs count as equal whatever their bits; otherwise the bits decide, so 0.0 and -0.0
      // differ.
      if (!(std::isnan(a->asDouble()) && std::isnan(b->asDouble())) &&
          std::memcmp(a->payload_, b->payload_, sizeof(double)) != 0)
        return false;
      break;
    case Kind::Text:
      if (a->utf8View() != b->utf8View())
        return false;
      break;
    case Kind::Bytes:
      if (a->asBytes() != b->asBytes())
        return false;
      break;
    case Kind::Complex:
      if (a->realPart() != b->realPart() || a->imagPart() != b->imagPart())
        return false;
      break;
    case Kind::List:
    case Kind::Set: {
      const auto &x = a->elements(), &y = b->elements();
      if (x.size() != y.size())
        return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        stack.emplace_back(&x[i], &y[i]);
      break;
    }
    case Kind::Object: {
      const auto &x = a->members(), &y = b->members();
      if (x.size() != y.size())
        return false;
      // Members are paired by position, so two objects with the same members in another order are
      // not equal.
      for (std::size_t i = 0; i < x.size(); ++i) {
        stack.emplace_back(&x[i].first, &y[i].first);
        stack.emplace_back(&x[i].second, &y[i].second);
      }
      break;
    }
    }
  }
  return true;
}

// Copying and destruction -------------------------------------------------------------------------

WsValue::WsValue(const WsValue &other) { copyFrom(other); }

WsValue &WsValue::operator=(const WsValue &other) {
  if (this != &other) {
    // The copy is finished before this value gives anything up, so a failed allocation leaves it
    // unchanged, and other may lie inside this value's own tree.
    WsValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

WsValue &WsValue::operator=(WsValue &&other) noexcept {
  if (this != &other) {
    // Holds the old content until the end of the block. If other is an item of this value's tree,
    // as when a list is replaced by its own first element, it stays alive while its payload is
    // taken over.
    WsValue old(std::move(*this));
    kind_ = other.kind_;
    flag_ = other.flag_;
    copyPayload(other);
    // other is left as a null that owns nothing, so its destructor cannot free the payload a
    // second time.
    other.kind_ = Kind::Null;
    other.flag_ = 0;
    other.setPtr(nullptr);
  }
  return *this;
}

// Fills a value that owns nothing yet; content already here would be lost, not released. Texts are
// shared, while big integers, bytes, complex numbers and container blocks are duplicated.
void WsValue::copyFrom(const WsValue &root) {
  if (root.kind_ == Kind::Text && !root.flag_) { // the common case: a shared reply key
    // Relaxed order is enough, since root already holds a share and the text cannot vanish
    // meanwhile.
    static_cast<Box::Text *>(root.ptr())->refs.fetch_add(1, std::memory_order_relaxed);
    kind_ = Kind::Text;
    setPtr(root.ptr());
    return;
  }
  // Leaves are copied directly; containers through an explicit stack of (source, target) pairs.
  auto copyLeaf = [](const WsValue &s, WsValue &d) {
    d.kind_ = s.kind_;
    d.flag_ = s.flag_;
    switch (s.kind_) {
    case Kind::Integer:
      if (s.flag_)
        d.copyPayload(s);
      else
        d.setPtr(new mpz_class(*static_cast<const mpz_class *>(s.ptr())));
      break;
    case Kind::Text:
      if (!s.flag_) // else kept in the value itself
        static_cast<Box::Text *>(s.ptr())->refs.fetch_add(1, std::memory_order_relaxed);
      d.copyPayload(s);
      break;
    case Kind::Bytes:
      d.setPtr(new std::string(s.asBytes()));
      break;
    case Kind::Complex:
      d.setPtr(new Box::Complex(*static_cast<const Box::Complex *>(s.ptr())));
      break;
    default:
      d.copyPayload(s);
      break;
    }
  };
  std::vector<std::pair<const WsValue *, WsValue *>> stack;
  auto copyOne = [&](const WsValue &s, WsValue &d) {
    if (s.isContainer() && s.ptr()) {
      // Until its pair is popped, the target is an empty container of the right kind.
      d.kind_ = s.kind_;
      stack.emplace_back(&s, &d);
    } else {
      copyLeaf(s, d);
    }
  };
  copyOne(root, *this);
  while (!stack.empty()) {
    auto [s, d] = stack.back();
    stack.pop_back();
    if (s->kind_ == Kind::Object) {
      auto src = s->members();
      // The block is made at its final size: the stack keeps pointers to items in it, and these
      // would dangle if a push had to move the block.
      auto *items = Box::Object::make(src.size());
      d->setPtr(items);
      for (const Member &m : src) {
        // A blank member goes in first and is then filled in place, so that nested containers have
        // a fixed address to put on the stack.
        items->push(Member());
        copyOne(m.first, items->end()[-1].first);
        copyOne(m.second, items->end()[-1].second);
      }
    } else {
      auto src = s->elements();
      auto *items = Box::List::make(src.size());
      d->setPtr(items);
      for (const WsValue &e : src) {
        items->push(WsValue());
        copyOne(e, items->end()[-1]);
      }
    }
  }
}

// The flag decides ownership for integers and texts: when it is set, the payload is the datum
// itself and there is nothing to free.
void WsValue::release() noexcept {
  switch (kind_) {
  case Kind::Integer:
    if (!flag_)
      delete static_cast<mpz_class *>(ptr());
    break;
  case Kind::Text: {
    if (flag_)
      break; // kept in the value itself
    auto *box = static_cast<Box::Text *>(ptr());
    // The value returned by the decrease is the one to judge by: once this share is given up,
    // another thread may free the text, so refs must not be read again.
    std::uint32_t old = box->refs.fetch_sub(1, std::memory_order_acq_rel);
    if ((old & Box::Text::kRefMask) == 1)
      Box::Text::destroy(box, (old & Box::Text::kInArena) != 0);
    break;
  }
  case Kind::Bytes:
    delete static_cast<std::string *>(ptr());
    break;
  case Kind::Complex:
    delete static_cast<Box::Complex *>(ptr());
    break;
  case Kind::List:
  case Kind::Set:
  case Kind::Object:
    if (ptr())
      destroyTree(*this);
    break;
  default:
    break;
  }
  setPtr(nullptr);
}

// For [[1], [2]], both inner lists move to the stack, the outer block is freed, then [2] and [1]
// are freed in turn.
void WsValue::destroyTree(WsValue &root) noexcept {
  // Nested containers are detached onto a stack before their parent's box is freed, so that the
  // destructors never recurse more than one level.
  std::vector<WsValue> pending;
  auto detach = [&pending](WsValue &c) {
    if (c.isContainer() && c.ptr()) {
      pending.emplace_back(std::move(c));
    }
  };
  auto freeBox = [&detach](WsValue &v) {
    if (v.kind_ == Kind::Object) {
      auto *items = static_cast<Box::Object *>(v.ptr());
      for (Member &m : *items) {
        detach(m.first);
        detach(m.second);
      }
      Box::Object::destroy(items);
    } else {
      auto *items = static_cast<Box::List *>(v.ptr());
      for (WsValue &e : *items)
        detach(e);
      Box::List::destroy(items);
    }
    // Without this, the destructor of the value would try to free the same block again.
    v.setPtr(nullptr);
    v.kind_ = Kind::Null;
  };
  freeBox(root);
  while (!pending.empty()) {
    // Moved out before the pop because freeBox pushes onto pending, which could reallocate and
    // leave a reference to its last item dangling.
    WsValue v = std::move(pending.back());
    pending.pop_back();
    freeBox(v);
  }
}

// UTF-8 -------------------------------------------------------------------------------------------

void appendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC. Lone surrogates also pass through here and take three bytes, U+D800
    // becoming ED A0 80, the form texts store them in.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string toUtf8(std::u32string_view text) {
  std::string out;
  // A lower bound, exact for ASCII; other characters take two to four bytes and make the string
  // grow.
  out.reserve(text.size());
  for (char32_t c : text)
    appendUtf8(out, c);
  return out;
}

// Decodes without ever failing: where a sequence does not hold up, U+FFFD is put out. Encoded
// surrogates are decoded as they stand, so text() followed by asText() returns them unchanged.
std::u32string fromUtf8Lenient(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0, n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (len == 0 || i + len > n) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    // Refuses overlong forms and values past the last code point: E0 80 80 would give 0, and F4 90
    // 80 80 would give 0x110000.
    if (ok && ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF))))
      ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so good bytes after it survive: E2 41 42 gives U+FFFD, then
      // A and B.
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

std::string kindDescription(const WsValue &v) {
  switch (v.kind()) {
  case WsValue::Kind::Null:
    return "null";
  case WsValue::Kind::Boolean:
    return "a boolean";
  case WsValue::Kind::Integer:
    return "an integer";
  case WsValue::Kind::Float:
    return "a float";
  case WsValue::Kind::Text:
    return "a text";
  case WsValue::Kind::List:
    return "a list";
  case WsValue::Kind::Object:
    return "an object";
  case WsValue::Kind::Set:
    return "a set";
  case WsValue::Kind::Bytes:
    return "bytes";
  case WsValue::Kind::Complex:
    return "a complex number";
  case WsValue::Kind::Ellipsis:
    return "the ellipsis";
  }
  // Reached only by a kind outside the enumerators. The switch has no default, so compilers can
  // warn when a new kind lacks a name.
  return "a value";
}

std::string kindDescriptionTurkish(const WsValue &v) {
  switch (v.kind()) {
  case WsValue::Kind::Null:
    // Null is named None, the spelling the reply layout writes for it.
    return "None";
  case WsValue::Kind::Boolean:
    return "mantıksal değer";
  case WsValue::Kind::Integer:
    return "tam sayı";
  case WsValue::Kind::Float:
    return "ondalık sayı";
  case WsValue::Kind::Text:
    return "metin";
  case WsValue::Kind::List:
    return "liste";
  case WsValue::Kind::Object:
    return "nesne";
  case WsValue::Kind::Set:
    return "küme";
  case WsValue::Kind::Bytes:
    return "bayt dizisi";
  case WsValue::Kind::Complex:
    return "karmaşık sayı";
  case WsValue::Kind::Ellipsis:
    return "üç nokta (...)";
  }
  return "değer";
}

// With an alignment of 4, an eight-byte pointer, integer or double in the payload may sit at an
// address not divisible by 8, so it has to go through helpers such as store, ptr and setPtr.
static_assert(sizeof(WsValue) == 12 && alignof(WsValue) == 4, "a value is a tag, a flag and eight payload bytes");
