#include "KeltoKit/Platform/Codecs/JPEGCodec.hpp"

// clang-format off
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <memory>

// libjpeg's default error_exit calls exit(); ours jumps back instead. Every
// function below that calls setjmp constructs its C++ objects before the
// setjmp and none between it and the last libjpeg call, so a jump never skips
// a destructor.
namespace kelto::codecs {
namespace {

struct ErrorManager {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is ours too
    std::jmp_buf jump;
    bool corrupt = false;
};

[[noreturn]] void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// libjpeg only warns where the entropy-coded data is broken or cut, and goes
// on with grey or smeared blocks in place of what it could not read: those
// pixels are not the file's, so the picture counts as unreadable. Warnings
// about what surrounds the pixels (a bad ICC marker, padding before a
// marker, an unknown JFIF revision) leave them whole.
void onEmit(j_common_ptr info, int level) {
    if (level >= 0) {
        return;
    }
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    ++errors->manager.num_warnings;
    switch (errors->manager.msg_code) {
        case JWRN_ARITH_BAD_CODE:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
            errors->corrupt = true;
            break;
        default:
            break;
    }
}

// libjpeg prints through this; we print nothing.
void onMessage(j_common_ptr) {}

void installErrorManager(ErrorManager& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onError;
    errors.manager.emit_message = onEmit;
    errors.manager.output_message = onMessage;
}

// Feeds libjpeg from the file in blocks, so reading the header touches only
// the first blocks.
struct FileSource {
    jpeg_source_mgr manager;  // first, so libjpeg's pointer to it is ours too
    const RegularFile* file;
    std::uint64_t position;
    bool endedEarly;
    std::array<JOCTET, 64 * 1024> buffer;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info) {
    auto* source = reinterpret_cast<FileSource*>(info->src);
    std::size_t count = source->file->read(source->position, source->buffer);
    source->position += count;
    if (count == 0) {
        // The data ended before libjpeg met the end-of-image marker: an
        // invented one lets it stop cleanly, and the reader then refuses the
        // picture, whose later rows or scans are missing.
        source->endedEarly = true;
        source->buffer[0] = 0xff;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) {
        return;
    }
    auto* source = reinterpret_cast<FileSource*>(info->src);
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += skip;
        source->manager.bytes_in_buffer -= skip;
    } else {
        source->position += skip - source->manager.bytes_in_buffer;
        source->manager.bytes_in_buffer = 0;
    }
}

std::int64_t ceilDivide(std::int64_t value, std::int64_t by) {
    return (value + by - 1) / by;
}

std::int64_t roundUp(std::int64_t value, std::int64_t multiple) {
    return ceilDivide(value, multiple) * multiple;
}

struct FreeBytes {
    void operator()(JOCTET* bytes) const { std::free(bytes); }
};

class JPEGReader {
public:
    explicit JPEGReader(const RegularFile& file) {
        source_.manager.init_source = initSource;
        source_.manager.fill_input_buffer = fillInputBuffer;
        source_.manager.skip_input_data = skipInputData;
        source_.manager.resync_to_restart = jpeg_resync_to_restart;
        source_.manager.term_source = termSource;
        source_.manager.next_input_byte = nullptr;
        source_.manager.bytes_in_buffer = 0;
        source_.file = &file;
        source_.position = 0;
        source_.endedEarly = false;
    }
    JPEGReader(const JPEGReader&) = delete;
    JPEGReader& operator=(const JPEGReader&) = delete;
    ~JPEGReader() {
        if (created_) {
            jpeg_destroy_decompress(&info_);
        }
    }

    // Reads the markers up to the first scan; with `profile`, keeps APP2 so
    // an ICC profile can be read.
    bool readHeader(bool withProfile) {
        installErrorManager(errors_);
        info_.err = &errors_.manager;
        if (setjmp(errors_.jump)) {
            return false;
        }
        jpeg_create_decompress(&info_);
        created_ = true;
        info_.src = &source_.manager;
        if (withProfile) {
            jpeg_save_markers(&info_, JPEG_APP0 + 2, 0xffff);
        }
        if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK) {
            return false;
        }
        if (withProfile) {
            JOCTET* profile = nullptr;
            unsigned int length = 0;
            if (jpeg_read_icc_profile(&info_, &profile, &length)) {
                profile_.reset(profile);
                profileLength_ = length;
            }
        }
        return true;
    }

