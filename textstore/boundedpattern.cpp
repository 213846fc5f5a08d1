#include "textstore/boundedpattern.h"

// Both code unit widths in one place: the functions are then named with their width.
#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include <utility>

namespace {

template <class Unit> struct Pcre;

template <> struct Pcre<char> {
  using Code = pcre2_code_8;
  using Context = pcre2_match_context_8;
  using Data = pcre2_match_data_8;
  using Stack = pcre2_jit_stack_8;
  using Subject = PCRE2_SPTR8;
  using Char = PCRE2_UCHAR8;
  static constexpr auto compile = &pcre2_compile_8;
  static constexpr auto jitCompile = &pcre2_jit_compile_8;
  static constexpr auto freeCode = &pcre2_code_free_8;
  static constexpr auto errorMessage = &pcre2_get_error_message_8;
  static constexpr auto createContext = &pcre2_match_context_create_8;
  static constexpr auto freeContext = &pcre2_match_context_free_8;
  static constexpr auto setMatchLimit = &pcre2_set_match_limit_8;
  static constexpr auto setDepthLimit = &pcre2_set_depth_limit_8;
  static constexpr auto setHeapLimit = &pcre2_set_heap_limit_8;
  static constexpr auto setOffsetLimit = &pcre2_set_offset_limit_8;
  static constexpr auto createStack = &pcre2_jit_stack_create_8;
  static constexpr auto freeStack = &pcre2_jit_stack_free_8;
  static constexpr auto assignStack = &pcre2_jit_stack_assign_8;
  static constexpr auto createData = &pcre2_match_data_create_8;
  static constexpr auto freeData = &pcre2_match_data_free_8;
  static constexpr auto ovector = &pcre2_get_ovector_pointer_8;
  static constexpr auto match = &pcre2_match_8;

  // A character's first byte is not a continuation byte.
  static bool startsCharacter(std::string_view text, std::size_t at) {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
  }
};

template <> struct Pcre<char16_t> {
  using Code = pcre2_code_16;
  using Context = pcre2_match_context_16;
  using Data = pcre2_match_data_16;
  using Stack = pcre2_jit_stack_16;
  using Subject = PCRE2_SPTR16;
  using Char = PCRE2_UCHAR16;
  static constexpr auto compile = &pcre2_compile_16;
  static constexpr auto jitCompile = &pcre2_jit_compile_16;
  static constexpr auto freeCode = &pcre2_code_free_16;
  static constexpr auto errorMessage = &pcre2_get_error_message_16;
  static constexpr auto createContext = &pcre2_match_context_create_16;
  static constexpr auto freeContext = &pcre2_match_context_free_16;
  static constexpr auto setMatchLimit = &pcre2_set_match_limit_16;
  static constexpr auto setDepthLimit = &pcre2_set_depth_limit_16;
  static constexpr auto setHeapLimit = &pcre2_set_heap_limit_16;
  static constexpr auto setOffsetLimit = &pcre2_set_offset_limit_16;
  static constexpr auto createStack = &pcre2_jit_stack_create_16;
  static constexpr auto freeStack = &pcre2_jit_stack_free_16;
  static constexpr auto assignStack = &pcre2_jit_stack_assign_16;
  static constexpr auto createData = &pcre2_match_data_create_16;
  static constexpr auto freeData = &pcre2_match_data_free_16;
  static constexpr auto ovector = &pcre2_get_ovector_pointer_16;
  static constexpr auto match = &pcre2_match_16;

  // The second half of a surrogate pair does not start a character.
  static bool startsCharacter(std::u16string_view text, std::size_t at) {
    return at == 0 || at >= text.size() || text[at] < 0xDC00 || text[at] > 0xDFFF || text[at - 1] < 0xD800 ||
           text[at - 1] > 0xDBFF;
  }
};

// Between two reports: so many matches, or so many code units searched.
constexpr std::size_t kBatchMatches = 4096;
constexpr std::size_t kBatchUnits = std::size_t(8) << 20;

// The match context of one thread with the limits set, kept for its searches: the highlighter searches
// each line of a pane on its own, and a context with its stack costs two system calls to make.
template <class Unit> class ThreadContext {
  using P = Pcre<Unit>;

public:
  ThreadContext()
      : context_(P::createContext(nullptr)),
        stack_(P::createStack(32 * 1024, searchlimits::compiledStackBytes, nullptr)) {
    P::setMatchLimit(context_, searchlimits::backtrackSteps);
    P::setDepthLimit(context_, searchlimits::backtrackDepth);
    P::setHeapLimit(context_, searchlimits::backtrackKib);
    // Without a stack of its own the compiled matcher uses 32 kB of the thread's.
    if (stack_)
      P::assignStack(context_, nullptr, stack_);
  }
  ThreadContext(const ThreadContext &) = delete;
  ThreadContext &operator=(const ThreadContext &) = delete;
  ~ThreadContext() {
    P::freeContext(context_);
    if (stack_)
      P::freeStack(stack_);
  }
  typename P::Context *get() const { return context_; }

private:
  typename P::Context *context_;
  typename P::Stack *stack_;
};

template <class Unit> typename Pcre<Unit>::Context *threadContext() {
  thread_local const ThreadContext<Unit> context;
  return context.get();
}

template <class Unit> class MatchData {
  using P = Pcre<Unit>;

public:
  // One pair of offsets: the groups of the expression are not needed.
  MatchData() : data_(P::createData(1, nullptr)) {}
  MatchData(const MatchData &) = delete;
  MatchData &operator=(const MatchData &) = delete;
  ~MatchData() { P::freeData(data_); }
  typename P::Data *get() const { return data_; }

private:
  typename P::Data *data_;
};

template <class Unit> std::size_t nextCharacter(std::basic_string_view<Unit> text, std::size_t at) {
  ++at;
  while (!Pcre<Unit>::startsCharacter(text, at))
    ++at;
  return at;
}

} // namespace

