#include "KeltoKit/Platform/Codecs/HEIFCodec.hpp"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "KeltoKit/Platform/Codecs/HEVCDecoder.hpp"

namespace kelto::codecs {
namespace {

struct HEIFCursor {
    const RegularFile* file;
    std::int64_t position;
};

HEIFCursor& heifCursorOf(void* userData) {
    return *static_cast<HEIFCursor*>(userData);
}

std::int64_t positionInFile(void* userData) {
    return heifCursorOf(userData).position;
}

int readFromFile(void* data, std::size_t size, void* userData) {
    HEIFCursor& cursor = heifCursorOf(userData);
    if (cursor.position < 0) {
        return 1;
    }
    const std::size_t count = cursor.file->read(static_cast<std::uint64_t>(cursor.position),
                                                {static_cast<std::uint8_t*>(data), size});
    cursor.position += static_cast<std::int64_t>(count);
    return count == size ? 0 : 1;
}

int seekInFile(std::int64_t position, void* userData) {
    heifCursorOf(userData).position = position;
    return 0;
}

heif_reader_grow_status waitForFileSize(std::int64_t targetSize, void* userData) {
    const std::uint64_t size = heifCursorOf(userData).file->size();
    return targetSize >= 0 && static_cast<std::uint64_t>(targetSize) <= size
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader fileReader{
    .reader_api_version = 1,
    .get_position = positionInFile,
    .read = readFromFile,
    .seek = seekInFile,
    .wait_for_file_size = waitForFileSize,
};

struct FreeContext {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct ReleaseHandle {
    void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ReleaseImage {
    void operator()(const heif_image* image) const { heif_image_release(image); }
};
struct FreeDecodingOptions {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct FreeNCLX {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
using ImageHandle = std::unique_ptr<const heif_image_handle, ReleaseHandle>;

// The file's context and its primary image, read through the file cursor,
// which must outlive both.
struct PrimaryImage {
    std::unique_ptr<heif_context, FreeContext> context;
    ImageHandle handle;
};

std::optional<PrimaryImage> openPrimaryImage(HEIFCursor& cursor) {
    PrimaryImage primary{.context =
                             std::unique_ptr<heif_context, FreeContext>(heif_context_alloc())};
    if (!primary.context) {
        return std::nullopt;
    }
    heif_context_set_maximum_image_size_limit(primary.context.get(), largestCanvasSide);
    if (heif_register_decoder(primary.context.get(), &strictHEVCDecoder()).code != heif_error_Ok) {
        return std::nullopt;
    }
    if (heif_context_read_from_reader(primary.context.get(), &fileReader, &cursor, nullptr).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(primary.context.get(), &handle).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    primary.handle.reset(handle);
    return primary;
}

TransferCurve transferCurve(heif_transfer_characteristics characteristics) {
    switch (characteristics) {
        case heif_transfer_characteristic_ITU_R_BT_709_5:
        case heif_transfer_characteristic_ITU_R_BT_601_6:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
            return TransferCurve::bt709;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
            return TransferCurve::gamma22;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
            return TransferCurve::gamma28;
        case heif_transfer_characteristic_linear:
            return TransferCurve::linear;
        default:
            // sRGB itself, and the curves (PQ, HLG, ...) an 8-bit sRGB image
            // cannot show anyway.
            return TransferCurve::sRGB;
    }
}

std::optional<ColourProfile> colourProfile(const heif_image_handle* handle) {
    const std::size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0) {
        std::vector<std::uint8_t> icc(iccSize);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
            return ColourProfile::fromICC(icc);
        }
        return std::nullopt;
    }
    heif_color_profile_nclx* nclxPointer = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclxPointer).code != heif_error_Ok) {
        return std::nullopt;
    }
    const std::unique_ptr<heif_color_profile_nclx, FreeNCLX> nclx(nclxPointer);
    if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
        nclx->color_primaries == heif_color_primaries_unspecified) {
        return std::nullopt;
    }
    const Chromaticities chromaticities{
        .redX = nclx->color_primary_red_x,
        .redY = nclx->color_primary_red_y,
        .greenX = nclx->color_primary_green_x,
        .greenY = nclx->color_primary_green_y,
        .blueX = nclx->color_primary_blue_x,
        .blueY = nclx->color_primary_blue_y,
        .whiteX = nclx->color_primary_white_x,
        .whiteY = nclx->color_primary_white_y,
    };
    return ColourProfile::fromChromaticities(chromaticities,
                                             transferCurve(nclx->transfer_characteristics));
}

// Whether libheif decodes AV1 through libaom, which keeps its frame with
// wide borders beside the one it hands out: only where no decoder it ranks
// higher (dav1d) is there. libheif picks each picture's decoder, a grid's
// tiles' too, by that rank.
bool av1DecodesThroughLibaom() {
    static const bool libaom = [] {
        const heif_decoder_descriptor* first = nullptr;
        if (heif_get_decoder_descriptors(heif_compression_AV1, &first, 1) < 1) {
            return false;
        }
        const char* id = heif_decoder_descriptor_get_id_name(first);
        return id != nullptr && std::string_view(id) == "aom";
    }();
    return libaom;
}

// Whether the file is known to hold HEVC, whose decoder (ours over libde265)
// never goes through libaom: its main brand says so. Any other brand,
// including the generic ones, may hold AV1.
bool isKnownHEVC(const RegularFile& file) {
    std::array<std::uint8_t, 12> start{};
    if (file.read(0, start) != start.size()) {
        return false;
    }
    const heif_brand2 brand = heif_read_main_brand(start.data(), static_cast<int>(start.size()));
    for (const char* hevc : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"}) {
        if (brand == heif_fourcc_to_brand(hevc)) {
            return true;
        }
    }
    return false;
}

// One box of the file: where its contents start and end.
struct BoxSpan {
    std::uint64_t contents = 0;
    std::uint64_t end = 0;
};

// The first box of `type` among those laid one after another from `begin`
// to `end`; none where there is none or a box's size runs past `end`.
std::optional<BoxSpan> findBox(const RegularFile& file, std::uint64_t begin, std::uint64_t end,
                               std::string_view type) {
    std::array<std::uint8_t, 16> head{};
    while (end - begin >= 8) {
        const std::size_t got = file.read(begin, head);
        if (got < 8) {
            return std::nullopt;
        }
        std::uint64_t size = std::uint64_t{head[0]} << 24 | std::uint64_t{head[1]} << 16 |
                             std::uint64_t{head[2]} << 8 | head[3];
        std::uint64_t headSize = 8;
        if (size == 1) {
            if (got < 16) {
                return std::nullopt;
            }
            size = 0;
            for (int index = 8; index < 16; ++index) {
                size = size << 8 | head[static_cast<std::size_t>(index)];
            }
            headSize = 16;
        } else if (size == 0) {
            size = end - begin;
        }
        if (size < headSize || size > end - begin) {
            return std::nullopt;
        }
        if (std::string_view(reinterpret_cast<const char*>(head.data()) + 4, 4) == type) {
            return BoxSpan{begin + headSize, begin + size};
        }
        begin += size;
    }
    return std::nullopt;
}

// The colour samples a pixel of an AV1 picture carries, in quarters: 12 at
// 4:4:4, 8 at 4:2:2, 6 at 4:2:0, 4 for grey, from the largest of the av1C
// boxes among the file's item properties (libheif 1.15 tells the sampling
// only once it has decoded); 12 where none is found.
std::int64_t av1QuarterSamplesPerPixel(const RegularFile& file) {
    constexpr std::int64_t unsubsampled = 12;
    const auto meta = findBox(file, 0, file.size(), "meta");
    // meta is a full box: its version and flags come before its boxes.
    const auto properties =
        meta ? findBox(file, std::min(meta->contents + 4, meta->end), meta->end, "iprp")
             : std::nullopt;
    const auto container =
        properties ? findBox(file, properties->contents, properties->end, "ipco") : std::nullopt;
    if (!container) {
        return unsubsampled;
    }
    std::int64_t largest = 0;
    std::uint64_t from = container->contents;
    while (const auto configuration = findBox(file, from, container->end, "av1C")) {
        std::array<std::uint8_t, 3> fields{};
        if (file.read(configuration->contents, fields) != fields.size()) {
            return unsubsampled;
        }
        const bool grey = (fields[2] & 0x10) != 0;
        const int shiftX = (fields[2] >> 3) & 1;
        const int shiftY = (fields[2] >> 2) & 1;
        largest = std::max<std::int64_t>(largest, grey ? 4 : 4 + 8 / (1 << (shiftX + shiftY)));
        from = configuration->end;
    }
    return largest > 0 ? largest : unsubsampled;
}

// What libheif holds while it decodes, besides the image handed over: the
// coded data of the picture, read whole; the planes the codec decodes it to,
// as many times over as the codec and libheif hold them at once; the
// interleaved image it converts them to; and the codec's tables, a few
// megabytes. HEVC, through our decoder, holds its planes twice, in libde265
// and copied out, and is counted unsubsampled. AV1 through dav1d holds up to
// four times its planes at its peak (measured through libheif 1.15: 8 and
// 10 bits, 4:2:0 and 4:4:4, the same whether libheif converts the planes
// to RGB or hands them over as they are), so a 4:4:4 picture, with full
// colour planes, holds twice what a 4:2:0 one does: the file's av1C tells
// which. libaom keeps its frames with wide borders besides, and is counted
// twice dav1d.
std::int64_t decoderBytes(const heif_image_handle* handle, const RegularFile& file, bool hasAlpha) {
    const std::int64_t pixels = std::int64_t{heif_image_handle_get_ispe_width(handle)} *
                                heif_image_handle_get_ispe_height(handle);
    const std::int64_t sampleBytes = heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ? 2 : 1;
    const std::int64_t interleaved = pixels * (hasAlpha ? 4 : 3);
    const std::int64_t alphaQuarters = hasAlpha ? 4 : 0;
    const bool hevc = isKnownHEVC(file);
    const std::int64_t colourQuarters = hevc ? 12 : av1QuarterSamplesPerPixel(file);
    const std::int64_t copies = hevc ? 2 : (av1DecodesThroughLibaom() ? 8 : 4);
    const std::int64_t planeQuarters =
        pixels * sampleBytes * (colourQuarters + alphaQuarters) * copies;
    return static_cast<std::int64_t>(file.size()) + planeQuarters / 4 + interleaved +
           (std::int64_t{4} << 20);
}

}  // namespace

std::optional<ImageHeader> readHEIFHeader(const RegularFile& file) {
    HEIFCursor cursor{&file, 0};
    const auto primary = openPrimaryImage(cursor);
    if (!primary) {
        return std::nullopt;
    }
    const int width = heif_image_handle_get_ispe_width(primary->handle.get());
    const int height = heif_image_handle_get_ispe_height(primary->handle.get());
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const bool hasAlpha = heif_image_handle_has_alpha_channel(primary->handle.get()) != 0;
    return ImageHeader{.size = {static_cast<double>(width), static_cast<double>(height)},
                       .hasAlpha = hasAlpha,
                       .reducesWhileDecoding = false,
                       .decoderBytes = decoderBytes(primary->handle.get(), file, hasAlpha)};
}

std::optional<DecodedImage> decodeHEIF(const RegularFile& file) {
    HEIFCursor cursor{&file, 0};
    const auto primary = openPrimaryImage(cursor);
    if (!primary) {
        return std::nullopt;
    }
    const heif_image_handle* handle = primary->handle.get();
    if (!isDecodableSize(heif_image_handle_get_ispe_width(handle),
                         heif_image_handle_get_ispe_height(handle))) {
        return std::nullopt;
    }
    const bool hasAlpha = heif_image_handle_has_alpha_channel(handle) != 0;
    const std::unique_ptr<heif_decoding_options, FreeDecodingOptions> options(
        heif_decoding_options_alloc());
    if (!options) {
        return std::nullopt;
    }
    options->ignore_transformations = 1;
    options->convert_hdr_to_8bit = 1;
    options->strict_decoding = 1;
    heif_image* imagePointer = nullptr;
    const heif_chroma chroma =
        hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if (heif_decode_image(handle, &imagePointer, heif_colorspace_RGB, chroma, options.get()).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    const std::unique_ptr<const heif_image, ReleaseImage> image(imagePointer);
    // What a decoder let pass as a warning, strict decoding aside, is damage
    // as well.
    if (heif_image_get_decoding_warnings(const_cast<heif_image*>(image.get()), 0, nullptr, 0) !=
        0) {
        return std::nullopt;
    }
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr || !isDecodableSize(width, height) ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) {
        return std::nullopt;
    }

    PixelBuffer pixels(width, height, PixelFormat::argb32);
    const int inputBytes = hasAlpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in =
            plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint8_t* out = pixels.row(y);
        for (int x = 0; x < width; ++x, in += inputBytes, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = hasAlpha ? in[3] : 255;
        }
    }
    return DecodedImage{
        .pixels = std::move(pixels),
        .order = ChannelOrder::rgba,
        .hasAlpha = hasAlpha,
        .premultiplied =
            heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image.get())) != 0,
        .profile = colourProfile(handle),
    };
}

}  // namespace kelto::codecs