    std::int64_t width() const { return info_.image_width; }
    std::int64_t height() const { return info_.image_height; }
    bool isCMYK() const {
        return info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK;
    }
    bool isAdobeInverted() const { return info_.saw_Adobe_marker != 0; }

    // What libjpeg holds while it decodes, besides the rows it hands over.
    // A file of several scans (progressive, or components in scans of their
    // own) is read whole before the first row comes out, into a buffer of
    // every component's coefficients at their own sampling, two bytes each,
    // whatever the output's scale. Any file keeps a few rows of blocks of
    // each component, and tables and our read buffer, about two megabytes.
    std::int64_t decoderBytes() const {
        const std::int64_t width = info_.image_width;
        const std::int64_t height = info_.image_height;
        int widest = 1;
        int tallest = 1;
        for (int index = 0; index < info_.num_components; ++index) {
            widest = std::max(widest, info_.comp_info[index].h_samp_factor);
            tallest = std::max(tallest, info_.comp_info[index].v_samp_factor);
        }
        std::int64_t coefficients = 0;
        std::int64_t rowSamples = 0;
        for (int index = 0; index < info_.num_components; ++index) {
            const jpeg_component_info& component = info_.comp_info[index];
            const std::int64_t across = component.h_samp_factor;
            const std::int64_t down = component.v_samp_factor;
            // Blocks of the component, in whole MCUs of it.
            const std::int64_t columns =
                roundUp(ceilDivide(width * across, std::int64_t{widest} * 8), across);
            const std::int64_t rows =
                roundUp(ceilDivide(height * down, std::int64_t{tallest} * 8), down);
            coefficients += columns * rows * 64 * 2;
            rowSamples += columns * 8 * down * 8;
        }
        // Three groups of rows of blocks: the one being decoded and those
        // above and below it that smooth upsampling reads.
        const std::int64_t working = rowSamples * 3 + (std::int64_t{2} << 20);
        // The header is read up to the first scan, which tells it as
        // libjpeg itself does.
        const bool severalScans =
            info_.progressive_mode != 0 || info_.comps_in_scan < info_.num_components;
        return (severalScans ? coefficients : 0) + working;
    }
    std::span<const std::uint8_t> profile() const { return {profile_.get(), profileLength_}; }

    // Decodes every row, reduced by `reduction`, into `pixels`, four bytes a
    // pixel: CMYK as it is stored, anything else as `order` with alpha 255.
    // False when the file ends before its last scan or its data is corrupt,
    // also where libjpeg itself would make up the missing rows.
    bool readRows(PixelBuffer& pixels, ChannelOrder order, int reduction) {
        if (setjmp(errors_.jump)) {
            return false;
        }
        // libjpeg's reduced inverse DCT: each 8 × 8 block decodes straight
        // to 8 / reduction pixels a side.
        info_.scale_num = 1;
        info_.scale_denom = static_cast<unsigned int>(reduction);
        if (isCMYK()) {
            info_.out_color_space = JCS_CMYK;
        } else {
            info_.out_color_space = order == ChannelOrder::bgra ? JCS_EXT_BGRA : JCS_EXT_RGBA;
        }
        jpeg_start_decompress(&info_);
        if (info_.output_width != static_cast<JDIMENSION>(pixels.width()) ||
            info_.output_height != static_cast<JDIMENSION>(pixels.height()) ||
            info_.output_components != 4) {
            return false;
        }
        while (info_.output_scanline < info_.output_height) {
            JSAMPROW row = pixels.row(static_cast<int>(info_.output_scanline));
            jpeg_read_scanlines(&info_, &row, 1);
        }
        return !source_.endedEarly && !errors_.corrupt;
    }

private:
    jpeg_decompress_struct info_{};
    ErrorManager errors_{};
    FileSource source_{};
    bool created_ = false;
    std::unique_ptr<JOCTET, FreeBytes> profile_;
    unsigned int profileLength_ = 0;
};

