/*
 * Walks raw JSON alongside a tree of shapes and records the keys that the shapes do not list. The
 * entry points pick a root shape and run a walker, which calls itself for nested values and
 * gathers findings as it goes; project() then runs the same walker over the patch of each look.
 * For an unknown key, a fixed alias is tried before the closest known spelling. Values of an
 * unexpected type are passed over in silence. The patch flag travels down with the path and
 * changes how null is treated.
 */
#include "KeltoKit/Lint/SchemaCheck.hpp"

#include <algorithm>
#include <numeric>
#include <variant>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Lint/SchemaTables.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto::SchemaCheck {
namespace {

// Far beyond any project a person or an agent writes.
constexpr std::uint64_t largestProjectFile = std::uint64_t{1} << 30;

// Over three times the longest key Kelto knows: a longer key is no
// misspelling of one, and measuring it against each would cost its length.
constexpr std::size_t longestMisspelling = 64;

// At the top level the path is empty and the key stands alone, so that no path starts with a dot.
std::string keyPath(std::string_view path, std::string_view key) {
    return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
}

std::string indexPath(std::string_view path, std::size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

// Ids and the keys of maps are someone's input, shown as messages show it.
std::string idPath(std::string_view path, std::string_view id) {
    return std::string(path) + "[\"" + echoed(id) + "\"]";
}

// The map is ordered, so the names come out in byte order. They are views of the map's keys and
// stay valid only as long as the text behind those keys.
std::vector<std::string_view> keysOf(const std::map<std::string_view, const Shape*>& keys) {
    std::vector<std::string_view> names;
    for (const auto& [key, shape] : keys) {
        names.push_back(key);
    }
    return names;
}

class Walker {
public:
    // Descends one level according to the shape's kind. For map, array and keyed shapes, element
    // must be set, as it is dereferenced without a test.
    void walk(const nlohmann::json& value, const Shape& shape, const std::string& path,
              bool patch) {
        switch (shape.kind) {
            case Shape::Kind::any:
                return;
            case Shape::Kind::object:
                return walkObject(value, shape, path, patch);
            case Shape::Kind::map:
                if (value.is_object()) {
                    // nlohmann keeps object keys in byte order.
                    for (const auto& [key, entry] : value.items()) {
                        // Free keys are never reported themselves; only what lies under them is
                        // checked. They come from the input, so they are echoed before they enter
                        // the path.
                        walk(entry, *shape.element, keyPath(path, echoed(key)), patch);
                    }
                }
                return;
            case Shape::Kind::array:
                if (value.is_array()) {
                    for (std::size_t index = 0; index < value.size(); ++index) {
                        walk(value[index], *shape.element, indexPath(path, index), patch);
                    }
                }
                return;
            case Shape::Kind::keyed:
                return walkKeyed(value, shape, path, patch);
            case Shape::Kind::fill:
                return walkFill(value, path);
        }
    }

    std::vector<Finding> findings;

private:
    void walkObject(const nlohmann::json& value, const Shape& shape, const std::string& path,
                    bool patch) {
        if (!value.is_object()) {
            return;
        }
        for (const auto& [key, entry] : value.items()) {
            // Keys are compared exactly, so "Align" is unknown where "align" is known, although
            // nearest() ignores case and will suggest it.
            const auto known = shape.keys.find(key);
            if (known != shape.keys.end()) {
                // In a patch, null removes a value.
                if (!(patch && entry.is_null())) {
                    // The key is one of the table's own here, so it goes into the path without
                    // being echoed.
                    walk(entry, *known->second, keyPath(path, key), patch);
                }
                continue;
            }
            const auto& aliases = tables().aliases;
            const auto alias = aliases.find(key);
            // An alias wins over the closest spelling, because the word for the same thing may
            // look nothing like the known key: "kerning" leads to "tracking". The unknown key's
            // value is not walked, so one wrong key gives one finding.
            findings.push_back({path, key,
                                alias != aliases.end() ? std::optional(std::string(alias->second))
                                                       : nearest(key, keysOf(shape.keys))});
        }
    }

    void walkKeyed(const nlohmann::json& value, const Shape& shape, const std::string& path,
                   bool patch) {
        if (value.is_array()) {
            for (std::size_t index = 0; index < value.size(); ++index) {
                const nlohmann::json& record = value[index];
                // The order of these tests matters: on a const value, operator[] needs the key to
                // exist. A record without a text id is placed by its position instead, as in
                // slides[2].
                const bool named =
                    record.is_object() && record.contains("id") && record["id"].is_string();
                walk(record, *shape.element,
                     named ? idPath(path, record["id"].get_ref<const std::string&>())
                           : indexPath(path, index),
                     patch);
            }
        } else if (value.is_object()) {
            // A look patch lists records as an object keyed by id, and its
            // entries are patches themselves.
            for (const auto& [id, record] : value.items()) {
                walk(record, *shape.element, idPath(path, id), true);
            }
        }
    }

    void walkFill(const nlohmann::json& value, const std::string& path) {
        // A fill may also be a plain colour string, which has no keys to check.
        if (!value.is_object()) {
            return;
        }
        const auto& kinds = tables().fillKinds;
        // The first kind whose marker key is present decides which keys are allowed. An object
        // with both "linear" and "radial" is taken as linear, and "radial" is then reported.
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const FillKind& kind) {
            return value.contains(kind.marker);
        });
        for (const auto& [key, entry] : value.items()) {
            if (kind == kinds.end()) {
                // Without a marker the kind is unknown, so every key in the object is reported
                // with the same general hint.
                findings.push_back({path, key, std::string(Tables::fillHint)});
            } else if (std::find(kind->keys.begin(), kind->keys.end(), key) == kind->keys.end()) {
                findings.push_back({path, key, nearest(key, kind->keys)});
            }
        }
    }
};

}  // namespace

