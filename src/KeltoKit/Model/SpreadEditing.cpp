/*
 * Joins slides into boards, takes them apart again and carries elements between a slide and its
 * board. A member's index is its left edge in board coordinates, so each move or merge comes down
 * to shifting placements by a whole number of slides. Moves read all of an element's placements
 * first, then remove them from the old owner and store them with the new one, under a fresh id
 * where the old one is taken. Splitting a board moves stranded elements while the full member list
 * still stands, then trims the list and leaves the final cleanup to the project's spread repair.
 */
#include "KeltoKit/Model/SpreadEditing.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kelto {
namespace {

// Works for anything whose records have an `id`, such as slides, spreads and elements. With
// repeated ids the first record wins. Plain id lists take the overload below, which the compiler
// prefers for a vector of strings.
template <typename Records>
std::optional<std::size_t> indexOf(const Records& records, std::string_view id) {
    const auto found =
        std::ranges::find_if(records, [&](const auto& record) { return record.id == id; });
    if (found == records.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - records.begin());
}

std::optional<std::size_t> indexOf(const std::vector<std::string>& ids, std::string_view id) {
    const auto found = std::ranges::find(ids, id);
    if (found == ids.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - ids.begin());
}

// The first spread in stored order that lists the slide. The result stays valid only while no
// spread is added or removed.
std::optional<std::size_t> spreadIndexContaining(const Project& project, std::string_view slideID) {
    const auto found = std::ranges::find_if(project.spreads, [&](const Spread& spread) {
        return indexOf(spread.slides, slideID).has_value();
    });
    if (found == project.spreads.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - project.spreads.begin());
}

// The targets an element is placed on when it moves: the project's and
// those its old owner holds placements for, so no hand placement is lost.
std::set<std::string> placementKeys(const Project& project,
                                    const std::map<std::string, SlideOverride>& overrides) {
    // A set, so a target that both the project and the overrides name is visited once.
    std::set<std::string> keys(project.targets.begin(), project.targets.end());
    for (const auto& [key, targetOverride] : overrides) {
        keys.insert(key);
    }
    return keys;
}

// The placement of element `id` under `key`, borrowed from a similar target
// when `key` has none of its own, else `fallback`.
Placement placementUnder(const std::string& key, const std::string& id,
                         const std::map<std::string, SlideOverride>& overrides,
                         const Placement& fallback) {
    // StoreTarget::named knows screenshot targets only, so any other key goes straight to the
    // fallback.
    if (const auto target = StoreTarget::named(key)) {
        if (const auto effective = Placement::effective(id, *target, overrides)) {
            return effective->placement;
        }
    }
    return fallback;
}

bool holdsElement(const std::vector<SlideElement>& elements, const std::string& id) {
    return indexOf(elements, id).has_value();
}

// Moves the element from the spread at `spreadIndex` onto its member at
// `memberIndex`. Taking the spread by index rather than by id keeps a
// second spread with the same id out of it.
std::optional<std::string> moveOntoMember(Project& project, std::size_t spreadIndex,
                                          const std::string& elementID, std::size_t memberIndex) {
    // This reference and the slide reference below stay valid because the function changes
    // elements and overrides but never resizes `spreads` or `slides`.
    Spread& spread = project.spreads[spreadIndex];
    if (memberIndex >= spread.slides.size()) {
        return std::nullopt;
    }
    // Both lookups come before the first change, so a missing slide or element returns with the
    // project untouched.
    const auto slideIndex = indexOf(project.slides, spread.slides[memberIndex]);
    const auto elementIndex = indexOf(spread.elements, elementID);
    if (!slideIndex || !elementIndex) {
        return std::nullopt;
    }
    SlideElement element = std::move(spread.elements[*elementIndex]);
    spread.elements.erase(spread.elements.begin() + static_cast<std::ptrdiff_t>(*elementIndex));

    // Every board placement is read before any is removed, so a target that
    // borrows still finds its donor.
    const Placement fallback = defaultSpreadPlacement(spread.slides.size());
    std::vector<std::pair<std::string, Placement>> placements;
    for (const std::string& key : placementKeys(project, spread.overrides)) {
        placements.emplace_back(key, placementUnder(key, elementID, spread.overrides, fallback));
    }

    Slide& slide = project.slides[*slideIndex];
    // The element has already left the board, so only the slide's own elements can clash here. The
    // fresh id is searched across the whole project and is therefore free on the board too. From
    // here `elementID` names the old placements and `element.id` the new ones.
    if (holdsElement(slide.elements, elementID)) {
        element.id = uniqueElementID(project, elementID);
    }
    // On member 2, a board x of 2.3 becomes 2.3 - 2 = 0.3 on the slide. An element that crosses a
    // seam may end up below 0 or above 1, which keeps it where it stood.
    const double offset = static_cast<double>(memberIndex);
    for (const auto& [key, placement] : placements) {
        setPlacement(spread.overrides, std::nullopt, elementID, key);
        setPlacement(slide.overrides, placement.shifted(-offset), element.id, key);
    }
    slide.elements.push_back(std::move(element));
    return slide.id;
}

// The member under a board x: its whole part within the members, the first
// for a negative or non-finite x. Computed in double so that no out-of-range
// value reaches the cast.
std::size_t memberAt(double x, std::size_t memberCount) {
    // `memberCount` must be at least 1, since 0 would wrap around in the subtraction below. With
    // three members, 1.7 gives 1, 5.2 is held at 2 and -0.4 gives 0.
    if (!std::isfinite(x) || x < 0) {
        return 0;
    }
    return static_cast<std::size_t>(std::min(std::floor(x), static_cast<double>(memberCount - 1)));
}

// The first target of the project that is a screenshot target.
std::optional<StoreTarget> referenceTarget(const Project& project) {
    for (const std::string& id : project.targets) {
        if (auto target = StoreTarget::named(id)) {
            return target;
        }
    }
    return std::nullopt;
}

// Appends the ids that `members` does not list yet, keeping the first of
// any repeated one: spreads that overlap must not list a slide twice.
void appendNew(std::vector<std::string>& members, const std::vector<std::string>& more) {
    for (const std::string& id : more) {
        if (!indexOf(members, id)) {
            members.push_back(id);
        }
    }
}

// Adds `right`'s elements and placements to `joined`, whose members now
// list right's first member at `offset`. Elements whose ids `joined`
// already uses are renamed, and their placements follow them.
void mergeSpread(const Project& project, Spread& joined, const Spread& right, double offset) {
    // Holds the ids in use on the joined board, including fresh ones given during this loop. The
    // project does not contain those yet, so uniqueElementID has to be told of them.
    std::set<std::string> taken;
    for (const SlideElement& element : joined.elements) {
        taken.insert(element.id);
    }
    std::vector<std::pair<std::string, std::string>> renamed;
    for (SlideElement element : right.elements) {
        if (taken.contains(element.id)) {
            // The project still holds both original spreads at this point, so the fresh id avoids
            // the elements of either one, even those the loop has not reached.
            std::string fresh = uniqueElementID(project, element.id, taken);
            renamed.emplace_back(element.id, fresh);
            element.id = std::move(fresh);
        }
        taken.insert(element.id);
        joined.elements.push_back(std::move(element));
    }

    for (const auto& [key, rightOverride] : right.overrides) {
        auto placements = rightOverride.shiftingPlacements(offset).placements.value_or(
            std::map<std::string, Placement>{});
        for (const auto& [old, fresh] : renamed) {
            // Moving the placement to the fresh id also removes the old key, which would otherwise
            // overwrite the placement of the left element with the same id in the merge below.
            if (const auto found = placements.find(old); found != placements.end()) {
                Placement placement = found->second;
                placements.erase(found);
                placements.insert_or_assign(fresh, placement);
            } else {
                // The renamed element has no placement on this target. A leftover one stored under
                // the fresh id must go, or the element would pick it up.
                placements.erase(fresh);
            }
        }
        // The left spread's archetype, device and headline settings win;
        // only placements merge, the right's replacing the left's.
        SlideOverride& merged = joined.overrides[key];
        auto mergedPlacements = merged.placements.value_or(std::map<std::string, Placement>{});
        for (auto& [id, placement] : placements) {
            mergedPlacements.insert_or_assign(id, placement);
        }
        merged.placements = std::move(mergedPlacements);
    }
}

}  // namespace

