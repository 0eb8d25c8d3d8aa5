// Code page 437, the door's character set, and Unicode: the glyphs the sysop's terminal shows
// for the door's bytes (box drawing included), and the bytes that typed characters stand for.
#pragma once

#include <cstdint>
#include <string>

namespace zorvane::platform {

// The glyph a byte shows on the PC's screen (0 shows as a blank, control codes as their symbols).
char32_t cp437_glyph(std::uint8_t byte);
// The byte 128..255 whose glyph is `c`; -1 when code page 437 has none (ASCII is not looked up).
int cp437_byte(char32_t c);
// Appends `c` encoded as UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace zorvane::platform
