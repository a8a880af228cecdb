/*
 * Makes pictures for tests from a function asked for the colour at x and y, and writes them as
 * PNG, JPEG, TIFF, WebP or HEIC, so the expected pixels are known in advance. The PNG writers lay
 * out their own rows and meet in writePNGFile, which owns the file and libpng's structures while
 * runPNGWriter makes the calls that may jump. Beside them stand a two-colour PDF, a Display P3
 * profile with its conversion to sRGB, in-memory images with an exact comparison, and a capture of
 * standard error.
 */
#include "KeltoKit/Platform/ImageFixtures.hpp"

#include <cairo-pdf.h>
#include <fcntl.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"

#include "TestSupport/HEIFHandles.hpp"
#include "TestSupport/RowPictures.hpp"

namespace kelto::fixtures {
namespace {

using kelto::testing::checkHEIF;
using kelto::testing::ReleaseHEIF;

// unique_ptr calls its deleter only for a pointer that is not null, so fclose never meets the null
// of a failed fopen.
struct CloseFile {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, CloseFile>;

File openForWriting(const std::filesystem::path& path) {
    // The "e" asks for close-on-exec, so a process started meanwhile does not inherit the file. An
    // existing file is emptied.
    File file(std::fopen(path.c_str(), "wbe"));
    if (!file) {
        throw std::runtime_error("cannot create " + path.string());
    }
    return file;
}

// Packs alpha into the top byte, then red, green and blue, each multiplied by alpha. Adding 127
// before dividing by 255 rounds to nearest: 101 at alpha 128 is 12928 / 255 = 50.7 and gives 51.
// At alpha 255 a colour is unchanged, and no colour ends up greater than its alpha, as
// premultiplied pixels require.
std::uint32_t premultipliedWord(RGBA8 colour) {
    const auto multiply = [&](std::uint32_t c) { return (c * colour.a + 127) / 255; };
    return std::uint32_t{colour.a} << 24 | multiply(colour.r) << 16 | multiply(colour.g) << 8 |
           multiply(colour.b);
}

int channelCount(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        // RGBA lands here. Palette pictures do not come this way: writePalettePNG lays out its
        // rows itself.
        default:
            return 4;
    }
}

// PNG stores 16-bit samples high byte first, but with two equal bytes the order makes no
// difference: 0x80 becomes 0x8080. Other depths get one whole byte a sample, so nothing is packed
// for depths below 8.
void appendSample(std::vector<png_byte>& row, std::uint8_t value, int bitDepth) {
    row.push_back(value);
    if (bitDepth == 16) {
        row.push_back(value);  // v × 257: the same byte twice
    }
}

// Borrows its arrays, which must outlive the write. Null colours mean no palette; otherwise both
// arrays hold count entries, as the same count is passed for colours and alphas.
struct PNGPalette {
    const png_color* colours = nullptr;
    int count = 0;
    const png_byte* alphas = nullptr;
};

// Runs libpng's writer; a jump back means libpng failed. C++ objects are all
// made by the caller.
bool runPNGWriter(png_structp png, png_infop info, FILE* file, png_uint_32 width,
                  png_uint_32 height, int colourType, int bitDepth, const PNGPalette& palette,
                  const std::vector<std::uint8_t>& icc, png_bytepp rows, bool repeatFirstRow) {
    // setjmp returns 0 when first called and non-zero when libpng jumps back after an error. The
    // jump runs no destructors, so a vector or string made below this line could leak.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette.colours != nullptr) {
        png_set_PLTE(png, info, palette.colours, palette.count);
        png_set_tRNS(png, info, palette.alphas, palette.count, nullptr);
    }
    if (!icc.empty()) {
        png_set_iCCP(png, info, "Display P3", PNG_COMPRESSION_TYPE_BASE, icc.data(),
                     static_cast<png_uint_32>(icc.size()));
    }
    // Writes the chunks that come before the pixels, so palette, transparency and profile have to
    // be set by now.
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y) {
        // With repeatFirstRow, rows needs just one entry, which serves for the whole height.
        png_write_row(png, rows[repeatFirstRow ? 0 : y]);
    }
    png_write_end(png, info);
    return true;
}

