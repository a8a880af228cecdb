/*
 * Turns a render report and its rectangles into JSON objects and back, one key per member. Each
 * encode uses the same keys, and the same split between required and optional ones, as its decode,
 * so the two must change together.
 */
#include "KeltoKit/Render/Compose/RenderReport.hpp"

#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {

NormalizedRect JSONCoding<NormalizedRect>::decode(const Decoder& decoder) {
    // Fills the struct by position, and all four are doubles, so a swapped pair would still
    // compile. No range is checked: minX 900 on slice 1 of a 1000-wide canvas gives x = (900 -
    // 1000) / 1000 = -0.1.
    return {decoder.required<double>("x"), decoder.required<double>("y"),
            decoder.required<double>("width"), decoder.required<double>("height")};
}

nlohmann::json JSONCoding<NormalizedRect>::encode(const NormalizedRect& rect) {
    ObjectEncoder encoder;
    encoder.field("x", rect.x);
    encoder.field("y", rect.y);
    encoder.field("width", rect.width);
    encoder.field("height", rect.height);
    return std::move(encoder).json();
}

RenderReport JSONCoding<RenderReport>::decode(const Decoder& decoder) {
    RenderReport report;
    report.slide = decoder.required<std::string>("slide");
    report.target = decoder.required<std::string>("target");
    report.locale = decoder.required<std::string>("locale");
    report.width = decoder.required<int>("width");
    report.height = decoder.required<int>("height");
    report.frame = decoder.optional<std::string>("frame");
    report.headlineFontSize = decoder.optional<double>("headlineFontSize");
    // Empty when the slide has no element with the id "device"; textRect likewise for "headline".
    report.deviceRect = decoder.optional<NormalizedRect>("deviceRect");
    report.textRect = decoder.optional<NormalizedRect>("textRect");
    report.issues = decoder.required<std::vector<Issue>>("issues");
    return report;
}

nlohmann::json JSONCoding<RenderReport>::encode(const RenderReport& report) {
    ObjectEncoder encoder;
    encoder.field("slide", report.slide);
    encoder.field("target", report.target);
    encoder.field("locale", report.locale);
    encoder.field("width", report.width);
    encoder.field("height", report.height);
    encoder.optional("frame", report.frame);
    encoder.optional("headlineFontSize", report.headlineFontSize);
    encoder.optional("deviceRect", report.deviceRect);
    encoder.optional("textRect", report.textRect);
    // Goes through field even when the list is empty, because decode requires the key.
    encoder.field("issues", report.issues);
    return std::move(encoder).json();
}

}  // namespace kelto
