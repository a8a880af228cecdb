#include "KeltoKit/Platform/Codecs/WebPCodec.hpp"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace kelto::codecs {
namespace {

// The chunks that hold the canvas size come first; this many bytes hold them.
constexpr std::size_t headerBytes = 4096;

// A RIFF file cannot be larger than its 32-bit size field and the 8 bytes
// before it.
constexpr std::uint64_t largestFile = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 8;

std::optional<WebPBitstreamFeatures> readFeatures(const RegularFile& file) {
    std::array<std::uint8_t, headerBytes> header{};
    const std::size_t count = file.read(0, header);
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(header.data(), count, &features) != VP8_STATUS_OK || features.width <= 0 ||
        features.height <= 0) {
        return std::nullopt;
    }
    return features;
}

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Whether the alpha of a lossy picture is stored as it is, which libwebp
// only copies into its alpha plane; the header byte of the ALPH chunk says
// so in its two lowest bits. Alpha compressed losslessly is decoded to a
// word a pixel unless it holds nothing but a palette's indices, which only
// decoding its codes tells: so only plain alpha, found before the picture's
// own data, is known to need no more than its plane.
bool hasPlainAlpha(const RegularFile& file) {
    constexpr int mostChunks = 64;
    std::uint64_t at = 12;
    for (int chunk = 0; chunk < mostChunks; ++chunk) {
        std::array<std::uint8_t, 9> header{};
        if (file.read(at, header) != header.size()) {
            return false;
        }
        if (std::memcmp(header.data(), "ALPH", 4) == 0) {
            constexpr std::uint8_t compression = 0x03;
            return (header[8] & compression) == 0;
        }
        if (std::memcmp(header.data(), "VP8 ", 4) == 0) {
            return false;
        }
        const std::uint64_t size = littleEndian32(header.data() + 4);
        at += 8 + size + (size & 1);
    }
    return false;
}

