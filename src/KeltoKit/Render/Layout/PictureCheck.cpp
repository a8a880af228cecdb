#include "KeltoKit/Render/Layout/PictureCheck.hpp"

#include <utility>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Video/RecordingMoment.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"
#include "KeltoKit/Render/Layout/ImageSizeCache.hpp"

namespace kelto::PictureCheck {

std::optional<Finding> finding(const std::filesystem::path& path) {
    ImageSizeCache& sizes = ImageSizeCache::shared();
    if (std::string refusal = sizes.refusal(path); !refusal.empty()) {
        return Finding{"image.refused", std::move(refusal)};
    }
    if (RecordingMoment::parse(path.string()) || !Images::fileStamp(path) || sizes.size(path)) {
        return std::nullopt;
    }
    return Finding{"image.unreadable", ImageFillPainter::unreadableSentence(path.string())};
}

}  // namespace kelto::PictureCheck
