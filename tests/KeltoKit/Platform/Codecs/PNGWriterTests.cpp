/*
 * Exercises PNG encoding with images computed from pixel functions, so no picture files are
 * needed. Encoded bytes are split into chunks with their CRCs checked, then the image data is
 * joined and inflated to compare its size with what the image's dimensions call for. Pixels are
 * compared separately, by writing a file and loading it back. The remaining tests compare whole
 * encodings: one thread against eight, the size against libpng's, and sides at and just past the
 * largest allowed.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Codecs/PNGWriter.hpp"
#include "KeltoKit/Platform/ImageFixtures.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "TestSupport/ExpectError.hpp"
#include "TestSupport/LibpngReference.hpp"

namespace kelto {
namespace {

using namespace fixtures;
using testing::expectError;
using testing::libpngEncoding;
using testing::libpngRows;

using Bytes = std::vector<std::uint8_t>;

// PNG stores its integers most significant byte first. Four bytes must be readable at the pointer.
std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

struct Chunk {
    std::string type;
    Bytes data;
};

// The file's chunks, each checked against its CRC.
std::vector<Chunk> chunksOf(const Bytes& png) {
    std::vector<Chunk> chunks;
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    // Chunks start after the 8-byte signature. Each takes 12 bytes besides its data: length, type
    // and CRC, 4 bytes each. A chunk without data, such as IEND, therefore still satisfies the
    // condition when exactly 12 bytes are left.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = bigEndian32(png.data() + at);
        const std::uint8_t* type = png.data() + at + 4;
        const std::uint8_t* data = type + 4;
        // The CRC covers the type and the data but not the length field, hence the start at the
        // type and the 4 extra bytes.
        EXPECT_EQ(crc32(0, type, length + 4), bigEndian32(data + length)) << "a chunk's CRC";
        chunks.push_back({std::string(type, type + 4), Bytes(data, data + length)});
        at += 12 + length;
    }
    return chunks;
}

// What the file says about itself: its chunks in order, IDAT chunks of at
// most 1 MiB, and image data that inflates, checksum and all, to exactly
// one filter byte and the rows for every row.
void expectWellFormed(const Bytes& png, const Image& image) {
    const std::vector<Chunk> chunks = chunksOf(png);
    // IHDR, sRGB, at least one IDAT and IEND. The assertion leaves this function when it fails,
    // which protects the indexing below.
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "sRGB");
    EXPECT_EQ(chunks[1].data, Bytes{0});
    EXPECT_EQ(chunks.back().type, "IEND");
    Bytes stream;
    for (std::size_t i = 2; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT");
        EXPECT_LE(chunks[i].data.size(), 1024u * 1024u);
        // The IDAT chunks carry one zlib stream cut at arbitrary points, so they have to be joined
        // in order before inflating.
        stream.insert(stream.end(), chunks[i].data.begin(), chunks[i].data.end());
    }
    const std::size_t channels = image.isOpaque() ? 3 : 4;
    // An opaque row 1400 pixels wide takes 1400 * 3 + 1 = 4201 bytes, a translucent one 5601.
    const std::size_t expected = static_cast<std::size_t>(image.height()) *
                                 (static_cast<std::size_t>(image.width()) * channels + 1);
    // The spare byte lets a stream that is one byte too long inflate and show up in the length
    // check; a longer one makes uncompress fail.
    Bytes inflated(expected + 1);
    // Goes in as the buffer's capacity and comes back as the number of bytes inflated.
    uLongf length = inflated.size();
    // uncompress checks the zlib header and the Adler-32 of the whole.
    EXPECT_EQ(uncompress(inflated.data(), &length, stream.data(), stream.size()), Z_OK);
    EXPECT_EQ(length, expected);
}

// Smooth shading, edges and grain: something for every filter to do.
PixelFunction busy(bool translucent) {
    return [translucent](int x, int y) {
        const auto grain = static_cast<std::uint8_t>((x * 2654435761u ^ y * 40503u) >> 11);
        // Translucent alpha mixes holes with a ramp that wraps at 256: (0, 0) gives 0, (1, 0)
        // gives 3 and (86, 0) gives 258 - 256 = 2. The single translucent pixel case is thus fully
        // transparent.
        const std::uint8_t alpha = !translucent       ? 255
                                   : (x + y) % 7 == 0 ? 0
                                                      : static_cast<std::uint8_t>(x * 3 + y);
        return RGBA8{static_cast<std::uint8_t>(x + (grain & 7)),
                     static_cast<std::uint8_t>(y * 2 + (x / 16 % 2) * 90),
                     static_cast<std::uint8_t>(grain & 0x3f), alpha};
    };
}

// Every pixel its own: nothing deflate can shorten.
PixelFunction noise() {
    return [](int x, int y) {
        const std::uint32_t value = (x * 2654435761u) ^ (y * 2246822519u) ^ (x * y * 3266489917u);
        return RGBA8{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                     static_cast<std::uint8_t>(value >> 8), 255};
    };
}

int bandHeight(int width, bool translucent) {
    // The band height is asked for by row length in bytes, filter byte included, so opaque and
    // translucent images of one width need separate calls.
    return codecs::pngBandHeight(static_cast<std::size_t>(width) * (translucent ? 4 : 3) + 1);
}

TEST(PNGWriter, RoundTripsExactlyThroughLibpng) {
    const int wide = 1400;
    const int band = bandHeight(wide, false);
    const int translucentBand = bandHeight(wide, true);
    struct Case {
        const char* name;
        int width;
        int height;
        PixelFunction pixel;
    };
    // The heights sit on either side of band boundaries. The noise case holds 512 * (1024 * 3 + 1)
    // = 1573376 bytes before compression, enough to need a second IDAT chunk if deflate cannot
    // shorten it.
    const std::vector<Case> cases = {
        {"one pixel", 1, 1, busy(false)},
        {"one translucent pixel", 1, 1, busy(true)},
        {"one row", 300, 1, busy(false)},
        {"one column", 1, 300, busy(true)},
        {"a row short of a band", wide, band - 1, busy(false)},
        {"one band", wide, band, busy(false)},
        {"a row into the second band", wide, band + 1, busy(false)},
        {"translucent, a row into the third band", wide, 2 * translucentBand + 1, busy(true)},
        {"more than 1 MiB of image data", 1024, 512, noise()},
    };
    const TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = makeImage(c.width, c.height, c.pixel);
        const auto path = folder / "written.png";
        Images::write(image, path, ImageType::png());
        EXPECT_TRUE(samePixels(Images::load(path), image));
        const Bytes bytes = Images::encode(image, ImageType::png(), 0.9);
        expectWellFormed(bytes, image);
        // Offset 25 is 8 for the signature, 8 for the chunk's length and type, 8 for width and
        // height and 1 for the bit depth.
        EXPECT_EQ(bytes[25], image.isOpaque() ? 2 : 6);  // the colour type in IHDR
    }
}

TEST(PNGWriter, BytesDoNotDependOnTheNumberOfThreads) {
    // Three full bands and a shorter last one give several threads work to share.
    const Image image = makeImage(1400, 3 * bandHeight(1400, true) + 17, busy(true));
    Bytes alone;
    {
        // The limit lasts until the end of this block, so it must close before the eight-thread
        // run.
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        alone = Images::encode(image, ImageType::png(), 0.9);
    }
    Bytes shared;
    {
        const tbb::global_control eightThreads(tbb::global_control::max_allowed_parallelism, 8);
        tbb::task_arena(8).execute([&] { shared = Images::encode(image, ImageType::png(), 0.9); });
    }
    EXPECT_EQ(alone, shared);
}

// A store screenshot's worth of pixels: a flat fill, and a photograph's
// smooth light with sensor grain.
TEST(PNGWriter, FilesStayWithinThreePercentOfLibpngs) {
    const int width = 1320;
    const int height = 2868;
    const auto photo = [](int x, int y) {
        const double light = 0.5 + 0.5 * std::sin(x / 97.0) * std::cos(y / 131.0);
        // The shift and mask give 0 to 7, so grain runs from -3 to 4 and is the same for all three
        // channels.
        const int grain = static_cast<int>((x * 2654435761u ^ y * 40503u) >> 13 & 7) - 3;
        const auto channel = [&](double weight) {
            // Where light is near 0, negative grain would take the value below zero, and
            // converting that to an unsigned byte is undefined.
            return static_cast<std::uint8_t>(std::clamp(light * weight + grain, 0.0, 255.0));
        };
        return RGBA8{channel(230), channel(180), channel(120), 255};
    };
    struct Case {
        const char* name;
        PixelFunction pixel;
    };
    for (const Case& c : {Case{"flat",
                               [](int, int) {
                                   return RGBA8{238, 240, 243, 255};
                               }},
                          Case{"photo", photo}}) {
        SCOPED_TRACE(c.name);
        const Image image = makeImage(width, height, c.pixel);
        const std::size_t ours = Images::encode(image, ImageType::png(), 0.9).size();
        const std::size_t libpngs = libpngEncoding(image, libpngRows(image)).size();
        // Multiplying before dividing matters in integers: 103 / 100 alone would be 1 and allow no
        // margin. Smaller files than libpng's pass.
        EXPECT_LE(ours, libpngs * 103 / 100) << "ours " << ours << ", libpng's " << libpngs;
    }
}

TEST(PNGWriter, SidesPastLibpngsLimitsAreRefused) {
    // Blank buffers: memory that is never touched costs nothing.
    const auto blank = [](int width, int height) {
        return Image(PixelBuffer(width, height, PixelFormat::argb32), true);
    };
    // The largest side itself must still encode; its width is read back from IHDR at offset 16.
    const Bytes widest = Images::encode(blank(codecs::largestPNGSide, 1), ImageType::png(), 0.9);
    EXPECT_EQ(bigEndian32(widest.data() + 16), std::uint32_t{codecs::largestPNGSide});
    // The other side stays at 1, so a single side is over the limit in each image.
    for (const Image& image :
         {blank(codecs::largestPNGSide + 1, 1), blank(1, codecs::largestPNGSide + 1)}) {
        expectError([&] { Images::encode(image, ImageType::png(), 0.9); },
                    KeltoError::io("Image encoding failed."));
    }
}

}  // namespace
}  // namespace kelto
