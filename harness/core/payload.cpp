/*
 * Turns a caught exception into something a report can print. Two functions rethrow the
 * std::exception_ptr and let the order of their catch clauses pick the case, so a handler for a
 * narrower type has to stand ahead of the broader ones. report_caught_failure inspects first and
 * derives message and place from the resulting CaughtPayload; raise_explained_exception instead
 * turns the exception into a Panic that is already reported.
 */
#include "harness/core/payload.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "harness/core/show.hpp"
#include "harness/core/skip.hpp"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define HARNESS_HAVE_CXXABI 1
#endif

namespace harness {
namespace {

// A type's name as its source spells it where the runtime can demangle it, else as the runtime names it.
std::string type_name_of(const std::type_info& type) {
#ifdef HARNESS_HAVE_CXXABI
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so the owner must release it with std::free
  // rather than delete.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  if (status == 0 && demangled) return demangled.get();
#endif
  return type.name();
}

// The type of the exception being handled; called inside a catch (...) block.
std::string current_exception_type_name() {
#ifdef HARNESS_HAVE_CXXABI
  const std::type_info* type = abi::__cxa_current_exception_type();
  // The runtime gives null for an exception foreign to C++, which has no type_info to name.
  if (type == nullptr) return "unknown type";
  return type_name_of(*type);
#else
  return "unknown type";
#endif
}

}  // namespace

CaughtPayload inspect_exception(std::exception_ptr error) noexcept {
  CaughtPayload payload;
  try {
    // The inner try sorts the exception; the outer one catches what a handler itself throws, such
    // as std::bad_alloc while copying the text, which would otherwise leave this noexcept function
    // and terminate the program.
    try {
      std::rethrow_exception(error);
    } catch (const Panic& panic) {
      payload.text = panic.message();
      payload.is_panic = true;
      payload.panic_where = PanicLocation{panic.where().file_name(), panic.where().line(), panic.where().column()};
    } catch (const CaseSkipped& skipped) {
      // Only a case's own thread ends a case; a skip anywhere else is a mistake the report must name.
      payload.text = "harness::skip(" + quote_for_message(skipped.reason()) +
                     ") was called where it cannot end a case (outside the case's own thread, or while a "
                     "failure unwinds)";
      payload.skip_where =
          PanicLocation{skipped.where().file_name(), skipped.where().line(), skipped.where().column()};
    } catch (const std::string& text) {
      payload.text = text;
    } catch (const char* text) {
      if (text != nullptr) {
        payload.text = text;
      } else {
        // A null pointer cannot become a std::string, so text stays unset and report_message falls
        // back to the placeholder.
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

std::string describe_exception(std::exception_ptr error) noexcept {
  try {
    try {
      std::rethrow_exception(error);
    } catch (const std::string& text) {
      return text;
    } catch (const char* text) {
      return text != nullptr ? std::string(text) : std::string("an exception of type const char*");
    } catch (const std::exception& exception) {
      // typeid on a reference to a polymorphic type gives the dynamic type: a std::runtime_error
      // holding "disk full" reads "std::runtime_error: disk full" once demangled.
      return type_name_of(typeid(exception)) + ": " + exception.what();
    } catch (...) {
      return "an exception of type " + current_exception_type_name();
    }
  } catch (...) {
    return "an exception (its description ran out of memory)";
  }
}

namespace {
std::atomic<bool> g_explained_exceptions{false};
}  // namespace

void set_explained_exceptions(bool on) { g_explained_exceptions.store(on); }
bool explained_exceptions() { return g_explained_exceptions.load(); }

void raise_explained_exception(std::exception_ptr error, std::source_location where, std::size_t name_offset) {
  std::string message = describe_exception(std::move(error));
  // Written before the throw because report_caught_failure writes nothing for a Panic. With the
  // marker at column 5 and name_offset 10 the report points at column 15, while the Panic keeps
  // the marker's own position.
  write_panic_report(message, PanicLocation{where.file_name(), where.line(), where.column() + name_offset});
  throw Panic(std::move(message), where);
}

// The view may point into payload.text, so the payload must outlive it.
std::string_view report_message(const CaughtPayload& payload) {
  return payload.text ? std::string_view(*payload.text) : kNonTextPayload;
}

PanicLocation report_location(const CaughtPayload& payload) {
  if (payload.is_panic) return payload.panic_where;
  return payload.skip_where ? *payload.skip_where : fallback_location();
}

CaughtPayload report_caught_failure(std::exception_ptr error) noexcept {
  CaughtPayload payload = inspect_exception(std::move(error));
  if (!payload.is_panic) write_panic_report(report_message(payload), report_location(payload));
  return payload;
}

}  // namespace harness
