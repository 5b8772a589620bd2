#pragma once
// A value or the plain-English reason it could not be produced.

#include <string>
#include <utility>
#include <variant>

namespace tav {

// Failure reason carried by a `Result`; the caller adds the diagnostic token in front.
struct Problem {
  std::string reason;
};

// Either a value or a `Problem`. Accessing the wrong alternative throws std::bad_variant_access.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Problem problem) : v_(std::move(problem)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& reason() const { return std::get<1>(v_).reason; }

 private:
  std::variant<T, Problem> v_;
};

}  // namespace tav
