#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {

// Any JSON value, as the patch of a look carries it. Numbers are doubles, so 3
// and 3.0 are one value; an object's keys have no order, so two objects with
// the same members are equal however they were read.
struct JSONValue {
    using Null = std::monostate;
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue>;
    using Storage = std::variant<Null, bool, double, std::string, Array, Object>;
    // Member names under which an array of objects with their own "id" is
    // diffed and patched item by item instead of whole.
    using KeyedNames = std::set<std::string, std::less<>>;

    Storage value;

    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool boolean) : value(boolean) {}
    JSONValue(double number) : value(number) {}
    JSONValue(int number) : value(static_cast<double>(number)) {}
    JSONValue(std::string text) : value(std::move(text)) {}
    JSONValue(const char* text) : value(std::string(text)) {}
    JSONValue(Array elements) : value(std::move(elements)) {}
    JSONValue(Object members) : value(std::move(members)) {}

    bool isNull() const { return std::holds_alternative<Null>(value); }
    const Array* array() const { return std::get_if<Array>(&value); }
    const Object* object() const { return std::get_if<Object>(&value); }

    // The tree of a record's JSON form. A number JSON cannot carry (NaN or an
    // infinity) fails with the JSON writer's error.
    template <typename T>
    static JSONValue encoding(const T& record);
    static JSONValue fromJSON(const nlohmann::json& tree);

    // The record this tree is the JSON form of, read by the record's own
    // decoder; its DecodingError passes through unchanged.
    template <typename T>
    T decode() const;

    // The patch that turns this tree into `target`, or nothing when they are
    // equal. Objects are patched member by member, with null for a removed
    // member; under a keyed name, an array whose items all carry distinct
    // string ids is patched by id when removals, changes in place and appends
    // in ascending id order say the change; anything else is given whole.
    std::optional<JSONValue> patch(const JSONValue& target, const KeyedNames& keyedNames) const;

    // This tree with `patch` applied: a patch that is not an object replaces
    // the tree; an object patch removes members set to null, patches object
    // members by the same rules and replaces the others; under a keyed name,
    // an object patches an array item by id (null removes the item, an object
    // patches it, an unknown id appends a new item, new items in ascending id
    // order). A keyed name holding an object is an object like any other.
    JSONValue merged(const JSONValue& patch, const KeyedNames& keyedNames) const;

    // ---- Three-way merge ----

    // The member `key` as both sides left it, for two versions grown from
    // `base`. An absent value is a member that version lacks; null is a
    // value. A change on one side only wins; where both changed it, objects
    // merge member by member, keyed arrays item by id, and anything else is
    // theirs. An absent result means the member is to be left out. When
    // `theirsWonConflict` is given, it is set once theirs decided a value
    // that both sides changed differently (it is never cleared).
    static std::optional<JSONValue> merge3(const std::optional<JSONValue>& base,
                                           const std::optional<JSONValue>& ours,
                                           const std::optional<JSONValue>& theirs,
                                           const KeyedNames& keyedNames,
                                           std::optional<std::string_view> key,
                                           bool* theirsWonConflict = nullptr);

    // ---- Walking along look text keys ----
    // A path is a list of member names. In a project's JSON form an array is
    // walked by its items' "id"; in a patch, keyed lists are already objects.

    // The value at `path`, or nullptr when there is none. The tree must outlive
    // the pointer.
    const JSONValue* valueAt(const std::vector<std::string>& path) const;

    // This tree with `newValue` placed at `path`, making objects on the way;
    // anything on the way that is not an object is replaced by one.
    JSONValue setting(const JSONValue& newValue, const std::vector<std::string>& path) const;

    // Whether applying this patch decides the value at `path`: it names the
    // place, or replaces or removes something above it.
    bool covers(const std::vector<std::string>& path) const;

    // The keys of every text that this patch, standing at `path`, sets
    // member by member; a list replaced whole yields none.
    std::vector<std::string> textFields(const std::vector<std::string>& path = {}) const;

    bool operator==(const JSONValue&) const = default;

private:
    // The id of an item of a keyed array: its "id" member, when a string.
    static const std::string* itemID(const JSONValue& item);
    // Items that can be told apart by id: every one an object with a string
    // "id", no id twice. An empty array qualifies.
    static bool isKeyable(const Array& items);
    static JSONValue mergeByID(const JSONValue& current, const Object& patch,
                               const KeyedNames& keyedNames);
    static std::optional<Object> keyedPatch(const JSONValue& old, const JSONValue& target,
                                            const KeyedNames& keyedNames);
    static std::optional<JSONValue> mergeKeyed(const std::optional<JSONValue>& base,
                                               const Array& ours, const Array& theirs,
                                               const KeyedNames& keyedNames,
                                               bool* theirsWonConflict);
};

template <>
struct JSONCoding<JSONValue> {
    static JSONValue decode(const Decoder& decoder);
    static nlohmann::json encode(const JSONValue& value);
};

template <typename T>
JSONValue JSONValue::encoding(const T& record) {
    return fromJSON(encodeJSON(record));
}

template <typename T>
T JSONValue::decode() const {
    const nlohmann::json tree = encodeJSON(*this);
    return Decoder(tree).decode<T>();
}

}  // namespace kelto