std::string Finding::message() const {
    // The key is stored as written and echoed only here, where it becomes part of a text for
    // people.
    std::string text =
        keyPath(path, echoed(key)) + " isn't a field Kelto knows, so it was ignored.";
    if (suggestion) {
        text += " Did you mean " + *suggestion + "?";
    }
    return text;
}

Issue Finding::issue(std::optional<std::string> slide) const {
    return Issue(Issue::Severity::warning, "schema.unknown", message(), std::move(slide));
}

std::vector<Finding> check(const nlohmann::json& value, const Shape& shape, std::string_view path,
                           bool patch) {
    Walker walker;
    walker.walk(value, shape, std::string(path), patch);
    // The findings are a member of a local object, so they would be copied without the explicit
    // move.
    return std::move(walker.findings);
}

std::vector<Finding> project(const nlohmann::json& value) {
    Walker walker;
    // This pass covers the looks' own keys, such as "id" and "name". The loop below adds to the
    // same walker, so findings in patches come after those of the project itself.
    walker.walk(value, tables().project, "", false);
    // The look shape does not look into "patch": each patch is a project of
    // its own, read as a patch.
    if (value.is_object() && value.contains("variants") && value["variants"].is_array()) {
        const nlohmann::json& looks = value["variants"];
        for (std::size_t index = 0; index < looks.size(); ++index) {
            const nlohmann::json& look = looks[index];
            // A look that is not an object was already passed over by the walk above, and one
            // without a patch has nothing more to check.
            if (!look.is_object() || !look.contains("patch")) {
                continue;
            }
            const bool named = look.contains("id") && look["id"].is_string();
            const std::string place =
                named ? idPath("variants", look["id"].get_ref<const std::string&>())
                      : indexPath("variants", index);
            // The patch is walked against the project shape with the flag set, so a null under a
            // known key is accepted as a removal.
            walker.walk(look["patch"], tables().project, place + ".patch", true);
        }
    }
    return std::move(walker.findings);
}

std::vector<Finding> slide(const nlohmann::json& value) {
    return check(value, tables().slide, "", false);
}

std::vector<Finding> creative(const nlohmann::json& value) {
    return check(value, tables().creative, "", false);
}

