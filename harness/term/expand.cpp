/*
 * Expands a terminfo capability in one left-to-right pass, copying plain bytes to the output and
 * running each %-escape on a stack of numbers and strings. Escapes push parameters, constants and
 * variables, operators replace their operands with a result, and print escapes pop a value and
 * append its text. Conditionals need no syntax tree: a false test or a finished then-part moves
 * the read position forward past the part not taken. Each step reports failure as a message, which
 * ends the run with an error in place of the output.
 */
#include "harness/term/expand.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace harness {
namespace {

// Widths and precisions beyond this are refused rather than turned into huge allocations.
constexpr std::size_t kMaxFieldWidth = 65535;

// A printf-style conversion: %[[:]flags][width[.precision]][doxXs].
struct Format {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  std::size_t width = 0;
  // Absent is not the same as 0: with precision 0 the number 0 prints no digits at all, and a
  // string is cut to nothing.
  std::optional<std::size_t> precision;
  char conversion = 'd';
};

// Builds the number from its last digit, so each new digit goes in front: 255 in base 16 gives
// "f", then "ff". The loop body runs before the test so that 0 yields "0" and not an empty string.
std::string digits_of(std::uint32_t value, std::uint32_t base, bool upper) {
  const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), symbols[value % base]);
    value /= base;
  } while (value != 0);
  return digits;
}

// `head` (sign or 0x) and `body` filled out to the width, with zeros between them when asked to.
std::string pad(std::string head, const std::string& body, const Format& format, bool zero_fill) {
  const std::size_t size = head.size() + body.size();
  if (format.width <= size) return head + body;
  const std::size_t fill = format.width - size;
  // Tested before the zero fill, so the - flag wins over 0; zeros behind a number would change its
  // value.
  if (format.left) return head + body + std::string(fill, ' ');
  if (zero_fill) return head + std::string(fill, '0') + body;
  return std::string(fill, ' ') + head + body;
}

