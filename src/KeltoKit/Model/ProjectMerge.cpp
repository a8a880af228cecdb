// The three-way merge of projects: the editor's unsaved edits and an agent's
// change of project.json, both grown from what the editor last read.
#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoredName.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {
namespace {

// Looks merge look by look, like the records they patch.
const JSONValue::KeyedNames& mergeKeyedNames() {
    // Built once, on the first call. An array standing under one of these member names, at any
    // depth, is matched item by item through ids. An array under another name, such as an
    // element's "targets", is one value: when both sides changed it differently, theirs replaces
    // it whole.
    static const JSONValue::KeyedNames names{"slides", "spreads", "creatives", "elements",
                                             "variants"};
    return names;
}

// Null `members` reads as an object without members, so merge3 can pass a base that is absent or
// not an object without a branch of its own.
std::optional<JSONValue> memberOf(const JSONValue::Object* members, const std::string& name) {
    if (members == nullptr) {
        return std::nullopt;
    }
    const auto found = members->find(name);
    if (found == members->end()) {
        return std::nullopt;
    }
    return found->second;
}

// Whether the ids that all three versions hold stand in `version` in the
// order they have in `base`.
bool keepsOrder(const std::vector<std::string>& baseOrder, const std::vector<std::string>& version,
                const std::set<std::string>& common) {
    std::vector<std::string_view> before;
    std::vector<std::string_view> after;
    for (const std::string& id : baseOrder) {
        if (common.contains(id)) {
            before.push_back(id);
        }
    }
    for (const std::string& id : version) {
        if (common.contains(id)) {
            after.push_back(id);
        }
    }
    // Additions and removals do not count as reordering, since only common ids are compared. With
    // base a b c, version c x a and common {a, c}, the lists are "a c" and "c a": reordered.
    // Version a x c would have kept the order.
    return before == after;
}

}  // namespace

// An absent optional stands for a member that does not exist, so an absent result means the member
// is dropped. Objects recurse member by member; keyed arrays go through mergeKeyed, which calls
// back here for each pair of items. `key` is the member name the value stands under. The flag is
// only ever set, never cleared, so the caller must start it at false; it may be null.
std::optional<JSONValue> JSONValue::merge3(const std::optional<JSONValue>& base,
                                           const std::optional<JSONValue>& ours,
                                           const std::optional<JSONValue>& theirs,
                                           const KeyedNames& keyedNames,
                                           std::optional<std::string_view> key,
                                           bool* theirsWonConflict) {
    // The side that left the value alone yields to the other, removals included: if ours equals
    // base and theirs is absent, the member goes.
    if (ours == base) {
        return theirs;
    }
    // The same change made on both sides is no conflict. Past this line ours and theirs differ
    // from base and from each other, so at most one of them is absent.
    if (theirs == base || ours == theirs) {
        return ours;
    }
    const auto theirsDecide = [&] {
        if (theirsWonConflict != nullptr) {
            *theirsWonConflict = true;
        }
        return theirs;
    };
    // Both changed it. A removal on either side meets a change on the other:
    // theirs decides.
    if (!ours || !theirs) {
        // If ours deleted a slide that theirs reworded, theirs' slide stays; if theirs deleted one
        // that ours reworded, it goes. Both set the flag.
        return theirsDecide();
    }
    if (const Array* ourItems = ours->array()) {
        const Array* theirItems = theirs->array();
        if (theirItems != nullptr && key && keyedNames.contains(*key)) {
            // An absent result here means that the arrays cannot be matched by id, not that the
            // member was removed, so it falls through to theirs.
            if (auto merged =
                    mergeKeyed(base, *ourItems, *theirItems, keyedNames, theirsWonConflict)) {
                return merged;
            }
        }
        return theirsDecide();
    }
    const Object* ourMembers = ours->object();
    const Object* theirMembers = theirs->object();
    if (ourMembers == nullptr || theirMembers == nullptr) {
        return theirsDecide();
    }
    // A base of another type counts as having no members: what either side holds is then an
    // addition, and only members that differ between the two sides can conflict.
    const Object* baseMembers = base ? base->object() : nullptr;
    std::set<std::string> names;
    for (const Object* members : {baseMembers, ourMembers, theirMembers}) {
        if (members != nullptr) {
            for (const auto& entry : *members) {
                names.insert(entry.first);
            }
        }
    }
    Object result;
    for (const std::string& name : names) {
        // With base {a:1, b:2}, ours {a:5, b:2} and theirs {a:1, b:3} the result is {a:5, b:3},
        // without a conflict. The name goes down as the key, which is how a nested array is
        // recognised as keyed.
        if (auto merged =
                merge3(memberOf(baseMembers, name), memberOf(ourMembers, name),
                       memberOf(theirMembers, name), keyedNames, name, theirsWonConflict)) {
            result.emplace(name, std::move(*merged));
        }
    }
    return JSONValue(std::move(result));
}

