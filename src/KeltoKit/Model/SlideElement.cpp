/*
 * Decides whether an element appears on a target, and maps elements to and from JSON. Decoding
 * checks each field by its type alone and keeps absent fields absent, without filling in a
 * default, so encoding can tell a value that was never set from one that was. The project merge
 * works on this JSON, which makes the two functions matter beyond storage: a field that encode
 * omits does not survive a merge.
 */
#include "KeltoKit/Model/SlideElement.hpp"

#include <algorithm>

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Model/StoredName.hpp"

namespace kelto {

bool SlideElement::isShown(const StoreTarget& target) const {
    // An absent list is no filter at all, which is why it is tested before the search. With
    // `platforms` absent and `targets` holding only "a", the element shows on the target whose id
    // is "a" and on no other.
    const bool platformListed =
        !platforms || std::ranges::find(*platforms, target.platform) != platforms->end();
    const bool targetListed = !targets || std::ranges::find(*targets, target.id) != targets->end();
    return platformListed && targetListed;
}

// Fields are read in declaration order, "id" and "kind" first, so the first
// bad key in that order is the one reported whatever order the file has.
SlideElement JSONCoding<SlideElement>::decode(const Decoder& decoder) {
    // The element id and the image path go through StoredName, each with its own kind, while other
    // strings such as `symbol` and `path` are read as plain text. The initialisers have to follow
    // the order of declaration, so a new field goes at its declared place here.
    return SlideElement{
        .id = StoredName::decode(decoder.member("id"), StoredName::Kind::elementID),
        .kind = decoder.required<SlideElement::Kind>("kind"),
        .text = decoder.optional<LocalizedText>("text"),
        .role = decoder.optional<TextRole>("role"),
        .color = decoder.optional<RGBColor>("color"),
        .align = decoder.optional<TextAlign>("align"),
        .image = StoredName::optional(decoder, "image", StoredName::Kind::path),
        .device = decoder.optional<DeviceSlot>("device"),
        .symbol = decoder.optional<std::string>("symbol"),
        .shape = decoder.optional<ShapeKind>("shape"),
        .component = decoder.optional<ComponentSpec>("component"),
        .fill = decoder.optional<Fill>("fill"),
        .stroke = decoder.optional<RGBColor>("stroke"),
        .strokeWidth = decoder.optional<double>("strokeWidth"),
        .cornerRadius = decoder.optional<double>("cornerRadius"),
        .aspect = decoder.optional<double>("aspect"),
        .opacity = decoder.optional<double>("opacity"),
        .shadow = decoder.optional<bool>("shadow"),
        .z = decoder.optional<double>("z"),
        .platforms = decoder.optional<std::vector<Platform>>("platforms"),
        .targets = decoder.optional<std::vector<std::string>>("targets"),
        .style = decoder.optional<TextStyle>("style"),
        .shadowStyle = decoder.optional<ShadowStyle>("shadowStyle"),
        .crop = decoder.optional<CropRect>("crop"),
        .mask = decoder.optional<ShapeKind>("mask"),
        .blur = decoder.optional<double>("blur"),
        .path = decoder.optional<std::string>("path"),
        .blend = decoder.optional<BlendMode>("blend"),
        .decorative = decoder.optional<bool>("decorative"),
    };
}

// Only `id` and `kind` are written unconditionally. The key names must match those in decode
// letter for letter: a misspelt one would be written here and then not found on reading. The
// fields keep decode's order, which makes it easy to compare the two lists when a field is added.
nlohmann::json JSONCoding<SlideElement>::encode(const SlideElement& element) {
    ObjectEncoder encoder;
    encoder.field("id", element.id);
    encoder.field("kind", element.kind);
    encoder.optional("text", element.text);
    encoder.optional("role", element.role);
    encoder.optional("color", element.color);
    encoder.optional("align", element.align);
    encoder.optional("image", element.image);
    encoder.optional("device", element.device);
    encoder.optional("symbol", element.symbol);
    encoder.optional("shape", element.shape);
    encoder.optional("component", element.component);
    encoder.optional("fill", element.fill);
    encoder.optional("stroke", element.stroke);
    encoder.optional("strokeWidth", element.strokeWidth);
    encoder.optional("cornerRadius", element.cornerRadius);
    encoder.optional("aspect", element.aspect);
    encoder.optional("opacity", element.opacity);
    encoder.optional("shadow", element.shadow);
    encoder.optional("z", element.z);
    encoder.optional("platforms", element.platforms);
    encoder.optional("targets", element.targets);
    encoder.optional("style", element.style);
    encoder.optional("shadowStyle", element.shadowStyle);
    encoder.optional("crop", element.crop);
    encoder.optional("mask", element.mask);
    encoder.optional("blur", element.blur);
    encoder.optional("path", element.path);
    encoder.optional("blend", element.blend);
    encoder.optional("decorative", element.decorative);
    // Moves the finished object out, so the encoder is not to be used after this.
    return std::move(encoder).json();
}

}  // namespace kelto
