#include "KeltoKit/Model/JSONValue.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {

const std::string* JSONValue::itemID(const JSONValue& item) {
    const JSONValue::Object* members = item.object();
    if (members == nullptr) {
        return nullptr;
    }
    const auto found = members->find("id");
    if (found == members->end()) {
        return nullptr;
    }
    return std::get_if<std::string>(&found->second.value);
}

bool JSONValue::isKeyable(const Array& items) {
    std::set<std::string_view> ids;
    for (const JSONValue& item : items) {
        const std::string* id = itemID(item);
        if (id == nullptr || !ids.insert(*id).second) {
            return false;
        }
    }
    return true;
}

// The member's value with a patch by id applied. A member that is not an
// array is replaced by the patch itself.
JSONValue JSONValue::mergeByID(const JSONValue& current, const Object& patch,
                               const KeyedNames& keyedNames) {
    const JSONValue::Array* items = current.array();
    if (items == nullptr) {
        return JSONValue(patch);
    }
    JSONValue::Array result;
    result.reserve(items->size());
    std::set<std::string_view> seen;
    for (const JSONValue& item : *items) {
        const std::string* id = itemID(item);
        const auto change = id == nullptr ? patch.end() : patch.find(*id);
        if (change == patch.end()) {
            result.push_back(item);
            continue;
        }
        // Items that share an id are all patched, or all removed, alike.
        seen.insert(*id);
        if (!change->second.isNull()) {
            result.push_back(item.merged(change->second, keyedNames));
        }
    }
    // The patch's members come in ascending order, and so do new items.
    for (const auto& [id, value] : patch) {
        const JSONValue::Object* added = value.object();
        if (added == nullptr || seen.contains(id)) {
            continue;
        }
        JSONValue::Object item = *added;
        item.insert_or_assign("id", JSONValue(id));
        result.emplace_back(std::move(item));
    }
    return JSONValue(std::move(result));
}

// The patch by id that turns one array into the other, or nothing when the
// two are not both keyable arrays or the change is not made of removals,
// changes in place and appends in ascending id order. An empty object means
// no change.
std::optional<JSONValue::Object> JSONValue::keyedPatch(const JSONValue& old,
                                                       const JSONValue& target,
                                                       const KeyedNames& keyedNames) {
    const JSONValue::Array* oldItems = old.array();
    const JSONValue::Array* newItems = target.array();
    if (oldItems == nullptr || newItems == nullptr || !isKeyable(*oldItems) ||
        !isKeyable(*newItems)) {
        return std::nullopt;
    }
    std::map<std::string_view, const JSONValue*> oldByID;
    for (const JSONValue& item : *oldItems) {
        oldByID.emplace(*itemID(item), &item);
    }
    std::set<std::string_view> newIDs;
    for (const JSONValue& item : *newItems) {
        newIDs.insert(*itemID(item));
    }
    JSONValue::Object candidate;
    for (const auto& [id, item] : oldByID) {
        if (!newIDs.contains(id)) {
            candidate.emplace(std::string(id), JSONValue());
        }
    }
    for (const JSONValue& item : *newItems) {
        const std::string& id = *itemID(item);
        if (const auto found = oldByID.find(id); found != oldByID.end()) {
            if (auto change = found->second->patch(item, keyedNames)) {
                candidate.emplace(id, std::move(*change));
            }
        } else {
            candidate.emplace(id, item);
        }
    }
    // A move or an insertion comes out of the apply in another order; the
    // caller then gives the whole array.
    if (mergeByID(old, candidate, keyedNames) != target) {
        return std::nullopt;
    }
    return candidate;
}

namespace {

// Whether an object patch under a keyed name patches an array by id. A keyed
// name can also hold an object (a transition's styles per element), which is
// patched as an object. Where the member is absent, a patch made only of
// items and removals creates the list, as for the first elements of a
// slide; any other object is added as it is.
bool patchesByID(const JSONValue* member, const JSONValue::Object& patch) {
    if (member != nullptr) {
        return member->array() != nullptr;
    }
    return !patch.empty() && std::ranges::all_of(patch, [](const auto& entry) {
        return entry.second.isNull() || entry.second.object() != nullptr;
    });
}

JSONValue read(const Decoder& decoder) {
    const nlohmann::json& json = decoder.json();
    switch (json.type()) {
        case nlohmann::json::value_t::boolean:
            return JSONValue(decoder.boolean());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float: {
            const double number = decoder.number();
            // Only a tree built in memory can hold one; JSON text cannot.
            if (!std::isfinite(number)) {
                throw KeltoError::invalid("A number that is not finite can't be written as JSON.");
            }
            return JSONValue(number);
        }
        case nlohmann::json::value_t::string:
            return JSONValue(decoder.string());
        case nlohmann::json::value_t::array: {
            JSONValue::Array elements;
            for (const Decoder& element : decoder.elements()) {
                elements.push_back(read(element));
            }
            return JSONValue(std::move(elements));
        }
        case nlohmann::json::value_t::object: {
            JSONValue::Object members;
            for (const auto& [key, member] : decoder.members()) {
                members.emplace(key, read(member));
            }
            return JSONValue(std::move(members));
        }
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
        case nlohmann::json::value_t::binary:
            break;
    }
    return JSONValue();
}

}  // namespace