// Merges contents first, id by id, and settles the order afterwards. It gives up before any
// recursion, so an absent result leaves the conflict flag untouched.
std::optional<JSONValue> JSONValue::mergeKeyed(const std::optional<JSONValue>& base,
                                               const Array& ours, const Array& theirs,
                                               const KeyedNames& keyedNames,
                                               bool* theirsWonConflict) {
    // Stands in for an absent base, when both sides introduced the array: every item then counts
    // as added.
    const Array noItems;
    const Array* baseItems = base ? base->array() : &noItems;
    // Must come before the indexing below, which dereferences itemID without a check.
    if (baseItems == nullptr || !isKeyable(*baseItems) || !isKeyable(ours) || !isKeyable(theirs)) {
        return std::nullopt;
    }
    // The pointers borrow from the arrays passed to `index`, which must outlive the Version.
    struct Version {
        std::map<std::string, const JSONValue*> byID;
        std::vector<std::string> order;
    };
    const auto index = [](const Array& items) {
        Version version;
        for (const JSONValue& item : items) {
            version.byID.emplace(*itemID(item), &item);
            version.order.push_back(*itemID(item));
        }
        return version;
    };
    const Version baseVersion = index(*baseItems);
    const Version ourVersion = index(ours);
    const Version theirVersion = index(theirs);
    const auto itemIn = [](const Version& version, const std::string& id) {
        const auto found = version.byID.find(id);
        return found == version.byID.end() ? std::nullopt
                                           : std::optional<JSONValue>(*found->second);
    };

    std::set<std::string> ids;
    std::set<std::string> common;
    for (const Version* version : {&baseVersion, &ourVersion, &theirVersion}) {
        for (const std::string& id : version->order) {
            ids.insert(id);
        }
    }
    std::map<std::string, JSONValue> survivors;
    for (const std::string& id : ids) {
        // With base a b, ours a and theirs a b c, b is absent in ours and unchanged in theirs, so
        // it goes; c is only in theirs, so it stays.
        const std::optional<JSONValue> baseItem = itemIn(baseVersion, id);
        const std::optional<JSONValue> ourItem = itemIn(ourVersion, id);
        const std::optional<JSONValue> theirItem = itemIn(theirVersion, id);
        if (baseItem && ourItem && theirItem) {
            common.insert(id);
        }
        // Items pass their own member names down; the item has none.
        if (auto merged =
                merge3(baseItem, ourItem, theirItem, keyedNames, std::nullopt, theirsWonConflict)) {
            survivors.emplace(id, std::move(*merged));
        }
    }

    // Theirs' order stands unless only ours reordered what all three hold.
    const bool oursReordered = !keepsOrder(baseVersion.order, ourVersion.order, common);
    const bool theirsReordered = !keepsOrder(baseVersion.order, theirVersion.order, common);
    const bool oursLead = oursReordered && !theirsReordered;
    // Two reorderings conflict only if they disagree; the same move on both sides is not reported.
    if (oursReordered && theirsReordered && theirsWonConflict != nullptr &&
        !keepsOrder(ourVersion.order, theirVersion.order, common)) {
        *theirsWonConflict = true;
    }
    const std::vector<std::string>& leading = oursLead ? ourVersion.order : theirVersion.order;
    const std::vector<std::string>& following = oursLead ? theirVersion.order : ourVersion.order;

    std::vector<std::string> order;
    for (const std::string& id : leading) {
        if (survivors.contains(id)) {
            order.push_back(id);
        }
    }
    // An item only the following side holds goes right after the item that
    // precedes it there, ahead of the leading side's own additions.
    for (auto position = following.begin(); position != following.end(); ++position) {
        // Skips what the merge removed and what already has its place.
        if (!survivors.contains(*position) || std::ranges::find(order, *position) != order.end()) {
            continue;
        }
        // Stays at the front when nothing that precedes the item is in `order`. The reverse
        // iterator made from `position` starts at the item just before it. With leading a x b and
        // following a p q b, p lands after a, then q finds p: a p q x b.
        auto insertion = order.begin();
        for (auto before = std::make_reverse_iterator(position); before != following.rend();
             ++before) {
            const auto placed = std::ranges::find(order, *before);
            if (placed != order.end()) {
                insertion = std::next(placed);
                break;
            }
        }
        order.insert(insertion, *position);
    }

    Array result;
    result.reserve(order.size());
    for (const std::string& id : order) {
        result.push_back(std::move(survivors.at(id)));
    }
    return JSONValue(std::move(result));
}

Project Project::merge(const Project& base, const Project& ours, const Project& theirs) {
    return mergeReporting(base, ours, theirs).project;
}

Project::MergeOutcome Project::mergeReporting(const Project& base, const Project& ours,
                                              const Project& theirs) {
    std::optional<Project> merged;
    // Must start false, because merge3 only ever sets it.
    bool theirsWonConflict = false;
    try {
        const std::optional<JSONValue> tree = JSONValue::merge3(
            JSONValue::encoding(base), JSONValue::encoding(ours), JSONValue::encoding(theirs),
            mergeKeyedNames(), std::nullopt, &theirsWonConflict);
        if (tree) {
            // Both sides are stored projects, names an earlier version
            // stored included.
            const StoredName::StoredReading stored;
            merged = tree->decode<Project>();
        }
    } catch (const KeltoError&) {
        // A number or a text that JSON cannot carry.
    } catch (const DecodingError&) {
        // The two sides' changes together do not make a valid project.
    }
    if (!merged) {
        // Theirs is returned as it came, without the spread repair below. A conflict noted before
        // the failure is not reported, so callers have to look at `fellBackToTheirs` as well.
        return {.project = theirs, .theirsWonConflict = false, .fellBackToTheirs = true};
    }
    merged->repairSpreads();
    return {.project = std::move(*merged),
            .theirsWonConflict = theirsWonConflict,
            .fellBackToTheirs = false};
}

}  // namespace kelto
