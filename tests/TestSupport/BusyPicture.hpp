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
// of an AVIF, whose decoder fails only where the data runs out or breaks a
// rule of its codes, and draws noise that decodes as codes; nor of a GIF,
// which Kelto does not read at all. The busy TIFF is Deflate-coded, whose
// strips carry a checksum, and the busy WebP's lossless codes end early
// when damaged there.
bool damageIsTold(PictureFormat format);

}  // namespace kelto::testing
