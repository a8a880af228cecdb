/*
 * Builds HEIF and AVIF files in memory as byte strings and codes the pictures that go into them. A
 * picture is coded through libheif, whose finished file is then searched for the configuration,
 * size and data, or by libaom directly. The resulting CodedPicture is turned into items and
 * properties by singleHEIF or gridHEIF, and heifFile lays those out as boxes. Order ties the parts
 * together: ids are list positions plus one and mdat holds the data in item order, which
 * codedDataSpans relies on to find each picture again.
 */
#include "TestSupport/HEIFItems.hpp"

#include <aom/aom_encoder.h>
#include <aom/aomcx.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "TestSupport/HEIFHandles.hpp"

namespace kelto::testing {
namespace {

// Keeps the low byte alone, so callers may pass wider values. u16 depends on that: 0x1234 becomes
// u8(0x12) and u8(0x1234), whose upper part is dropped.
std::string u8(unsigned value) {
    return std::string(1, static_cast<char>(value & 0xff));
}

std::string u16(unsigned value) {
    return u8(value >> 8) + u8(value);
}

// Big-endian whatever the host's byte order, as box fields are stored.
std::string u32(std::uint32_t value) {
    return u16(value >> 16) + u16(value & 0xffff);
}

// The size counts the 8 bytes of size and type too, so a payload of 4 bytes gives 12. `type` must
// have exactly four characters, or the size is wrong.
std::string box(const std::string& type, const std::string& payload) {
    return u32(static_cast<std::uint32_t>(payload.size() + 8)) + type + payload;
}

// One version byte and 24 bits of flags come before the payload, which therefore starts 12 bytes
// into the box.
std::string fullBox(const std::string& type, unsigned version, std::uint32_t flags,
                    const std::string& payload) {
    return box(type, u8(version) + u8(flags >> 16) + u16(flags & 0xffff) + payload);
}

std::string itemType(heif_compression_format format) {
    return format == heif_compression_AV1 ? "av01" : "hvc1";
}

// The write callback for heif_context_write. `output` is the user pointer passed there and must
// point to a std::string, which grows by each block.
heif_error appendBytes(heif_context*, const void* data, size_t size, void* output) {
    static_cast<std::string*>(output)->append(static_cast<const char*>(data), size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// The payload of the first box of `type` among the boxes of `bytes` from
// `begin` to `end`, looking into the containers a HEIF file nests its
// properties in.
std::string findBox(const std::string& bytes, std::size_t begin, std::size_t end,
                    const std::string& type, bool whole) {
    for (std::size_t at = begin; at + 8 <= end;) {
        const auto byte = [&](std::size_t index) { return std::uint32_t{std::uint8_t(bytes[index])}; };
        const std::size_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        // The sizes 0 and 1, which have special meanings in the format, end the search here as
        // well. Without this check a size of 0 would keep `at` in place for ever.
        if (size < 8 || at + size > end) {
            break;
        }
        const std::string kind = bytes.substr(at + 4, 4);
        if (kind == type) {
            // The whole box, header included, can go into ipco unchanged; the payload alone suits
            // mdat and ispe.
            return whole ? bytes.substr(at, size) : bytes.substr(at + 8, size - 8);
        }
        // Children start after the header: 12 bytes in meta, which is a full box, and 8 in the
        // plain boxes iprp and ipco. Other kinds give 0 and are stepped over.
        const std::size_t inside = kind == "meta" ? 12 : kind == "iprp" || kind == "ipco" ? 8 : 0;
        if (inside != 0) {
            std::string found = findBox(bytes, at + inside, at + size, type, whole);
            // An empty result means "not found", so the search goes on with the next sibling. A
            // box with an empty payload looks the same to the caller.
            if (!found.empty()) {
                return found;
            }
        }
        at += size;
    }
    return {};
}

// Width comes before height, each 32 bits. Behind the 4 bytes of version and flags they are at 4
// and 8 of the payload, where codedByLibheif reads them.
std::string ispe(int width, int height) {
    return fullBox("ispe", 0, 0,
                   u32(static_cast<std::uint32_t>(width)) + u32(static_cast<std::uint32_t>(height)));
}

// Version 2 has a 16-bit id, a protection index (0 for none), the four-character type and a name,
// here empty but still ended by its zero byte.
std::string infe(unsigned id, const std::string& type) {
    return fullBox("infe", 2, 0, u16(id) + u16(0) + type + std::string(1, '\0'));
}

// ftyp, meta and mdat for items 1…n, each with its type, properties (1-based
// indices into `properties`, the first essential) and data, stored in mdat
// in order.
struct Item {
    std::string type;
    // Each index must stay below 128, because the top bit of its byte in ipma says whether the
    // property is essential.
    std::vector<unsigned> properties;
    std::string data;
};

std::string heifFile(heif_compression_format format, const std::vector<Item>& items,
                     const std::vector<std::string>& properties, unsigned primary,
                     const std::string& references) {
    const std::string brand = format == heif_compression_AV1 ? "avif" : "heic";
    const std::string ftyp = box("ftyp", brand + u32(0) + "mif1" + brand + "miaf");
    // Built by a function because meta holds absolute file offsets that depend on its own length.
    // Offsets are a fixed 4 bytes, so the length is the same for any `dataStart`.
    const auto meta = [&](std::uint32_t dataStart) {
        std::string iinf = u16(static_cast<unsigned>(items.size()));
        // The two nibbles of 0x44 announce 4-byte offsets and 4-byte lengths, and the zero byte
        // announces no base offset. The u32 fields written for each item must agree with this.
        std::string iloc = u8(0x44) + u8(0x00) + u16(static_cast<unsigned>(items.size()));
        std::string ipma = u32(static_cast<std::uint32_t>(items.size()));
        std::uint32_t offset = dataStart;
        for (std::size_t index = 0; index < items.size(); ++index) {
            const Item& item = items[index];
            const auto id = static_cast<unsigned>(index + 1);
            iinf += infe(id, item.type);
            // The id, data reference 0 (this same file), one extent, then where the extent starts
            // and how long it is.
            iloc += u16(id) + u16(0) + u16(1) + u32(offset) +
                    u32(static_cast<std::uint32_t>(item.data.size()));
            offset += static_cast<std::uint32_t>(item.data.size());
            ipma += u16(id) + u8(static_cast<unsigned>(item.properties.size()));
            for (std::size_t property = 0; property < item.properties.size(); ++property) {
                // The first property gets the essential bit: the list {1, 2} is written as 0x81,
                // 0x02.
                ipma += u8((property == 0 ? 0x80u : 0u) | item.properties[property]);
            }
        }
        std::string ipco;
        for (const std::string& property : properties) {
            ipco += property;
        }
        return fullBox(
            "meta", 0, 0,
            fullBox("hdlr", 0, 0, u32(0) + "pict" + u32(0) + u32(0) + u32(0) + std::string(1, '\0')) +
                fullBox("pitm", 0, 0, u16(primary)) + fullBox("iloc", 0, 0, iloc) +
                fullBox("iinf", 0, 0, iinf) + references +
                box("iprp", box("ipco", ipco) + fullBox("ipma", 0, 0, ipma)));
    };
    std::string mdat;
    for (const Item& item : items) {
        mdat += item.data;
    }
    // A first pass with offset 0 only measures meta. The 8 is mdat's own header: with a ftyp of 28
    // bytes and a meta of 300, the first item's data starts at 336.
    const auto start = static_cast<std::uint32_t>(ftyp.size() + meta(0).size() + 8);
    return ftyp + meta(start) + box("mdat", mdat);
}

}  // namespace

std::string heifByLibheif(heif_compression_format format, int width, int height,
                          const RGBRowFill& rows, const Coding& coding, bool alwaysSingle) {
    const std::unique_ptr<heif_context, ReleaseHEIF> context(heif_context_alloc());
    heif_encoder* encoderPointer = nullptr;
    checkHEIF(heif_context_get_encoder_for_format(context.get(), format, &encoderPointer));
    // The encoder gets its owner only after the check, as the raw pointer is still null when the
    // call fails. The image below is handled in the same way.
    const std::unique_ptr<heif_encoder, ReleaseHEIF> encoder(encoderPointer);
    checkHEIF(heif_encoder_set_lossy_quality(encoder.get(), coding.quality));
    checkHEIF(heif_encoder_set_parameter(encoder.get(), "chroma", coding.chroma.c_str()));
    // These settings belong to one encoder or the other, so an error for an unknown name is
    // expected and ignored. Quality and chroma above must be accepted.
    heif_encoder_set_parameter(encoder.get(), "x265:log-level", "error");
    heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast");
    heif_encoder_set_parameter(encoder.get(), "speed", "9");
    const bool deep = coding.bits > 8;
    heif_image* imagePointer = nullptr;
    checkHEIF(heif_image_create(width, height, heif_colorspace_RGB,
                                deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB,
                                &imagePointer));
    const std::unique_ptr<heif_image, ReleaseHEIF> image(imagePointer);
    checkHEIF(heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, coding.bits));
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        // Rows are found by libheif's stride, which may be larger than the bytes of a row.
        std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * stride;
        if (!deep) {
            rows(row, y);
            continue;
        }
        rows(rgb.data(), y);
        for (std::size_t at = 0; at < rgb.size(); ++at) {
            // For 10 bits the sample 255 becomes 255 << 2 = 1020, or 0x03FC, stored as 0xFC and
            // then 0x03 to match the little-endian chroma format.
            const auto sample = static_cast<std::uint16_t>(rgb[at] << (coding.bits - 8));
            row[at * 2] = static_cast<std::uint8_t>(sample & 0xff);
            row[at * 2 + 1] = static_cast<std::uint8_t>(sample >> 8);
        }
    }
    const std::unique_ptr<heif_encoding_options, ReleaseHEIF> options(heif_encoding_options_alloc());
    // This option lets libheif wrap a picture in a grid, so it is turned off where the caller
    // needs a plain single item.
    options->macOS_compatibility_workaround = alwaysSingle ? 0 : 1;
    checkHEIF(heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(),
                                        nullptr));
    std::string bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = appendBytes;
    checkHEIF(heif_context_write(context.get(), &writer, &bytes));
    return bytes;
}