std::vector<Finding> spread(const nlohmann::json& value) {
    return check(value, tables().spread, "", false);
}

std::vector<Finding> theme(const nlohmann::json& value) {
    return check(value, tables().theme, "", false);
}

std::vector<Finding> patch(const nlohmann::json& value) {
    return check(value, tables().project, "", true);
}

std::vector<Finding> projectFile(const std::filesystem::path& file) {
    const auto opened = RegularFile::open(file);
    const auto* regular = std::get_if<RegularFile>(&opened);
    // The pointer leads into opened, which must therefore outlive it.
    if (regular == nullptr) {
        return {};
    }
    const auto bytes = regular->readAll(largestProjectFile);
    if (!bytes) {
        return {};
    }
    // This is a view of the bytes, not a copy, so bytes has to stay in scope until parsing is
    // done.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Invalid text is turned away before the parser sees it, and gives an empty result like the
    // other failures here.
    if (!Unicode::isValidUTF8(text)) {
        return {};
    }
    nlohmann::json tree;
    try {
        tree = parseJSON(text);
    } catch (const DecodingError&) {
        return {};  // loading the project reports what is wrong with it
    }
    return project(tree);
}

std::optional<std::string> nearest(std::string_view key,
                                   const std::vector<std::string_view>& candidates) {
    if (key.size() > longestMisspelling) {
        return std::nullopt;
    }
    const std::size_t length = Unicode::graphemeCount(key);
    // The number of edits allowed grows with the key's length. "colr" has 4 characters, (4 + 1) /
    // 3 is 1, and "color" is one edit away, so it is suggested. With 5 characters the limit is 2,
    // and from 8 on it is 3.
    const std::size_t limit = std::clamp<std::size_t>((length + 1) / 3, 1, 3);
    const std::string lowered = Unicode::lowercased(key);
    const std::size_t loweredLength = Unicode::graphemeCount(lowered);
    std::optional<std::pair<std::size_t, std::string_view>> best;
    for (const std::string_view candidate : candidates) {
        const std::string loweredCandidate = Unicode::lowercased(candidate);
        // Each character one text has beyond the other's length is an edit.
        const std::size_t candidateLength = Unicode::graphemeCount(loweredCandidate);
        // The sizes are unsigned, so the smaller is taken from the larger to keep the difference
        // from wrapping around. This cheap test spares the full table for candidates that cannot
        // fit.
        if (std::max(loweredLength, candidateLength) - std::min(loweredLength, candidateLength) >
            limit) {
            continue;
        }
        const std::size_t edits = distance(lowered, loweredCandidate);
        if (edits > limit) {
            continue;
        }
        const std::pair found{edits, candidate};
        // Pairs compare by edits first and then by the candidate's bytes, which settles ties
        // whatever order the candidates come in.
        if (!best || found < *best) {
            best = found;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return std::string(best->second);
}

std::size_t distance(std::string_view first, std::string_view second) {
    const std::vector<std::string_view> a = Unicode::graphemes(first);
    const std::vector<std::string_view> b = Unicode::graphemes(second);
    // Against an empty text, each character of the other is one edit, so the sum is the distance.
    if (a.empty() || b.empty()) {
        return a.size() + b.size();
    }
    // Three rows of the table are enough: the swap looks two rows back.
    const std::size_t width = b.size() + 1;
    std::vector<std::size_t> twoBack(width), previous(width), current(width);
    // Row 0 is the cost of building each prefix of b from nothing: 0, 1, 2 and so on.
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three costs are dropping a character of a, adding one of b, and keeping or
            // changing one.
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            // For "ab" and "ba" this holds at i = 2, j = 2, and gives twoBack[0] + 1 = 1 where the
            // plain edits need 2. The bounds on i and j keep the indexes valid and twoBack unread
            // until it holds a real row.
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], twoBack[j - 2] + 1);
            }
        }
        // The two swaps move each row back by one and leave the oldest as the buffer that the next
        // round overwrites. After the last round the finished row is therefore in previous, not in
        // current.
        std::swap(twoBack, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

}  // namespace kelto::SchemaCheck