// Where the data of the VP8L chunk ends, as far as the file holds it: after
// the RIFF header come the chunks, each its size rounded up to an even one,
// the lossless picture's among them; absent when there is none.
std::optional<std::size_t> losslessDataEnd(const std::vector<std::uint8_t>& bytes) {
    constexpr int mostChunks = 64;
    std::uint64_t at = 12;
    for (int chunk = 0; chunk < mostChunks && at + 8 <= bytes.size(); ++chunk) {
        const std::uint64_t size = littleEndian32(bytes.data() + at + 4);
        if (std::memcmp(bytes.data() + at, "VP8L", 4) == 0) {
            return static_cast<std::size_t>(std::min<std::uint64_t>(at + 8 + size, bytes.size()));
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

struct DeleteDemuxer {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct DeleteIncrementalDecoder {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};
struct DeleteAnimationDecoder {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

std::optional<ColourProfile> iccProfile(const WebPData& data) {
    const std::unique_ptr<WebPDemuxer, DeleteDemuxer> demuxer(WebPDemux(&data));
    if (!demuxer || (WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) == 0) {
        return std::nullopt;
    }
    WebPChunkIterator chunk{};
    if (!WebPDemuxGetChunk(demuxer.get(), "ICCP", 1, &chunk)) {
        return std::nullopt;
    }
    auto profile = ColourProfile::fromICC(std::span(chunk.chunk.bytes, chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    return profile;
}

// Scaled to the buffer's size by libwebp's own rescaler as the rows decode,
// when that is smaller than the picture.
bool decodeStill(const std::vector<std::uint8_t>& bytes, const WebPBitstreamFeatures& features,
                 PixelBuffer& pixels) {
    WebPDecoderConfig config{};
    if (!WebPInitDecoderConfig(&config)) {
        return false;
    }
    if (pixels.width() != features.width || pixels.height() != features.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = pixels.width();
        config.options.scaled_height = pixels.height();
    }
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(pixels.stride());
    config.output.u.RGBA.size = pixels.stride() * static_cast<std::size_t>(pixels.height());
    // Lossless codes carry no checksum, and libwebp calls a picture whole
    // once it has its pixels, however much data is left. Their end is the
    // one thing to check: whole codes need the last byte of their data, so
    // decoding stops short of it, where only damage completes the picture,
    // and then goes on to the end, which damage that runs past fails.
    const std::optional<std::size_t> losslessEnd =
        features.format == 2 ? losslessDataEnd(bytes) : std::nullopt;
    bool decoded = false;
    if (losslessEnd && *losslessEnd > 0) {
        const std::unique_ptr<WebPIDecoder, DeleteIncrementalDecoder> decoder(
            WebPIDecode(nullptr, 0, &config));
        decoded = decoder &&
                  WebPIUpdate(decoder.get(), bytes.data(), *losslessEnd - 1) == VP8_STATUS_SUSPENDED &&
                  WebPIUpdate(decoder.get(), bytes.data(), *losslessEnd) == VP8_STATUS_OK;
    } else {
        decoded = WebPDecode(bytes.data(), bytes.size(), &config) == VP8_STATUS_OK;
    }
    WebPFreeDecBuffer(&config.output);
    return decoded;
}

// The first frame as the animation shows it: composed on its canvas.
bool decodeFirstFrame(const WebPData& data, PixelBuffer& pixels) {
    WebPAnimDecoderOptions options{};
    if (!WebPAnimDecoderOptionsInit(&options)) {
        return false;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, DeleteAnimationDecoder> decoder(
        WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info{};
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        info.canvas_width != static_cast<std::uint32_t>(pixels.width()) ||
        info.canvas_height != static_cast<std::uint32_t>(pixels.height())) {
        return false;
    }
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y) {
        std::memcpy(pixels.row(y), canvas + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    }
    return true;
}

}  // namespace

std::optional<ImageHeader> readWebPHeader(const RegularFile& file) {
    const auto features = readFeatures(file);
    if (!features) {
        return std::nullopt;
    }
    const std::int64_t width = features->width;
    const std::int64_t height = features->height;
    // The file is read whole. A lossless picture decodes whole, one word a
    // pixel, before the rescaler sees a row: its pixels refer back to any
    // earlier one. An animation keeps its canvas and the canvas before the
    // frame, and decodes the frame as a still. A lossy picture keeps a few
    // rows of blocks and the rescaler's, and its alpha plane whole; alpha
    // that is not stored plain is decoded by the lossless decoder, a word a
    // pixel and 17 rows of its own (hasPlainAlpha). Tables, about two
    // megabytes.
    std::int64_t held = static_cast<std::int64_t>(file.size()) + (std::int64_t{2} << 20);
    if (features->has_animation != 0) {
        held += width * height * 4 * 3;
    } else if (features->format == 2) {
        held += width * height * 4;
    } else {
        held += width * 4 * 64;
        if (features->has_alpha != 0) {
            held += width * height;
            if (!hasPlainAlpha(file)) {
                held += (width * height + width * 17) * 4;
            }
        }
    }
    // Decoding keeps the alpha of animations, whose frames compose over a
    // clear canvas.
    return ImageHeader{.size = {static_cast<double>(width), static_cast<double>(height)},
                       .hasAlpha = features->has_alpha != 0 || features->has_animation != 0,
                       .reducesWhileDecoding = features->has_animation == 0,
                       .decoderBytes = held};
}

std::optional<DecodedImage> decodeWebP(const RegularFile& file, int reduction) {
    const auto features = readFeatures(file);
    if (!features || !isDecodableSize(features->width, features->height)) {
        return std::nullopt;
    }
    const auto bytes = file.readAll(largestFile);
    if (!bytes) {
        return std::nullopt;
    }
    const WebPData data{bytes->data(), bytes->size()};
    // An animation's first frame is composed on its canvas at full size.
    const int step = features->has_animation ? 1 : std::clamp(reduction, 1, 8);
    PixelBuffer pixels((features->width + step - 1) / step, (features->height + step - 1) / step,
                       PixelFormat::argb32);
    const bool decoded = features->has_animation ? decodeFirstFrame(data, pixels)
                                                 : decodeStill(*bytes, *features, pixels);
    if (!decoded) {
        return std::nullopt;
    }
    return DecodedImage{.pixels = std::move(pixels),
                        .order = ChannelOrder::rgba,
                        .hasAlpha = features->has_alpha != 0 || features->has_animation != 0,
                        .premultiplied = false,
                        .profile = iccProfile(data)};
}

}  // namespace kelto::codecs
