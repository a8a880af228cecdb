/*
 * Builds lcms2 profiles, either from ICC bytes or from primaries and a transfer curve, and uses
 * them to turn pixels into sRGB. Both factories hand the raw profile to a ColourProfile, which
 * closes it when destroyed, and report failure as an empty optional. The conversion builds its
 * transform anew on each call and works in the caller's buffer.
 */
#include "KeltoKit/Platform/Codecs/ColourProfile.hpp"

#include <lcms2.h>

#include <limits>

namespace kelto::codecs {
namespace {

struct CloseTransform {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

// lcms2's parametric curve type 4: Y = (aX + b)^γ for X ≥ d, else cX.
cmsToneCurve* makeCurve(TransferCurve curve) {
    switch (curve) {
        case TransferCurve::sRGB: {
            // The order is γ, a, b, c, d. An input of 1 gives ((1 + 0.055) / 1.055)^2.4 = 1.
            const cmsFloat64Number parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92,
                                                   0.04045};
            return cmsBuildParametricToneCurve(nullptr, 4, parameters);
        }
        case TransferCurve::bt709: {
            // The two pieces meet at d: 0.081 / 4.5 = 0.018, and ((0.081 + 0.099) / 1.099)^(1 /
            // 0.45) is about 0.018 too.
            const cmsFloat64Number parameters[] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5,
                                                   0.081};
            return cmsBuildParametricToneCurve(nullptr, 4, parameters);
        }
        case TransferCurve::gamma22:
            return cmsBuildGamma(nullptr, 2.2);
        case TransferCurve::gamma28:
            return cmsBuildGamma(nullptr, 2.8);
        case TransferCurve::linear:
            return cmsBuildGamma(nullptr, 1.0);
    }
    return nullptr;
}

}  // namespace

void ColourProfile::CloseProfile::operator()(void* profile) const {
    cmsCloseProfile(profile);
}

std::optional<ColourProfile> ColourProfile::fromICC(std::span<const std::uint8_t> bytes) {
    // lcms2 takes the length as a 32-bit number, so a longer span would be cut short by the cast
    // below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<cmsUInt32Number>::max()) {
        return std::nullopt;
    }
    cmsHPROFILE profile =
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr) {
        return std::nullopt;
    }
    // Takes ownership before the colour space is checked, so the early return closes the profile
    // too.
    ColourProfile result(profile);
    if (cmsGetColorSpace(profile) != cmsSigRgbData) {
        return std::nullopt;
    }
    return result;
}

std::optional<ColourProfile> ColourProfile::fromChromaticities(const Chromaticities& c,
                                                               TransferCurve curve) {
    const cmsCIExyY white{c.whiteX, c.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {c.redX, c.redY, 1.0}, {c.greenX, c.greenY, 1.0}, {c.blueX, c.blueY, 1.0}};
    cmsToneCurve* toneCurve = makeCurve(curve);
    if (toneCurve == nullptr) {
        return std::nullopt;
    }
    // One curve serves all three channels. The profile keeps its own copy, so the curve is freed
    // once below, whether or not the profile was made.
    cmsToneCurve* const curves[3] = {toneCurve, toneCurve, toneCurve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(toneCurve);
    if (profile == nullptr) {
        return std::nullopt;
    }
    return ColourProfile(profile);
}

bool ColourProfile::convertToSRGB(PixelBuffer& pixels, ChannelOrder order) const {
    const std::unique_ptr<void, CloseProfile> sRGB(cmsCreate_sRGBProfile());
    if (!sRGB) {
        return false;
    }
    // Input and output share one layout, so each pixel keeps its size and channel order and a row
    // can be its own destination.
    const cmsUInt32Number format = order == ChannelOrder::rgba ? TYPE_RGBA_8 : TYPE_BGRA_8;
    const std::unique_ptr<void, CloseTransform> transform(
        cmsCreateTransform(profile_.get(), format, sRGB.get(), format, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_COPY_ALPHA));
    if (!transform) {
        return false;
    }
    const auto width = static_cast<cmsUInt32Number>(pixels.width());
    // The width counts pixels, not bytes. Going row by row leaves any padding between rows out of
    // the conversion.
    for (int y = 0; y < pixels.height(); ++y) {
        cmsDoTransform(transform.get(), pixels.row(y), pixels.row(y), width);
    }
    return true;
}

}  // namespace kelto::codecs
