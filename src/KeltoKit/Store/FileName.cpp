#include "KeltoKit/Store/FileName.hpp"

#include <string>

#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto::FileName {
namespace {

// Judged code point by code point, not by grapheme cluster: a combining mark
// after "/" or a leading "." would otherwise hide it inside one character.
// Control characters are refused as well because ids are printed to
// terminals, where an escape sequence would act, and the bidirectional
// controls because a folder listing shows the names that hold one with
// their characters reordered, so that "a\u202Egnp.exe" reads as another name.
bool isForbidden(char32_t codePoint) {
    return codePoint == U'/' || codePoint == U'\0' || Unicode::isLineBreak(codePoint) ||
           Unicode::isControl(codePoint) || Unicode::isBidiControl(codePoint);
}

}  // namespace

bool isWithinLength(std::string_view text) {
    return text.size() <= maximumBytes && Unicode::graphemeCount(text) <= maximumCharacters;
}

std::optional<std::string> lengthRefusal(std::string_view text) {
    if (isWithinLength(text)) {
        return std::nullopt;
    }
    return "a name may have at most " + std::to_string(maximumCharacters) + " characters and " +
           std::to_string(maximumBytes) + " bytes; this one has " +
           std::to_string(Unicode::graphemeCount(text)) + " characters in " +
           std::to_string(text.size()) + " bytes: shorten it.";
}

bool isSafeComponent(std::string_view text) {
    if (text.empty() || text.size() > maximumBytes || !Unicode::isValidUTF8(text)) {
        return false;
    }
    const std::u32string codePoints = Unicode::codePoints(text);
    if (codePoints.front() == U'.') {
        return false;
    }
    for (char32_t codePoint : codePoints) {
        if (isForbidden(codePoint)) {
            return false;
        }
    }
    return Unicode::graphemeCount(text) <= maximumCharacters;
}

void check(std::string_view value, std::string_view kind) {
    check(value, kind, value.size());
}

void check(std::string_view value, std::string_view kind, std::size_t longestNameBytes) {
    if (isSafeComponent(value) && longestNameBytes <= maximumBytes) {
        return;
    }
    throw KeltoError::invalid(
        std::string(kind) + " \"" + echoed(value) +
        "\" can't be used in a file name: use letters, digits, - and _ (no /, no leading dot).");
}

void checkInside(const std::filesystem::path& folder, const std::filesystem::path& root) {
    const std::filesystem::path resolvedFolder = FileSystem::resolvedAsFarAsExists(folder);
    const std::filesystem::path resolvedRoot = FileSystem::resolvedAsFarAsExists(root);
    const std::filesystem::path relative = resolvedFolder.lexically_relative(resolvedRoot);
    if (!relative.empty() && *relative.begin() != "..") {
        return;
    }
    throw KeltoError::invalid(FileSystem::standardized(folder).string() + " leads outside " +
                              FileSystem::standardized(root).string() + " (to " +
                              resolvedFolder.string() +
                              "). Kelto writes the files it names only inside the package.");
}

std::filesystem::path folderInside(const std::filesystem::path& root, std::string_view name) {
    std::filesystem::path folder = root / name;
    checkInside(folder, root);
    return folder;
}

}  // namespace kelto::FileName
