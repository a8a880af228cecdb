#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Cache/DecodingBudget.hpp"
#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/Process/FreedMemory.hpp"

#include "TestSupport/FileContents.hpp"
#include "TestSupport/HEIFHandles.hpp"
#include "TestSupport/HEIFItems.hpp"
#include "TestSupport/PeakResident.hpp"
#include "TestSupport/RowPictures.hpp"
#include "TestSupport/TIFFFile.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

// Photo-like rows: gradients with a little noise, so that every encoder
// has something to code but none takes long over it.
void fillRow(std::uint8_t* row, int width, int y, int channels) {
    std::uint32_t noise = 0x9e3779b9u ^ static_cast<std::uint32_t>(y) * 2654435761u;
    for (int x = 0; x < width; ++x) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const int grain = static_cast<int>(noise & 7);
        row[x * channels + 0] = static_cast<std::uint8_t>((x / 16 + grain) & 0xff);
        row[x * channels + 1] = static_cast<std::uint8_t>((y / 16 + grain) & 0xff);
        row[x * channels + 2] = static_cast<std::uint8_t>(((x + y) / 32) & 0xff);
        if (channels == 4) {
            row[x * channels + 3] = 255;
        }
    }
}

testing::RowFill photoRows(int width) {
    return [width](std::uint8_t* row, int y) { fillRow(row, width, y, 3); };
}

// A photo cut out along a soft edge: alpha that ramps across the picture
// with the same grain, so that it takes more than a palette to code.
testing::RowFill cutOutRows(int width) {
    return [width](std::uint8_t* row, int y) {
        fillRow(row, width, y, 4);
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 3] = static_cast<std::uint8_t>(((x + y) / 40 + (row[x * 4] & 7)) & 0xff);
        }
    };
}

// False when libheif has no encoder for the format.
bool writeHEIF(const std::filesystem::path& path, int width, int height,
               heif_compression_format format) {
    const std::unique_ptr<heif_context, testing::ReleaseHEIF> context(heif_context_alloc());
    heif_encoder* encoderPointer = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), format, &encoderPointer).code !=
        heif_error_Ok) {
        return false;
    }
    const std::unique_ptr<heif_encoder, testing::ReleaseHEIF> encoder(encoderPointer);
    heif_encoder_set_lossy_quality(encoder.get(), 50);
    heif_encoder_set_parameter(encoder.get(), "x265:log-level", "error");
    heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast");
    heif_encoder_set_parameter(encoder.get(), "speed", "9");
    heif_image* imagePointer = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &imagePointer);
    const std::unique_ptr<heif_image, testing::ReleaseHEIF> image(imagePointer);
    heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y) {
        fillRow(plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), width, y,
                3);
    }
    return heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr)
                   .code == heif_error_Ok &&
           heif_context_write_to_file(context.get(), path.c_str()).code == heif_error_Ok;
}

// One kind of picture the engine decodes, and how to write it at a size.
struct Kind {
    std::string name;
    std::function<bool(const std::filesystem::path&, int width, int height)> write;
    // Large enough that what the decoders hold dwarfs the allocator's
    // noise; the HEIF codecs encode slowly, so theirs are smaller.
    int width = 6000;
    int height = 4000;
};

