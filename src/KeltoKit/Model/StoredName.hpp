#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "KeltoKit/Coding/Decoder.hpp"

// Text of a project that names a file or a thing the engine looks up: a
// picture's path, a frame, an element's id. The system reads a path only up
// to its first NUL, so "shot\u0000.png" would open "shot", and no file name
// nor lookup can use a control character; such text is refused where it is
// read, so a hand-edited project.json, a tool's argument and a look's patch
// all fail alike, naming the field.
namespace kelto::StoredName {

// What the text is, as the refusal names it.
enum class Kind { path, elementID };

// The string of `decoder`, refused at its coding path when it holds a
// control character (C0, DEL, C1).
std::string decode(const Decoder& decoder, Kind kind);

// The member `key` of `object`, read so; absent when missing or null.
std::optional<std::string> optional(const Decoder& object, const std::string& key, Kind kind);

// Whether `decode` would refuse the text.
bool holdsControl(std::string_view text);

// The text with each control character written as "-": the name under which
// a file whose own name holds one is brought into a package.
std::string withoutControls(std::string_view text);

}  // namespace kelto::StoredName