template <class Unit> struct BoundedPattern<Unit>::Code {
  typename Pcre<Unit>::Code *code = nullptr;
  explicit Code(typename Pcre<Unit>::Code *c) : code(c) {}
  Code(const Code &) = delete;
  Code &operator=(const Code &) = delete;
  ~Code() { Pcre<Unit>::freeCode(code); }
};

template <class Unit>
std::optional<BoundedPattern<Unit>> BoundedPattern<Unit>::compile(Text expression, std::string *error,
                                                                  std::size_t *errorOffset) {
  using P = Pcre<Unit>;
  int code = 0;
  PCRE2_SIZE offset = 0;
  // The offset limit lets one call try a run of start positions only.
  auto *compiled = P::compile(reinterpret_cast<typename P::Subject>(expression.data()), expression.size(),
                              PCRE2_UTF | PCRE2_USE_OFFSET_LIMIT, &code, &offset, nullptr);
  if (compiled == nullptr) {
    if (error) {
      typename P::Char message[256];
      const int length = P::errorMessage(code, message, 256);
      error->clear();
      for (int i = 0; i < length; ++i)
        error->push_back(char(message[i])); // the messages are ASCII
    }
    if (errorOffset)
      *errorOffset = offset;
    return std::nullopt;
  }
  // Without the just-in-time compiler the search still works, only slower.
  P::jitCompile(compiled, PCRE2_JIT_COMPLETE);
  return BoundedPattern(std::make_shared<const Code>(compiled));
}

template <class Unit> PatternSearch BoundedPattern<Unit>::findAll(Text text, const SearchControl &control) const {
  using P = Pcre<Unit>;
  PatternSearch result;
  std::vector<TextMatch> batch;
  std::size_t kept = 0;
  typename P::Context *context = threadContext<Unit>();
  const MatchData<Unit> match;
  const auto subject = reinterpret_cast<typename P::Subject>(text.data());
  const std::size_t size = text.size();
  std::size_t offset = 0;
  std::size_t reportedAt = 0;
  std::size_t countAtReport = 0;
  bool retryEmpty = false;
  auto report = [&](std::size_t done) {
    if (control.found)
      control.found(std::exchange(batch, {}), SearchProgress{result.count, done, size});
    reportedAt = done;
    countAtReport = result.count;
  };
  while (offset <= size) {
    if (control.cancelled && control.cancelled->load(std::memory_order_relaxed)) {
      result.end = SearchEnd::cancelled;
      return result;
    }
    if (control.deadline && std::chrono::steady_clock::now() >= *control.deadline) {
      result.end = SearchEnd::tooComplex;
      break;
    }
    // The text is well-formed: checking it again at each call would make the search quadratic.
    uint32_t options = PCRE2_NO_UTF_CHECK;
    // Where the next call goes on when this one finds nothing.
    std::size_t runEnd = size + 1;
    if (retryEmpty) {
      options |= PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
      P::setOffsetLimit(context, offset);
    } else if (size - offset > searchlimits::startsPerCall) {
      runEnd = offset + searchlimits::startsPerCall;
      while (!P::startsCharacter(text, runEnd))
        ++runEnd;
      P::setOffsetLimit(context, runEnd - 1);
    } else {
      P::setOffsetLimit(context, PCRE2_UNSET);
    }
    const int status = P::match(code_->code, subject, size, offset, options, match.get(), context);
    if (status == PCRE2_ERROR_NOMATCH) {
      if (retryEmpty) {
        retryEmpty = false;
        if (offset >= size)
          break;
        offset = nextCharacter(text, offset);
      } else {
        if (runEnd > size)
          break;
        offset = runEnd;
      }
      if (control.found && offset - reportedAt >= kBatchUnits)
        report(offset);
      continue;
    }
    if (status < 0) {
      // A limit: too many steps or too much memory at one start position.
      result.end = SearchEnd::tooComplex;
      break;
    }
    const PCRE2_SIZE *ovector = P::ovector(match.get());
    const TextMatch found{ovector[0], ovector[1]};
    ++result.count;
    if (kept < searchlimits::keptMatches) {
      ++kept;
      (control.found ? batch : result.matches).push_back(found);
    }
    const bool empty = found.start == found.end;
    if (empty && control.afterEmpty == AfterEmptyMatch::stepOn) {
      if (found.end >= size)
        break;
      offset = nextCharacter(text, found.end);
    } else {
      retryEmpty = empty;
      offset = found.end;
    }
    if (control.found && (result.count == 1 || batch.size() >= kBatchMatches ||
                          result.count - countAtReport >= kBatchMatches || found.end - reportedAt >= kBatchUnits))
      report(found.end);
  }
  report(result.end == SearchEnd::finished ? size : offset);
  return result;
}

template class BoundedPattern<char>;
template class BoundedPattern<char16_t>;
