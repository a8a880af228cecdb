#include "KeltoKit/Platform/Codecs/PNGCodec.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <new>

// libpng reports errors by longjmp. Every function below that calls setjmp
// constructs its C++ objects before the setjmp and none between it and the
// last libpng call, so a jump never skips a destructor.
namespace kelto::codecs {
namespace {

[[noreturn]] void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// libpng's default prints warnings on stderr; the engine prints nothing.
void onWarning(png_structp, png_const_charp) {}

struct FileCursor {
    const RegularFile* file;
    std::uint64_t position;
};

void readFromFile(png_structp png, png_bytep data, std::size_t length) {
    auto* cursor = static_cast<FileCursor*>(png_get_io_ptr(png));
    const std::size_t count = cursor->file->read(cursor->position, {data, length});
    cursor->position += count;
    if (count != length) {
        png_error(png, "unexpected end of file");
    }
}

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

class PNGReader {
public:
    explicit PNGReader(const RegularFile& file) : cursor_{&file, 0} {}
    PNGReader(const PNGReader&) = delete;
    PNGReader& operator=(const PNGReader&) = delete;
    ~PNGReader() { png_destroy_read_struct(&png_, &info_, nullptr); }

    // Reads every chunk before the image data.
    bool readHeader() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (png_ == nullptr) {
            return false;
        }
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            return false;
        }
        if (setjmp(png_jmpbuf(png_))) {
            return false;
        }
        png_set_read_fn(png_, &cursor_, readFromFile);
        png_read_info(png_, info_);
        int bitDepth = 0;
        int interlace = 0;
        png_get_IHDR(png_, info_, &width_, &height_, &bitDepth, &colourType_, &interlace, nullptr,
                     nullptr);
        interlaced_ = interlace != PNG_INTERLACE_NONE;
        sRGB_ = png_get_valid(png_, info_, PNG_INFO_sRGB) != 0;
        if (!sRGB_ && png_get_valid(png_, info_, PNG_INFO_iCCP) != 0) {
            png_charp name = nullptr;
            int compression = 0;
            png_bytep profile = nullptr;
            png_uint_32 length = 0;
            png_get_iCCP(png_, info_, &name, &compression, &profile, &length);
            profile_ = std::span<const std::uint8_t>(profile, length);
        }
        hasAlpha_ = (colourType_ & PNG_COLOR_MASK_ALPHA) != 0 ||
                    png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
        return true;
    }

    // Reads the whole image as 8-bit RGBA into `rows`, one pointer a row.
    bool readRows(png_bytepp rows) {
        if (setjmp(png_jmpbuf(png_))) {
            return false;
        }
        if (!expandToRGBA()) {
            return false;
        }
        png_read_image(png_, rows);
        return true;
    }

    // Reads the image row by row as 8-bit RGBA, averaging each block of
    // `reduction` × `reduction` pixels into one pixel of `pixels`, which is
    // the image's size divided by `reduction`, rounded up. Only the rows of
    // one block exist at a time. Not for an interlaced image, whose rows
    // arrive in passes.
    bool readReducedRows(PixelBuffer& pixels, int reduction, std::vector<std::uint8_t>& row,
                         std::vector<std::uint32_t>& sums) {
        if (setjmp(png_jmpbuf(png_))) {
            return false;
        }
        if (!expandToRGBA()) {
            return false;
        }
        const auto step = static_cast<std::uint32_t>(reduction);
        for (std::uint32_t y = 0; y < height_; ++y) {
            png_read_row(png_, row.data(), nullptr);
            addRow(row.data(), step, sums.data());
            if ((y + 1) % step == 0 || y + 1 == height_) {
                const std::uint32_t rowsInBlock = y % step + 1;
                averageInto(pixels.row(static_cast<int>(y / step)), step, rowsInBlock, sums.data());
                std::fill(sums.begin(), sums.end(), 0);
            }
        }
        return true;
    }

    bool interlaced() const { return interlaced_; }
    // Adds the row's pixels to the block sums, four a block: alpha, and
    // each colour weighted by its alpha, so that clear pixels give no colour
    // to their block.
    void addRow(const std::uint8_t* pixel, std::uint32_t step, std::uint32_t* sums) const {
        for (std::uint32_t x = 0; x < width_; ++x, pixel += 4) {
            std::uint32_t* block = sums + std::size_t{x / step} * 4;
            const std::uint32_t alpha = pixel[3];
            block[0] += pixel[0] * alpha;
            block[1] += pixel[1] * alpha;
            block[2] += pixel[2] * alpha;
            block[3] += alpha;
        }
    }

    void averageInto(std::uint8_t* out, std::uint32_t step, std::uint32_t rowsInBlock,
                     const std::uint32_t* sums) const {
        const std::uint32_t blocks = (width_ + step - 1) / step;
        for (std::uint32_t block = 0; block < blocks; ++block, out += 4, sums += 4) {
            const std::uint32_t columns = std::min(step, width_ - block * step);
            const std::uint32_t count = columns * rowsInBlock;
            const std::uint32_t alphaSum = sums[3];
            for (int channel = 0; channel < 3; ++channel) {
                out[channel] =
                    alphaSum == 0
                        ? 0
                        : static_cast<std::uint8_t>((sums[channel] + alphaSum / 2) / alphaSum);
            }
            out[3] = static_cast<std::uint8_t>((alphaSum + count / 2) / count);
        }
    }

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }
    // The embedded profile, unless an sRGB chunk overrides it; owned by libpng.
    std::span<const std::uint8_t> profile() const { return profile_; }

