/*
 * Keeps the fixed facts about each kind of component in one table, builds the content of a new
 * component, and maps components to and from JSON. Lookups index the table by the kind's numeric
 * value, which a compile-time check makes valid. Defaults are looked up when asked for and are not
 * written into a component on reading, so an absent style can still be told from a chosen one.
 */
#include "KeltoKit/Model/ComponentSpec.hpp"

#include <map>

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Model/StoredName.hpp"

namespace kelto {
namespace {

// One row of the table. The views point at string literals, so they stay valid for the whole run.
struct KindInfo {
    ComponentSpec::Kind kind;
    std::string_view label;
    std::string_view summary;
    ComponentSpec::Style defaultStyle;
    // A fraction of the slide's width: 0.5 makes a new badge half a slide wide.
    double defaultWidth;
};

using Kind = ComponentSpec::Kind;
using Style = ComponentSpec::Style;

// The array takes its size from the rows, so a forgotten row is no error here; the check below
// finds it.
constexpr std::array kindInfos = {
    KindInfo{Kind::rating, "Rating", "Stars, score and a line", Style::light, 0.7},
    KindInfo{Kind::badge, "Badge", "Icon and a short label", Style::light, 0.5},
    KindInfo{Kind::award, "Award", "Laurels around a title", Style::clear, 0.6},
    KindInfo{Kind::review, "Review", "A quote with stars", Style::light, 0.84},
    KindInfo{Kind::stat, "Stat", "A big number", Style::clear, 0.42},
    KindInfo{Kind::checklist, "Checklist", "Benefits with checks", Style::clear, 0.74},
    KindInfo{Kind::notification, "Notification", "A push notification", Style::light, 0.84},
    KindInfo{Kind::callout, "Callout", "A label pointing at UI", Style::accent, 0.5},
};

// The loop proves that each row sits at its kind's index, and the size comparison finds a kind
// that has a name but no row: nine names and eight rows would pass the loop alone. A new kind
// therefore needs its name in EnumNames as well as a row here.
constexpr bool listedInCaseOrder() {
    for (std::size_t index = 0; index < kindInfos.size(); ++index) {
        if (static_cast<std::size_t>(kindInfos[index].kind) != index) {
            return false;
        }
    }
    return kindInfos.size() == EnumNames<Kind>::values.size();
}

static_assert(listedInCaseOrder(), "a kind's row must sit at the kind's own index");

// A number outside the table makes at() throw std::out_of_range instead of reading past the end.
const KindInfo& infoOf(Kind kind) {
    return kindInfos.at(static_cast<std::size_t>(kind));
}

}  // namespace

// Any style that is set wins, clear included: a rating set to clear stays clear, though its
// default is light. The default is looked up in either case, because value_or takes a finished
// value.
ComponentSpec::Style ComponentSpec::resolvedStyle() const {
    return style.value_or(defaultStyle(type));
}

std::string_view ComponentSpec::label(Kind kind) {
    return infoOf(kind).label;
}

std::string_view ComponentSpec::summary(Kind kind) {
    return infoOf(kind).summary;
}

ComponentSpec::Style ComponentSpec::defaultStyle(Kind kind) {
    return infoOf(kind).defaultStyle;
}

double ComponentSpec::defaultWidth(Kind kind) {
    return infoOf(kind).defaultWidth;
}

// Fields a case does not name stay absent. None names `style`, so a new component follows its
// kind's default through resolvedStyle().
ComponentSpec ComponentSpec::starter(Kind kind, std::string_view locale) {
    // Copies the locale into the map's key, so the result does not depend on the caller's view.
    const auto text = [&](std::string copy) {
        return LocalizedText(
            std::map<std::string, std::string>{{std::string(locale), std::move(copy)}});
    };
    switch (kind) {
        case Kind::rating:
            return {.type = kind, .title = text("Loved by our users"), .value = 4.9};
        case Kind::badge:
            return {
                .type = kind, .title = text("Works offline"), .symbol = "checkmark.circle.fill"};
        case Kind::award:
            return {
                .type = kind, .title = text("AWARD WINNER"), .subtitle = text("Name the award")};
        case Kind::review:
            return {.type = kind,
                    .title = text("\u201CFinally an app that keeps up with my day.\u201D"),
                    .subtitle = text("Ana, a happy user"),
                    .value = 5};
        // The figure is part of the title's text; `value` stays absent, as it is meant for scores
        // from 0 to 5.
        case Kind::stat:
            return {.type = kind,
                    .title = text("2\u00D7 faster"),
                    .subtitle = text("than doing it by hand")};
        case Kind::checklist:
            return {.type = kind,
                    .items = std::vector{text("Plan the day"), text("Send quotes"),
                                         text("Get paid sooner")}};
        case Kind::notification:
            return {.type = kind,
                    .title = text("Job confirmed"),
                    .subtitle = text("Sarah accepted your quote for Thursday."),
                    .symbol = "bell.fill"};
        case Kind::callout:
            return {.type = kind, .title = text("Drag to reschedule")};
    }
    // Reached only by a number that is none of the named kinds.
    return {.type = kind};
}

// Braced initialisers run in the order written, so "type" is read before the other keys. The
// designators must also keep the order in which the fields are declared.
ComponentSpec JSONCoding<ComponentSpec>::decode(const Decoder& decoder) {
    return ComponentSpec{
        .type = decoder.required<ComponentSpec::Kind>("type"),
        .style = decoder.optional<ComponentSpec::Style>("style"),
        .title = decoder.optional<LocalizedText>("title"),
        .subtitle = decoder.optional<LocalizedText>("subtitle"),
        .items = decoder.optional<std::vector<LocalizedText>>("items"),
        .value = decoder.optional<double>("value"),
        .symbol = decoder.optional<std::string>("symbol"),
        .image = StoredName::optional(decoder, "image", StoredName::Kind::path),
    };
}

// The keys must match those decode reads, or a field would be lost between saving and loading.
// Only `type` is written without regard to whether it is set.
nlohmann::json JSONCoding<ComponentSpec>::encode(const ComponentSpec& component) {
    ObjectEncoder encoder;
    encoder.field("type", component.type);
    encoder.optional("style", component.style);
    encoder.optional("title", component.title);
    encoder.optional("subtitle", component.subtitle);
    encoder.optional("items", component.items);
    encoder.optional("value", component.value);
    encoder.optional("symbol", component.symbol);
    encoder.optional("image", component.image);
    return std::move(encoder).json();
}

}  // namespace kelto
