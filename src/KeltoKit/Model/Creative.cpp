#include "KeltoKit/Model/Creative.hpp"

#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {

std::optional<StoreTarget> Creative::target() const {
    return StoreTarget::canvas(canvas);
}

bool Creative::canMove() const {
    return target().has_value() && canvas != StoreTarget::appStoreUniversal().id;
}

std::optional<Rect> Creative::unitSafeArea() const {
    const auto canvasTarget = target();
    if (!canvasTarget || !canvasTarget->safeArea) {
        return std::nullopt;
    }
    const double width = canvasTarget->width;
    const double height = canvasTarget->height;
    const Rect& area = *canvasTarget->safeArea;
    return Rect(area.x() / width, area.y() / height, area.width() / width, area.height() / height);
}

// The motion is read before the slide although it is declared after it, so
// the reads are spelled out in order rather than in an initialiser list.
Creative JSONCoding<Creative>::decode(const Decoder& decoder) {
    std::string canvas = decoder.required<std::string>("canvas");
    std::optional<Motion> motion = decoder.optional<Motion>("motion");
    Slide slide = JSONCoding<Slide>::decode(decoder, /*headlineRequired=*/false);
    return Creative{
        .canvas = std::move(canvas),
        .slide = std::move(slide),
        .motion = std::move(motion),
    };
}

nlohmann::json JSONCoding<Creative>::encode(const Creative& creative) {
    nlohmann::json object = JSONCoding<Slide>::encode(creative.slide, /*headlineRequired=*/false);
    object["canvas"] = encodeJSON(creative.canvas);
    if (creative.motion) {
        object["motion"] = encodeJSON(*creative.motion);
    }
    return object;
}

}  // namespace kelto