private:
    // Palette, grey and 16-bit samples become 8-bit RGBA, with a filler alpha
    // of 255 where the image has none.
    bool expandToRGBA() {
        png_set_expand(png_);
        png_set_scale_16(png_);
        png_set_gray_to_rgb(png_);
        if (!hasAlpha_) {
            png_set_filler(png_, 0xff, PNG_FILLER_AFTER);
        }
        png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        return png_get_rowbytes(png_, info_) == std::size_t{width_} * 4;
    }

    FileCursor cursor_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    png_uint_32 width_ = 0;
    png_uint_32 height_ = 0;
    int colourType_ = 0;
    bool sRGB_ = false;
    bool interlaced_ = false;
    bool hasAlpha_ = false;
    std::span<const std::uint8_t> profile_;
};

}  // namespace

std::optional<ImageHeader> readPNGHeader(const RegularFile& file) {
    // Signature, then the IHDR chunk: length 13, type, width, height, bit
    // depth, colour type, compression, filter and interlace methods.
    std::array<std::uint8_t, 29> header{};
    if (file.read(0, header) != header.size() ||
        std::memcmp(header.data(), "\x89PNG\r\n\x1a\n", 8) != 0 ||
        bigEndian32(header.data() + 8) != 13 || std::memcmp(header.data() + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    const std::uint32_t width = bigEndian32(header.data() + 16);
    const std::uint32_t height = bigEndian32(header.data() + 20);
    if (width == 0 || height == 0) {
        return std::nullopt;
    }
    const Size size{static_cast<double>(width), static_cast<double>(height)};
    // Rows as stored (up to 16-bit RGBA) and as expanded, the block sums of
    // a reduced decode, and zlib's window and tables: a handful of rows and
    // about two megabytes, beside the image handed over.
    const std::int64_t held = std::int64_t{width} * 32 + (std::int64_t{2} << 20);
    // An interlaced picture's rows come in seven passes, so none can be
    // reduced before the last.
    const bool reduces = header[28] == 0;
    // Grey with alpha and RGBA carry alpha in every pixel.
    const std::uint8_t colourType = header[25];
    if (colourType == 4 || colourType == 6) {
        return ImageHeader{size, true, reduces, held};
    }
    // Any other colour type has alpha through a tRNS chunk, which must come
    // before the first IDAT. Only chunk headers are read: each chunk is its
    // length, type, data and checksum, and the signature and IHDR take 33
    // bytes.
    std::uint64_t offset = 33;
    std::array<std::uint8_t, 8> chunk{};
    while (file.read(offset, chunk) == chunk.size()) {
        if (std::memcmp(chunk.data() + 4, "tRNS", 4) == 0) {
            return ImageHeader{size, true, reduces, held};
        }
        if (std::memcmp(chunk.data() + 4, "IDAT", 4) == 0 ||
            std::memcmp(chunk.data() + 4, "IEND", 4) == 0) {
            break;
        }
        offset += 12 + std::uint64_t{bigEndian32(chunk.data())};
    }
    return ImageHeader{size, false, reduces, held};
}

std::optional<DecodedImage> decodePNG(const RegularFile& file, int reduction) {
    PNGReader reader(file);
    if (!reader.readHeader() || !isDecodableSize(reader.width(), reader.height())) {
        return std::nullopt;
    }
    const std::int64_t step = reader.interlaced() ? 1 : std::clamp(reduction, 1, 8);
    PixelBuffer pixels(static_cast<int>((reader.width() + step - 1) / step),
                       static_cast<int>((reader.height() + step - 1) / step), PixelFormat::argb32);
    if (step > 1) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(reader.width()) * 4);
        std::vector<std::uint32_t> sums(static_cast<std::size_t>(pixels.width()) * 4);
        if (!reader.readReducedRows(pixels, static_cast<int>(step), row, sums)) {
            return std::nullopt;
        }
    } else {
        std::vector<png_bytep> rows(static_cast<std::size_t>(pixels.height()));
        for (int y = 0; y < pixels.height(); ++y) {
            rows[static_cast<std::size_t>(y)] = pixels.row(y);
        }
        if (!reader.readRows(rows.data())) {
            return std::nullopt;
        }
    }
    std::optional<ColourProfile> profile;
    if (!reader.profile().empty()) {
        profile = ColourProfile::fromICC(reader.profile());
    }
    return DecodedImage{.pixels = std::move(pixels),
                        .order = ChannelOrder::rgba,
                        .hasAlpha = reader.hasAlpha(),
                        .premultiplied = false,
                        .profile = std::move(profile)};
}

}  // namespace kelto::codecs