void writePNGFile(const std::filesystem::path& path, int width, int height, int colourType,
                  int bitDepth, const PNGPalette& palette, const std::vector<std::uint8_t>& icc,
                  std::vector<std::vector<png_byte>>& rows, bool repeatFirstRow) {
    File file = openForWriting(path);
    std::vector<png_bytep> pointers;
    // The pointers lead into the rows themselves, so the rows must not grow or move until the
    // writer is done.
    for (auto& row : rows) {
        pointers.push_back(row.data());
    }
    // With no handlers given, libpng prints its error to stderr and then jumps to the point set in
    // runPNGWriter.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool written = runPNGWriter(png, info, file.get(), static_cast<png_uint_32>(width),
                                      static_cast<png_uint_32>(height), colourType, bitDepth,
                                      palette, icc, pointers.data(), repeatFirstRow);
    // Freed before the result is looked at, so that a failed write releases libpng's structures
    // too. The exception leaves whatever was written so far on disk.
    png_destroy_write_struct(&png, &info);
    if (!written) {
        throw std::runtime_error("libpng could not write " + path.string());
    }
}

// Little CMS hands out profiles and transforms as void pointers, so unique_ptr<void> needs a
// deleter type for each kind to call the right function.
struct CloseProfile {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct DeleteTransform {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

}  // namespace

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writePNG(const std::filesystem::path& path, int width, int height, const PixelFunction& pixel,
              const PNGOptions& options) {
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        auto& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const RGBA8 colour = pixel(x, y);
            const std::uint8_t samples[4] = {colour.r, colour.g, colour.b, colour.a};
            switch (channelCount(options.colourType)) {
                // Grey is taken from red alone, not mixed from the three colours, so a grey test
                // picture should put its value in red.
                case 1:
                    appendSample(row, colour.r, options.bitDepth);
                    break;
                case 2:
                    appendSample(row, colour.r, options.bitDepth);
                    appendSample(row, colour.a, options.bitDepth);
                    break;
                default:
                    // With three channels the loop ends before alpha, which is dropped. With four,
                    // alpha is stored beside colours that are not multiplied by it, as PNG
                    // expects.
                    for (int c = 0; c < channelCount(options.colourType); ++c) {
                        appendSample(row, samples[c], options.bitDepth);
                    }
            }
        }
    }
    writePNGFile(path, width, height, options.colourType, options.bitDepth, {}, options.iccProfile,
                 rows, false);
}

void writeBlankPNG(const std::filesystem::path& path, int width, int height) {
    std::vector<std::vector<png_byte>> rows(1);
    // One bit a pixel, rounded up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes. Zero
    // bits are black in greyscale. Reusing this row keeps memory small however tall the picture
    // is.
    rows[0].assign((static_cast<std::size_t>(width) + 7) / 8, 0);
    writePNGFile(path, width, height, PNG_COLOR_TYPE_GRAY, 1, {}, {}, rows, true);
}

// The index function returns a colour like any pixel function, but just its red is read, as the
// position in the palette. At 8 bits an index fills one byte, so a row holds width bytes.
void writePalettePNG(const std::filesystem::path& path, int width, int height,
                     const std::vector<RGBA8>& palette, const PixelFunction& index) {
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    for (const RGBA8 entry : palette) {
        colours.push_back({entry.r, entry.g, entry.b});
        alphas.push_back(entry.a);
    }
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rows[static_cast<std::size_t>(y)].push_back(index(x, y).r);
        }
    }
    const PNGPalette table{colours.data(), static_cast<int>(colours.size()), alphas.data()};
    writePNGFile(path, width, height, PNG_COLOR_TYPE_PALETTE, 8, table, {}, rows, false);
}

