#include "KeltoKit/Platform/Codecs/HEVCDecoder.hpp"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

// libde265 draws what it knows of each coding block of a picture for its
// own viewer; the one public trace of which blocks a picture's slices
// reached. Exported, though its header is not installed.
extern "C" void draw_CB_grid(const de265_image* image, std::uint8_t* target, int stride,
                             std::uint32_t colour, int bytesPerPixel);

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

// What a sequence parameter set says of the coded picture: its size in luma
// samples, conformance window included, and the side of its coding tree
// blocks, the units a slice covers whole.
struct CodedLayout {
    int width = 0;
    int height = 0;
    int treeBlock = 64;
};

// Reads the bits of a NAL unit's payload, the bytes that only keep start
// codes out of it dropped.
class BitReader {
public:
    BitReader(const std::uint8_t* bytes, std::size_t size) {
        int zeros = 0;
        for (std::size_t at = 0; at < size; ++at) {
            if (zeros >= 2 && bytes[at] == 3) {
                zeros = 0;
                continue;
            }
            zeros = bytes[at] == 0 ? zeros + 1 : 0;
            payload_.push_back(bytes[at]);
        }
    }

    std::optional<std::uint32_t> bits(int count) {
        std::uint32_t value = 0;
        for (int index = 0; index < count; ++index) {
            if (position_ >= payload_.size() * 8) {
                return std::nullopt;
            }
            value = value << 1 | ((payload_[position_ / 8] >> (7 - position_ % 8)) & 1);
            ++position_;
        }
        return value;
    }

    bool skip(int count) {
        for (; count > 0; count -= 24) {
            if (!bits(std::min(count, 24))) {
                return false;
            }
        }
        return true;
    }

    // Exp-Golomb, as the parameter sets code their numbers.
    std::optional<std::uint32_t> number() {
        int zeros = 0;
        for (auto bit = bits(1); bit && *bit == 0; bit = bits(1)) {
            if (++zeros > 31) {
                return std::nullopt;
            }
        }
        const auto rest = bits(zeros);
        if (!rest) {
            return std::nullopt;
        }
        return (std::uint32_t{1} << zeros) - 1 + *rest;
    }

private:
    std::vector<std::uint8_t> payload_;
    std::size_t position_ = 0;
};

constexpr int sequenceParameterSet = 33;

// The layout a sequence parameter set gives, up to the coding block sizes;
// absent when it ends first.
std::optional<CodedLayout> readLayout(const std::uint8_t* nal, std::size_t size) {
    BitReader reader(nal, size);
    const auto header = reader.bits(16);
    const auto start = reader.bits(4);
    const auto subLayers = reader.bits(3);
    if (!header || !start || !subLayers || !reader.bits(1) || !reader.skip(96)) {
        return std::nullopt;
    }
    std::vector<std::pair<bool, bool>> present;
    for (std::uint32_t layer = 0; layer < *subLayers; ++layer) {
        const auto profile = reader.bits(1);
        const auto level = reader.bits(1);
        if (!profile || !level) {
            return std::nullopt;
        }
        present.emplace_back(*profile != 0, *level != 0);
    }
    if (*subLayers > 0 && !reader.skip(2 * (8 - static_cast<int>(*subLayers)))) {
        return std::nullopt;
    }
    for (const auto& [profile, level] : present) {
        if (!reader.skip((profile ? 88 : 0) + (level ? 8 : 0))) {
            return std::nullopt;
        }
    }
    const auto id = reader.number();
    const auto chroma = reader.number();
    if (!id || !chroma || (*chroma == 3 && !reader.bits(1))) {
        return std::nullopt;
    }
    const auto width = reader.number();
    const auto height = reader.number();
    const auto window = reader.bits(1);
    if (!width || !height || !window) {
        return std::nullopt;
    }
    for (int offset = 0; offset < (*window != 0 ? 4 : 0); ++offset) {
        if (!reader.number()) {
            return std::nullopt;
        }
    }
    for (int field = 0; field < 3; ++field) {  // bit depths, order count bits
        if (!reader.number()) {
            return std::nullopt;
        }
    }
    const auto ordering = reader.bits(1);
    if (!ordering) {
        return std::nullopt;
    }
    for (std::uint32_t layer = *ordering != 0 ? 0 : *subLayers; layer <= *subLayers; ++layer) {
        if (!reader.number() || !reader.number() || !reader.number()) {
            return std::nullopt;
        }
    }
    const auto smallest = reader.number();
    const auto range = reader.number();
    if (!smallest || !range || *smallest + *range > 3 || *width == 0 || *height == 0 ||
        *width > 65535 || *height > 65535) {
        return std::nullopt;
    }
    return CodedLayout{.width = static_cast<int>(*width),
                       .height = static_cast<int>(*height),
                       .treeBlock = 8 << (*smallest + *range)};
}

