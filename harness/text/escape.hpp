#pragma once
// Escaping of text for the machine-readable documents: JSON strings and XML 1.0 text, attributes and
// CDATA. Shared by the report forms and by anything else that writes such documents.

#include <string>
#include <string_view>

namespace harness {

// `text` escaped for a JSON string, byte by byte: quote, backslash and the control bytes 0x00-0x1F and
// 0x7F are escaped (short forms \b \t \n \f \r where they exist, else \u00xx in lowercase hex); every
// other byte, UTF-8 included, is copied. Text that is not UTF-8 is first decoded with U+FFFD in place
// of each invalid sequence (decode_lossy), so that the string is one any JSON reader takes.
std::string json_escape(std::string_view text);

// `bytes` as text an XML 1.0 document can hold: decoded as UTF-8 (invalid sequences become U+FFFD),
// and each character XML cannot carry at all (control characters other than tab, line feed and
// carriage return; U+FFFE, U+FFFF) replaced by U+FFFD, so that a coloured or binary output cannot make
// the whole document unreadable.
std::string xml_chars(std::string_view bytes);

// `text` for an attribute value, after xml_chars: "&" "<" and the double quote as entities; tab, line
// feed and carriage return as "&#x9;", "&#xA;" and "&#xD;", so that a reader gives them back unchanged
// rather than as spaces.
std::string xml_attribute_escape(std::string_view text);

// Captured output as CDATA that keeps the document on one line and reads back unchanged: made into XML
// text by xml_chars, split into sections where "]]>" or "<?" would end or disturb one, each line feed
// and carriage return written as "&#xA;" and "&#xD;" between sections (a reader would turn a raw
// carriage return into a line feed), and no empty section written. "a\nb" gives
// "<![CDATA[a]]>&#xA;<![CDATA[b]]>"; "x\r\n" gives "<![CDATA[x]]>&#xD;&#xA;".
std::string cdata_of(std::string_view output);

}  // namespace harness
