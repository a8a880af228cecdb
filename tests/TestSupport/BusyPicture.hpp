#pragma once

#include <optional>
#include <string>
#include <string_view>

// One busy picture in every format Kelto reads, and in GIF, which it does
// not: 96 × 96 pixels, each row unlike the others, so that a file cut
// anywhere past its header lacks pixels of its own.
namespace kelto::testing {

enum class PictureFormat { png, jpeg, webp, tiff, heic, avif, gif };

inline constexpr PictureFormat everyPictureFormat[] = {
    PictureFormat::png,  PictureFormat::jpeg, PictureFormat::webp, PictureFormat::tiff,
    PictureFormat::heic, PictureFormat::avif, PictureFormat::gif};

// The usual file extension, without the dot ("jpg" for JPEG).
std::string_view extensionOf(PictureFormat format);

// The whole file's bytes, made by the format's own library (GIF by hand);
// nothing when libheif has no encoder here for HEIC or AVIF.
std::optional<std::string> busyPicture(PictureFormat format);

// The file with a sixteenth of it, from its middle, overwritten with noise
// (at least 16 bytes): damage that leaves the header and the end whole.
std::string damagedInTheMiddle(std::string whole);

// Whether the decoder can tell `damagedInTheMiddle` of a busy picture: not
// of a TIFF, whose strips hold the pixels as they are; not of a WebP or an
// AVIF, whose decoders fail only where the data runs out or breaks a rule
// of their codes, and draw noise that decodes as codes; nor of a GIF, which
// Kelto does not read at all.
bool damageIsTold(PictureFormat format);

}  // namespace kelto::testing