std::vector<Kind> everyKind() {
    const auto jpeg = [](bool progressive, bool subsampled) {
        return [=](const std::filesystem::path& path, int width, int height) {
            return testing::writeRowsJPEG(
                path, width, height,
                {.quality = 85, .progressive = progressive, .subsampled = subsampled},
                photoRows(width));
        };
    };
    const auto png = [](bool interlaced) {
        return [=](const std::filesystem::path& path, int width, int height) {
            return testing::writeRowsPNG(path, width, height, interlaced, photoRows(width));
        };
    };
    const auto webp = [](bool lossless) {
        return [=](const std::filesystem::path& path, int width, int height) {
            return testing::writeRowsWebP(path, width, height, lossless, photoRows(width));
        };
    };
    const auto heif = [](heif_compression_format format) {
        return [=](const std::filesystem::path& path, int width, int height) {
            return writeHEIF(path, width, height, format);
        };
    };
    // libheif's own AV1 encoder here fails on deeper samples; libaom codes
    // them directly.
    const auto deepAVIF = [](bool fullColour) {
        return [=](const std::filesystem::path& path, int width, int height) {
            testing::writeText(path, testing::singleHEIF(testing::codedDeepAV1(
                                         width, height,
                                         [width](std::uint8_t* row, int y) {
                                             fillRow(row, width, y, 3);
                                         },
                                         fullColour)));
            return true;
        };
    };
    const auto tiff = [](const std::filesystem::path& path, int width, int height) {
        testing::writeGreyTIFF(path, width, height);
        return true;
    };
    return {
        {"baseline 4:2:0 JPEG", jpeg(false, true)},
        {"baseline 4:4:4 JPEG", jpeg(false, false)},
        {"progressive 4:2:0 JPEG", jpeg(true, true)},
        {"progressive 4:4:4 JPEG", jpeg(true, false)},
        {"PNG", png(false)},
        {"interlaced PNG", png(true)},
        {"lossy WebP", webp(false)},
        {"lossless WebP", webp(true)},
        {"lossy WebP with alpha",
         [](const std::filesystem::path& path, int width, int height) {
             return testing::writeRowsWebPWithAlpha(path, width, height, cutOutRows(width));
         }},
        {"TIFF", tiff},
        {"HEIC", heif(heif_compression_HEVC), 4000, 3000},
        {"AVIF", heif(heif_compression_AV1), 4000, 3000},
        // A camera's 48 MP picture, deeper samples: what AV1's decoder holds
        // for it dwarfs anything else a slide decodes.
        {"48 MP 10-bit AVIF", deepAVIF(false), 8000, 6000},
        // As avifenc codes a PNG: full colour planes, each as large as luma.
        {"24 MP 10-bit 4:4:4 AVIF", deepAVIF(true), 6000, 4000},
        {"48 MP 10-bit 4:4:4 AVIF", deepAVIF(true), 8000, 6000},
    };
}

// Drawn so small that every picture that reduces while it decodes is
// reduced by 8.
constexpr Size drawnSmall{1, 1};

// The bytes the cache takes from the budget for one decode, read while the
// decode runs.
ImageCache::Decode recordingCharge(DecodingBudget& budget, std::atomic<std::int64_t>& charged) {
    return [&budget, &charged](const std::filesystem::path& path, int reduction) {
        charged = budget.heldBytes();
        return Images::loadReduced(path, reduction);
    };
}

constexpr int copies = 8;

// The pictures of every kind, written once for the suite: the large ones
// take seconds each to encode. Each has eight names, as eight slides would
// each have their own copy of one picture. A kind without an encoder here
// is left out.
class ImageCacheDecodePeak : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<testing::TemporaryFolder>();
        for (const Kind& kind : everyKind()) {
            const auto small = *folder_ / ("small " + kind.name);
            if (!kind.write(small, 64, 64)) {
                continue;
            }
            // The codec's code and tables are loaded here first, so that no
            // child counts them as its decode's.
            Images::load(small);
            ASSERT_TRUE(kind.write(picture(kind, 0), kind.width, kind.height)) << kind.name;
            for (int index = 1; index < copies; ++index) {
                std::filesystem::create_hard_link(picture(kind, 0), picture(kind, index));
            }
            kinds_.push_back(kind);
        }
    }

    static void TearDownTestSuite() {
        kinds_.clear();
        folder_.reset();
    }

    static std::filesystem::path picture(const Kind& kind, int index) {
        return *folder_ / (kind.name + " " + std::to_string(index));
    }

    static std::unique_ptr<testing::TemporaryFolder> folder_;
    static std::vector<Kind> kinds_;
};

std::unique_ptr<testing::TemporaryFolder> ImageCacheDecodePeak::folder_;
std::vector<Kind> ImageCacheDecodePeak::kinds_;

TEST_F(ImageCacheDecodePeak, EachDecodeTakesAtLeastWhatItsDecoderHoldsAndAtMostTwice) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers change what every allocation holds";
#endif
    for (const Kind& kind : kinds_) {
        for (const int reduction : {1, 8}) {
            const auto peak = testing::peakGrowthInChild([&] {
                // The heap as the programs keep it at rest: a large block
                // freed goes back, so what is measured is what is held.
                glibcHeap().restoreDefaults();
                DecodingBudget budget(DecodingBudget::sharedLimit);
                std::atomic<std::int64_t> charged = 0;
                ImageCache cache(VideoFrames::shared(), recordingCharge(budget, charged), budget);
                if (reduction == 1) {
                    cache.image(picture(kind, 0));
                } else {
                    cache.image(picture(kind, 0), drawnSmall);
                }
                return charged.load();
            });
            ASSERT_TRUE(peak) << kind.name;
            const std::string row = kind.name + " reduced by " + std::to_string(reduction) +
                                    ": charged " + std::to_string(peak->reported >> 10) +
                                    " KiB, grew " + std::to_string(peak->growth >> 10) + " KiB";
            EXPECT_GE(peak->reported, peak->growth) << row;
            EXPECT_LE(peak->reported, 2 * peak->growth) << row;
        }
    }
}

