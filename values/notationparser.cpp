// The parser of the request notation: values, lists, tuples, objects and sets, signs and complex
// sums, joined strings, the words True, False, None and set(). Tokens come from notationtokens.cpp.
#include "values/notation.h"

#include "common/failure.h"
#include "common/printable.h"
#include "values/notationinternal.h"
#include "values/notationkeys.h"
#include "values/valuetext.h"

#include <cmath>
#include <gmpxx.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace notation;
using Kind = WsValue::Kind;

// The shape of what was read, for the rules on signs, complex sums and keys.
enum class Shape { Number, Signed, ComplexSum, Tuple, List, Object, Set, Other };

// What the parse methods hand back: the value and the facts it cannot tell by itself. Tuples and
// lists both become list values, so only shape and hashable still show that (1, 2) may be a key
// and [1, 2] may not.
struct Node {
  WsValue value;
  Shape shape = Shape::Other;
  bool imaginary = false; // numbers: an imaginary literal
  bool hashable = true;   // may be an object key or set member
};

// Recursive descent with one token of look-ahead. Each parse method starts with tok_ on its first
// token and leaves it on the first token after what it read. parseValue goes down through
// parseElement and parseUnary to parsePrimary, which comes back up for the contents of brackets;
// the tokenizer's nesting limit therefore bounds the recursion too.
class NotationParser : private Tokenizer {
public:
  NotationParser(std::string_view utf8, const NotationOptions &options) : Tokenizer(utf8), options_(options) {}

  // The value: one, or several separated by commas (a list).
  WsValue read() {
    start();
    Node first = parseValue();
    WsValue result;
    if (tok_.type == Tok::Punct && tok_.punct == ',') {
      std::vector<WsValue> elements;
      elements.push_back(std::move(first.value));
      while (tok_.type == Tok::Punct && tok_.punct == ',') {
        advance();
        // A trailing comma is allowed, so "1," reads as a list of one.
        if (tok_.type == Tok::End)
          break;
        elements.push_back(parseValue().value);
      }
      result = WsValue::list(std::move(elements));
    } else {
      result = std::move(first.value);
    }
    // A line break outside brackets also gives End. So "1 2" fails here, while a 2 on the next
    // line is left for finish() to refuse.
    if (tok_.type != Tok::End)
      unexpected();
    finish();
    return result;
  }

private:
  bool isPunct(char32_t c) const { return tok_.type == Tok::Punct && tok_.punct == c; }

  void expect(char32_t c) {
    if (!isPunct(c))
      unexpected();
    advance();
  }

  // An element: a value, or a real number joined to an imaginary one by + or -.
  Node parseElement() {
    Node left = parseUnary();
    // After one round left is a ComplexSum, which is not a real number, so a second sign fails:
    // 1+2j is read, 1+2j+3j is not.
    while (isPunct('+') || isPunct('-')) {
      bool minus = tok_.punct == '-';
      int line = tok_.line;
      advance();
      Node right = parseUnary();
      bool leftReal = (left.shape == Shape::Number || left.shape == Shape::Signed) && !left.imaginary;
      if (!leftReal || right.shape != Shape::Number || !right.imaginary)
        failAt(line, "only a real number and an imaginary number may be joined by + or -",
               "+ ya da - ile yalnız bir gerçel sayıyla bir sanal sayı birleştirilebilir");
      double re =
          left.value.kind() == Kind::Integer ? integerToDouble(left.value.asInteger(), line) : left.value.asDouble();
      double im = right.value.asDouble();
      Node sum;
      // The zeros stand for the part each operand lacks, and they decide the sign of a zero:
      // -0.0+1j gets the real part 0.0, -0.0-1j keeps -0.0.
      sum.value = minus ? WsValue::complex(re - 0.0, 0.0 - im) : WsValue::complex(re + 0.0, 0.0 + im);
      sum.shape = Shape::ComplexSum;
      left = std::move(sum);
    }
    return left;
  }

  static double integerToDouble(const mpz_class &z, int line) {
    // Goes through the decimal digits, so that an integer is converted the same way as a float
    // literal; GMP's own get_d truncates.
    double d = decimalToDouble(z.get_str(10));
    if (std::isinf(d))
      failAt(line, "integer too large to convert to float", "tam sayı ondalık sayıya çevrilemeyecek kadar büyük");
    return d;
  }

