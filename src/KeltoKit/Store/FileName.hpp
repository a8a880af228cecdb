#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The rule that an id or locale code must pass before it becomes one file or
// folder name: renders, exports and captures are named after slides, looks
// and locales.
namespace kelto::FileName {

// The most user-perceived characters one name may have.
inline constexpr std::size_t maximumCharacters = 128;
// The longest name one Linux file system entry may have.
inline constexpr std::size_t maximumBytes = 255;

// True when the text can be used as a single path component.
bool isSafeComponent(std::string_view text);

// True when the text is no longer than one name may be, as isSafeComponent
// allows. Names that are shown rather than made into files (an app's, a
// look's) are held to it too, so that no list, title or log line is flooded
// by one.
bool isWithinLength(std::string_view text);

// Why `text` is too long for isWithinLength, or nothing, written to follow
// "name is invalid: ".
std::optional<std::string> lengthRefusal(std::string_view text);

// Throws KeltoError::invalid naming the kind of value ("Slide id", "Locale",
// …) unless `isSafeComponent(value)`.
void check(std::string_view value, std::string_view kind);

// The same check, failing with the same message also when the longest file
// name that will be made of the value (a number, an extension or a temporary
// suffix added) is over the 255 bytes one name may have: an id that passes
// alone could still fail half-way through a write.
void check(std::string_view value, std::string_view kind, std::size_t longestNameBytes);

// Throws KeltoError::invalid unless `folder` lies inside `root` once symbolic
// links are resolved (as far as either exists). Files named by Kelto itself,
// such as renders/<slide>-<target>-<locale>.png, go into a folder of the
// package; a link there must not carry them elsewhere.
void checkInside(const std::filesystem::path& folder, const std::filesystem::path& root);

// `root`/`name` (a fixed folder of the package, such as "renders"), checked
// with checkInside.
std::filesystem::path folderInside(const std::filesystem::path& root, std::string_view name);

}  // namespace kelto::FileName
