#pragma once
// A check over any expression that explains itself when it fails:
//
//   HARNESS_CHECK(listed.size() == 3);   // or CHECK(...) unless HARNESS_NO_SHORT_MARKERS is defined
//
// fails with the expression's text and both sides of the comparison:
//
//   check failed: listed.size() == 3
//     left:  2
//     right: 3
//
// The macro captures the expression's first operand with `<=`, which binds looser than arithmetic
// and tighter than `==` and `!=` (and, grouping from the left, takes the first operand of `<` and `>`),
// so `Decomposer{} <= a + 1 == b` becomes (captured a + 1) == b, and the comparison operator of the
// captured side records both values before it compares them. An expression without a comparison
// is checked for truth. `&&` and `||` are refused at compile time: put the comparisons in checks of
// their own, or the whole expression in parentheses (then only its truth is shown).

#include <concepts>
#include <cstddef>
#include <optional>
#include <ostream>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "harness/core/show.hpp"

namespace harness {

// How a check shows a value: texts quoted (see quote_for_message), characters in single quotes, booleans as
// true and false, numbers in decimal, pointers as nullptr or an address, enumerations by their number, optionals as their value or
// "nullopt", ranges as {a, b, c}, and anything else that can be written to a std::ostream as it
// writes itself; a value of any other type shows as "(no text form)".
template <class T>
std::string show_value(const T& value);

namespace detail {

std::string show_char(char32_t c);
std::string show_integer(long long value);
std::string show_unsigned(unsigned long long value);
std::string show_floating(double value);

template <class T>
concept TextLike = std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, std::nullptr_t>;

template <class T>
concept Streamable = requires(std::ostream& out, const T& value) { out << value; };

template <class T>
concept Range = requires(const T& value) {
  value.begin();
  value.end();
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace detail

template <class T>
std::string show_value(const T& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    return "nullptr";
  } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char8_t>) {
    return detail::show_char(static_cast<unsigned char>(value));
  } else if constexpr (detail::TextLike<U>) {
    if constexpr (std::is_pointer_v<U>) {
      if (value == nullptr) return "nullptr";
    }
    return quote_for_message(std::string_view(value));
  } else if constexpr (std::is_pointer_v<U>) {
    if (value == nullptr) return "nullptr";
    std::ostringstream out;
    out << static_cast<const void*>(value);
    return out.str();
  } else if constexpr (std::is_enum_v<U>) {
    return show_value(static_cast<std::underlying_type_t<U>>(value));
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    return detail::show_integer(value);
  } else if constexpr (std::is_integral_v<U>) {
    return detail::show_unsigned(value);
  } else if constexpr (std::is_floating_point_v<U>) {
    return detail::show_floating(static_cast<double>(value));
  } else if constexpr (detail::IsOptional<U>::value) {
    return value ? show_value(*value) : std::string("nullopt");
  } else if constexpr (detail::Streamable<U>) {
    std::ostringstream out;
    out << value;
    return out.str();
  } else if constexpr (detail::Range<U>) {
    std::string out = "{";
    std::size_t shown = 0;
    for (const auto& item : value) {
      if (shown == 32) {
        out += ", ...";
        break;
      }
      if (shown++ != 0) out += ", ";
      out += show_value(item);
    }
    return out + "}";
  } else {
    return "(no text form)";
  }
}

namespace detail {

// Raises the failure of a check: "check failed: " and the expression's text, then, when given, the
// two sides (a line diff beneath them when both are texts of several lines) or the one value.
[[noreturn]] void fail_check(std::string_view expression, std::string_view op, const std::string* left,
                             const std::string* right, std::string_view left_text, std::string_view right_text,
                             bool texts, std::source_location where);

template <class T>
std::string_view as_text_or_empty(const T& value) {
  if constexpr (TextLike<std::remove_cvref_t<T>>) {
    return std::string_view(value);
  } else {
    (void)value;
    return {};
  }
}

// A comparison, evaluated, with its two sides kept for the message.
template <class L, class R>
struct BinaryExpr {
  const L& left;
  const R& right;
  std::string_view op;
  bool result;

