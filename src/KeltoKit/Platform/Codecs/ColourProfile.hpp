#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "KeltoKit/Platform/Drawing/Image.hpp"

namespace kelto::codecs {

// The byte order of decoded pixels before they become cairo words.
enum class ChannelOrder { rgba, bgra };

// Primaries and white point of an RGB space, as a HEIF nclx box gives them.
struct Chromaticities {
    double redX = 0;
    double redY = 0;
    double greenX = 0;
    double greenY = 0;
    double blueX = 0;
    double blueY = 0;
    double whiteX = 0;
    double whiteY = 0;

    bool operator==(const Chromaticities&) const = default;
};

enum class TransferCurve { sRGB, bt709, gamma22, gamma28, linear };

// The colour space a file's pixels are in, when it is not plain sRGB. Every
// bitmap of the system is sRGB, so decoders convert through this before they
// premultiply: phone captures are often Display P3 and look over-saturated
// when their values are taken as sRGB.
class ColourProfile {
public:
    // Absent when the bytes are not an ICC profile lcms2 can use, or describe
    // anything but an RGB space (grey and CMYK pixels reach us expanded to
    // RGB, where such a profile does not apply).
    static std::optional<ColourProfile> fromICC(std::span<const std::uint8_t> bytes);
    static std::optional<ColourProfile> fromChromaticities(const Chromaticities& chromaticities,
                                                           TransferCurve curve);

    // Converts every row of straight (not premultiplied) 8-bit pixels in place
    // to sRGB with relative colorimetric intent, keeping the fourth byte.
    // Returns false, changing nothing, when lcms2 cannot build the transform.
    bool convertToSRGB(PixelBuffer& pixels, ChannelOrder order) const;

private:
    struct CloseProfile {
        void operator()(void* profile) const;
    };

    explicit ColourProfile(void* profile) : profile_(profile) {}

    std::unique_ptr<void, CloseProfile> profile_;
};

}  // namespace kelto::codecs