CodedPicture codedByLibheif(heif_compression_format format, int width, int height,
                            const RGBRowFill& rows, const Coding& coding) {
    // A single item is required: the payload of mdat is taken below as one picture's data, and the
    // first ispe as its size.
    const std::string bytes = heifByLibheif(format, width, height, rows, coding, true);
    CodedPicture picture{.format = format};
    picture.configuration =
        findBox(bytes, 0, bytes.size(), format == heif_compression_AV1 ? "av1C" : "hvcC", true);
    picture.data = findBox(bytes, 0, bytes.size(), "mdat", false);
    const std::string size = findBox(bytes, 0, bytes.size(), "ispe", false);
    // The ispe payload is 4 bytes of version and flags and two 32-bit numbers, 12 in all. The
    // check also keeps word() within the string.
    if (picture.configuration.empty() || picture.data.empty() || size.size() != 12) {
        throw std::runtime_error("libheif wrote a file without the boxes of one picture");
    }
    const auto word = [&](std::size_t at) {
        return int{std::uint8_t(size[at])} << 24 | int{std::uint8_t(size[at + 1])} << 16 |
               int{std::uint8_t(size[at + 2])} << 8 | int{std::uint8_t(size[at + 3])};
    };
    // Taken from the file and not from the arguments, since the encoder may code a larger picture
    // than the one asked for.
    picture.width = word(4);
    picture.height = word(8);
    return picture;
}

