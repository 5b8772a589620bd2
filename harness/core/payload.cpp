#include "harness/core/payload.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define HARNESS_HAVE_CXXABI 1
#endif

namespace harness {
namespace {

// The type of the exception being handled; called inside a catch (...) block.
std::string current_exception_type_name() {
#ifdef HARNESS_HAVE_CXXABI
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "unknown type";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  if (status == 0 && demangled) return demangled.get();
  return type->name();
#else
  return "unknown type";
#endif
}

}  // namespace

CaughtPayload inspect_exception(std::exception_ptr error) noexcept {
  CaughtPayload payload;
  try {
    try {
      std::rethrow_exception(error);
    } catch (const Panic& panic) {
      payload.text = panic.message();
      payload.is_panic = true;
      payload.panic_where = PanicLocation{panic.where().file_name(), panic.where().line(), panic.where().column()};
    } catch (const std::string& text) {
      payload.text = text;
    } catch (const char* text) {
      if (text != nullptr) {
        payload.text = text;
      } else {
        payload.type_name = "const char*";
      }
    } catch (const std::exception& exception) {
      payload.text = exception.what();
    } catch (...) {
      payload.type_name = current_exception_type_name();
    }
  } catch (...) {
    // Copying the text ran out of memory: report what is left.
    payload.text.reset();
    if (payload.type_name.empty()) payload.type_name = "unknown type";
  }
  return payload;
}

std::string_view report_message(const CaughtPayload& payload) {
  return payload.text ? std::string_view(*payload.text) : kNonTextPayload;
}

CaughtPayload report_caught_failure(std::exception_ptr error) noexcept {
  CaughtPayload payload = inspect_exception(std::move(error));
  if (!payload.is_panic) write_panic_report(report_message(payload), fallback_location());
  return payload;
}

}  // namespace harness