// What libheif and dav1d alone hold to decode the file as the engine asks
// for it (8-bit RGB), with the engine's own image beside, 4 bytes a pixel.
std::int64_t decodeThroughDav1dAlone(const std::filesystem::path& path) {
    const std::unique_ptr<heif_context, testing::ReleaseHEIF> context(heif_context_alloc());
    heif_image_handle* handlePointer = nullptr;
    if (heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok ||
        heif_context_get_primary_image_handle(context.get(), &handlePointer).code != heif_error_Ok) {
        throw std::runtime_error("libheif cannot read " + path.string());
    }
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(
        handlePointer, heif_image_handle_release);
    const std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    options->convert_hdr_to_8bit = 1;
    options->decoder_id = "dav1d";
    heif_image* imagePointer = nullptr;
    if (heif_decode_image(handle.get(), &imagePointer, heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, options.get())
            .code != heif_error_Ok) {
        throw std::runtime_error("dav1d cannot decode " + path.string());
    }
    const std::unique_ptr<heif_image, testing::ReleaseHEIF> image(imagePointer);
    std::vector<std::uint8_t> handedOver(
        static_cast<std::size_t>(heif_image_get_width(image.get(), heif_channel_interleaved)) *
            static_cast<std::size_t>(heif_image_get_height(image.get(), heif_channel_interleaved)) * 4,
        1);
    return static_cast<std::int64_t>(handedOver.size());
}

// An AVIF costs what its decode by dav1d, the leanest AV1 decoder libheif
// has, costs: the engine's strictness about damage must not keep frames
// beside it as libaom does, 2.6 times as much for a 10-bit photo.
TEST_F(ImageCacheDecodePeak, AnAVIFHoldsNoMoreThanDav1dDecodingIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers change what every allocation holds";
#endif
    for (const Kind& kind : kinds_) {
        if (kind.name.find("AVIF") == std::string::npos) {
            continue;
        }
        const auto engine = testing::peakGrowthInChild([&] {
            glibcHeap().restoreDefaults();
            return Images::load(picture(kind, 0)).byteCost();
        });
        const auto alone = testing::peakGrowthInChild([&] {
            glibcHeap().restoreDefaults();
            return decodeThroughDav1dAlone(picture(kind, 0));
        });
        ASSERT_TRUE(engine && alone) << kind.name;
        EXPECT_LE(engine->growth, alone->growth * 6 / 5)
            << kind.name << ": the engine grew " << (engine->growth >> 20) << " MiB, dav1d alone "
            << (alone->growth >> 20) << " MiB";
    }
}

TEST_F(ImageCacheDecodePeak, EightPicturesAtOnceHoldNoMoreThanTheBudget) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers change what every allocation holds";
#endif
    for (const Kind& kind : kinds_) {
        // Room for two and a half of the kind's decodes: eight at once must
        // take turns.
        const ImageHeader header = *Images::header(picture(kind, 0));
        const std::int64_t limit =
            header.peakBytes(Images::reductionFor(header.size, drawnSmall)) * 5 / 2;
        const auto peak = testing::peakGrowthInChild([&] {
            glibcHeap().restoreDefaults();
            DecodingBudget budget(limit);
            ImageCache cache(VideoFrames::shared(), Images::loadReduced, budget);
            std::vector<std::thread> threads;
            for (int index = 0; index < copies; ++index) {
                threads.emplace_back([&, index] { cache.image(picture(kind, index), drawnSmall); });
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
            return cache.keptBytes();
        });
        ASSERT_TRUE(peak) << kind.name;
        // The images the cache keeps are held beside the decodes still
        // running; 8 MiB is the threads' stacks and heaps.
        const std::int64_t allowed = limit + peak->reported + (std::int64_t{8} << 20);
        EXPECT_LE(peak->growth, allowed)
            << kind.name << ": grew " << (peak->growth >> 20) << " MiB, budget " << (limit >> 20)
            << " MiB, kept " << (peak->reported >> 20) << " MiB";
    }
}

}  // namespace
}  // namespace kelto
