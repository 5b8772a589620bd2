/*
 * Turns a command line into per-option value lists and a list of positional arguments in one
 * left-to-right pass. Each option argument is first broken into names plus at most one attached
 * value, and only then are the names recorded, with values taken from the attachment or the next
 * argument. The first error ends the call and discards what was gathered. Repeats are checked
 * after the pass, so an error met during it wins over a repeated option.
 */
#include "harness/cli/recognise.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace harness {
namespace {

// Length of the UTF-8 sequence starting at `pos`, so that a cluster names a whole character.
std::size_t char_length(std::string_view text, std::size_t pos) {
  // Plain char may be signed, so without the cast a lead byte such as 0xC3 could compare as
  // negative and count as one byte.
  auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  // A sequence cut off by the end of the text is clamped, so pos + length never passes the end.
  return std::min(length, text.size() - pos);
}

ParseError quoted(std::string_view before, std::string_view name, std::string_view after) {
  std::string message(before);
  message += '\'';
  message += name;
  message += '\'';
  message += after;
  return ParseError{std::move(message)};
}

// An option as the argument spelt it, for messages.
struct Use {
  OptionId id;
  std::string written;
};

}  // namespace

std::variant<Recognised, ParseError> recognise(std::span<const std::string> args) {
  Recognised found;
  std::size_t next = 0;
  while (next < args.size()) {
    std::string_view arg = args[next++];
    if (arg == "--") {
      for (; next < args.size(); ++next) found.positional.push_back(args[next]);
      break;
    }
    // An empty argument and a lone "-" are positional; this check also makes arg[1] below valid.
    if (arg.size() < 2 || arg.front() != '-') {
      found.positional.emplace_back(arg);
      continue;
    }

    std::vector<Use> names;
    std::optional<std::string> attached;
    if (arg[1] == '-') {
      std::string_view tail = arg.substr(2);
      auto equals = tail.find('=');
      std::string_view name = tail.substr(0, equals);
      // Splits at the first '=' only: "--skip=a=b" attaches a=b, and "--skip=" attaches an empty
      // value, which still counts as given.
      if (equals != std::string_view::npos) attached = std::string(tail.substr(equals + 1));
      // A one-character long name is a short name: "--h" is -h.
      auto id = name.size() == 1 ? find_short(name.front()) : find_long(name);
      if (!id) return quoted("Unrecognized option: ", name, "");
      names.push_back({*id, std::string(name)});
    } else {
      std::size_t pos = 1;
      while (pos < arg.size()) {
        std::size_t length = char_length(arg, pos);
        std::string_view name = arg.substr(pos, length);
        auto id = length == 1 ? find_short(name.front()) : std::nullopt;
        if (!id) return quoted("Unrecognized option: ", name, "");
        names.push_back({*id, std::string(name)});
        pos += length;
        // A value option swallows the rest of the cluster: "-Zunstable-options".
        if (option_spec(*id).arity != OptionArity::flag && pos < arg.size()) {
          attached = std::string(arg.substr(pos));
          break;
        }
      }
    }

    for (std::size_t k = 0; k < names.size(); ++k) {
      const Use& use = names[k];
      auto& uses = found.uses[static_cast<std::size_t>(use.id)];
      if (option_spec(use.id).arity == OptionArity::flag) {
        // Only the "--flag=text" form gets here, since in a cluster text is attached only after a
        // value option.
        if (k + 1 == names.size() && attached) {
          return quoted("Option ", use.written, " does not take an argument");
        }
        // The empty entry makes present() true and lets the repeat check below count flags too.
        uses.emplace_back();
      } else if (attached) {
        uses.push_back(std::move(*attached));
        attached.reset();
      } else if (next < args.size()) {
        // Taken whatever it looks like: "--skip --exact" skips names containing "--exact".
        uses.push_back(args[next++]);
      } else {
        return quoted("Argument to option ", use.written, " missing");
      }
    }
  }

  for (const OptionSpec& spec : option_table()) {
    if (spec.arity == OptionArity::repeatable) continue;
    if (found.values(spec.id).size() > 1) {
      std::string name = spec.long_name.empty() ? std::string(1, spec.short_name) : std::string(spec.long_name);
      return quoted("Option ", name, " given more than once");
    }
  }
  return found;
}

}  // namespace harness
