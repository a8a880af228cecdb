#include "KeltoKit/Platform/Codecs/TIFFCodec.hpp"

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace kelto::codecs {
namespace {

struct TIFFCursor {
    const RegularFile* file;
    std::uint64_t position;
};

TIFFCursor& tiffCursorOf(thandle_t handle) {
    return *static_cast<TIFFCursor*>(handle);
}

tmsize_t readFromFile(thandle_t handle, void* buffer, tmsize_t size) {
    if (size <= 0) {
        return 0;
    }
    TIFFCursor& cursor = tiffCursorOf(handle);
    const std::size_t count = cursor.file->read(
        cursor.position, {static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size)});
    cursor.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seekInFile(thandle_t handle, toff_t offset, int whence) {
    TIFFCursor& cursor = tiffCursorOf(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = cursor.position;
    } else if (whence == SEEK_END) {
        base = cursor.file->size();
    }
    // Offsets are unsigned here; libtiff passes "backwards" as a wrapped
    // value, which the addition wraps back.
    cursor.position = base + offset;
    return cursor.position;
}

int closeFile(thandle_t) {
    return 0;
}
toff_t sizeOfFile(thandle_t handle) {
    return tiffCursorOf(handle).file->size();
}
int refuseMap(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapNothing(thandle_t, void*, toff_t) {}

// Returning 1 tells libtiff the message is dealt with, so its global handler
// (which prints on stderr) is not called.
int ignoreMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct CloseTIFF {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct FreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TIFFHandle = std::unique_ptr<TIFF, CloseTIFF>;

TIFFHandle openTIFF(TIFFCursor& cursor) {
    const std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ignoreMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreMessage, nullptr);
    return TIFFHandle(TIFFClientOpenExt("image", "rm", &cursor, readFromFile, refuseWrite,
                                        seekInFile, closeFile, sizeOfFile, refuseMap, unmapNothing,
                                        options.get()));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> storedSize(TIFF* tiff) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 || width == 0 || height == 0) {
        return std::nullopt;
    }
    return std::pair(width, height);
}

struct EndRGBAImage {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// The rows the RGBA reader fills at a time: whole strips or rows of tiles,
// so that each is decoded once, and at least a few dozen rows, so that
// pictures of one-row strips do not go row by row.
std::uint32_t rowsAtOnce(TIFF* tiff, std::uint32_t height) {
    std::uint32_t unit = 0;
    if (TIFFIsTiled(tiff) != 0) {
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
    }
    unit = std::clamp<std::uint32_t>(unit, 1, height);
    const std::uint32_t units = (std::min<std::uint32_t>(height, 64) + unit - 1) / unit;
    return std::min(height, unit * units);
}

// What reading the picture holds besides the image handed over: the packed
// rows of one step of the RGBA reader, the strip or tile it decodes them
// from (one a sample where samples are stored apart) and that strip's
// compressed bytes, and tables, about two megabytes.
std::int64_t decoderBytes(TIFF* tiff, std::uint32_t width, std::uint32_t height) {
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const auto unit = static_cast<std::int64_t>(tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
    std::uint16_t planes = PLANARCONFIG_CONTIG;
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::int64_t units = planes == PLANARCONFIG_SEPARATE ? std::max<std::int64_t>(samples, 1) : 1;
    return std::int64_t{width} * rowsAtOnce(tiff, height) * 4 + unit * units * 2 +
           (std::int64_t{2} << 20);
}

struct EndInflate {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

// Whether the zlib stream of `length` bytes at `offset` reaches its end,
// where zlib compares the Adler-32 of what it inflated with the one stored.
// Bytes after the end, inside `length`, are no damage: libtiff never reads
// them.
bool zlibStreamIsWhole(const RegularFile& file, std::uint64_t offset, std::uint64_t length,
                       z_stream& stream, std::span<std::uint8_t> input,
                       std::span<std::uint8_t> output) {
    if (inflateReset(&stream) != Z_OK) {
        return false;
    }
    // inflateReset keeps the input: what the last strip left after its
    // stream must not start this one.
    stream.next_in = nullptr;
    stream.avail_in = 0;
    while (true) {
        if (stream.avail_in == 0 && length > 0) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, input.size()));
            if (file.read(offset, input.first(wanted)) != wanted) {
                return false;
            }
            offset += wanted;
            length -= wanted;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(wanted);
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        // Z_BUF_ERROR, no progress, once the bytes run out before the end.
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK) {
            return status == Z_STREAM_END;
        }
    }
}

// libtiff inflates a Deflate strip or tile only as far as the rows it holds
// and never reaches the stream's end, so its checksum goes unread and damage
// decodes to wrong rows. Each stream is inflated to its end here first, the
// rows thrown away, a few dozen kilobytes at a time. An empty strip or tile
// is left to libtiff.
bool deflateStreamsAreWhole(TIFF* tiff, const RegularFile& file) {
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_DEFLATE) {
        return true;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    const std::unique_ptr<z_stream, EndInflate> streamGuard(&stream);
    constexpr std::size_t chunk = 32 << 10;
    std::vector<std::uint8_t> buffers(chunk * 2);
    const std::span<std::uint8_t> input(buffers.data(), chunk);
    const std::span<std::uint8_t> output(buffers.data() + chunk, chunk);
    const std::uint32_t count = TIFFIsTiled(tiff) != 0 ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (std::uint32_t strile = 0; strile < count; ++strile) {
        const std::uint64_t length = TIFFGetStrileByteCount(tiff, strile);
        if (length != 0 &&
            !zlibStreamIsWhole(file, TIFFGetStrileOffset(tiff, strile), length, stream, input, output)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<ImageHeader> readTIFFHeader(const RegularFile& file) {
    TIFFCursor cursor{&file, 0};
    const TIFFHandle tiff = openTIFF(cursor);
    if (!tiff) {
        return std::nullopt;
    }
    const auto size = storedSize(tiff.get());
    if (!size) {
        return std::nullopt;
    }
    const Size pixels{static_cast<double>(size->first), static_cast<double>(size->second)};
    const std::int64_t held = decoderBytes(tiff.get(), size->first, size->second);
    // libtiff's RGBA reader decides from the tags alone which extra sample is
    // alpha; beginning it reads no strip, and decoding asks it the same.
    std::array<char, 1024> message{};
    TIFFRGBAImage state{};
    if (TIFFRGBAImageOK(tiff.get(), message.data()) != 1 ||
        TIFFRGBAImageBegin(&state, tiff.get(), 1, message.data()) != 1) {
        return ImageHeader{pixels, false, false, held};
    }
    const std::unique_ptr<TIFFRGBAImage, EndRGBAImage> stateGuard(&state);
    return ImageHeader{pixels, state.alpha != 0, false, held};
}

std::optional<DecodedImage> decodeTIFF(const RegularFile& file) {
    TIFFCursor cursor{&file, 0};
    const TIFFHandle tiff = openTIFF(cursor);
    if (!tiff) {
        return std::nullopt;
    }
    const auto size = storedSize(tiff.get());
    if (!size || !isDecodableSize(size->first, size->second)) {
        return std::nullopt;
    }
    const std::uint32_t width = size->first;
    const std::uint32_t height = size->second;

    std::array<char, 1024> message{};
    if (TIFFRGBAImageOK(tiff.get(), message.data()) != 1 ||
        !deflateStreamsAreWhole(tiff.get(), file)) {
        return std::nullopt;
    }
    TIFFRGBAImage state{};
    if (TIFFRGBAImageBegin(&state, tiff.get(), 1, message.data()) != 1) {
        return std::nullopt;
    }
    const std::unique_ptr<TIFFRGBAImage, EndRGBAImage> stateGuard(&state);
    // Stored row order: orientation metadata is ignored by design.
    state.orientation = ORIENTATION_TOPLEFT;
    state.req_orientation = ORIENTATION_TOPLEFT;
    // libtiff's reader fills packed rows, one 32-bit word a pixel, a few
    // strips at a time: the whole picture never exists twice.
    const std::uint32_t step = rowsAtOnce(tiff.get(), height);
    std::vector<std::uint32_t> packed(std::size_t{width} * step);
    PixelBuffer pixels(static_cast<int>(width), static_cast<int>(height), PixelFormat::argb32);
    for (std::uint32_t top = 0; top < height; top += step) {
        const std::uint32_t rows = std::min(step, height - top);
        state.row_offset = static_cast<int>(top);
        state.col_offset = 0;
        if (TIFFRGBAImageGet(&state, packed.data(), width, rows) != 1) {
            return std::nullopt;
        }
        for (std::uint32_t y = 0; y < rows; ++y) {
            const std::uint32_t* in = packed.data() + std::size_t{y} * width;
            std::uint8_t* out = pixels.row(static_cast<int>(top + y));
            for (std::uint32_t x = 0; x < width; ++x, out += 4) {
                out[0] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
                out[1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
                out[2] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
                out[3] = static_cast<std::uint8_t>(TIFFGetA(in[x]));
            }
        }
    }

    std::optional<ColourProfile> profile;
    std::uint32_t profileLength = 0;
    void* profileBytes = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileLength, &profileBytes) == 1 &&
        profileBytes != nullptr) {
        profile = ColourProfile::fromICC(
            std::span(static_cast<const std::uint8_t*>(profileBytes), profileLength));
    }
    // The RGBA reader multiplies unassociated alpha in itself.
    return DecodedImage{.pixels = std::move(pixels),
                        .order = ChannelOrder::rgba,
                        .hasAlpha = state.alpha != 0,
                        .premultiplied = true,
                        .profile = std::move(profile)};
}

}  // namespace kelto::codecs
