#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Coding/CodingPath.hpp"
#include "KeltoKit/Coding/Decoder.hpp"

namespace kelto {
struct Project;
struct Variant;
}  // namespace kelto

// Text of a project that names a file or a thing the engine looks up: a
// picture's path, a frame, an element's id (a placement's key included), and
// the app's name, which names the package's files for the stores. No file
// name nor lookup can use a control character: new text holding one is
// refused where it is read, so a tool's argument, a look's patch and an
// edit all fail alike, naming the field. A project already stored may hold
// one, as earlier versions stored imported names as they were, and is read
// within a StoredReading, which lets it through with its place kept for lint
// to name; only a NUL is refused there too, since the system reads a path
// only up to it: "shot\u0000.png" would open "shot".
namespace kelto::StoredName {

// What the text is, as the refusal names it. A look's display name is only
// ever new text: it names no file and no lookup, and is refused so that no
// list or title of looks shows a control character at work.
enum class Kind { path, elementID, appName, lookName };

// A name a project already stored holds though new text may not.
struct Tolerated {
    CodingPath path;      // its place in the project's JSON form
    std::string refusal;  // the sentence that refuses it in new text
    std::string advice;   // what to do about it where it is stored

    bool operator==(const Tolerated&) const = default;
};

// While one lives on a thread, the names that thread decodes are read as a
// project already stored holds them, and each let through is added to
// `kept` when one is given (the innermost reading keeps it). Opened around
// the reading of project.json and of trees made of stored projects (a look
// applied, a merge), never around new data, which stays refused.
class StoredReading {
public:
    explicit StoredReading(std::vector<Tolerated>* kept = nullptr);
    ~StoredReading();
    StoredReading(const StoredReading&) = delete;
    StoredReading& operator=(const StoredReading&) = delete;

    // The innermost reading of this thread, or null.
    static StoredReading* current();
    void keep(Tolerated name);

private:
    StoredReading* outer_;
    std::vector<Tolerated>* kept_;
};

// The string of `decoder`, refused at its coding path when it holds a
// control character (C0, DEL, C1), or only a NUL in stored data.
std::string decode(const Decoder& decoder, Kind kind);

// The member `key` of `object`, read so; absent when missing or null.
std::optional<std::string> optional(const Decoder& object, const std::string& key, Kind kind);

// The members of the object `decoder`, each key read as an element id at
// its value's path, and each value as T.
template <typename T>
std::map<std::string, T> keyedByElementID(const Decoder& decoder);

// The sentence that refuses `text` as new text of `kind`, or nothing.
std::optional<std::string> refusal(std::string_view text, Kind kind);

// Each stored name of `project` that holds a control character other than
// NUL, by its place: what an earlier version stored, which the project still
// opens with and no new text may hold. The looks' patches are not walked.
std::vector<Tolerated> namesHoldingControls(const Project& project);

// `project.applying(look)` for a look being stored, which fails alike, in
// the same words, when the look brings in a name holding a control
// character that `project` does not hold already: a look keeps what an
// earlier version stored, and stores nothing new of the kind.
Project applyingNew(const Project& project, const Variant& look);

// Whether `decode` would refuse the text.
bool holdsControl(std::string_view text);

// The text with each control character written as "-": the name under which
// a file whose own name holds one is brought into a package.
std::string withoutControls(std::string_view text);

namespace detail {
void checkKey(const Decoder& value, const std::string& key);
}

template <typename T>
std::map<std::string, T> keyedByElementID(const Decoder& decoder) {
    std::map<std::string, T> result;
    for (const auto& [key, value] : decoder.members()) {
        detail::checkKey(value, key);
        result.emplace(key, value.template decode<T>());
    }
    return result;
}

}  // namespace kelto::StoredName