void writeJPEG(const std::filesystem::path& path, int width, int height, const PixelFunction& pixel,
               int quality, JPEGColours colours, const std::vector<std::uint8_t>& iccProfile) {
    const bool cmyk = colours == JPEGColours::adobeCMYK;
    const bool grey = colours == JPEGColours::grey;
    // For CMYK the pixel's r, g, b and a stand for the cyan, magenta, yellow and black inks, not
    // for a colour with alpha.
    const int components = cmyk ? 4 : grey ? 1 : 3;
    // Fills one row on request, so the whole picture is never held here. The lambda captures by
    // reference and is valid only during this call.
    const auto row = [&](std::uint8_t* samples, int y) {
        for (int x = 0; x < width; ++x) {
            const RGBA8 colour = pixel(x, y);
            std::uint8_t* out = samples + static_cast<std::size_t>(x) * components;
            if (cmyk) {
                // Adobe stores 255 − ink.
                out[0] = static_cast<std::uint8_t>(255 - colour.r);
                out[1] = static_cast<std::uint8_t>(255 - colour.g);
                out[2] = static_cast<std::uint8_t>(255 - colour.b);
                out[3] = static_cast<std::uint8_t>(255 - colour.a);
            } else if (grey) {
                out[0] = colour.r;
            } else {
                out[0] = colour.r;
                out[1] = colour.g;
                out[2] = colour.b;
            }
        }
    };
    const testing::JPEGSettings settings{
        .quality = quality, .components = components, .iccProfile = iccProfile};
    if (!testing::writeRowsJPEG(path, width, height, settings, row)) {
        throw std::runtime_error("libjpeg could not write " + path.string());
    }
}

void writeTIFF(const std::filesystem::path& path, int width, int height, const PixelFunction& pixel,
               bool withAlpha, std::uint16_t orientation) {
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!tiff) {
        throw std::runtime_error("libtiff cannot create " + path.string());
    }
    const std::uint16_t channels = withAlpha ? 4 : 3;
    // TIFFSetField takes variable arguments and cannot convert them, so each value must already
    // have the width libtiff reads for its tag; hence the casts and typed constants.
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t{16});
    // Only the tag is set: the rows are stored as pixel gives them, and turning the picture is
    // left to the reader.
    TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, orientation);
    if (withAlpha) {
        // Declares the fourth sample as alpha that has not been multiplied into the colours,
        // matching the raw values written below.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff.get(), TIFFTAG_EXTRASAMPLES, std::uint16_t{1}, extra);
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA8 colour = pixel(x, y);
            std::uint8_t* out = row.data() + static_cast<std::size_t>(x) * channels;
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
            if (withAlpha) {
                out[3] = colour.a;
            }
        }
        // libtiff returns 1 on success. Rows go in order from the top, which LZW strips need
        // because they cannot be written at random. The unique_ptr closes the file if this throws.
        if (TIFFWriteScanline(tiff.get(), row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
            throw std::runtime_error("libtiff cannot write " + path.string());
        }
    }
}

void writeLosslessWebP(const std::filesystem::path& path, int width, int height,
                       const PixelFunction& pixel) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA8 colour = pixel(x, y);
            rgba.insert(rgba.end(), {colour.r, colour.g, colour.b, colour.a});
        }
    }
    std::uint8_t* output = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    // Takes ownership before size is checked, so libwebp's buffer is freed whether the function
    // throws or returns. The simple lossless call may change the colour beneath fully transparent
    // pixels; visible ones are kept exactly.
    const std::unique_ptr<std::uint8_t, void (*)(void*)> owned(output, WebPFree);
    if (size == 0) {
        throw std::runtime_error("libwebp cannot encode " + path.string());
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(output), static_cast<std::streamsize>(size));
}

