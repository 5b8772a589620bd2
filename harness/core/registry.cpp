#include "harness/core/registry.hpp"

#include <algorithm>
#include <vector>

namespace harness {
namespace {

// Registration runs during static initialisation, in an order the linker picks; the list is built on
// first use so that it exists before the first marker reaches it.
struct Registry {
  std::vector<TestDescriptor> cases;
  bool sorted = false;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

std::string registry_source_path(std::string_view file) {
  std::string path(file);
  std::replace(path.begin(), path.end(), '/', '\\');
  const std::size_t last = path.find_last_of('\\');
  const std::size_t name_start = last == std::string::npos ? 0 : last + 1;
  const std::size_t dot = path.find_last_of('.');
  // A leading dot names a hidden file, not an extension.
  if (dot != std::string::npos && dot > name_start) path.erase(dot);
  return path;
}

void register_case(TestDescriptor desc) {
  Registry& r = registry();
  if (r.sorted) return;
  r.cases.push_back(std::move(desc));
}

std::span<const TestDescriptor> registered_cases() {
  Registry& r = registry();
  if (!r.sorted) {
    std::stable_sort(r.cases.begin(), r.cases.end(),
                     [](const TestDescriptor& a, const TestDescriptor& b) { return a.name < b.name; });
    r.sorted = true;
  }
  return r.cases;
}

std::string duplicate_case_name(std::span<const TestDescriptor> cases) {
  std::vector<std::string_view> names;
  names.reserve(cases.size());
  for (const auto& desc : cases) names.push_back(desc.name);
  std::sort(names.begin(), names.end());
  const auto twin = std::adjacent_find(names.begin(), names.end());
  return twin == names.end() ? std::string() : std::string(*twin);
}

}  // namespace harness