void joinWithNext(Project& project, std::string_view slideIDView) {
    // Copied because the view may point into the project, whose strings the edit can move or
    // destroy. The other edits copy their ids for the same reason.
    const std::string slideID(slideIDView);
    const auto index = indexOf(project.slides, slideID);
    if (!index || *index + 1 >= project.slides.size()) {
        return;
    }
    const std::string next = project.slides[*index + 1].id;
    // Both are copies, so they outlive the removal of the original spreads further down.
    const std::optional<Spread> left = project.spreadContaining(slideID);
    const std::optional<Spread> right = project.spreadContaining(next);
    if (left && right && left->id == right->id) {
        return;
    }

    // The result keeps the left spread's id and settings if there is one, else the right's. Two
    // loose slides start an empty board under a new id.
    Spread joined = left ? *left : right ? *right : Spread{.id = uniqueSpreadID(project)};
    joined.slides = left ? left->slides : std::vector{slideID};
    const std::vector<std::string> rightMembers = right ? right->slides : std::vector{next};
    appendNew(joined.slides, rightMembers);
    // The position is looked up rather than taken from the left's length, because appendNew lists
    // a shared slide only once. Joining [a, b] with [c, d] gives [a, b, c, d] and an offset of 2,
    // so the right board's x of 0.25 becomes 2.25. The lookup succeeds, since the right's first
    // member has just been appended or was listed before.
    const auto rightStart = indexOf(joined.slides, rightMembers.front());
    const double offset = static_cast<double>(rightStart.value_or(0));

    // Here `joined` is a copy of the right spread with a slide put in front, so its placements
    // move right by 1. When only the left exists, its left edge stays put and nothing needs
    // shifting.
    if (right && !left) {
        for (auto& [key, targetOverride] : joined.overrides) {
            targetOverride = targetOverride.shiftingPlacements(offset);
        }
    } else if (right && left) {
        mergeSpread(project, joined, *right, offset);
    }

    // Comes after the merge, which needs the originals for its id search, and before the push,
    // because `joined` reuses one of the ids removed here. With two loose slides nothing matches.
    std::erase_if(project.spreads, [&](const Spread& spread) {
        return (left && spread.id == left->id) || (right && spread.id == right->id);
    });
    project.spreads.push_back(std::move(joined));
}

