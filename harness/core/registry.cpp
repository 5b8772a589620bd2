#include "harness/core/registry.hpp"

#include <algorithm>
#include <vector>

namespace harness {
namespace {

// Registration runs during static initialisation, in an order the linker picks; the list is built on
// first use so that it exists before the first marker reaches it.
struct Registry {
  std::vector<TestDescriptor> cases;
  std::vector<std::string> files;  // parallel to `cases`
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

void register_case(TestDescriptor desc, std::string_view file) {
  Registry& r = registry();
  if (r.sorted) return;
  r.cases.push_back(std::move(desc));
  r.files.emplace_back(file);
}

std::span<const TestDescriptor> registered_cases() {
  Registry& r = registry();
  if (!r.sorted) {
    // The files follow their cases, so the order is taken once and applied to both lists.
    std::vector<std::size_t> order(r.cases.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return r.cases[a].name < r.cases[b].name; });
    std::vector<TestDescriptor> cases;
    std::vector<std::string> files;
    cases.reserve(order.size());
    files.reserve(order.size());
    for (std::size_t k : order) {
      cases.push_back(std::move(r.cases[k]));
      files.push_back(std::move(r.files[k]));
    }
    r.cases = std::move(cases);
    r.files = std::move(files);
    r.sorted = true;
  }
  return r.cases;
}

std::span<const std::string> registered_case_files() {
  (void)registered_cases();
  return registry().files;
}

std::string duplicate_case_report(std::span<const TestDescriptor> cases, std::span<const std::string> files) {
  const std::string twin = duplicate_case_name(cases);
  if (twin.empty()) return {};
  std::string report = "`" + twin + "` is registered";
  bool first = true;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    if (cases[k].name != twin) continue;
    const std::string& file = k < files.size() && !files[k].empty() ? files[k] : cases[k].source_path;
    report += first ? " at " : " and at ";
    report += file + ':' + std::to_string(cases[k].start_line) + ':' + std::to_string(cases[k].start_col);
    first = false;
  }
  return report;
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