  template <class T>
  friend BinaryExpr operator&&(BinaryExpr, const T&) {
    static_assert(sizeof(T) == 0, "a check takes one comparison: split `a && b` into two checks, or parenthesise it");
  }
  template <class T>
  friend BinaryExpr operator||(BinaryExpr, const T&) {
    static_assert(sizeof(T) == 0, "a check takes one comparison: parenthesise `a || b`");
  }
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif

// The expression's first operand, captured; its comparison operators capture the second.
template <class L>
struct ExprLhs {
  const L& value;

  template <class R>
  BinaryExpr<L, R> operator==(const R& rhs) const { return {value, rhs, "==", static_cast<bool>(value == rhs)}; }
  template <class R>
  BinaryExpr<L, R> operator!=(const R& rhs) const { return {value, rhs, "!=", static_cast<bool>(value != rhs)}; }
  template <class R>
  BinaryExpr<L, R> operator<(const R& rhs) const { return {value, rhs, "<", static_cast<bool>(value < rhs)}; }
  template <class R>
  BinaryExpr<L, R> operator<=(const R& rhs) const { return {value, rhs, "<=", static_cast<bool>(value <= rhs)}; }
  template <class R>
  BinaryExpr<L, R> operator>(const R& rhs) const { return {value, rhs, ">", static_cast<bool>(value > rhs)}; }
  template <class R>
  BinaryExpr<L, R> operator>=(const R& rhs) const { return {value, rhs, ">=", static_cast<bool>(value >= rhs)}; }

  template <class T>
  friend ExprLhs operator&&(ExprLhs, const T&) {
    static_assert(sizeof(T) == 0, "a check takes one comparison: split `a && b` into two checks, or parenthesise it");
  }
  template <class T>
  friend ExprLhs operator||(ExprLhs, const T&) {
    static_assert(sizeof(T) == 0, "a check takes one comparison: parenthesise `a || b`");
  }
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

struct Decomposer {
  template <class T>
  ExprLhs<T> operator<=(const T& value) const {
    return {value};
  }
};

template <class L, class R>
void check(const BinaryExpr<L, R>& expr, std::string_view text, std::source_location where) {
  if (expr.result) return;
  const std::string left = show_value(expr.left);
  const std::string right = show_value(expr.right);
  constexpr bool texts = TextLike<std::remove_cvref_t<L>> && TextLike<std::remove_cvref_t<R>>;
  fail_check(text, expr.op, &left, &right, as_text_or_empty(expr.left), as_text_or_empty(expr.right), texts, where);
}

template <class T>
void check(const ExprLhs<T>& expr, std::string_view text, std::source_location where) {
  if (static_cast<bool>(expr.value)) return;
  if constexpr (std::is_same_v<std::remove_cvref_t<T>, bool>) {
    fail_check(text, {}, nullptr, nullptr, {}, {}, false, where);
  } else {
    const std::string value = show_value(expr.value);
    fail_check(text, {}, &value, nullptr, {}, {}, false, where);
  }
}

}  // namespace detail
}  // namespace harness

// `Decomposer{} <= a == b` is the capture, not a mistake: the compiler's hint to parenthesise it is
// silenced for the check's own expansion.
#if defined(__GNUC__)
#define HARNESS_DETAIL_CHECK_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wparentheses\"")
#define HARNESS_DETAIL_CHECK_END _Pragma("GCC diagnostic pop")
#else
#define HARNESS_DETAIL_CHECK_BEGIN
#define HARNESS_DETAIL_CHECK_END
#endif

// Checks the expression; a false one raises a failure that shows the expression and its values.
#define HARNESS_CHECK(...)                                                                        \
  do {                                                                                            \
    HARNESS_DETAIL_CHECK_BEGIN                                                                    \
    ::harness::detail::check(::harness::detail::Decomposer{} <= __VA_ARGS__, #__VA_ARGS__,         \
                             ::std::source_location::current());                                  \
    HARNESS_DETAIL_CHECK_END                                                                      \
  } while (false)

#ifndef HARNESS_NO_SHORT_MARKERS
#define CHECK(...) HARNESS_CHECK(__VA_ARGS__)
#endif
