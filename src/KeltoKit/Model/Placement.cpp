/*
 * Finds, edits and converts the hand-made placements that a map of per-target overrides holds. A
 * search goes from target id to override to element id; the exact lookup ends there, while the
 * effective one goes on to other targets and marks what it finds there as inherited. Edits work on
 * a copy of one override, which is then put back or, with nothing left in it, erased from the map.
 * Results are returned by value, so they stay valid when the map changes later.
 */
#include "KeltoKit/Model/Placement.hpp"

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Model/StoredName.hpp"

namespace kelto {
namespace {

// Null means either no placements at all or none for this id. The pointer leads into the
// override's own map, so callers copy the value before that map can change.
const Placement* placementOf(const SlideOverride& targetOverride, std::string_view id) {
    if (!targetOverride.placements) {
        return nullptr;
    }
    const auto found = targetOverride.placements->find(std::string(id));
    return found == targetOverride.placements->end() ? nullptr : &found->second;
}

}  // namespace

// A negative dx moves left: x 1.25 shifted by -1 becomes 0.25.
Placement Placement::shifted(double dx) const {
    Placement moved = *this;
    moved.x += dx;
    return moved;
}

std::optional<Placement> Placement::stored(std::string_view id, std::string_view targetID,
                                           const std::map<std::string, SlideOverride>& overrides) {
    const auto targetOverride = overrides.find(std::string(targetID));
    if (targetOverride == overrides.end()) {
        return std::nullopt;
    }
    if (const Placement* placement = placementOf(targetOverride->second, id)) {
        return *placement;
    }
    return std::nullopt;
}

std::optional<EffectivePlacement> Placement::effective(
    std::string_view id, const StoreTarget& target,
    const std::map<std::string, SlideOverride>& overrides) {
    // The target's own placement is tried before the creative check, so a canvas still gets what
    // is stored for it. An own override that lacks this element does not end the search; it falls
    // through to borrowing.
    if (const auto own = overrides.find(target.id); own != overrides.end()) {
        if (const Placement* placement = placementOf(own->second, id)) {
            return EffectivePlacement{*placement, false};
        }
    }
    if (target.isCreative()) {
        return std::nullopt;
    }
    // The map iterates in byte order of its keys, so among several donors the
    // smallest id wins. Only screenshot targets lend placements; a canvas or
    // an unknown id never does.
    const auto borrow = [&](auto qualifies) -> std::optional<EffectivePlacement> {
        for (const auto& [key, targetOverride] : overrides) {
            if (key == target.id) {
                continue;
            }
            const auto donor = StoreTarget::named(key);
            if (!donor || !qualifies(donor->family)) {
                continue;
            }
            // A qualifying donor without this element is passed over, and the loop goes on to the
            // next key.
            if (const Placement* placement = placementOf(targetOverride, id)) {
                return EffectivePlacement{*placement, true};
            }
        }
        return std::nullopt;
    };
    // Two full passes, not one, so family outranks key order. With a wide donor "a" of another
    // family and a donor "b" of the target's family, "b" is taken although "a" sorts first.
    if (auto sameFamily = borrow([&](DeviceFamily family) { return family == target.family; })) {
        return sameFamily;
    }
    // For a target that is not wide the test fails for every donor, so the result is empty.
    return borrow([&](DeviceFamily family) { return isWide(family) && isWide(target.family); });
}

// A placements map that is present but empty counts as nothing set, although equality tells it
// apart from an absent one.
bool SlideOverride::isEmpty() const {
    return !archetype && !deviceWidth && !deviceOffsetY && !headlineScale &&
           (!placements || placements->empty());
}

SlideOverride SlideOverride::shiftingPlacements(double dx) const {
    SlideOverride moved = *this;
    if (moved.placements) {
        // Absent placements stay absent, and the other fields, deviceOffsetY included, do not
        // move.
        for (auto& [id, placement] : *moved.placements) {
            placement = placement.shifted(dx);
        }
    }
    return moved;
}

void setPlacement(std::map<std::string, SlideOverride>& overrides,
                  const std::optional<Placement>& placement, const std::string& id,
                  const std::string& targetID) {
    const auto existing = overrides.find(targetID);
    // Starting from a copy of the stored override keeps its other fields, such as archetype,
    // through the edit.
    SlideOverride targetOverride = existing == overrides.end() ? SlideOverride{} : existing->second;

    auto placements = targetOverride.placements.value_or(std::map<std::string, Placement>{});
    if (placement) {
        placements.insert_or_assign(id, *placement);
    } else {
        // Erasing an id that is not there does nothing, so clearing twice is the same as clearing
        // once.
        placements.erase(id);
    }
    // An emptied map becomes absent again; left as an empty map, the override would compare
    // unequal to one that never had a placement.
    targetOverride.placements =
        placements.empty() ? std::nullopt : std::optional(std::move(placements));

    if (targetOverride.isEmpty()) {
        // Also reached when a placement is cleared on a target without an entry, where the erase
        // finds nothing and no empty entry is created. An override that still has, say, a
        // headlineScale takes the other branch and stays.
        overrides.erase(targetID);
    } else {
        overrides.insert_or_assign(targetID, std::move(targetOverride));
    }
}

Placement JSONCoding<Placement>::decode(const Decoder& decoder) {
    // Designated initialisers must follow the order of the struct's fields and run in that order,
    // so moving a field in the struct means moving its line here.
    return Placement{
        .x = decoder.required<double>("x"),
        .y = decoder.required<double>("y"),
        .width = decoder.required<double>("width"),
        .height = decoder.optional<double>("height"),
        .fontScale = decoder.optional<double>("fontScale"),
        .rotation = decoder.optional<double>("rotation"),
    };
}

nlohmann::json JSONCoding<Placement>::encode(const Placement& placement) {
    ObjectEncoder encoder;
    encoder.field("x", placement.x);
    encoder.field("y", placement.y);
    encoder.field("width", placement.width);
    encoder.optional("height", placement.height);
    encoder.optional("fontScale", placement.fontScale);
    encoder.optional("rotation", placement.rotation);
    return std::move(encoder).json();
}

namespace {

// Keyed by element id, so held to the rule of element ids.
std::optional<std::map<std::string, Placement>> placementsOf(const Decoder& decoder) {
    // Without the member the result is an absent map, not an empty one.
    if (const std::optional<Decoder> placements = decoder.optionalMember("placements")) {
        return StoredName::keyedByElementID<Placement>(*placements);
    }
    return std::nullopt;
}

}  // namespace

SlideOverride JSONCoding<SlideOverride>::decode(const Decoder& decoder) {
    return SlideOverride{
        .archetype = decoder.optional<Archetype>("archetype"),
        .deviceWidth = decoder.optional<double>("deviceWidth"),
        .deviceOffsetY = decoder.optional<double>("deviceOffsetY"),
        .headlineScale = decoder.optional<double>("headlineScale"),
        .placements = placementsOf(decoder),
    };
}

nlohmann::json JSONCoding<SlideOverride>::encode(const SlideOverride& slideOverride) {
    ObjectEncoder encoder;
    encoder.optional("archetype", slideOverride.archetype);
    encoder.optional("deviceWidth", slideOverride.deviceWidth);
    encoder.optional("deviceOffsetY", slideOverride.deviceOffsetY);
    encoder.optional("headlineScale", slideOverride.headlineScale);
    encoder.optional("placements", slideOverride.placements);
    return std::move(encoder).json();
}

}  // namespace kelto