// Fills 16-bit planes from the rows, passes them to libaom as one frame and joins the frame
// packets it returns. No RGB to YUV conversion takes place. Throws std::runtime_error when
// settings, start or coding fail.
CodedPicture codedDeepAV1(int width, int height, const RGBRowFill& rows, bool fullColour) {
    aom_codec_iface_t* interface = aom_codec_av1_cx();
    aom_codec_enc_cfg_t config;
    if (aom_codec_enc_config_default(interface, &config, AOM_USAGE_ALL_INTRA) != AOM_CODEC_OK) {
        throw std::runtime_error("libaom has no settings for still pictures");
    }
    config.g_w = static_cast<unsigned>(width);
    config.g_h = static_cast<unsigned>(height);
    config.g_bit_depth = AOM_BITS_10;
    config.g_input_bit_depth = 10;
    // AV1 allows 4:4:4 in profile 1, while profile 0 covers 4:2:0. The configuration box at the
    // end must name the same profile.
    config.g_profile = fullColour ? 1 : 0;
    config.g_limit = 1;
    // With no lookahead the encoder has no later frames to wait for; g_limit says that one frame
    // is all it gets.
    config.g_lag_in_frames = 0;
    config.kf_mode = AOM_KF_DISABLED;
    config.kf_max_dist = 0;
    // In this mode the level set by AOME_SET_CQ_LEVEL below governs the quality, not a target bit
    // rate.
    config.rc_end_usage = AOM_Q;
    config.g_threads = 4;
    aom_codec_ctx_t codec;
    if (aom_codec_enc_init(&codec, interface, &config, AOM_CODEC_USE_HIGHBITDEPTH) != AOM_CODEC_OK) {
        throw std::runtime_error("libaom cannot start");
    }
    // Made only once the codec has started, so that each later exit, a throw included, ends it.
    // The deleter releases what the codec holds; the struct itself lives on the stack.
    const std::unique_ptr<aom_codec_ctx_t, aom_codec_err_t (*)(aom_codec_ctx_t*)> owned(
        &codec, aom_codec_destroy);
    aom_codec_control(&codec, AOME_SET_CPUUSED, 9);
    aom_codec_control(&codec, AOME_SET_CQ_LEVEL, 32);
    aom_codec_control(&codec, AV1E_SET_ROW_MT, 1);
    const std::unique_ptr<aom_image_t, void (*)(aom_image_t*)> image(
        aom_img_alloc(nullptr, fullColour ? AOM_IMG_FMT_I44416 : AOM_IMG_FMT_I42016,
                      static_cast<unsigned>(width), static_cast<unsigned>(height), 16),
        aom_img_free);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        rows(rgb.data(), y);
        for (int plane = 0; plane < 3; ++plane) {
            // Colour planes of 4:2:0 have half the samples each way, taken from even rows and
            // columns without averaging.
            const int factor = plane == 0 || fullColour ? 1 : 2;
            if (y % factor != 0) {
                continue;
            }
            auto* row = reinterpret_cast<std::uint16_t*>(
                image->planes[plane] + static_cast<std::ptrdiff_t>(y / factor) * image->stride[plane]);
            // Rounds up for odd widths: 5 pixels give 3 colour samples, from columns 0, 2 and 4,
            // all inside the row.
            for (int x = 0; x < (width + factor - 1) / factor; ++x) {
                // Scales to 10 bits and varies the two low bits with the column: 200 at x = 5
                // becomes 801. The largest value, 255 * 4 + 3 = 1023, just fits.
                row[x] = static_cast<std::uint16_t>(
                    rgb[static_cast<std::size_t>(x * factor) * 3 + static_cast<std::size_t>(plane)] * 4 +
                    (x & 3));
            }
        }
    }
    CodedPicture picture{.format = heif_compression_AV1, .width = width, .height = height};
    // The second, null input tells the encoder that no more frames come, so that it hands out what
    // it still holds.
    for (aom_image_t* input : {image.get(), static_cast<aom_image_t*>(nullptr)}) {
        if (aom_codec_encode(&codec, input, 0, 1, 0) != AOM_CODEC_OK) {
            throw std::runtime_error("libaom cannot code the picture");
        }
        aom_codec_iter_t iterator = nullptr;
        // The packet's bytes belong to the codec, hence the copy before it is called again.
        while (const aom_codec_cx_pkt_t* packet = aom_codec_get_cx_data(&codec, &iterator)) {
            if (packet->kind == AOM_CODEC_CX_FRAME_PKT) {
                picture.data.append(static_cast<const char*>(packet->data.frame.buf),
                                    packet->data.frame.sz);
            }
        }
    }
    // Main profile and 4:2:0, or High and 4:4:4; level 6.3 (room for any
    // size), 10 bits; the sequence header travels with the data.
    picture.configuration = box("av1C", u8(0x81) + u8(fullColour ? 0x33 : 0x13) +
                                            u8(fullColour ? 0x40 : 0x4c) + u8(0));
    return picture;
}

