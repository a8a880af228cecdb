#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Why a picture a slide shows will fail the slide as it is painted, found
// beforehand so that layout and lint can say it as an error finding. A file
// that is not there is none of this check's business: each place that shows
// a picture says so in its own words, and paints without it.
namespace kelto::PictureCheck {

struct Finding {
    std::string code;     // "image.refused" or "image.unreadable"
    std::string message;  // a whole sentence naming the file

    bool operator==(const Finding&) const = default;
};

// For the picture at `path` (absolute), measured through
// ImageSizeCache::shared(): a drawing refused from drawing gives
// "image.refused" with its refusal; a file that is there but has no size
// that can be read, or a raster picture that does not decode to its end
// (ImageSizeCache::decodes), gives "image.unreadable" with
// ImageFillPainter::unreadableSentence. A recording, or a moment of one,
// is read as the painters read it, a frame through ImageCache::shared(), and
// gives "image.unreadable" when that frame cannot be had. Absent when it can
// be drawn and when nothing is there.
std::optional<Finding> finding(const std::filesystem::path& path);

}  // namespace kelto::PictureCheck
