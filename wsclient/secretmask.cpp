#include "wsclient/secretmask.h"

#include "values/jsonwriter.h"
#include "values/replyreader.h"
#include "values/wsvalue.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t npos = std::string_view::npos;

// A JSON string as it stands in a text: from its opening quote to one past its closing one.
struct StringToken {
  std::size_t begin = 0, end = 0;
  bool escaped = false; // holds a backslash, so its value differs from its bytes
};

// The string whose opening quote is at `begin`; false when it is never closed.
bool readString(std::string_view text, std::size_t begin, StringToken &token) {
  token = {begin, 0, false};
  std::size_t i = begin + 1;
  while ((i = text.find_first_of("\"\\", i)) != npos) {
    if (text[i] == '"') {
      token.end = i + 1;
      return true;
    }
    token.escaped = true;
    i += 2;
  }
  return false;
}

// The value of a string's content, and for each of its bytes the stretch of the content that gave
// it: the byte itself, or the whole escape ("\u0053", or both halves of a surrogate pair).
struct DecodedString {
  std::string value;
  std::vector<std::size_t> from, to;
};

bool hexUnit(std::string_view text, std::size_t at, std::uint32_t &unit) {
  if (at + 4 > text.size())
    return false;
  unit = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0)
      return false;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

// Appends the UTF-8 of a code point; a lone surrogate as its three-byte form, as the values keep it.
void appendUtf8(std::string &out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The value of a string's content into out.value; with `where`, also for each byte of it the stretch of
// the content that gave it. False for an escape that JSON does not know.
bool decode(std::string_view content, DecodedString &out, bool where) {
  out.value.clear();
  out.from.clear();
  out.to.clear();
  std::size_t i = 0;
  auto noteStretch = [&](std::size_t from, std::size_t to) {
    if (where) {
      out.from.resize(out.value.size(), from);
      out.to.resize(out.value.size(), to);
    }
  };
  while (i < content.size()) {
    const std::size_t plain = std::min(content.find('\\', i), content.size());
    if (!where) {
      out.value.append(content.substr(i, plain - i));
      i = plain;
    }
    for (; i < plain; ++i) {
      out.value += content[i];
      noteStretch(i, i + 1);
    }
    if (i == content.size())
      break;
    if (i + 1 >= content.size())
      return false;
    const char e = content[i + 1];
    const char simple = e == '"'    ? '"'
                        : e == '\\' ? '\\'
                        : e == '/'  ? '/'
                        : e == 'b'  ? '\b'
                        : e == 'f'  ? '\f'
                        : e == 'n'  ? '\n'
                        : e == 'r'  ? '\r'
                        : e == 't'  ? '\t'
                                    : '\0';
    std::size_t end = i + 2;
    if (simple != '\0') {
      out.value += simple;
    } else {
      std::uint32_t unit = 0, low = 0;
      if (e != 'u' || !hexUnit(content, i + 2, unit))
        return false;
      end = i + 6;
      if (unit >= 0xD800 && unit <= 0xDBFF && content.substr(end, 2) == "\\u" && hexUnit(content, end + 2, low) &&
          low >= 0xDC00 && low <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        end += 6;
      }
      appendUtf8(out.value, unit);
    }
    noteStretch(i, end);
    i = end;
  }
  return true;
}

void appendReplaced(std::string &out, std::string_view text, const std::string &what, std::string_view by) {
  std::size_t at = 0, found;
  while ((found = text.find(what, at)) != npos) {
    out.append(text.substr(at, found - at));
    out.append(by);
    at = found + what.size();
  }
  out.append(text.substr(at));
}

bool isTokenByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
         c == '+' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// The text with the identifier masked: what does not change is copied in one piece up to each place
// that does.
class Masking {
public:
  Masking(std::string_view text, const std::string &id) : text_(text), id_(id) {}

  // Text outside JSON strings, [from, to). A bare token that is the identifier as a whole (a number,
  // say) becomes a masked string when quoteBare, so that JSON stays JSON; a part of a longer token is
  // masked as it is.
  void bare(std::size_t from, std::size_t to, bool quoteBare) {
    const std::string_view stretch = std::string_view(text_).substr(from, to - from);
    for (std::size_t at = 0, found; (found = stretch.find(id_, at)) != npos; at = found + id_.size()) {
      const std::size_t after = found + id_.size();
      const bool whole =
          (found == 0 || !isTokenByte(stretch[found - 1])) && (after == stretch.size() || !isTokenByte(stretch[after]));
      replace(from + found, from + after, quoteBare && whole);
    }
  }

  // A string's content, [from, to), the identifier masked by its decoded value: each escape that spells
  // a part of it goes whole, the rest stays as it was written.
  void string(std::size_t from, std::size_t to, bool escaped) {
    const std::string_view content = std::string_view(text_).substr(from, to - from);
    if (!escaped || !decode(content, decoded_, false)) {
      for (std::size_t at = 0, found; (found = content.find(id_, at)) != npos; at = found + id_.size())
        replace(from + found, from + found + id_.size(), false);
      return;
    }
    // Most strings do not hold it: where its bytes came from is worked out only for those that do.
    if (decoded_.value.find(id_) == npos)
      return;
    decode(content, decoded_, true);
    for (std::size_t at = 0, found; (found = decoded_.value.find(id_, at)) != npos; at = found + id_.size()) {
      const std::size_t begin = from + decoded_.from[found], end = from + decoded_.to[found + id_.size() - 1];
      if (begin >= copied_)
        replace(begin, end, false);
    }
  }

  bool changed() const { return copied_ != 0; }
  std::string result() {
    if (copied_ == 0)
      return std::string(text_);
    out_.append(text_.substr(copied_));
    return std::move(out_);
  }

private:
  void replace(std::size_t begin, std::size_t end, bool quoted) {
    if (copied_ == 0)
      out_.reserve(text_.size());
    out_.append(text_.substr(copied_, begin - copied_));
    if (quoted)
      out_ += '"';
    out_.append(kSecretMask);
    if (quoted)
      out_ += '"';
    copied_ = end;
  }

  std::string_view text_;
  const std::string &id_;
  std::string out_;
  std::size_t copied_ = 0;
  DecodedString decoded_;
};

// The text with the identifier masked, or nothing when it holds no trace of it (a reply of tens of MB
// is then not copied).
std::optional<std::string> maskedIdentifier(std::string_view text, const std::string &id, bool quoteBare) {
  if (id.empty())
    return std::nullopt;
  Masking masking(text, id);
  StringToken token;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t quote = text.find('"', i);
    if (quote == npos || !readString(text, quote, token)) {
      masking.bare(i, text.size(), quoteBare);
      break;
    }
    masking.bare(i, quote, quoteBare);
    masking.string(quote + 1, token.end - 1, token.escaped);
    i = token.end;
  }
  std::optional<std::string> out;
  if (masking.changed())
    out = masking.result();
  // Whatever a text that is no JSON still holds, as written in JSON and as it is.
  std::string written = writeJson(WsValue::textUtf8(id));
  written = written.substr(1, written.size() - 2);
  for (const std::string *form : {static_cast<const std::string *>(&written), &id}) {
    const std::string_view current = out ? std::string_view(*out) : text;
    if (current.find(*form) != npos) {
      std::string again;
      appendReplaced(again, current, *form, kSecretMask);
      out = std::move(again);
    }
  }
  return out;
}

