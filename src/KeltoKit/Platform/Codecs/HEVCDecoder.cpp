#include "KeltoKit/Platform/Codecs/HEVCDecoder.hpp"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace kelto::codecs {
namespace {

struct FreeDecoder {
    void operator()(de265_decoder_context* context) const { de265_free_decoder(context); }
};
struct ReleaseImage {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct FreeNCLX {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
using HEIFImage = std::unique_ptr<heif_image, ReleaseImage>;

heif_error succeeded() {
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

heif_error damaged() {
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
            "The HEVC data is damaged."};
}

de265_decoder_context* contextOf(void* decoder) {
    return static_cast<de265_decoder_context*>(decoder);
}

const char* pluginName() {
    return "libde265, every warning an error";
}

int priorityFor(heif_compression_format format) {
    // Above libheif's own decoders, which all ask for 100 or so.
    return format == heif_compression_HEVC ? 1000 : 0;
}

heif_error newDecoder(void** decoder) {
    std::unique_ptr<de265_decoder_context, FreeDecoder> context(de265_new_decoder());
    if (!context) {
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                "libde265 could not start."};
    }
    // A picture hash, where the encoder wrote one, tells damage the coded
    // data itself does not.
    de265_set_parameter_bool(context.get(), DE265_DECODER_PARAM_BOOL_SEI_CHECK_HASH, 1);
    *decoder = context.release();
    return succeeded();
}

void freeDecoder(void* decoder) {
    de265_free_decoder(contextOf(decoder));
}

// libheif hands over the NAL units each after its 4-byte length, the
// parameter sets first.
heif_error pushData(void* decoder, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 4) {
            return damaged();
        }
        const std::size_t length = std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 |
                                   std::size_t{bytes[at + 2]} << 8 | std::size_t{bytes[at + 3]};
        at += 4;
        if (length > size - at || length > 0x7fffffff) {
            return damaged();
        }
        if (de265_push_NAL(contextOf(decoder), bytes + at, static_cast<int>(length), 0, nullptr) !=
            DE265_OK) {
            return damaged();
        }
        at += length;
    }
    return succeeded();
}

// The warnings that say nothing of the data: only how libde265 spreads its
// work over threads.
bool saysNothingOfTheData(de265_error warning) {
    return warning == DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING ||
           warning == DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM;
}

std::optional<heif_chroma> chromaOf(de265_chroma chroma) {
    switch (chroma) {
        case de265_chroma_mono:
            return heif_chroma_monochrome;
        case de265_chroma_420:
            return heif_chroma_420;
        case de265_chroma_422:
            return heif_chroma_422;
        case de265_chroma_444:
            return heif_chroma_444;
    }
    return std::nullopt;
}

// The planes as libde265 holds them, and the colours its parameters name.
HEIFImage copied(const de265_image* picture) {
    const auto chroma = chromaOf(de265_get_chroma_format(picture));
    if (!chroma) {
        return nullptr;
    }
    const bool monochrome = *chroma == heif_chroma_monochrome;
    heif_image* imagePointer = nullptr;
    if (heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                          monochrome ? heif_colorspace_monochrome : heif_colorspace_YCbCr, *chroma,
                          &imagePointer)
            .code != heif_error_Ok) {
        return nullptr;
    }
    HEIFImage image(imagePointer);
    constexpr heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int index = 0; index < (monochrome ? 1 : 3); ++index) {
        const int width = de265_get_image_width(picture, index);
        const int height = de265_get_image_height(picture, index);
        const int bits = de265_get_bits_per_pixel(picture, index);
        if (width <= 0 || height <= 0 || bits <= 0 || bits > 16 ||
            heif_image_add_plane(image.get(), channels[index], width, height, bits).code !=
                heif_error_Ok) {
            return nullptr;
        }
        int sourceStride = 0;
        const std::uint8_t* source = de265_get_image_plane(picture, index, &sourceStride);
        int targetStride = 0;
        std::uint8_t* target = heif_image_get_plane(image.get(), channels[index], &targetStride);
        if (source == nullptr || target == nullptr) {
            return nullptr;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(width) * (bits > 8 ? 2 : 1);
        for (int y = 0; y < height; ++y) {
            std::memcpy(target + static_cast<std::ptrdiff_t>(y) * targetStride,
                        source + static_cast<std::ptrdiff_t>(y) * sourceStride, rowBytes);
        }
    }
    const std::unique_ptr<heif_color_profile_nclx, FreeNCLX> nclx(heif_nclx_color_profile_alloc());
    if (!nclx ||
        heif_nclx_color_profile_set_color_primaries(
            nclx.get(), static_cast<std::uint16_t>(de265_get_image_colour_primaries(picture)))
                .code != heif_error_Ok ||
        heif_nclx_color_profile_set_transfer_characteristics(
            nclx.get(),
            static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(picture)))
                .code != heif_error_Ok ||
        heif_nclx_color_profile_set_matrix_coefficients(
            nclx.get(), static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(picture)))
                .code != heif_error_Ok) {
        return nullptr;
    }
    nclx->full_range_flag = static_cast<std::uint8_t>(de265_get_image_full_range_flag(picture));
    if (heif_image_set_nclx_color_profile(image.get(), nclx.get()).code != heif_error_Ok) {
        return nullptr;
    }
    return image;
}

heif_error decodeImage(void* decoder, heif_image** output) {
    de265_decoder_context* context = contextOf(decoder);
    *output = nullptr;
    if (de265_flush_data(context) != DE265_OK) {
        return damaged();
    }
    HEIFImage image;
    int more = 1;
    while (more != 0) {
        more = 0;
        if (de265_decode(context, &more) != DE265_OK) {
            return damaged();
        }
        if (const de265_image* picture = de265_get_next_picture(context)) {
            // An item holds one picture; a second is damage too.
            HEIFImage made = image ? nullptr : copied(picture);
            de265_release_next_picture(context);
            if (!made) {
                return damaged();
            }
            image = std::move(made);
        }
    }
    for (de265_error warning = de265_get_warning(context); warning != DE265_OK;
         warning = de265_get_warning(context)) {
        if (!saysNothingOfTheData(warning)) {
            return damaged();
        }
    }
    if (!image) {
        return damaged();
    }
    *output = image.release();
    return succeeded();
}

void setStrictDecoding(void*, int) {}

constexpr heif_decoder_plugin plugin{
    .plugin_api_version = 3,
    .get_plugin_name = pluginName,
    .init_plugin = nullptr,
    .deinit_plugin = nullptr,
    .does_support_format = priorityFor,
    .new_decoder = newDecoder,
    .free_decoder = freeDecoder,
    .push_data = pushData,
    .decode_image = decodeImage,
    .set_strict_decoding = setStrictDecoding,
    .id_name = "kelto-libde265",
};

}  // namespace

const heif_decoder_plugin& strictHEVCDecoder() {
    return plugin;
}

}  // namespace kelto::codecs