// Properties are numbered from 1 in list order: 1 is the codec configuration, marked essential,
// and 2 the size.
std::string singleHEIF(const CodedPicture& picture) {
    return heifFile(picture.format, {{itemType(picture.format), {1, 2}, picture.data}},
                    {picture.configuration, ispe(picture.width, picture.height)}, 1, "");
}

// `tiles` must not be empty and its count must be a multiple of `columns`. Tiles are listed row by
// row, and all share the first one's configuration and size. Width and height are stored in 16
// bits, so neither may exceed 65535.
std::string gridHEIF(const std::vector<CodedPicture>& tiles, int columns, int width, int height) {
    const auto count = static_cast<unsigned>(tiles.size());
    const auto rows = count / static_cast<unsigned>(columns);
    std::vector<Item> items;
    // The reference runs from the grid, whose id follows the tiles' ids, to each tile in order:
    // four tiles give 5, 4, 1, 2, 3, 4.
    std::string dimg = u16(count + 1) + u16(count);
    for (unsigned id = 1; id <= count; ++id) {
        items.push_back({itemType(tiles[id - 1].format), {1, 2}, tiles[id - 1].data});
        dimg += u16(id);
    }
    // The grid comes last, so that the tiles' data starts mdat.
    items.push_back({"grid", {3},
                     u8(0) + u8(0) + u8(rows - 1) + u8(static_cast<unsigned>(columns) - 1) +
                         u16(static_cast<unsigned>(width)) + u16(static_cast<unsigned>(height))});
    // Properties 1 and 2 describe every tile, and 3 is the size of the finished grid, which is the
    // primary item.
    return heifFile(tiles.front().format, items,
                    {tiles.front().configuration, ispe(tiles.front().width, tiles.front().height),
                     ispe(width, height)},
                    count + 1, fullBox("iref", 0, 0, box("dimg", dimg)));
}

// Only adds up lengths, so `pictures` must be the list the file was made from, in the same order.
// The grid's own 8 bytes follow the tiles and get no span.
std::vector<DataSpan> codedDataSpans(const std::vector<CodedPicture>& pictures,
                                     const std::string& file) {
    // The top-level boxes up to mdat, whose payload holds the data in order.
    std::size_t offset = 0;
    while (offset + 8 <= file.size() && file.compare(offset + 4, 4, "mdat") != 0) {
        const auto byte = [&](std::size_t index) { return std::size_t{std::uint8_t(file[index])}; };
        offset += byte(offset) << 24 | byte(offset + 1) << 16 | byte(offset + 2) << 8 | byte(offset + 3);
    }
    // Steps over mdat's header to its first data byte.
    offset += 8;
    std::vector<DataSpan> spans;
    for (const CodedPicture& picture : pictures) {
        spans.push_back({offset, picture.data.size()});
        offset += picture.data.size();
    }
    return spans;
}

}  // namespace kelto::testing
