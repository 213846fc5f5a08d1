/*
 * Chooses the text that jq parses: the reply's bytes when they need no conversion, or else the
 * reply tree serialised anew. The serialiser keeps its own stack of open containers and appends to
 * a single string. The returned view points into either the reply bytes or the caller's storage,
 * so both must outlive it.
 */
#include "query/jqinput.h"

#include "common/jsonstring.h"
#include "values/replyencoding.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

void writeScalar(std::string &out, const WsValue &v) {
  char buf[64];
  switch (v.kind()) {
  case WsValue::Kind::Boolean:
    out += v.asBool() ? "true" : "false";
    break;
  case WsValue::Kind::Integer:
    if (v.fitsInt64())
      out.append(buf, std::to_chars(buf, buf + sizeof buf, v.asInt64()).ptr);
    else
      out += v.asInteger().get_str();
    break;
  case WsValue::Kind::Float: {
    const double d = v.asDouble();
    // std::to_chars would write "nan" or "inf" for these values, so they are handled before it is
    // called.
    if (std::isnan(d))
      out += "null"; // jq itself writes NaN as null
    else if (std::isinf(d))
      out += d > 0 ? "1e1000" : "-1e1000"; // jq reads these as the infinities
    else
      out.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
    break;
  }
  case WsValue::Kind::Text:
    appendJsonString(out, v.utf8View());
    break;
  default:
    out += "null";
    break; // a reply holds no other kinds
  }
}

// Iterative, for replies nested thousands deep: each entry is a container and its next item.
std::string writeForJq(const WsValue &root) {
  std::string out;
  struct Step {
    const WsValue *container;
    std::size_t next;
  };
  std::vector<Step> stack;
  auto open = [&](const WsValue &v) {
    if (v.kind() == WsValue::Kind::List || v.kind() == WsValue::Kind::Set) {
      out += '[';
      stack.push_back({&v, 0});
    } else if (v.kind() == WsValue::Kind::Object) {
      out += '{';
      stack.push_back({&v, 0});
    } else {
      writeScalar(out, v);
    }
  };
  open(root);
  while (!stack.empty()) {
    // This reference dies once open() pushes onto the stack, so the index is advanced before that
    // call and top is not used after it.
    Step &top = stack.back();
    const bool isObject = top.container->kind() == WsValue::Kind::Object;
    const std::size_t size = isObject ? top.container->members().size() : top.container->elements().size();
    if (top.next == size) {
      out += isObject ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (top.next > 0)
      out += ',';
    const std::size_t i = top.next++;
    if (isObject) {
      const WsValue::Member &m = top.container->members()[i];
      if (m.first.isText())
        appendJsonString(out, m.first.utf8View());
      else {
        // JSON keys must be texts, so another scalar is written first and then quoted: the integer
        // key 5 becomes "5".
        std::string key;
        writeScalar(key, m.first);
        appendJsonString(out, key);
      }
      out += ':';
      open(m.second);
    } else {
      open(top.container->elements()[i]);
    }
  }
  return out;
}

} // namespace

std::string_view jqInputText(std::string_view replyBytes, const WsValue &reply, bool rewrite, std::string &storage) {
  if (!rewrite) {
    std::string decoded;
    const replyencoding::ReplyUtf8 utf8 = replyencoding::replyAsUtf8(replyBytes, decoded);
    // An empty decoded buffer beside a non-empty text means that nothing was converted, so the
    // view does not point into this local string.
    if (decoded.empty() && !utf8.text.empty())
      return utf8.text; // a view into the reply (any byte order mark left out)
  }
  storage = writeForJq(reply);
  return storage;
}