bool writeHEIC(const std::filesystem::path& path, int width, int height, const PixelFunction& pixel,
               bool withAlpha, std::optional<int> primaries) {
    // Whether HEVC can be encoded depends on how libheif was built, so a false result, with no
    // file written, lets the caller tell this from a failure.
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) {
        return false;
    }
    const std::unique_ptr<heif_context, ReleaseHEIF> context(heif_context_alloc());
    heif_encoder* encoderPointer = nullptr;
    checkHEIF(
        heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoderPointer));
    const std::unique_ptr<heif_encoder, ReleaseHEIF> encoder(encoderPointer);
    // Still lossy, so pixels read back come close to those given but need not be equal.
    checkHEIF(heif_encoder_set_lossy_quality(encoder.get(), 95));
    // The parameter belongs to x265 and merely quietens its log. The result is not checked, so an
    // encoder that lacks it is used all the same.
    heif_encoder_set_parameter(encoder.get(), "x265:log-level", "error");

    heif_image* imagePointer = nullptr;
    checkHEIF(heif_image_create(
        width, height, heif_colorspace_RGB,
        withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &imagePointer));
    const std::unique_ptr<heif_image, ReleaseHEIF> image(imagePointer);
    checkHEIF(heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8));
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int channels = withAlpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA8 colour = pixel(x, y);
            // Rows are found by the stride libheif reports, which may be larger than width ×
            // channels because of padding.
            std::uint8_t* out = plane + static_cast<std::size_t>(y) * stride +
                                static_cast<std::size_t>(x) * channels;
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
            if (withAlpha) {
                out[3] = colour.a;
            }
        }
    }
    const std::unique_ptr<heif_encoding_options, ReleaseHEIF> options(
        heif_encoding_options_alloc());
    options->save_alpha_channel = withAlpha ? 1 : 0;
    const std::unique_ptr<heif_color_profile_nclx, ReleaseHEIF> nclx(
        heif_nclx_color_profile_alloc());
    // Without primaries the file gets no explicit colour description from here. With them, only
    // the primaries vary: the transfer curve is sRGB's, the matrix BT.601, and the range full.
    if (primaries) {
        checkHEIF(heif_nclx_color_profile_set_color_primaries(
            nclx.get(), static_cast<std::uint16_t>(*primaries)));
        checkHEIF(heif_nclx_color_profile_set_transfer_characteristics(
            nclx.get(), heif_transfer_characteristic_IEC_61966_2_1));
        checkHEIF(heif_nclx_color_profile_set_matrix_coefficients(
            nclx.get(), heif_matrix_coefficients_ITU_R_BT_601_6));
        nclx->full_range_flag = 1;
        checkHEIF(heif_image_set_nclx_color_profile(image.get(), nclx.get()));
        // Set on the options as well as on the image: one says what the file shall declare, the
        // other what the pixels are. The options merely point at nclx, which must live until the
        // encoding is done.
        options->output_nclx_profile = nclx.get();
        // libheif leaves nclx out by default, for old macOS readers.
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    // Encodes into the context in memory; the file appears with the next call.
    checkHEIF(heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(),
                                        nullptr));
    checkHEIF(heif_context_write_to_file(context.get(), path.c_str()));
    return true;
}

// Draws a page of 200 by 100 points, red in the upper half and blue in the lower, so a flipped
// rendering shows at once. No finishing call is made: cairo completes the file when the last
// reference to the surface goes.
void writeHalvesPDF(const std::filesystem::path& path) {
    const CairoSurface surface(cairo_pdf_surface_create(path.c_str(), 200, 100));
    const CairoContext context(cairo_create(surface.get()));
    // cairo's PDF space runs y-down from the page's top.
    cairo_set_source_rgb(context.get(), 1, 0, 0);
    cairo_rectangle(context.get(), 0, 0, 200, 50);
    cairo_fill(context.get());
    cairo_set_source_rgb(context.get(), 0, 0, 1);
    cairo_rectangle(context.get(), 0, 50, 200, 50);
    cairo_fill(context.get());
}