  Node parseUnary() {
    if (isPunct('+') || isPunct('-')) {
      bool minus = tok_.punct == '-';
      int line = tok_.line;
      advance();
      if (isPunct('+') || isPunct('-')) // checked here, so that a run of signs costs no recursion
        failAt(tok_.line, "a number takes one sign only", "bir sayının önünde tek işaret olabilir");
      Node operand = parsePrimary();
      // Parentheses around one element keep its shape, so -(5) is accepted and -(-5), whose
      // operand is already Signed, is not.
      if (operand.shape != Shape::Number)
        failAt(line, "a sign may stand only before a number", "işaret yalnız bir sayının önünde durabilir");
      if (minus) {
        const WsValue &v = operand.value;
        // An imaginary literal is still a double here and takes the other branch, keeping its
        // flag: -2j becomes -2.0, still imaginary.
        if (v.kind() == Kind::Integer)
          operand.value = WsValue::integer(mpz_class(-v.asInteger()));
        else
          operand.value = WsValue::floating(-v.asDouble());
      }
      // Signed also bars the number from the right side of a sum: 1+(-2j) fails in parseElement.
      operand.shape = Shape::Signed;
      return operand;
    }
    return parsePrimary();
  }

  // To be called once for a node: the imaginary flag stays set, but afterwards the value is
  // complex and no longer a double.
  Node makeImaginary(Node n) {
    if (n.imaginary) {
      // an imaginary literal is kept as its double until it is used; here it becomes a complex number
      double im = n.value.asDouble();
      // Negating 0+2j flips both parts, so -2j gets the real part -0.0, while 2j and +2j get 0.0.
      n.value = n.shape == Shape::Signed && std::signbit(im) ? WsValue::complex(-0.0, im) : WsValue::complex(0.0, im);
    }
    return n;
  }

  Node parseValue() { return makeImaginary(parseElement()); }

  Node parsePrimary() {
    Node n;
    switch (tok_.type) {
    case Tok::Number:
      // Moved out before advance(), which replaces the whole token.
      n.value = std::move(tok_.value);
      n.shape = Shape::Number;
      n.imaginary = tok_.imaginary;
      advance();
      return n;
    case Tok::String: {
      int line = tok_.line;
      n.value = std::move(tok_.value);
      advance();
      // Adjacent literals are joined, 'ab' "c" giving abc. The pieces gather in one string, and a
      // mix of bytes and text is reported on the line of the first.
      if (tok_.type == Tok::String) {
        bool isBytes = n.value.kind() == Kind::Bytes;
        std::string text = isBytes ? std::string() : std::string(n.value.utf8View());
        std::string bytes = isBytes ? n.value.asBytes() : std::string();
        while (tok_.type == Tok::String) {
          if ((tok_.value.kind() == Kind::Bytes) != isBytes)
            failAt(line, "bytes and text cannot be joined", "bayt dizisiyle metin birleştirilemez");
          if (isBytes)
            bytes += tok_.value.asBytes();
          else
            text += tok_.value.utf8View();
          advance();
        }
        n.value = isBytes ? WsValue::bytes(std::move(bytes)) : WsValue::textUtf8Trusted(text);
      }
      return n;
    }
    case Tok::Ellipsis:
      advance();
      n.value = WsValue::ellipsis();
      return n;
    case Tok::Word:
      return parseWord();
    case Tok::Punct:
      if (tok_.punct == '(')
        return parseParenthesised();
      if (tok_.punct == '[')
        return parseList();
      if (tok_.punct == '{')
        return parseBraces();
      break;
    default:
      break;
    }
    unexpected();
  }