struct Decoder {
    std::unique_ptr<de265_decoder_context, FreeDecoder> context;
    // Every sequence parameter set's layout, in the order they came.
    std::vector<CodedLayout> layouts;
    bool unreadableLayout = false;
};

Decoder& decoderOf(void* decoder) {
    return *static_cast<Decoder*>(decoder);
}

// Whether the picture's slices left some coding tree block undecoded, which
// libde265 does not tell when noise decodes as the end of a slice: it then
// leaves the rest of the picture as its memory held it. Each coding block
// it decodes draws its top and left edges into libde265's map of blocks,
// and a slice covers tree blocks whole, so a tree block no slice reached is
// one whose corner stays blank. Absent when the parameter sets do not say
// the picture's layout.
std::optional<bool> leftATreeBlockUndecoded(const Decoder& decoder, const de265_image* picture) {
    if (decoder.layouts.empty() || decoder.unreadableLayout) {
        return std::nullopt;
    }
    CodedLayout largest;
    for (const CodedLayout& layout : decoder.layouts) {
        largest.width = std::max(largest.width, layout.width);
        largest.height = std::max(largest.height, layout.height);
    }
    const CodedLayout& layout = decoder.layouts.back();
    if (layout.width < de265_get_image_width(picture, 0) ||
        layout.height < de265_get_image_height(picture, 0)) {
        return std::nullopt;
    }
    // The map as large as any of the layouts, whichever one libde265 drew.
    std::vector<std::uint8_t> map(static_cast<std::size_t>(largest.width) *
                                  static_cast<std::size_t>(largest.height));
    draw_CB_grid(picture, map.data(), largest.width, 1, 1);
    for (int y = 0; y < layout.height; y += layout.treeBlock) {
        for (int x = 0; x < layout.width; x += layout.treeBlock) {
            if (map[static_cast<std::size_t>(y) * static_cast<std::size_t>(largest.width) +
                    static_cast<std::size_t>(x)] == 0) {
                return true;
            }
        }
    }
    return false;
}

const char* pluginName() {
    return "libde265, every warning an error";
}

int priorityFor(heif_compression_format format) {
    // Above libheif's own decoders, which all ask for 100 or so.
    return format == heif_compression_HEVC ? 1000 : 0;
}

heif_error newDecoder(void** decoder) {
    auto made = std::make_unique<Decoder>();
    made->context.reset(de265_new_decoder());
    if (!made->context) {
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                "libde265 could not start."};
    }
    // A picture hash, where the encoder wrote one, tells damage the coded
    // data itself does not.
    de265_set_parameter_bool(made->context.get(), DE265_DECODER_PARAM_BOOL_SEI_CHECK_HASH, 1);
    *decoder = made.release();
    return succeeded();
}

void freeDecoder(void* decoder) {
    delete &decoderOf(decoder);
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
        Decoder& state = decoderOf(decoder);
        if (length >= 2 && ((bytes[at] >> 1) & 0x3f) == sequenceParameterSet) {
            if (const auto layout = readLayout(bytes + at, length)) {
                state.layouts.push_back(*layout);
            } else {
                state.unreadableLayout = true;
            }
        }
        if (de265_push_NAL(state.context.get(), bytes + at, static_cast<int>(length), 0, nullptr) !=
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
    const Decoder& state = decoderOf(decoder);
    de265_decoder_context* context = state.context.get();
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
            // An item holds one picture; a second is damage too, and so is
            // one that some slice stopped short of.
            HEIFImage made = image || leftATreeBlockUndecoded(state, picture).value_or(false)
                                 ? nullptr
                                 : copied(picture);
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