std::vector<std::uint8_t> displayP3Profile() {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // The order is that of Little CMS's type 4: gamma, a, b, c, d. From d = 0.04045 up the result
    // is (a·x + b)^2.4, below it c·x. At x = 1, a + b is 1.055 / 1.055, so white stays 1.
    const cmsFloat64Number sRGBCurve[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, sRGBCurve);
    cmsToneCurve* const curves[3] = {curve, curve, curve};
    const std::unique_ptr<void, CloseProfile> profile(
        cmsCreateRGBProfile(&d65, &primaries, curves));
    // All three channels share this one curve, so it is freed once, not once for each entry of the
    // array.
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // Called with no buffer, this reports just the size needed; the second call fills the bytes.
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

// Gives the value a test should expect once a P3 picture has been converted. Colours outside sRGB
// are clipped to its range, since the output has 8 bits a channel. Alpha takes no part in the
// transform and is handed through.
RGBA8 displayP3ToSRGB(RGBA8 colour) {
    const auto bytes = displayP3Profile();
    const std::unique_ptr<void, CloseProfile> p3(
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    const std::unique_ptr<void, CloseProfile> sRGB(cmsCreate_sRGBProfile());
    const std::unique_ptr<void, DeleteTransform> transform(cmsCreateTransform(
        p3.get(), TYPE_RGB_8, sRGB.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0));
    const std::uint8_t in[3] = {colour.r, colour.g, colour.b};
    std::uint8_t out[3] = {};
    cmsDoTransform(transform.get(), in, out, 1);
    return {out[0], out[1], out[2], colour.a};
}

Image makeImage(int width, int height, const PixelFunction& pixel) {
    PixelBuffer buffer(width, height, PixelFormat::argb32);
    // Stays true only if every pixel has alpha 255; one at 254 is enough to clear it. A picture
    // without pixels counts as opaque.
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA8 colour = pixel(x, y);
            opaque = opaque && colour.a == 255;
            const std::uint32_t word = premultipliedWord(colour);
            // Copies the word in the machine's own byte order, which is how cairo defines 32-bit
            // ARGB. memcpy avoids treating the row's bytes as an integer object.
            std::memcpy(buffer.row(y) + static_cast<std::size_t>(x) * 4, &word, 4);
        }
    }
    return Image(std::move(buffer), opaque);
}

// Exact equality, with no tolerance, so it does not suit pictures that went through a lossy
// format. Whether the images are marked opaque is not compared.
bool samePixels(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format()) {
        return false;
    }
    // Counts the bytes that hold pixels, leaving out padding at the end of a row, whose content
    // may differ between equal pictures.
    const std::size_t rowBytes =
        static_cast<std::size_t>(a.width()) * PixelBuffer::bytesPerPixel(a.format());
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// Works on the file descriptor, not on the stream, so text from C libraries that write straight to
// it is caught too. The redirection holds for the whole process, including other threads. An
// exception from the action passes on to the caller after stderr is restored.
std::string captureStandardError(const std::function<void()>& action) {
    const TemporaryFolder folder;
    const std::filesystem::path capture = folder / "stderr";
    // Puts stderr back however the action ends.
    struct Redirection {
        int saved;
        explicit Redirection(const std::filesystem::path& path) : saved(::dup(STDERR_FILENO)) {
            // Sends text buffered earlier to the old stderr, so that it does not turn up in the
            // capture.
            std::fflush(stderr);
            // Close-on-exec applies to this descriptor alone: the copy dup2 makes lacks the flag,
            // so processes the action starts still write to the capture.
            const int target = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(target, STDERR_FILENO);
            ::close(target);
        }
        ~Redirection() {
            // Must come before the descriptor is put back, or text still buffered would go to the
            // real stderr and be missing from the result.
            std::fflush(stderr);
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    };
    {
        // The enclosing block ends the redirection, and with it flushes the last text, before the
        // file is read.
        const Redirection redirection(capture);
        action();
    }
    return readText(capture);
}

}  // namespace kelto::fixtures