  Node parseWord() {
    const std::string_view w = tok_.word;
    Node n;
    if (w == "True" || (options_.jsonWords && w == "true")) {
      n.value = WsValue::boolean(true);
    } else if (w == "False" || (options_.jsonWords && w == "false")) {
      n.value = WsValue::boolean(false);
    } else if (w == "None" || (options_.jsonWords && w == "null")) {
      n.value = WsValue::null();
    } else if (w == "set") {
      // Only the empty form is read. It is needed because {} is an empty object, which leaves no
      // braces for an empty set.
      advance();
      expect('(');
      if (!isPunct(')'))
        failAt(tok_.line, "set( ) takes no arguments here", "set( ) burada değer almaz");
      advance();
      n.value = WsValue::set();
      n.shape = Shape::Set;
      n.hashable = false;
      return n;
    } else {
      failAt(tok_.line, "unknown word '" + printableText(std::string(w)) + "'",
             "bilinmeyen sözcük '" + printableText(std::string(w)) + "' (metinse tırnak içine alın)");
    }
    // True, False and None keep the shape Other, so they take no sign but may be keys.
    advance();
    return n;
  }

  Node parseParenthesised() {
    advance();
    Node n;
    n.shape = Shape::Tuple;
    n.value = WsValue::list();
    if (isPunct(')')) {
      advance();
      return n;
    }
    // parseElement and not parseValue: in 1+(2j) the literal must come out of the parentheses
    // still a plain imaginary number, or the sum would refuse it.
    Node first = parseElement();
    if (!isPunct(',')) {
      expect(')');
      return first; // parentheses around one element change nothing
    }
    std::vector<WsValue> elements;
    first = makeImaginary(std::move(first));
    // A tuple may be a key only if all its elements may: (1, (2, 3)) can be one, (1, [2]) cannot.
    n.hashable = first.hashable;
    elements.push_back(std::move(first.value));
    while (isPunct(',')) {
      advance();
      if (isPunct(')'))
        break;
      Node e = parseValue();
      n.hashable = n.hashable && e.hashable;
      elements.push_back(std::move(e.value));
    }
    expect(')');
    n.value = WsValue::list(std::move(elements));
    return n;
  }

  Node parseList() {
    advance();
    Node n;
    n.shape = Shape::List;
    n.hashable = false;
    std::vector<WsValue> elements;
    // Ends at once for [] and after a trailing comma. In [,] or [1,,2] parseValue meets the comma
    // and fails.
    while (!isPunct(']')) {
      elements.push_back(parseValue().value);
      if (!isPunct(','))
        break;
      advance();
    }
    expect(']');
    n.value = WsValue::list(std::move(elements));
    return n;
  }

  Node parseBraces() {
    advance();
    Node n;
    n.hashable = false;
    n.shape = Shape::Object;
    n.value = WsValue::object();
    if (isPunct('}')) {
      advance();
      return n;
    }
    // Taken before the key is read, since a key such as a tuple can run over several lines.
    int line = tok_.line;
    Node first = parseValue();
    // It remembers members by their index in the container, so every member must be added through
    // it and none removed.
    UniqueKeys keys;
    if (isPunct(':')) {
      for (;;) {
        // The flag has to decide this, not the value's kind, which is the same for a tuple and a
        // list.
        if (!first.hashable)
          failAt(line, kindDescription(first.value) + " cannot be an object key",
                 kindDescriptionTurkish(first.value) + " nesne anahtarı olamaz");
        expect(':');
        Node value = parseValue();
        // In {"a": 1, "b": 2, "a": 3} the second "a" replaces the 1 with 3 and stays in first
        // place.
        keys.setMember(n.value, std::move(first.value), std::move(value.value));
        if (!isPunct(','))
          break;
        advance();
        if (isPunct('}'))
          break;
        line = tok_.line;
        first = parseValue();
        // The first element settled that this is an object, so {1: 2, 3} fails here.
        if (!isPunct(':'))
          unexpected();
      }
      expect('}');
      return n;
    }
    n.shape = Shape::Set;
    n.value = WsValue::set();
    for (;;) {
      if (!first.hashable)
        failAt(line, kindDescription(first.value) + " cannot be a set member",
               kindDescriptionTurkish(first.value) + " küme öğesi olamaz");
      // A repeated member is dropped without failure: {1, 2, 1} has two members.
      keys.append(n.value, std::move(first.value));
      if (!isPunct(','))
        break;
      advance();
      if (isPunct('}'))
        break;
      line = tok_.line;
      first = parseValue();
    }
    expect('}');
    return n;
  }

  NotationOptions options_;
};

} // namespace

WsValue readRequestNotation(std::string_view utf8Text, const NotationOptions &options) {
  return NotationParser(utf8Text, options).read();
}