JSONValue JSONValue::fromJSON(const nlohmann::json& tree) {
    return read(Decoder(tree));
}

std::optional<JSONValue> JSONValue::patch(const JSONValue& target,
                                          const KeyedNames& keyedNames) const {
    if (*this == target) {
        return std::nullopt;
    }
    const Object* oldMembers = object();
    const Object* newMembers = target.object();
    if (oldMembers == nullptr || newMembers == nullptr) {
        return target;
    }
    // Both member maps are sorted: one walk over the union of their keys.
    Object result;
    auto oldMember = oldMembers->begin();
    auto newMember = newMembers->begin();
    while (oldMember != oldMembers->end() || newMember != newMembers->end()) {
        if (newMember == newMembers->end() ||
            (oldMember != oldMembers->end() && oldMember->first < newMember->first)) {
            result.emplace(oldMember->first, JSONValue());
            ++oldMember;
            continue;
        }
        if (oldMember == oldMembers->end() || newMember->first < oldMember->first) {
            result.emplace(newMember->first, newMember->second);
            ++newMember;
            continue;
        }
        const std::string& key = oldMember->first;
        std::optional<Object> byID;
        if (keyedNames.contains(key)) {
            byID = keyedPatch(oldMember->second, newMember->second, keyedNames);
        }
        if (byID) {
            if (!byID->empty()) {
                result.emplace(key, JSONValue(std::move(*byID)));
            }
        } else if (auto change = oldMember->second.patch(newMember->second, keyedNames)) {
            result.emplace(key, std::move(*change));
        }
        ++oldMember;
        ++newMember;
    }
    return std::optional<JSONValue>(std::in_place, std::move(result));
}

JSONValue JSONValue::merged(const JSONValue& patch, const KeyedNames& keyedNames) const {
    const Object* changes = patch.object();
    if (changes == nullptr) {
        return patch;
    }
    const Object* members = object();
    Object result = members != nullptr ? *members : Object{};
    for (const auto& [name, change] : *changes) {
        if (change.isNull()) {
            result.erase(name);
            continue;
        }
        const auto found = result.find(name);
        const JSONValue* member = found == result.end() ? nullptr : &found->second;
        const Object* changeMembers = change.object();
        if (changeMembers != nullptr && keyedNames.contains(name) &&
            patchesByID(member, *changeMembers)) {
            const JSONValue noItems(Array{});
            result.insert_or_assign(
                name, mergeByID(member != nullptr ? *member : noItems, *changeMembers, keyedNames));
        } else if (changeMembers != nullptr && member != nullptr && member->object() != nullptr) {
            found->second = member->merged(change, keyedNames);
        } else {
            result.insert_or_assign(name, change);
        }
    }
    return JSONValue(std::move(result));
}

JSONValue JSONCoding<JSONValue>::decode(const Decoder& decoder) {
    return read(decoder);
}

nlohmann::json JSONCoding<JSONValue>::encode(const JSONValue& value) {
    struct Visitor {
        nlohmann::json operator()(JSONValue::Null) const { return nullptr; }
        nlohmann::json operator()(bool boolean) const { return boolean; }
        nlohmann::json operator()(double number) const { return number; }
        nlohmann::json operator()(const std::string& text) const { return text; }
        nlohmann::json operator()(const JSONValue::Array& elements) const {
            nlohmann::json array = nlohmann::json::array();
            for (const JSONValue& element : elements) {
                array.push_back(encode(element));
            }
            return array;
        }
        nlohmann::json operator()(const JSONValue::Object& members) const {
            nlohmann::json object = nlohmann::json::object();
            for (const auto& [key, member] : members) {
                object[key] = encode(member);
            }
            return object;
        }
    };
    return std::visit(Visitor{}, value.value);
}

}  // namespace kelto
