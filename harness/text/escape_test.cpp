// Escaping for JSON strings, XML attributes and CDATA.

#include "harness/text/escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace harness {
namespace {

using namespace std::string_literals;

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(JsonEscape, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\dir\\file", "C:\\\\dir\\\\file"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {"\x1b[31m", "\\u001b[31m"},
      {"\x7f", "\\u007f"},
      {"\x01\x1f", "\\u0001\\u001f"},
      {"a\0b"s, "a\\u0000b"},
      {"\x0b", "\\u000b"},
      // UTF-8 passes through; each invalid sequence becomes U+FFFD, which strict readers take.
      {"h\xC3\xA9", "h\xC3\xA9"},
      {"\xFF", kReplacement},
      {"a\xC3\n\xE2\x82", "a" + kReplacement + "\\n" + kReplacement},
      {"/ ' <", "/ ' <"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(json_escape(in), out) << in;
}

TEST(XmlAttributeEscape, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a&b", "a&amp;b"},
      {"<tag>", "&lt;tag>"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"two\nlines", "two&#xA;lines"},
      // White space a reader would normalise goes out as references.
      {"'single' \t\r", "'single' &#x9;&#xD;"},
      {"red\r\nline2", "red&#xD;&#xA;line2"},
      {"&amp;", "&amp;amp;"},
      // Characters XML cannot carry become U+FFFD.
      {"esc \x1b[31m", "esc " + kReplacement + "[31m"},
      {"bad \xFF", "bad " + kReplacement},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(xml_attribute_escape(in), out) << in;
}

TEST(CdataOf, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "<![CDATA[abc]]>"},
      {"a\nb", "<![CDATA[a]]>&#xA;<![CDATA[b]]>"},
      {"x\n", "<![CDATA[x]]>&#xA;"},
      {"abc\n", "<![CDATA[abc]]>&#xA;"},
      {"\nx", "&#xA;<![CDATA[x]]>"},
      {"\n", "&#xA;"},
      {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
      {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {"]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
      {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
      {"]]\n", "<![CDATA[]]]]>&#xA;"},
      // Carriage returns go out as references between sections, as line feeds do; tabs stay inside.
      {"red\r\nline2", "<![CDATA[red]]>&#xD;&#xA;<![CDATA[line2]]>"},
      {"\r", "&#xD;"},
      {"a\rb\tc\r", "<![CDATA[a]]>&#xD;<![CDATA[b\tc]]>&#xD;"},
      {"]]\r>", "<![CDATA[]]]]>&#xD;<![CDATA[>]]>"},
      {"bad \xFF", "<![CDATA[bad " + kReplacement + "]]>"},
      {std::string("\x1b[32mok\x1b[0m nul\0 \xEF\xBF\xBE \xEF\xBF\xBD", 24),
       "<![CDATA[" + kReplacement + "[32mok" + kReplacement + "[0m nul" + kReplacement + " " + kReplacement +
           " " + kReplacement + "]]>"},
      // Text that itself holds a section start keeps it, also right before a line feed or at the end.
      {"<![CDATA[\n", "<![CDATA[<![CDATA[]]>&#xA;"},
      {"<![CDATA[", "<![CDATA[<![CDATA[]]>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cdata_of(in), out) << in;
}

}  // namespace
}  // namespace harness