void leaveSpread(Project& project, std::string_view slideIDView) {
    const std::string slideID(slideIDView);
    const auto spreadIndex = spreadIndexContaining(project, slideID);
    if (!spreadIndex) {
        return;
    }
    // A copy, because the moves below take elements and placements out of the stored spread while
    // this function still loops over them and reads the old positions.
    const Spread original = project.spreads[*spreadIndex];
    const std::size_t count = original.slides.size();
    const std::size_t position = *indexOf(original.slides, slideID);

    // The longer side stays; a tie keeps the slides before.
    const bool keepAfter = count - position - 1 > position;
    const std::size_t keptBegin = keepAfter ? position + 1 : 0;
    const std::size_t keptEnd = keepAfter ? count : position;
    // A spread of one slide does not survive the repair below, so nothing
    // may stay on it: its elements move onto that slide too.
    const bool survives = keptEnd - keptBegin >= 2;

    const std::optional<StoreTarget> reference = referenceTarget(project);
    for (const SlideElement& element : original.elements) {
        // Without a reference target or a stored placement the element counts as sitting at the
        // board's centre, the same x as defaultSpreadPlacement.
        double x = static_cast<double>(count) * 0.5;
        if (reference) {
            if (const auto placed =
                    Placement::effective(element.id, *reference, original.overrides)) {
                // One target decides the member for all of them, because an element can live on
                // only one slide. On other targets it may then lie partly or wholly outside that
                // slide.
                x = placed->placement.x;
            }
        }
        const std::size_t member = memberAt(x, count);
        if (!survives || member < keptBegin || member >= keptEnd) {
            // `member` counts in the full member list, so these moves must finish before the list
            // is trimmed below.
            moveOntoMember(project, *spreadIndex, element.id, member);
        }
    }

    // The index still holds, since the moves add and remove no spreads.
    Spread& spread = project.spreads[*spreadIndex];
    spread.slides.assign(original.slides.begin() + static_cast<std::ptrdiff_t>(keptBegin),
                         original.slides.begin() + static_cast<std::ptrdiff_t>(keptEnd));
    // Dropping slides at the front moves the board's left edge. When b leaves [a, b, c, d],
    // keptBegin is 2 and an x of 2.4 becomes 0.4. When the front is kept, the coordinates already
    // fit.
    if (keepAfter) {
        for (auto& [key, targetOverride] : spread.overrides) {
            targetOverride = targetOverride.shiftingPlacements(-static_cast<double>(keptBegin));
        }
    }
    project.repairSpreads();
}

