#include "textstore/replysearch.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <utility>

struct ReplyPattern::Code {
  pcre2_code *code = nullptr;
  explicit Code(pcre2_code *c) : code(c) {}
  Code(const Code &) = delete;
  Code &operator=(const Code &) = delete;
  ~Code() { pcre2_code_free(code); }
};

namespace {
// Between two reports: so many matches, or so many bytes searched.
constexpr std::size_t kBatchMatches = 4096;
constexpr std::size_t kBatchBytes = std::size_t(8) << 20;

struct MatchData {
  pcre2_match_data *data;
  explicit MatchData(const pcre2_code *code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  MatchData(const MatchData &) = delete;
  MatchData &operator=(const MatchData &) = delete;
  ~MatchData() { pcre2_match_data_free(data); }
};

std::size_t characterCountBefore(std::string_view text, std::size_t offset) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      ++count;
  return count;
}

std::size_t nextCharacter(std::string_view text, std::size_t offset) {
  ++offset;
  while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
    ++offset;
  return offset;
}
} // namespace

std::optional<ReplyPattern> ReplyPattern::compile(std::string_view expression, std::string *error,
                                                  std::size_t *errorOffset) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code *compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), PCRE2_UTF,
                                       &code, &offset, nullptr);
  if (compiled == nullptr) {
    if (error) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(code, message, sizeof message);
      *error = reinterpret_cast<const char *>(message);
    }
    if (errorOffset)
      *errorOffset = characterCountBefore(expression, offset);
    return std::nullopt;
  }
  // Without the just-in-time compiler the search still works, only slower.
  pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);
  return ReplyPattern(std::make_shared<const Code>(compiled));
}

std::optional<std::vector<ByteMatch>> ReplyPattern::findAll(std::string_view text, const SearchControl &control) const {
  std::vector<ByteMatch> all;
  std::vector<ByteMatch> batch;
  const MatchData match(code_->code);
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  std::size_t offset = 0;
  std::size_t reportedAt = 0;
  bool retryEmpty = false;
  auto report = [&](std::size_t done) {
    if (control.found)
      control.found(std::exchange(batch, {}), done, text.size());
    else
      batch.clear();
    reportedAt = done;
  };
  while (offset <= text.size()) {
    if (control.cancelled && control.cancelled->load(std::memory_order_relaxed))
      return std::nullopt;
    // The text is well-formed: checking it again at each call would make the search quadratic.
    uint32_t options = PCRE2_NO_UTF_CHECK;
    if (retryEmpty)
      options |= PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
    const int result = pcre2_match(code_->code, subject, text.size(), offset, options, match.data, nullptr);
    if (result < 0) {
      if (result != PCRE2_ERROR_NOMATCH)
        break; // a resource limit: what was found stands
      if (!retryEmpty)
        break;
      retryEmpty = false;
      if (offset >= text.size())
        break;
      offset = nextCharacter(text, offset);
      continue;
    }
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(match.data);
    const ByteMatch found{ovector[0], ovector[1]};
    all.push_back(found);
    batch.push_back(found);
    retryEmpty = found.start == found.end;
    offset = found.end;
    if (all.size() == 1 || batch.size() >= kBatchMatches || found.end - reportedAt >= kBatchBytes)
      report(found.end);
  }
  report(text.size());
  return all;
}