std::size_t skipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  return i;
}

bool isNumberByte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

} // namespace

std::string maskSessionId(std::string body, const std::string &sessionId) {
  std::optional<std::string> masked = maskedIdentifier(body, sessionId, true);
  return masked ? std::move(*masked) : body;
}

std::optional<std::string> maskedSessionId(std::string_view body, const std::string &sessionId) {
  return maskedIdentifier(body, sessionId, true);
}

std::string maskSessionIdInText(std::string text, const std::string &sessionId) {
  std::optional<std::string> masked = maskedIdentifier(text, sessionId, false);
  return masked ? std::move(*masked) : text;
}

bool isPasswordKey(std::string_view name) {
  std::string folded;
  for (std::size_t i = 0; i < name.size() && folded.size() <= 8; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (c >= 'A' && c <= 'Z') {
      folded += static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xC4 && (next == 0xB0 || next == 0xB1)) { // İ, ı
      folded += 'i';
      ++i;
    } else if (c == 0xC5 && (next == 0x9E || next == 0x9F)) { // Ş, ş
      folded += 's';
      ++i;
    } else {
      folded += static_cast<char>(c);
    }
  }
  return folded == "password" || folded == "parola" || folded == "sifre";
}

std::string maskPasswords(std::string body) {
  std::string out;
  std::size_t copied = 0, i = 0;
  StringToken key, value;
  DecodedString decoded;
  while ((i = body.find('"', i)) != npos && readString(body, i, key)) {
    i = key.end;
    const std::size_t colon = skipBlanks(body, key.end);
    if (colon >= body.size() || body[colon] != ':')
      continue;
    const std::string_view content = std::string_view(body).substr(key.begin + 1, key.end - key.begin - 2);
    const bool readable = !key.escaped || decode(content, decoded, false);
    if (!readable || !isPasswordKey(key.escaped ? std::string_view(decoded.value) : content))
      continue;
    const std::size_t start = skipBlanks(body, colon + 1);
    std::size_t end = start;
    if (start < body.size() && body[start] == '"') {
      if (readString(body, start, value))
        end = value.end;
    } else {
      while (end < body.size() && isNumberByte(body[end]))
        ++end;
    }
    if (end == start)
      continue; // true, false, null, a list or an object: nothing of a password itself
    out.append(body, copied, start - copied);
    out += '"';
    out.append(kSecretMask);
    out += '"';
    copied = i = end;
  }
  if (copied == 0)
    return body;
  out.append(body, copied);
  return out;
}

std::string sessionIdGiven(const std::string &requestBody, const std::string &replyBytes) {
  if (replyBytes.empty())
    return {};
  try {
    const WsValue request = readJsonReply(requestBody);
    if (request.kind() != WsValue::Kind::Object || request.findMember(std::string_view("login")) == nullptr)
      return {};
    const WsValue reply = readJsonReply(replyBytes);
    if (reply.kind() != WsValue::Kind::Object)
      return {};
    const WsValue *code = reply.findMember(std::string_view("code"));
    const WsValue *msg = reply.findMember(std::string_view("msg"));
    if (code != nullptr && code->isText() && code->utf8View() == "200" && msg != nullptr && msg->isText())
      return msg->textAsUtf8();
  } catch (const std::exception &) {
    // Not JSON: no session was given.
  }
  return {};
}

std::string addressWithoutUserInfo(const std::string &address) {
  const std::size_t separator = address.find("://");
  if (separator == npos || separator == 0)
    return address;
  for (std::size_t k = 0; k < separator; ++k)
    if (!isTokenByte(address[k]) || address[k] == '_' || static_cast<unsigned char>(address[k]) >= 0x80)
      return address;
  const std::size_t authority = separator + 3;
  const std::size_t authorityEnd = std::min(address.find_first_of("/?#", authority), address.size());
  const std::size_t at = address.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  if (at == npos || at < authority || at >= authorityEnd)
    return address;
  return address.substr(0, authority) + address.substr(at + 1);
}
