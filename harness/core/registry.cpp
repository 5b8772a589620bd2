#include "harness/core/registry.hpp"

#include <algorithm>
#include <tuple>
#include <type_traits>
#include <vector>

#include "harness/core/show.hpp"

namespace harness {
namespace {

// Registration runs during static initialisation, in an order the linker picks; the list is built on
// first use so that it exists before the first register_case reaches it. Never destroyed: freeing every
// case at exit would only cost a program of many cases time at each of its ends.
struct Registry {
  std::vector<TestDescriptor> cases;
  std::vector<std::string> files;     // parallel to `cases`
  std::vector<std::uint64_t> orders;  // parallel to `cases` until sorted: each one's place among all registrations
  bool sorted = false;
};

Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

// The marked cases, the last registered first, and the count of all registrations so far. Constant
// initialised: markers in units initialised before this one find them ready.
constinit const MarkedCase* g_last_marked = nullptr;
constinit std::uint64_t g_registrations = 0;
constinit bool g_read = false;

static_assert(std::is_trivially_destructible_v<MarkedCase>);

// Fills `desc` (a fresh one) with the marker's case; `source_path` is the registry's path of its file.
void describe(const MarkedCase& marked, const std::string& source_path, TestDescriptor& desc) {
  desc.name = marked.name;
  desc.source_path = source_path;
  desc.start_line = desc.end_line = marked.where.line();
  desc.start_col = marked.where.column() + marked.name_offset;
  desc.end_col = desc.start_col + desc.name.size();
  desc.test_kind = TestKind::unit;
  if (marked.test) {
    desc.test_fn = marked.test;
  } else {
    desc.test_fn = marked.bench;
  }
  marked.configure(desc);
}

}  // namespace

void register_marked_case(MarkedCase& marked) noexcept {
  if (g_read) return;
  marked.previous = g_last_marked;
  marked.order = g_registrations++;
  g_last_marked = &marked;
}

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
  r.orders.push_back(g_registrations++);
}

std::span<const TestDescriptor> registered_cases() {
  Registry& r = registry();
  if (!r.sorted) {
    g_read = true;
    // Every case by name, cases of one name in the order they were registered; the files follow
    // their cases. A marked case's descriptor is made here, once, in its place.
    struct Entry {
      std::string_view name;
      std::uint64_t order;
      std::size_t index;            // into r.cases, for a case registered whole
      const MarkedCase* marked;     // or the marker's case
    };
    std::vector<Entry> entries;
    entries.reserve(r.cases.size() + static_cast<std::size_t>(g_registrations));
    for (std::size_t k = 0; k < r.cases.size(); ++k) entries.push_back({r.cases[k].name, r.orders[k], k, nullptr});
    for (const MarkedCase* m = g_last_marked; m != nullptr; m = m->previous) entries.push_back({m->name, m->order, 0, m});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return std::tie(a.name, a.order) < std::tie(b.name, b.order); });
    std::vector<TestDescriptor> cases;
    std::vector<std::string> files;
    cases.reserve(entries.size());
    files.reserve(entries.size());
    // The cases of one file name it by one pointer, mostly one after another: its path is made once.
    const char* path_of = nullptr;
    std::string path;
    for (const Entry& entry : entries) {
      if (entry.marked) {
        const char* file = entry.marked->where.file_name();
        if (file != path_of) {
          path = registry_source_path(file);
          path_of = file;
        }
        describe(*entry.marked, path, cases.emplace_back());
        files.emplace_back(file);
      } else {
        cases.push_back(std::move(r.cases[entry.index]));
        files.push_back(std::move(r.files[entry.index]));
      }
    }
    r.cases = std::move(cases);
    r.files = std::move(files);
    r.orders.clear();
    r.orders.shrink_to_fit();
    r.sorted = true;
  }
  return r.cases;
}

std::span<const std::string> registered_case_files() {
  (void)registered_cases();
  return registry().files;
}

namespace {

// Where the case `k` of `cases` is registered: FILE:LINE:COLUMN, and its row for a table's case.
std::string registered_position(std::span<const TestDescriptor> cases, std::span<const std::string> files,
                                std::size_t k) {
  const std::string& file = k < files.size() && !files[k].empty() ? files[k] : cases[k].source_path;
  std::string position =
      file + ':' + std::to_string(cases[k].start_line) + ':' + std::to_string(cases[k].start_col);
  if (cases[k].table_row) position += " (row " + std::to_string(*cases[k].table_row) + ")";
  return position;
}

}  // namespace

std::string duplicate_case_report(std::span<const TestDescriptor> cases, std::span<const std::string> files) {
  const std::string twin = duplicate_case_name(cases);
  if (twin.empty()) return {};
  std::string report = "`" + twin + "` is registered";
  bool first = true;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    if (cases[k].name != twin) continue;
    report += first ? " at " : " and at ";
    report += registered_position(cases, files, k);
    first = false;
  }
  return report;
}

bool has_control_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080-U+009F are C2 80 - C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::string unfit_case_name_report(std::span<const TestDescriptor> cases, std::span<const std::string> files) {
  for (std::size_t k = 0; k < cases.size(); ++k) {
    if (has_control_character(cases[k].name)) {
      return quote_for_message(cases[k].name) + " at " + registered_position(cases, files, k);
    }
  }
  return {};
}

std::string duplicate_case_name(std::span<const TestDescriptor> cases) {
  const auto by_name = [](const TestDescriptor& a, const TestDescriptor& b) { return a.name < b.name; };
  // The registry's own list is sorted already: a name given twice stands next to itself.
  if (std::is_sorted(cases.begin(), cases.end(), by_name)) {
    const auto twin = std::adjacent_find(cases.begin(), cases.end(),
                                         [](const TestDescriptor& a, const TestDescriptor& b) { return a.name == b.name; });
    return twin == cases.end() ? std::string() : twin->name;
  }
  std::vector<std::string_view> names;
  names.reserve(cases.size());
  for (const auto& desc : cases) names.push_back(desc.name);
  std::sort(names.begin(), names.end());
  const auto twin = std::adjacent_find(names.begin(), names.end());
  return twin == names.end() ? std::string() : std::string(*twin);
}

}  // namespace harness