// As printf formats an int (d) or an unsigned int (o, x, X).
std::string format_number(const Format& format, std::int32_t value) {
  std::string head;
  std::string digits;
  const auto bits = static_cast<std::uint32_t>(value);
  if (format.conversion == 'd') {
    // Negating in unsigned arithmetic gives the magnitude even of INT_MIN, where bits is
    // 0x80000000 and the result 2147483648; negating the signed value would overflow.
    digits = digits_of(value < 0 ? 0u - bits : bits, 10, false);
    if (value < 0) {
      head = "-";
    } else if (format.plus) {
      head = "+";
    } else if (format.space) {
      head = " ";
    }
  } else {
    // A negative value shows its 32-bit two's complement pattern here, so -1 in x prints ffffffff.
    digits = digits_of(bits, format.conversion == 'o' ? 8 : 16, format.conversion == 'X');
  }
  if (format.precision) {
    if (*format.precision == 0 && value == 0) digits.clear();
    if (digits.size() < *format.precision) digits.insert(0, *format.precision - digits.size(), '0');
  }
  // Runs after the precision has added its zeros, so octal gains a 0 only if none leads already: 8
  // becomes "010", while 0 stays "0". The 0x goes into the head, which lets zero fill land behind
  // it, as in 0x000a.
  if (format.alternate) {
    if (format.conversion == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    if (format.conversion == 'x' && value != 0) head = "0x";
    if (format.conversion == 'X' && value != 0) head = "0X";
  }
  // A precision turns the 0 flag off, as in printf: -7 with %6.3d has the body "007" and is filled
  // with spaces to "  -007".
  return pad(head, digits, format, format.zero && !format.precision);
}

// The precision is the largest number of bytes kept, and is applied before the width: "abcdef"
// with %10.4s becomes six spaces and "abcd". Only the - flag matters for strings.
std::string format_string(const Format& format, const std::string& value) {
  std::string body = value;
  if (format.precision && body.size() > *format.precision) body.resize(*format.precision);
  return pad({}, body, format, false);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Serves one expansion: the read position, stack and output start fresh in the constructor, and
// run() moves the output away. The capability is held as a view and the variables by reference, so
// both must outlive the object.
class Expander {
 public:
  Expander(std::string_view text, std::span<const TermValue> params, TermVariables& vars)
      : text_(text), vars_(vars) {
    params_.fill(std::int32_t{0});
    for (std::size_t i = 0; i < params.size() && i < params_.size(); ++i) params_[i] = params[i];
    // The caller may pass the same variables to many expansions, so values left by an earlier one
    // are cleared here; the static set is left untouched.
    vars_.dynamic_vars.fill(std::int32_t{0});
  }

  platform::Result<std::string> run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c != '%') {
        out_ += c;
        continue;
      }
      if (pos_ >= text_.size()) return fail("the string ends inside a %-escape");
      // The position is already past the escape letter when escape() runs, so each case reads its
      // operands from pos_ on. On an error the text built so far is dropped.
      if (auto error = escape(text_[pos_++])) return fail(*error);
    }
    return std::move(out_);
  }

 private:
  using Step = std::optional<std::string>;  // an error message, or nothing when the step went well

  static platform::Error fail(std::string message) {
    return platform::Error::custom(platform::ErrorKind::invalid_data, std::move(message), "terminfo expansion");
  }

  Step pop(TermValue& value) {
    if (stack_.empty()) return std::string("stack underflow");
    value = std::move(stack_.back());
    stack_.pop_back();
    return std::nullopt;
  }

  // Takes the operator letter only to name it in the message. The value is popped before its type
  // is checked, so a mismatch still uses it up, which does no harm because the error ends the
  // expansion.
  Step pop_number(char op, std::int32_t& number) {
    TermValue value;
    if (auto error = pop(value)) return error;
    if (!std::holds_alternative<std::int32_t>(value)) return std::string("%") + op + " needs a number, not a string";
    number = std::get<std::int32_t>(value);
    return std::nullopt;
  }

  Step pop_string(char op, std::string& text) {
    TermValue value;
    if (auto error = pop(value)) return error;
    if (!std::holds_alternative<std::string>(value)) return std::string("%") + op + " needs a string, not a number";
    text = std::move(std::get<std::string>(value));
    return std::nullopt;
  }

  void push(std::int32_t number) { stack_.emplace_back(number); }

  Step escape(char c) {
    switch (c) {
      case '%': out_ += '%'; return std::nullopt;
      case 'c': {
        std::int32_t number = 0;
        if (auto error = pop_number(c, number)) return error;
        // Keeps the low 8 bits, so the number 0 emits a NUL byte and 256 does the same.
        out_ += static_cast<char>(static_cast<unsigned char>(number));
        return std::nullopt;
      }
      case 's': case 'd': case 'o': case 'x': case 'X': {
        Format format;
        format.conversion = c;
        return print(format);
      }
      case ':': case '#': case ' ': case '.':
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        // This character belongs to the format itself, a flag, a digit, the dot or the colon, so
        // it is given back for formatted() to read.
        --pos_;
        return formatted();
      case 'p': {
        if (pos_ >= text_.size() || text_[pos_] < '1' || text_[pos_] > '9') return std::string("%p needs a digit 1 to 9");
        stack_.push_back(params_[static_cast<std::size_t>(text_[pos_++] - '1')]);
        return std::nullopt;
      }
      case 'P': case 'g': return variable(c);
      case '\'': {
        // pos_ never exceeds the size, so the subtraction cannot wrap. Two bytes must remain, the
        // character and its closing quote; the character may itself be a quote or a '%'.
        if (text_.size() - pos_ < 2 || text_[pos_ + 1] != '\'') return std::string("unterminated character constant");
        push(static_cast<unsigned char>(text_[pos_]));
        pos_ += 2;
        return std::nullopt;
      }
      case '{': return constant();
      case 'l': {
        std::string text;
        if (auto error = pop_string(c, text)) return error;
        push(static_cast<std::int32_t>(text.size()));
        return std::nullopt;
      }
      case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
      case '=': case '>': case '<': case 'A': case 'O':
        return binary(c);
      case '!': case '~': {
        std::int32_t number = 0;
        if (auto error = pop_number(c, number)) return error;
        push(c == '!' ? static_cast<std::int32_t>(number == 0) : ~number);
        return std::nullopt;
      }
      case 'i':
        // Changes the expansion's own copies, so a later %p1 or %p2 sees the new value while one
        // pushed earlier does not, and a second %i adds 1 again. The unsigned sum wraps at the top
        // of the range.
        for (std::size_t i = 0; i < 2; ++i) {
          if (auto* number = std::get_if<std::int32_t>(&params_[i])) {
            *number = static_cast<std::int32_t>(static_cast<std::uint32_t>(*number) + 1u);
          }
        }
        return std::nullopt;
      // Markers only: %t and %e do the jumping, and skip() looks for these two when it counts
      // levels.
      case '?': case ';': return std::nullopt;
      case 't': {
        std::int32_t number = 0;
        if (auto error = pop_number(c, number)) return error;
        if (number == 0) skip(true);
        return std::nullopt;
      }
      // Reached only at the end of a then-part that ran: the else-part is skipped.
      case 'e': skip(false); return std::nullopt;
      default: return std::string("unknown escape %") + c;
    }
  }

  // Moves past the part of a conditional that is not taken: to just after the %e (when `to_else`) or
  // the %; that belongs to the current level, skipping nested conditionals whole.
  void skip(bool to_else) {
    int depth = 0;
    while (pos_ < text_.size()) {
      if (text_[pos_++] != '%' || pos_ >= text_.size()) continue;
      // Taking the character after each '%' along with it keeps the second half of "%%" from
      // starting an escape of its own.
      const char c = text_[pos_++];
      if (c == '?') {
        ++depth;
      } else if (c == ';') {
        if (depth == 0) return;
        --depth;
      } else if (c == 'e' && to_else && depth == 0) {
        return;
      } else if (c == '\'') {
        // A character constant may hold a '%' that must not start an escape.
        pos_ = std::min(pos_ + 2, text_.size());
      }
    }
  }

  Step variable(char op) {
    if (pos_ >= text_.size()) return std::string("%") + op + " needs a variable name";
    const char name = text_[pos_++];
    TermValue* slot = nullptr;
    if (name >= 'a' && name <= 'z') {
      slot = &vars_.dynamic_vars[static_cast<std::size_t>(name - 'a')];
    } else if (name >= 'A' && name <= 'Z') {
      slot = &vars_.static_vars[static_cast<std::size_t>(name - 'A')];
    } else {
      return std::string("%") + op + " needs a variable name a-z or A-Z";
    }
    if (op == 'g') {
      stack_.push_back(*slot);
      return std::nullopt;
    }
    // With an empty stack the pop fails before it writes, so the variable keeps its old value.
    return pop(*slot);
  }

  Step constant() {
    std::uint64_t value = 0;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      value = value * 10 + static_cast<std::uint64_t>(text_[pos_++] - '0');
      // Checked after each digit, so the 64-bit value cannot overflow however long the constant
      // is. Signs are not digits and make it malformed; a capability gets -1 as %{0}%{1}%-.
      if (value > 0x7FFFFFFFu) return std::string("integer constant out of range");
    }
    if (pos_ == start || pos_ >= text_.size() || text_[pos_] != '}') return std::string("malformed integer constant");
    ++pos_;
    push(static_cast<std::int32_t>(value));
    return std::nullopt;
  }

  Step binary(char op) {
    std::int32_t right = 0;
    std::int32_t left = 0;
    // The right operand was pushed last and so comes off first: %p1%p2%- with 10 and 3 computes 10
    // - 3.
    if (auto error = pop_number(op, right)) return error;
    if (auto error = pop_number(op, left)) return error;
    // Unsigned arithmetic wraps instead of overflowing.
    const auto a = static_cast<std::uint32_t>(left);
    const auto b = static_cast<std::uint32_t>(right);
    std::int32_t result = 0;
    switch (op) {
      case '+': result = static_cast<std::int32_t>(a + b); break;
      case '-': result = static_cast<std::int32_t>(a - b); break;
      case '*': result = static_cast<std::int32_t>(a * b); break;
      case '/': case 'm':
        if (right == 0) return std::string("division by zero");
        if (right == -1) {
          // The one quotient that does not fit: INT_MIN / -1 wraps to INT_MIN, and the remainder is 0.
          result = op == '/' ? static_cast<std::int32_t>(0u - a) : 0;
        } else {
          result = op == '/' ? left / right : left % right;
        }
        break;
      case '&': result = left & right; break;
      case '|': result = left | right; break;
      case '^': result = left ^ right; break;
      case '=': result = left == right; break;
      case '>': result = left > right; break;
      case '<': result = left < right; break;
      case 'A': result = left != 0 && right != 0; break;
      case 'O': result = left != 0 || right != 0; break;
    }
    push(result);
    return std::nullopt;
  }

  // Reads zero or more digits; none gives 0, which as a width means no padding. The limit is
  // tested per digit, before the number can overflow or reach an allocation.
  Step read_field(std::size_t& field) {
    field = 0;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      field = field * 10 + static_cast<std::size_t>(text_[pos_++] - '0');
      if (field > kMaxFieldWidth) return std::string("format width or precision too large");
    }
    return std::nullopt;
  }

  Step formatted() {
    Format format;
    // The colon lets a format begin with - or +, since %- and %+ directly after the percent sign
    // are the arithmetic operators.
    if (text_[pos_] == ':') ++pos_;
    for (bool more = true; more && pos_ < text_.size();) {
      switch (text_[pos_]) {
        case '-': format.left = true; break;
        case '+': format.plus = true; break;
        case '#': format.alternate = true; break;
        case ' ': format.space = true; break;
        case '0': format.zero = true; break;
        // This continue belongs to the loop, so it bypasses the ++pos_ below and leaves the first
        // non-flag character for the width.
        default: more = false; continue;
      }
      ++pos_;
    }
    if (auto error = read_field(format.width)) return error;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      std::size_t precision = 0;
      if (auto error = read_field(precision)) return error;
      format.precision = precision;
    }
    if (pos_ >= text_.size()) return std::string("the string ends inside a format");
    format.conversion = text_[pos_++];
    switch (format.conversion) {
      case 'd': case 'o': case 'x': case 'X': case 's': return print(format);
      default: return std::string("unknown format conversion %") + format.conversion;
    }
  }

  // The conversion decides which type must be on the stack: s takes only a string, the others only
  // a number, with no conversion between them.
  Step print(const Format& format) {
    if (format.conversion == 's') {
      std::string text;
      if (auto error = pop_string('s', text)) return error;
      out_ += format_string(format, text);
      return std::nullopt;
    }
    std::int32_t number = 0;
    if (auto error = pop_number(format.conversion, number)) return error;
    out_ += format_number(format, number);
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::array<TermValue, 9> params_;
  TermVariables& vars_;
  // Values still here when the text ends are discarded without an error.
  std::vector<TermValue> stack_;
  std::string out_;
};

}  // namespace

// Only vars carries anything from one call to the next. Variables are written as the escapes run,
// so a static one set before a failing escape keeps its new value.
platform::Result<std::string> expand_capability(std::string_view capability, std::span<const TermValue> params,
                                                TermVariables& vars) {
  return Expander(capability, params, vars).run();
}

}  // namespace harness
