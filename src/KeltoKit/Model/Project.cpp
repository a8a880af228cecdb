/*
 * Looks up, replaces and converts the records of a project, and mends its spreads after the slide
 * list has changed. Lookups and upserts share one first-match search, which is given a function
 * that yields a record's id. The public lookups return copies, so changing a result leaves the
 * project alone; editableBoard instead hands out a pointer into the project. Nothing here repairs
 * spreads as a side effect of an edit, so repairSpreads has to be called once the slides are in
 * their final order.
 */
#include "KeltoKit/Model/Project.hpp"

#include <algorithm>
#include <map>

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Model/StoredName.hpp"

namespace kelto {
namespace {

// Returns an iterator into the given vector, const or mutable as the vector is, and its end when
// no id matches. The search is linear.
template <typename Records, typename Key>
auto firstWith(Records& records, std::string_view id, Key key) {
    return std::ranges::find_if(records, [&](const auto& record) { return key(record) == id; });
}

template <typename Record, typename Key>
std::optional<Record> lookup(const std::vector<Record>& records, std::string_view id, Key key) {
    const auto found = firstWith(records, id, key);
    if (found == records.end()) {
        return std::nullopt;
    }
    return *found;
}

template <typename Record, typename Key>
void replaceOrAppend(std::vector<Record>& records, Record record, Key key) {
    // The id passed here is a view into record itself, so record may be moved from only after the
    // search has finished.
    const auto found = firstWith(records, key(record), key);
    if (found == records.end()) {
        records.push_back(std::move(record));
    } else {
        *found = std::move(record);
    }
}

const std::string& slideID(const Slide& slide) {
    return slide.id;
}

const std::string& spreadID(const Spread& spread) {
    return spread.id;
}

// A creative gives its id through a method where slides and spreads have a field, so the shared
// search takes a function rather than a member.
const std::string& creativeID(const Creative& creative) {
    return creative.id();
}

// The members of `spread` in slide order, or nothing when they no longer make
// a spread: fewer than two left, a gap, or one slide twice.
std::optional<std::vector<std::string>> repairedMembers(
    const Spread& spread, const std::map<std::string, std::size_t>& positions) {
    std::vector<std::pair<std::size_t, std::string>> members;
    for (const std::string& id : spread.slides) {
        // Ids without a slide are dropped here, and the rest of the spread may still stand.
        if (const auto found = positions.find(id); found != positions.end()) {
            members.emplace_back(found->second, id);
        }
    }
    // Only positions are compared. Two equal positions can only come from one id listed twice, as
    // each id has a single position.
    std::ranges::stable_sort(members, {}, &std::pair<std::size_t, std::string>::first);
    if (members.size() < 2) {
        return std::nullopt;
    }
    for (std::size_t index = 1; index < members.size(); ++index) {
        // Each position must be one more than the last: 2, 3, 4 passes, 2, 4 is a gap, and 3, 3
        // fails too, which catches a repeated slide. Positions are those of the current list, so
        // when b is removed from between a and c, the two become neighbours and the spread
        // survives as a, c.
        if (members[index].first != members[index - 1].first + 1) {
            return std::nullopt;
        }
    }
    std::vector<std::string> ids;
    ids.reserve(members.size());
    for (auto& [position, id] : members) {
        ids.push_back(std::move(id));
    }
    return ids;
}

}  // namespace

std::optional<Slide> Project::slide(std::string_view id) const {
    return lookup(slides, id, slideID);
}

std::optional<Spread> Project::spread(std::string_view id) const {
    return lookup(spreads, id, spreadID);
}

std::optional<Spread> Project::spreadContaining(std::string_view slideID) const {
    const auto found = std::ranges::find_if(spreads, [&](const Spread& candidate) {
        // In this method slideID is the parameter, which hides the key function of the same name.
        return std::ranges::find(candidate.slides, slideID) != candidate.slides.end();
    });
    if (found == spreads.end()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<Creative> Project::creative(std::string_view id) const {
    return lookup(creatives, id, creativeID);
}

std::optional<Slide> Project::board(std::string_view id) const {
    // A slide wins over a creative with the same id; editableBoard searches in the same order, so
    // an edit reaches the board that this lookup shows.
    if (auto found = slide(id)) {
        return found;
    }
    if (auto found = creative(id)) {
        // The creative found is a local copy, so moving its slide out does not touch the project.
        return std::move(found->slide);
    }
    return std::nullopt;
}

std::optional<StoreTarget> Project::canvas(std::string_view creativeID) const {
    if (const auto found = creative(creativeID)) {
        return found->target();
    }
    return std::nullopt;
}

void Project::upsert(Slide newSlide) {
    // A replaced slide keeps its position and a new one goes last, so the positions of the other
    // slides do not change.
    replaceOrAppend(slides, std::move(newSlide), slideID);
}

void Project::upsert(Creative newCreative) {
    replaceOrAppend(creatives, std::move(newCreative), creativeID);
}

// The pointer leads into slides or creatives and is good only until that vector grows, shrinks or
// is reordered, so it must not be kept across an upsert.
Slide* Project::editableBoard(std::string_view id) {
    if (const auto found = firstWith(slides, id, slideID); found != slides.end()) {
        return &*found;
    }
    if (const auto found = firstWith(creatives, id, creativeID); found != creatives.end()) {
        return &found->slide;
    }
    return nullptr;
}

void Project::repairSpreads() {
    // Where several slides share an id, the first of them is the one a
    // spread means.
    std::map<std::string, std::size_t> positions;
    for (std::size_t index = 0; index < slides.size(); ++index) {
        // An id already present keeps its entry: slides a, b, a give a position 0 and b position
        // 1.
        positions.try_emplace(slides[index].id, index);
    }
    std::vector<Spread> kept;
    for (Spread& candidate : spreads) {
        if (auto members = repairedMembers(candidate, positions)) {
            // Only the member list is replaced; everything else in the spread moves along
            // unchanged, and the surviving spreads keep their order.
            candidate.slides = std::move(*members);
            kept.push_back(std::move(candidate));
        }
    }
    // Until this assignment spreads still holds the records that were moved from, so nothing may
    // read it inside the loop.
    spreads = std::move(kept);
}

// Fields are read in declaration order, so the first bad key in that order
// is the one reported.
Project JSONCoding<Project>::decode(const Decoder& decoder) {
    // Only the last three lists may be missing, and each then reads as empty.
    return Project{
        .schemaVersion = decoder.required<std::int64_t>("schemaVersion"),
        .appName = StoredName::decode(decoder.member("appName"), StoredName::Kind::appName),
        .locales = decoder.required<std::vector<std::string>>("locales"),
        .targets = decoder.required<std::vector<std::string>>("targets"),
        .theme = decoder.required<Theme>("theme"),
        .slides = decoder.required<std::vector<Slide>>("slides"),
        .spreads = decoder.optional("spreads", std::vector<Spread>{}),
        .variants = decoder.optional("variants", std::vector<Variant>{}),
        .creatives = decoder.optional("creatives", std::vector<Creative>{}),
    };
}

nlohmann::json JSONCoding<Project>::encode(const Project& project) {
    ObjectEncoder encoder;
    encoder.field("schemaVersion", project.schemaVersion);
    encoder.field("appName", project.appName);
    encoder.field("locales", project.locales);
    encoder.field("targets", project.targets);
    encoder.field("theme", project.theme);
    encoder.field("slides", project.slides);
    // Leaving out an empty list loses nothing, since decode reads a missing one as empty.
    encoder.nonEmpty("spreads", project.spreads);
    encoder.nonEmpty("variants", project.variants);
    encoder.nonEmpty("creatives", project.creatives);
    return std::move(encoder).json();
}

}  // namespace kelto