// Adobe writes CMYK inverted (0 is full ink), as almost every CMYK JPEG is
// made; without its marker the values are taken as plain ink amounts.
void convertCMYKToRGBA(PixelBuffer& pixels, bool inverted) {
    for (int y = 0; y < pixels.height(); ++y) {
        std::uint8_t* pixel = pixels.row(y);
        for (int x = 0; x < pixels.width(); ++x, pixel += 4) {
            unsigned c = pixel[0];
            unsigned m = pixel[1];
            unsigned yellow = pixel[2];
            unsigned k = pixel[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                yellow = 255 - yellow;
                k = 255 - k;
            }
            pixel[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
            pixel[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            pixel[2] = static_cast<std::uint8_t>((yellow * k + 127) / 255);
            pixel[3] = 255;
        }
    }
}

struct FreeOutput {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

class JPEGWriter {
public:
    JPEGWriter(const Image& image, int quality)
        : image_(image), quality_(quality), row_(static_cast<std::size_t>(image.width()) * 3) {}
    JPEGWriter(const JPEGWriter&) = delete;
    JPEGWriter& operator=(const JPEGWriter&) = delete;
    ~JPEGWriter() {
        if (created_) {
            jpeg_destroy_compress(&info_);
        }
        std::free(output_);
    }

    bool write() {
        installErrorManager(errors_);
        info_.err = &errors_.manager;
        if (setjmp(errors_.jump)) {
            return false;
        }
        jpeg_create_compress(&info_);
        created_ = true;
        jpeg_mem_dest(&info_, &output_, &outputSize_);
        info_.image_width = static_cast<JDIMENSION>(image_.width());
        info_.image_height = static_cast<JDIMENSION>(image_.height());
        info_.input_components = 3;
        info_.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info_);
        jpeg_set_quality(&info_, quality_, TRUE);
        jpeg_start_compress(&info_, TRUE);
        while (info_.next_scanline < info_.image_height) {
            fillRow(static_cast<int>(info_.next_scanline));
            JSAMPROW row = row_.data();
            jpeg_write_scanlines(&info_, &row, 1);
        }
        jpeg_finish_compress(&info_);
        return true;
    }

    std::vector<std::uint8_t> output() const {
        return std::vector<std::uint8_t>(output_, output_ + outputSize_);
    }

private:
    // Premultiplied colour is the colour over black.
    void fillRow(int y) {
        std::uint8_t* out = row_.data();
        for (int x = 0; x < image_.width(); ++x) {
            const RGBA8 pixel = image_.pixel(x, y);
            *out++ = pixel.r;
            *out++ = pixel.g;
            *out++ = pixel.b;
        }
    }

    const Image& image_;
    int quality_;
    std::vector<std::uint8_t> row_;
    jpeg_compress_struct info_{};
    ErrorManager errors_{};
    bool created_ = false;
    unsigned char* output_ = nullptr;
    unsigned long outputSize_ = 0;
};

}  // namespace

std::optional<ImageHeader> readJPEGHeader(const RegularFile& file) {
    JPEGReader reader(file);
    if (!reader.readHeader(false) || reader.width() <= 0 || reader.height() <= 0) {
        return std::nullopt;
    }
    return ImageHeader{
        .size = {static_cast<double>(reader.width()), static_cast<double>(reader.height())},
        .hasAlpha = false,
        .reducesWhileDecoding = true,
        .decoderBytes = reader.decoderBytes()};
}

std::optional<DecodedImage> decodeJPEG(const RegularFile& file, int reduction) {
    JPEGReader reader(file);
    if (!reader.readHeader(true) || !isDecodableSize(reader.width(), reader.height())) {
        return std::nullopt;
    }
    const std::int64_t step = std::clamp(reduction, 1, 8);
    PixelBuffer pixels(static_cast<int>((reader.width() + step - 1) / step),
                       static_cast<int>((reader.height() + step - 1) / step), PixelFormat::argb32);
    // BGRA is cairo's word on a little-endian machine: no repacking later.
    ChannelOrder order =
        std::endian::native == std::endian::little ? ChannelOrder::bgra : ChannelOrder::rgba;
    if (!reader.readRows(pixels, order, static_cast<int>(step))) {
        return std::nullopt;
    }
    std::optional<ColourProfile> profile;
    if (reader.isCMYK()) {
        convertCMYKToRGBA(pixels, reader.isAdobeInverted());
        order = ChannelOrder::rgba;
    } else if (!reader.profile().empty()) {
        profile = ColourProfile::fromICC(reader.profile());
    }
    return DecodedImage{.pixels = std::move(pixels),
                        .order = order,
                        .hasAlpha = false,
                        .premultiplied = false,
                        .profile = std::move(profile)};
}

std::optional<std::vector<std::uint8_t>> encodeJPEG(const Image& image, int quality) {
    JPEGWriter writer(image, quality);
    if (!writer.write()) {
        return std::nullopt;
    }
    return writer.output();
}

}  // namespace kelto::codecs
