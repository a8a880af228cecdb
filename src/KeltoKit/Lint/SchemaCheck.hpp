#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Model/Issue.hpp"

// The records of project.json skip keys they do not know, so "textAlign" for
// "align" or a misspelt "angle" would vanish without a word. The schema check
// walks the raw JSON against the keys every record knows and reports each
// key that none knows at its place, with a suggestion of the key that was
// meant. It never fails: a value of the wrong type is the decoder's to
// report, and a finding is a warning beside a result.
//
// Every operation is a pure function of its arguments and of the read-only
// tables, and may run on any thread at once.
namespace kelto::SchemaCheck {

// What the value at one place of the file must look like.
struct Shape {
    enum class Kind {
        object,  // fixed keys, each with the shape of its value
        map,     // free keys (target ids, locales, roles, element ids), values of `element`
        array,   // elements of `element`
        keyed,   // records with an "id", as an array, or in a look patch as an object by id
        any,     // not looked into: scalars, texts, colours, lists of strings
        fill,    // a colour string or an object of one fill kind
    };

    Kind kind = Kind::any;
    std::string_view label;                         // object: the record, for people who read
    std::map<std::string_view, const Shape*> keys;  // object: the known keys
    const Shape* element = nullptr;                 // map, array, keyed
};

// One key that no record knows at its place.
struct Finding {
    std::string path;  // where the object holding the key sits; "" at the top
    std::string key;   // as written
    std::optional<std::string> suggestion;

    // "<path>.<key> isn't a field Kelto knows, so it was ignored.", with
    // " Did you mean <suggestion>?" when there is one. The key, and the ids
    // and free keys in the path, are shown short and inert (echoed).
    std::string message() const;

    // A warning "schema.unknown" about `slide` when given.
    Issue issue(std::optional<std::string> slide = std::nullopt) const;

    bool operator==(const Finding&) const = default;
};

// A project.json on disk. A file that is not there, not a regular file, or
// not valid JSON gives no findings: loading the project reports those.
std::vector<Finding> projectFile(const std::filesystem::path& file);

// A whole project, then the patch of every look in it.
std::vector<Finding> project(const nlohmann::json& value);
std::vector<Finding> slide(const nlohmann::json& value);
std::vector<Finding> creative(const nlohmann::json& value);
std::vector<Finding> spread(const nlohmann::json& value);
std::vector<Finding> theme(const nlohmann::json& value);
// A look's patch: a project in which null removes a value, and lists of
// records may be objects keyed by id.
std::vector<Finding> patch(const nlohmann::json& value);

// The walker behind the above: `value` at `path` against `shape`. Keys are
// visited in byte order, so findings never depend on the input's order.
std::vector<Finding> check(const nlohmann::json& value, const Shape& shape, std::string_view path,
                           bool patch);

// The candidate closest to `key`, ignoring case, within one edit for keys of
// up to 4 characters, two up to 7 and three beyond; ties go to the candidate
// first in byte order. Returned as the candidate is written. A key of more
// than 64 bytes is no misspelling and gets none.
std::optional<std::string> nearest(std::string_view key,
                                   const std::vector<std::string_view>& candidates);

// The optimal-string-alignment distance between two texts, counted in
// user-perceived characters: a swap of neighbours costs 1, like one missing,
// extra or changed character.
std::size_t distance(std::string_view first, std::string_view second);

}  // namespace kelto::SchemaCheck
