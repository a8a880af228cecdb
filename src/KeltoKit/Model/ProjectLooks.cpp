// The looks of a project: their patches, and the projects they make.
#include <algorithm>
#include <functional>
#include <set>

#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoredName.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {
namespace {

// A patch that states the whole of `target`, for the rare pair the diff
// cannot say: every member given whole, and null for each member of `base`
// that `target` lacks.
JSONValue replacementPatch(const JSONValue& base, const JSONValue& target) {
    JSONValue::Object patch;
    if (const JSONValue::Object* members = target.object()) {
        patch = *members;
    }
    if (const JSONValue::Object* members = base.object()) {
        for (const auto& [key, value] : *members) {
            patch.try_emplace(key, JSONValue());
        }
    }
    return JSONValue(std::move(patch));
}

std::string decodingMessage(const std::string& lookID, const DecodingError& error) {
    const std::string prefix = "Variant " + echoed(lookID);
    switch (error.kind()) {
        case DecodingError::Kind::typeMismatch:
            return prefix + " has the wrong kind of value at " + Project::path(error.path()) +
                   ": expected " + error.detail();
        case DecodingError::Kind::valueNotFound:
            return prefix + " leaves " + Project::path(error.path()) + " empty.";
        case DecodingError::Kind::keyNotFound:
            return prefix + " leaves " + Project::path(error.path().appending(error.detail())) +
                   " missing.";
        case DecodingError::Kind::dataCorrupted:
            return prefix + " doesn't make a valid project at " + Project::path(error.path()) +
                   ": " + error.detail();
    }
    return error.summary();
}

// Fails the look when two records of one list share an id: the patch could
// not tell them apart, and lookups would never reach the second.
template <typename Record, typename ID>
void requireDistinctIDs(const std::vector<Record>& records, ID id, const std::string& lookID,
                        const std::string& kind) {
    std::set<std::string_view> seen;
    for (const Record& record : records) {
        const std::string& recordID = std::invoke(id, record);
        if (!seen.insert(recordID).second) {
            throw KeltoError::invalid("Variant " + echoed(lookID) + " has two " + kind +
                                      " with the id " + echoed(recordID) +
                                      ". Give each its own id, or patch " + kind + " by id: {\"" +
                                      kind + "\": {\"" + echoed(recordID) + "\": {\u2026}}}.");
        }
    }
}

}  // namespace

// The form leaves "variants" out when there are none, so removing the member
// is the same as emptying the list.
JSONValue Project::treeWithoutLooks(const Project& project) {
    JSONValue tree = JSONValue::encoding(project);
    if (auto* members = std::get_if<JSONValue::Object>(&tree.value)) {
        members->erase("variants");
    }
    return tree;
}

void Project::failUnknownVariant(std::string_view id) const {
    std::string known = variants.empty() ? "none" : "";
    for (std::size_t index = 0; index < variants.size(); ++index) {
        known += (index == 0 ? "" : ", ") + echoed(variants[index].id);
    }
    throw KeltoError::notFound("No variant " + echoed(id) + ". Variants: " + known + ".");
}

const JSONValue::KeyedNames& Project::lookKeyedNames() {
    static const JSONValue::KeyedNames names{"slides", "spreads", "creatives", "elements"};
    return names;
}

JSONValue Project::patch(const Project& base) const {
    const JSONValue baseTree = treeWithoutLooks(base);
    const JSONValue lookTree = treeWithoutLooks(*this);
    JSONValue result = baseTree.patch(lookTree, lookKeyedNames()).value_or(JSONValue::Object{});
    if (baseTree.merged(result, lookKeyedNames()) == lookTree) {
        return result;
    }
    return replacementPatch(baseTree, lookTree);
}

Project Project::applying(const Variant& look) const {
    const JSONValue tree = treeWithoutLooks(*this).merged(look.patch, lookKeyedNames());
    Project result;
    try {
        // The base is read as stored: a name an earlier version stored
        // must not keep every look from showing.
        const StoredName::StoredReading stored;
        result = tree.decode<Project>();
    } catch (const DecodingError& error) {
        throw KeltoError::invalid(decodingMessage(look.id, error));
    }
    result.variants.clear();
    requireDistinctIDs(result.slides, &Slide::id, look.id, "slides");
    requireDistinctIDs(result.spreads, &Spread::id, look.id, "spreads");
    requireDistinctIDs(result.creatives, &Creative::id, look.id, "creatives");
    result.repairSpreads();
    return result;
}

Project Project::resolved(std::optional<std::string_view> variantID) const {
    if (!variantID) {
        return *this;
    }
    if (auto look = variant(*variantID)) {
        return applying(*look);
    }
    failUnknownVariant(*variantID);
}

std::optional<Variant> Project::variant(std::string_view id) const {
    const auto found =
        std::ranges::find_if(variants, [&](const Variant& look) { return look.id == id; });
    if (found == variants.end()) {
        return std::nullopt;
    }
    return *found;
}

std::string Project::path(const CodingPath& codingPath) {
    std::string text = codingPath.text();
    const std::size_t first = text.find_first_not_of('.');
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of('.');
    return text.substr(first, last - first + 1);
}

}  // namespace kelto
