/*
 * Compiles a search expression through BoundedPattern and, on failure, turns its byte offset into
 * a character offset.
 */
#include "textstore/replysearch.h"

namespace {
// Counts the bytes that are not UTF-8 continuation bytes: for "é(" and offset 2 that gives 1.
std::size_t characterCountBefore(std::string_view text, std::size_t offset) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      ++count;
  return count;
}
} // namespace

std::optional<ReplyPattern> ReplyPattern::compile(std::string_view expression, std::string *error,
                                                  std::size_t *errorOffset) {
  std::size_t offset = 0;
  std::optional<BoundedPattern<char>> pattern = BoundedPattern<char>::compile(expression, error, &offset);
  if (!pattern) {
    // Written on failure only; after a success the caller's value stays as it was.
    if (errorOffset)
      *errorOffset = characterCountBefore(expression, offset);
    return std::nullopt;
  }
  return ReplyPattern(std::move(*pattern));
}
