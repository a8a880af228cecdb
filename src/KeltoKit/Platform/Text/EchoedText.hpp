#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelto {

// How many user-perceived characters of someone else's text a message repeats:
// enough for any name one file may have (255 bytes) to be shown whole.
inline constexpr std::size_t echoedCharacters = 256;

// Text that came from outside (an id, a colour, a key, a device name) as an
// error message repeats it. Ordinary text reads as it was. A longer text is
// cut after `echoedCharacters` characters, on a character boundary, and ends
// with "…", so that a megabyte sent by mistake or in malice does not come back
// a megabyte long. Control characters (C0, DEL, C1) and the bidirectional
// formatting characters are shown as \u{…} escapes, so that the message can
// neither act on a terminal nor reorder the words around it, and bytes that
// are not UTF-8 read as U+FFFD, so that it can always be sent as JSON.
std::string echoed(std::string_view text);

// The same escapes, and U+FFFD for bytes that are not UTF-8, with nothing
// cut: for a line that must name a path in full, such as one written to a
// terminal.
std::string inertText(std::string_view text);

}  // namespace kelto