std::optional<std::string> moveElementToSlide(Project& project, std::string_view elementID,
                                              std::string_view spreadID, std::size_t slideIndex) {
    const auto spreadIndex = indexOf(project.spreads, spreadID);
    if (!spreadIndex) {
        return std::nullopt;
    }
    return moveOntoMember(project, *spreadIndex, std::string(elementID), slideIndex);
}

std::optional<std::string> moveElementToSpread(Project& project, std::string_view elementIDView,
                                               std::string_view slideID) {
    const std::string elementID(elementIDView);
    const auto slideIndex = indexOf(project.slides, slideID);
    const auto spreadIndex = spreadIndexContaining(project, slideID);
    if (!slideIndex || !spreadIndex) {
        return std::nullopt;
    }
    Slide& slide = project.slides[*slideIndex];
    const auto elementIndex = indexOf(slide.elements, elementID);
    if (!elementIndex) {
        return std::nullopt;
    }
    SlideElement element = std::move(slide.elements[*elementIndex]);
    slide.elements.erase(slide.elements.begin() + static_cast<std::ptrdiff_t>(*elementIndex));

    // The fallback is in slide coordinates like the stored placements, so the shift below treats
    // them alike.
    const Placement fallback = defaultPlacement(element);
    std::vector<std::pair<std::string, Placement>> placements;
    for (const std::string& key : placementKeys(project, slide.overrides)) {
        placements.emplace_back(key, placementUnder(key, elementID, slide.overrides, fallback));
    }

    Spread& spread = project.spreads[*spreadIndex];
    if (holdsElement(spread.elements, elementID)) {
        element.id = uniqueElementID(project, elementID);
    }
    // The spread was found through this slide, so the lookup has a result. On member 1 an x of 0.3
    // becomes 1.3.
    const double offset = static_cast<double>(*indexOf(spread.slides, slide.id));
    for (const auto& [key, placement] : placements) {
        setPlacement(slide.overrides, std::nullopt, elementID, key);
        setPlacement(spread.overrides, placement.shifted(offset), element.id, key);
    }
    spread.elements.push_back(std::move(element));
    return spread.id;
}

std::string uniqueSpreadID(const Project& project) {
    // Gaps are filled: with spread-1 and spread-3 present the result is spread-2. The loop ends
    // because a project has finitely many spreads.
    for (std::size_t number = 1;; ++number) {
        std::string id = "spread-" + std::to_string(number);
        if (!project.spread(id)) {
            return id;
        }
    }
}

std::string uniqueElementID(const Project& project, std::string_view base,
                            const std::set<std::string>& avoiding) {
    // Gathered once, so that trying each number needs no new walk through the project. If
    // "title-1" is taken, the base "title" gives "title-2".
    std::set<std::string, std::less<>> taken(avoiding.begin(), avoiding.end());
    const auto collect = [&](const std::vector<SlideElement>& elements) {
        for (const SlideElement& element : elements) {
            taken.insert(element.id);
        }
    };
    for (const Slide& slide : project.slides) {
        collect(slide.elements);
    }
    for (const Spread& spread : project.spreads) {
        collect(spread.elements);
    }
    for (std::size_t number = 1;; ++number) {
        std::string id = std::string(base) + "-" + std::to_string(number);
        if (!taken.contains(id)) {
            return id;
        }
    }
}

Placement defaultPlacement(const SlideElement& element) {
    double width = 0.3;
    // The kind is tested before the component, so a text element gets 0.6 whatever else it
    // carries.
    if (element.kind == SlideElement::Kind::text) {
        width = 0.6;
    } else if (element.component) {
        width = ComponentSpec::defaultWidth(element.component->type);
    }
    return Placement{.x = 0.5, .y = 0.5, .width = width};
}

Placement defaultSpreadPlacement(std::size_t slideCount) {
    // Two slides give x = 1.0, right on the seam, and three give 1.5, the middle of the second
    // slide.
    return Placement{.x = static_cast<double>(slideCount) * 0.5, .y = 0.5, .width = 0.6};
}

}  // namespace kelto
