// The keys under which the rendering service caches the model's pictures.
#include <cmath>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

// The frame rate of a key's time. A rate of zero or less would make the
// frame arithmetic meaningless; it counts as the default, as the linter
// reports it anyway.
double frameRate(const Motion& motion) {
    constexpr double defaultRate = 30;
    return motion.fps && *motion.fps > 0 ? static_cast<double>(*motion.fps) : defaultRate;
}

// What a picture of the slide depends on, as compact canonical JSON: the
// slide (every slide of its spread), the spread, the theme and a motion.
std::string fingerprintJSON(const Slide& slide, const Project& source,
                            const std::optional<Spread>& spread,
                            const std::optional<Motion>& motion) {
    nlohmann::json slides = nlohmann::json::array();
    if (spread) {
        for (const std::string& id : spread->slides) {
            if (std::optional<Slide> member = source.slide(id)) {
                slides.push_back(encodeJSON(*member));
            }
        }
    } else {
        slides.push_back(encodeJSON(slide));
    }
    nlohmann::json box = nlohmann::json::object();
    box["slides"] = std::move(slides);
    if (spread) {
        box["spread"] = encodeJSON(*spread);
    }
    box["theme"] = encodeJSON(source.theme);
    if (motion) {
        box["motion"] = encodeJSON(*motion);
    }
    return canonicalJSON(box, JSONLayout::compact);
}

}  // namespace

RenderKey ProjectModel::renderKey(const Slide& slide, const std::optional<std::string>& target,
                                  const std::optional<std::string>& locale, double scale,
                                  const Project* in, const std::optional<std::string>& look,
                                  const std::optional<double>& time) const {
    const Project& source = in != nullptr ? *in : *project_;
    const std::optional<Spread> spread = source.spreadContaining(slide.id);
    const std::optional<Creative> creative = source.creative(slide.id);
    const std::optional<Motion> motion = creative ? creative->motion : std::nullopt;

    std::string fingerprint;
    try {
        fingerprint = fingerprintJSON(slide, source, spread, motion);
    } catch (const KeltoError&) {
        // A number or text JSON cannot carry: the key still names the slide.
        fingerprint = slide.id;
    }
    fingerprint += "#" + std::to_string(filesGeneration_) + "#";
    fingerprint += (in != nullptr ? look : variantID_).value_or("");

    RenderKey key{.fingerprint = std::move(fingerprint),
                  .slideID = slide.id,
                  .target = target.value_or(this->target(slide.id).id),
                  .locale = locale.value_or(locale_),
                  .scale = scale};
    if (motion && time) {
        // A time with no frame (NaN, infinite, or so large that its frame
        // count overflows) names no moment: the key shows the poster.
        const double rate = frameRate(*motion);
        const double frame = std::round(*time * rate);
        if (std::isfinite(frame)) {
            key.time = frame / rate;
        }
    }
    return key;
}

}  // namespace kelto::app

std::size_t std::hash<kelto::app::RenderKey>::operator()(
    const kelto::app::RenderKey& key) const noexcept {
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<std::string>()(key.fingerprint));
    mix(std::hash<std::string>()(key.slideID));
    mix(std::hash<std::string>()(key.target));
    mix(std::hash<std::string>()(key.locale));
    mix(std::hash<double>()(key.scale));
    mix(key.time ? std::hash<double>()(*key.time) : 0x51ed27);
    return seed;
}
