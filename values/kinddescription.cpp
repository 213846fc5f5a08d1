// What a value is, in words, for failure descriptions in English and Turkish.
#include "values/valuetext.h"
#include "values/wsvalue.h"

#include <string>

// The phrases carry their own article where one is needed, so cannotWrite can set them directly
// after "not" or before "has no JSON form".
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
  // The switch has no default, which lets compiler warnings point out a newly added kind; this
  // return covers a value that matches no case.
  return "a value";
}

// Gives bare nouns without an article, to stand before "olamaz" or "JSON'da yazılamaz" in
// cannotWrite.
std::string kindDescriptionTurkish(const WsValue &v) {
  switch (v.kind()) {
  case WsValue::Kind::Null:
    // Spelled as in cannotWrite's Turkish key message, which also says None where the English says
    // null.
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
