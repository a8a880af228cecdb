#include "KeltoKit/Render/Layout/PictureCheck.hpp"

#include <utility>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"
#include "KeltoKit/Platform/Video/RecordingMoment.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"
#include "KeltoKit/Render/Layout/ImageSizeCache.hpp"

namespace kelto::PictureCheck {

std::optional<Finding> finding(const std::filesystem::path& path) {
    ImageSizeCache& sizes = ImageSizeCache::shared();
    if (std::string refusal = sizes.refusal(path); !refusal.empty()) {
        return Finding{"image.refused", std::move(refusal)};
    }
    if (const auto moment = RecordingMoment::parse(path.string())) {
        if (!ImageFillPainter::fileVersion(path.string())) {
            return std::nullopt;
        }
        // The frame is kept for the painter that asks for it next.
        try {
            ImageCache::shared().image(path);
            return std::nullopt;
        } catch (const KeltoError&) {
            return Finding{"image.unreadable", ImageFillPainter::unreadableSentence(path.string())};
        }
    }
    if (!Images::fileStamp(path)) {
        return std::nullopt;
    }
    // A header alone passes a file cut short, which the painter then fails
    // on (or, for a JPEG, would show grey below the cut): the raster picture
    // is read to its end, once per version.
    const bool drawable =
        VectorImage::isVectorPath(path) ? sizes.size(path).has_value() : sizes.decodes(path);
    if (drawable) {
        return std::nullopt;
    }
    return Finding{"image.unreadable", ImageFillPainter::unreadableSentence(path.string())};
}

}  // namespace kelto::PictureCheck
