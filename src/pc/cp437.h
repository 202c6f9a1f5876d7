// Code page 437, the PC's character set, and its Unicode equivalents.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// Unicode code point of a code-page-437 byte (0x00 is shown as a blank).
char32_t cp437_to_unicode(uint8_t c);
// The code-page-437 byte of a code point, or '?' when the page has none.
uint8_t unicode_to_cp437(char32_t u);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t u);
// A whole code-page-437 string as UTF-8.
std::string cp437_to_utf8(const std::string& s);

}  // namespace pc
