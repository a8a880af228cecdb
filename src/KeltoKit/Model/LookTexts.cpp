// Texts named by key, and which of them a shown look owns.
#include "KeltoKit/Model/LookTexts.hpp"

#include <algorithm>
#include <ranges>

#include "KeltoKit/Model/Project.hpp"

namespace kelto {
namespace {

// The top-level members whose items, keyed by id, can hold texts. A path that starts elsewhere,
// such as in the theme, is never a text field.
bool isOwner(std::string_view name) {
    return name == "slides" || name == "spreads" || name == "creatives";
}

bool isOwnText(std::string_view name) {
    return std::ranges::find(Slide::textFields, name) != Slide::textFields.end();
}

// Undoes fieldPath: {"slides", "s1", "headline"} becomes "slides/s1/headline". Keys built here
// must match those of textField, as claims are looked up by the exact string.
std::string joinedPath(const std::vector<std::string>& path) {
    std::string key;
    for (std::size_t index = 0; index < path.size(); ++index) {
        key += (index == 0 ? "" : "/") + path[index];
    }
    return key;
}

// Spells out the fields that Slide::textFields lists. A name added there needs a branch here too,
// or isTextField would accept a path whose text is never found.
std::optional<LocalizedText> ownText(const Slide& slide, std::string_view field) {
    if (field == "headline") {
        return slide.headline;
    }
    if (field == "eyebrow") {
        return slide.eyebrow;
    }
    if (field == "subhead") {
        return slide.subhead;
    }
    return std::nullopt;
}

// Finds a text inside an element, for the two shapes "…/elements/<id>/text" and
// "…/elements/<id>/component/<title or subtitle>". The caller must pass at least four pieces,
// because path[2] and path[3] are read unchecked.
std::optional<LocalizedText> elementText(const std::vector<SlideElement>& elements,
                                         const std::vector<std::string>& path) {
    if (path[2] != "elements") {
        return std::nullopt;
    }
    const auto element = std::ranges::find(elements, path[3], &SlideElement::id);
    if (element == elements.end()) {
        return std::nullopt;
    }
    if (path.size() == 5) {
        return path[4] == "text" ? element->text : std::nullopt;
    }
    // Six pieces lead into the component, so an element without one has no such text.
    if (path.size() != 6 || path[4] != "component" || !element->component) {
        return std::nullopt;
    }
    if (path[5] == "title") {
        return element->component->title;
    }
    if (path[5] == "subtitle") {
        return element->component->subtitle;
    }
    return std::nullopt;
}

}  // namespace

// Builds the key that names a text everywhere else: ("slides", "s1", "e2", "text") gives
// "slides/s1/elements/e2/text", and without an element "slides/s1/headline" is the shape. Ids must
// hold no slash, since fieldPath would split them in two.
std::string Project::textField(std::string_view owner, std::string_view ownerID,
                               std::optional<std::string_view> element, std::string_view field) {
    std::string key = std::string(owner) + "/" + std::string(ownerID);
    if (element) {
        key += "/elements/" + std::string(*element);
    }
    return key + "/" + std::string(field);
}

// Empty pieces are dropped, so "/slides//s1/" gives {"slides", "s1"} and an empty key gives an
// empty path.
std::vector<std::string> Project::fieldPath(std::string_view key) {
    std::vector<std::string> components;
    for (const auto piece : std::views::split(key, '/')) {
        if (!piece.empty()) {
            components.emplace_back(piece.begin(), piece.end());
        }
    }
    return components;
}

// Judges the shape of the path alone: whether the item or element exists is not checked.
// textFields and the splitting of a saved look both stop descending where this is true, so the
// locales below a text are never taken for fields.
bool Project::isTextField(const std::vector<std::string>& path) {
    if (path.size() < 3 || !isOwner(path[0])) {
        return false;
    }
    switch (path.size()) {
        case 3:
            // A spread has no texts of its own, only those of its elements.
            return path[0] != "spreads" && isOwnText(path[2]);
        case 5:
            return path[2] == "elements" && path[4] == "text";
        case 6:
            return path[2] == "elements" && path[4] == "component" &&
                   (path[5] == "title" || path[5] == "subtitle");
        default:
            return false;
    }
}

// Reads the text from this project's base. The result is empty for a path that is too short, an
// unknown owner, id or field, and a text that is not set.
std::optional<LocalizedText> Project::text(std::string_view key) const {
    const std::vector<std::string> path = fieldPath(key);
    if (path.size() < 3) {
        return std::nullopt;
    }
    // A creative's own texts and elements are those of its slide.
    std::optional<Slide> board;
    if (path[0] == "slides") {
        board = slide(path[1]);
    } else if (path[0] == "creatives") {
        if (auto found = creative(path[1])) {
            board = std::move(found->slide);
        }
    } else if (path[0] == "spreads") {
        // Spreads return early because they have elements but no slide to put in `board`. The
        // length test also protects elementText, which would read path[3] of a three-piece path.
        auto found = spread(path[1]);
        if (!found || path.size() < 5) {
            return std::nullopt;
        }
        return elementText(found->elements, path);
    }
    if (!board) {
        return std::nullopt;
    }
    if (path.size() == 3) {
        return ownText(*board, path[2]);
    }
    if (path.size() < 5) {
        return std::nullopt;
    }
    return elementText(board->elements, path);
}

// Called on the base with the ownership of the shown look. The order matters: a lock outranks even
// a claim to follow the base, and a text the base lacks has nothing to follow, so ownership is
// asked last.
LookTextScope Project::textScope(std::string_view key, const TextOwnership& ownership) const {
    if (ownership.isLocked(key)) {
        return LookTextScope::locked;
    }
    if (!text(key)) {
        return LookTextScope::onlyHere;
    }
    return ownership.owns(key) ? LookTextScope::own : LookTextScope::shared;
}

// A claim wins in both directions: false makes the text follow the base even though the patch sets
// it.
bool TextOwnership::owns(std::string_view key) const {
    if (const auto claim = claims.find(std::string(key)); claim != claims.end()) {
        return claim->second;
    }
    return patch.covers(Project::fieldPath(key));
}

// Follows the key down the patch and stops at the first list above the text. With "slides"
// replaced by a list, each key below "slides/" is locked. A null or plain value on the way returns
// false here, although covers counts it as owned.
bool TextOwnership::isLocked(std::string_view key) const {
    const JSONValue* current = &patch;
    for (const std::string& component : Project::fieldPath(key)) {
        if (current->array() != nullptr) {
            return true;
        }
        const JSONValue::Object* members = current->object();
        if (members == nullptr) {
            return false;
        }
        const auto member = members->find(component);
        if (member == members->end()) {
            return false;
        }
        current = &member->second;
    }
    // The text's own value, even an array, locks nothing above it.
    return false;
}

// Steps through objects by member name and through lists by item id, so one path fits both forms.
// The pointer leads into this value and lasts only as long as it does. A stored null is found and
// returned; nullptr means that nothing is there.
const JSONValue* JSONValue::valueAt(const std::vector<std::string>& path) const {
    const JSONValue* current = this;
    for (const std::string& component : path) {
        if (const Object* members = current->object()) {
            const auto member = members->find(component);
            if (member == members->end()) {
                return nullptr;
            }
            current = &member->second;
        } else if (const Array* items = current->array()) {
            // Items without an id are passed over, so they cannot be reached by a path.
            const auto item = std::ranges::find_if(*items, [&](const JSONValue& candidate) {
                const std::string* id = itemID(candidate);
                return id != nullptr && *id == component;
            });
            if (item == items->end()) {
                return nullptr;
            }
            current = &*item;
        } else {
            return nullptr;
        }
    }
    return current;
}

// Returns a changed copy and creates missing objects on the way: setting 2 at {"a", "b"} in {"a":
// {"c": 1}} gives {"a": {"b": 2, "c": 1}}. A list or plain value on the way is replaced by an
// object and its content lost, which is why savingLook first checks that covers is false.
JSONValue JSONValue::setting(const JSONValue& newValue,
                             const std::vector<std::string>& path) const {
    if (path.empty()) {
        return newValue;
    }
    Object members;
    if (const Object* existing = object()) {
        members = *existing;
    }
    const auto child = members.find(path.front());
    // Each call takes one piece off the path, and the empty path ends the recursion by returning
    // the new value itself.
    const JSONValue placed = (child == members.end() ? JSONValue(Object{}) : child->second)
                                 .setting(newValue, {path.begin() + 1, path.end()});
    members.insert_or_assign(path.front(), placed);
    return JSONValue(std::move(members));
}

// Tells whether a patch decides the value at the path, by setting it or something above it.
// {"slides": {"s1": null}} covers "slides/s1/headline", while {"slides": {"s1": {}}} does not.
// Unlike valueAt, it does not look inside lists.
bool JSONValue::covers(const std::vector<std::string>& path) const {
    const JSONValue* current = this;
    for (const std::string& component : path) {
        // An array, a plain value or null stands in for everything below it.
        const Object* members = current->object();
        if (members == nullptr) {
            return true;
        }
        const auto member = members->find(component);
        if (member == members->end()) {
            return false;
        }
        current = &member->second;
    }
    return true;
}

// Collects the keys of the texts a patch sets one by one, going down member by member. Lists are
// not entered, so texts inside a list replaced whole are not reported.
std::vector<std::string> JSONValue::textFields(const std::vector<std::string>& path) const {
    // Tested before the value is looked at, so a text that the patch sets to null is reported too.
    if (Project::isTextField(path)) {
        return {joinedPath(path)};
    }
    const Object* members = object();
    // The longest text path has six pieces. A path that long which is not a text cannot lead to
    // one, so the descent ends there.
    if (path.size() > 5 || members == nullptr) {
        return {};
    }
    std::vector<std::string> keys;
    std::vector<std::string> memberPath = path;
    // One slot is added and then overwritten for each member, which saves copying the path every
    // time.
    memberPath.emplace_back();
    for (const auto& [name, member] : *members) {
        memberPath.back() = name;
        std::ranges::move(member.textFields(memberPath), std::back_inserter(keys));
    }
    return keys;
}

}  // namespace kelto
