#include "KeltoKit/Platform/Codecs/PNGWriter.hpp"

#include <oneapi/tbb/task_arena.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "KeltoKit/Platform/Process/ParallelLoop.hpp"

namespace kelto::codecs {
namespace {

constexpr int compressionLevel = 6;
// Each band costs about 30 bytes more than one long stream would: its own
// block header and the flush marker. Bands of 1 MiB keep that near 2.5 %
// for a flat fill, the worst case, and give a store screenshot eleven bands
// to share among the cores.
constexpr int smallestBandRows = 64;
constexpr std::size_t smallestBandBytes = 1024 * 1024;
// IDAT chunks are cut at this length; readers take any, and a bound keeps
// every length far from the format's 2^31 limit.
constexpr std::size_t largestChunk = 1024 * 1024;

// The PNG filter types, in the order the format numbers them.
enum class Filter : std::uint8_t { none, sub, up, average, paeth };
constexpr std::size_t filterCount = 5;

// Straight colour from premultiplied: the same rounding as
// Image::unpremultipliedPixel, so that what is read back is what was drawn.
// Indexed by alpha × 256 + component.
const std::array<std::uint8_t, 256 * 256>& unpremultiplyTable() {
    static const auto table = [] {
        std::array<std::uint8_t, 256 * 256> values{};
        for (int alpha = 1; alpha < 256; ++alpha) {
            for (int component = 0; component < 256; ++component) {
                values[static_cast<std::size_t>(alpha * 256 + component)] =
                    static_cast<std::uint8_t>(std::min(255, (component * 255 + alpha / 2) / alpha));
            }
        }
        return values;
    }();
    return table;
}

// What the file stores of the image: its sides, and three or four bytes a
// pixel.
struct RowLayout {
    int width = 0;
    int height = 0;
    bool opaque = true;
    std::size_t channels = 3;
    std::size_t rowBytes = 0;  // without the filter byte
};

// One row of the image in the file's samples: RGB, or RGBA with straight
// alpha. An alpha-only image is black under its coverage.
void convertRow(const Image& image, const RowLayout& layout, int y, std::uint8_t* out) {
    const std::uint8_t* row = image.row(y);
    if (image.format() == PixelFormat::a8) {
        for (int x = 0; x < layout.width; ++x) {
            *out++ = 0;
            *out++ = 0;
            *out++ = 0;
            if (!layout.opaque) {
                *out++ = row[x];
            }
        }
        return;
    }
    if (layout.opaque) {
        for (int x = 0; x < layout.width; ++x, row += 4) {
            std::uint32_t word;
            std::memcpy(&word, row, 4);
            *out++ = static_cast<std::uint8_t>(word >> 16);
            *out++ = static_cast<std::uint8_t>(word >> 8);
            *out++ = static_cast<std::uint8_t>(word);
        }
        return;
    }
    const auto& straight = unpremultiplyTable();
    for (int x = 0; x < layout.width; ++x, row += 4) {
        std::uint32_t word;
        std::memcpy(&word, row, 4);
        const std::size_t alpha = word >> 24;
        const std::uint8_t* scale = straight.data() + alpha * 256;
        *out++ = scale[(word >> 16) & 0xff];
        *out++ = scale[(word >> 8) & 0xff];
        *out++ = scale[word & 0xff];
        *out++ = static_cast<std::uint8_t>(alpha);
    }
}

// What libpng's heuristic sums: a filtered byte read as a signed value, its
// magnitude.
inline unsigned magnitude(std::uint8_t value) {
    return static_cast<unsigned>(std::abs(static_cast<int>(static_cast<std::int8_t>(value))));
}

unsigned long filterNone(const std::uint8_t* row, std::size_t count) {
    unsigned long sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += magnitude(row[i]);
    }
    return sum;
}

// Writes the row less what `predict` makes of its neighbours (left, above,
// above-left; zero before the row's first pixel, as the format has it) and
// returns the magnitude sum. Each filter is a loop of its own without
// branches, which the vectoriser turns into SIMD code.
template <typename Predict>
unsigned long filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t count,
                        std::size_t step, std::uint8_t* out, Predict predict) {
    unsigned long sum = 0;
    for (std::size_t i = 0; i < step; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - predict(0, above[i], 0));
        sum += magnitude(out[i]);
    }
    for (std::size_t i = step; i < count; ++i) {
        out[i] =
            static_cast<std::uint8_t>(row[i] - predict(row[i - step], above[i], above[i - step]));
        sum += magnitude(out[i]);
    }
    return sum;
}

// Lambdas rather than functions, so that each filter is a loop of its own
// with its prediction inlined.
constexpr auto sub = [](int left, int, int) { return left; };
constexpr auto up = [](int, int above, int) { return above; };
constexpr auto average = [](int left, int above, int) { return (left + above) / 2; };

// Whichever of left, above and above-left is nearest to left + above −
// above-left, ties going in that order.
constexpr auto paeth = [](int left, int above, int aboveLeft) {
    const int toLeft = std::abs(above - aboveLeft);
    const int toAbove = std::abs(left - aboveLeft);
    const int toAboveLeft = std::abs(left + above - 2 * aboveLeft);
    const int nearer = toAbove <= toAboveLeft ? above : aboveLeft;
    return toLeft <= toAbove && toLeft <= toAboveLeft ? left : nearer;
};

// Filters rows one at a time, each with the filter whose output has the
// smallest magnitude sum (the first such in the format's order), which is
// how libpng chooses, so sizes stay comparable with its files.
class RowFilter {
public:
    RowFilter(std::size_t rowBytes, std::size_t bytesPerPixel)
        : rowBytes_(rowBytes),
          step_(std::min(bytesPerPixel, rowBytes)),
          candidates_((filterCount - 1) * rowBytes) {}

    // Writes the filter byte and the filtered row to `out`. `above` is the
    // previous row, zeros for the first row of the image.
    void filter(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out) {
        const std::array<unsigned long, filterCount> sums{
            filterNone(row, rowBytes_),
            filterRow(row, above, rowBytes_, step_, candidate(Filter::sub), sub),
            filterRow(row, above, rowBytes_, step_, candidate(Filter::up), up),
            filterRow(row, above, rowBytes_, step_, candidate(Filter::average), average),
            filterRow(row, above, rowBytes_, step_, candidate(Filter::paeth), paeth)};
        // The first smallest, so ties go to the simpler filter.
        const auto best = static_cast<Filter>(
            std::distance(sums.begin(), std::min_element(sums.begin(), sums.end())));
        out[0] = static_cast<std::uint8_t>(best);
        std::memcpy(out + 1, best == Filter::none ? row : candidate(best), rowBytes_);
    }

private:
    std::uint8_t* candidate(Filter filter) {
        return candidates_.data() + (static_cast<std::size_t>(filter) - 1) * rowBytes_;
    }

    std::size_t rowBytes_;
    std::size_t step_;
    std::vector<std::uint8_t> candidates_;
};

struct DeflateEnd {
    void operator()(z_stream* stream) const {
        deflateEnd(stream);
        delete stream;
    }
};
using DeflateStream = std::unique_ptr<z_stream, DeflateEnd>;

// A raw deflate stream (no header, no checksum) in the settings libpng uses
// for filtered rows: the full window and Z_FILTERED.
DeflateStream rawDeflater() {
    auto stream = std::make_unique<z_stream>();
    if (deflateInit2(stream.get(), compressionLevel, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
        return nullptr;
    }
    return DeflateStream(stream.release());
}

// Bytes that are written before they are read, so none are zeroed first:
// a band's buffers are as large as its rows, and clearing them cost as
// much as filtering them.
class ScratchBytes {
public:
    explicit ScratchBytes(std::size_t size)
        : data_(std::make_unique_for_overwrite<std::uint8_t[]>(size)), size_(size) {}

    std::uint8_t* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }

    // Keeps the first `size` bytes, which must be no more than held.
    void shrink(std::size_t size) { size_ = size; }
    // Room for `size` bytes, the first `kept` of them copied over.
    void grow(std::size_t size, std::size_t kept) {
        ScratchBytes larger(size);
        std::memcpy(larger.data(), data(), kept);
        *this = std::move(larger);
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_;
};

// Deflates `input` whole. A band that is not the last ends on a sync flush
// (byte-aligned, not final) so that the next band's stream can follow it
// directly; the last ends the stream. Absent when zlib fails.
std::optional<ScratchBytes> deflateBand(std::span<const std::uint8_t> input, bool last) {
    const DeflateStream stream = rawDeflater();
    if (!stream) {
        return std::nullopt;
    }
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    // The bound holds a finished stream; a flush may need a few bytes more.
    ScratchBytes output(deflateBound(stream.get(), input.size()) + 64);
    stream->next_in = const_cast<Bytef*>(input.data());
    stream->avail_in = static_cast<uInt>(input.size());
    std::size_t written = 0;
    for (;;) {
        if (written == output.size()) {
            output.grow(2 * output.size(), written);
        }
        stream->next_out = output.data() + written;
        stream->avail_out = static_cast<uInt>(output.size() - written);
        const int result = deflate(stream.get(), flush);
        written = output.size() - stream->avail_out;
        if (result == Z_STREAM_END) {
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            return std::nullopt;
        }
        // A sync flush is complete once all input is taken and room is left.
        if (!last && stream->avail_in == 0 && stream->avail_out > 0) {
            break;
        }
    }
    output.shrink(written);
    return output;
}

// One band of rows, filtered and deflated (absent when zlib failed), with
// the checksum and length of its filtered bytes.
struct Band {
    std::optional<ScratchBytes> deflated;
    uLong adler = 1;
    std::size_t filteredLength = 0;
};

Band encodeBand(const Image& image, const RowLayout& layout, int firstRow, int endRow) {
    const std::size_t lineBytes = layout.rowBytes + 1;
    ScratchBytes filtered(static_cast<std::size_t>(endRow - firstRow) * lineBytes);
    // The row above and the row being filtered, in the file's samples.
    std::vector<std::uint8_t> above(layout.rowBytes, 0);
    std::vector<std::uint8_t> current(layout.rowBytes);
    if (firstRow > 0) {
        convertRow(image, layout, firstRow - 1, above.data());
    }
    RowFilter filter(layout.rowBytes, layout.channels);
    for (int y = firstRow; y < endRow; ++y) {
        convertRow(image, layout, y, current.data());
        filter.filter(current.data(), above.data(),
                      filtered.data() + static_cast<std::size_t>(y - firstRow) * lineBytes);
        std::swap(above, current);
    }
    return {.deflated = deflateBand(filtered.bytes(), endRow == layout.height),
            .adler = adler32(adler32(0, nullptr, 0), filtered.data(),
                             static_cast<uInt>(filtered.size())),
            .filteredLength = filtered.size()};
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Appends chunks: length, type, data, and the CRC of type and data.
class ChunkWriter {
public:
    explicit ChunkWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void chunk(const char (&type)[5], std::span<const std::uint8_t> data) {
        begin(type, data.size());
        append(data);
        end();
    }

    // One stream of image data from several pieces, cut into IDAT chunks of
    // at most `largestChunk` bytes.
    void imageData(std::span<const std::span<const std::uint8_t>> pieces) {
        std::size_t remaining = 0;
        for (const auto& piece : pieces) {
            remaining += piece.size();
        }
        auto piece = pieces.begin();
        std::size_t offset = 0;
        while (remaining > 0) {
            const std::size_t length = std::min(remaining, largestChunk);
            begin("IDAT", length);
            for (std::size_t left = length; left > 0;) {
                if (offset == piece->size()) {
                    ++piece;
                    offset = 0;
                    continue;
                }
                const std::size_t take = std::min(left, piece->size() - offset);
                append(piece->subspan(offset, take));
                offset += take;
                left -= take;
            }
            end();
            remaining -= length;
        }
    }

private:
    void begin(const char (&type)[5], std::size_t length) {
        appendBigEndian(out_, static_cast<std::uint32_t>(length));
        const auto* typeBytes = reinterpret_cast<const std::uint8_t*>(type);
        out_.insert(out_.end(), typeBytes, typeBytes + 4);
        crc_ = crc32(crc32(0, nullptr, 0), typeBytes, 4);
    }

    void append(std::span<const std::uint8_t> data) {
        // crc32 given no bytes starts afresh instead of going on.
        if (data.empty()) {
            return;
        }
        out_.insert(out_.end(), data.begin(), data.end());
        crc_ = crc32(crc_, data.data(), static_cast<uInt>(data.size()));
    }

    void end() { appendBigEndian(out_, static_cast<std::uint32_t>(crc_)); }

    std::vector<std::uint8_t>& out_;
    uLong crc_ = 0;
};

std::vector<std::uint8_t> header(const RowLayout& layout) {
    std::vector<std::uint8_t> ihdr;
    appendBigEndian(ihdr, static_cast<std::uint32_t>(layout.width));
    appendBigEndian(ihdr, static_cast<std::uint32_t>(layout.height));
    const std::uint8_t colourType = layout.opaque ? 2 : 6;
    // Bit depth, colour type, deflate, adaptive filtering, no interlace.
    ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
    return ihdr;
}

std::optional<std::vector<std::uint8_t>> encode(const Image& image, const RowLayout& layout) {
    const int bandHeight = pngBandHeight(layout.rowBytes + 1);
    const int bandCount = (layout.height + bandHeight - 1) / bandHeight;
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    const auto encodeOne = [&](std::size_t index) {
        const int first = static_cast<int>(index) * bandHeight;
        bands[index] =
            encodeBand(image, layout, first, std::min(first + bandHeight, layout.height));
    };
    if (bandCount == 1) {
        encodeOne(0);
    } else {
        // Isolated so that a thread waiting for the bands takes no outer
        // work (another render of an export) and holds this write up.
        tbb::this_task_arena::isolate([&] { forEachInParallel(bands.size(), encodeOne); });
    }

    // The zlib stream: a header for deflate with a 32 KiB window at the
    // default level, the bands in order, and the checksum of them all.
    const std::array<std::uint8_t, 2> zlibHeader{0x78, 0x9c};
    uLong adler = adler32(0, nullptr, 0);
    std::size_t streamLength = zlibHeader.size() + 4;
    std::vector<std::span<const std::uint8_t>> pieces{zlibHeader};
    for (const Band& band : bands) {
        if (!band.deflated) {
            return std::nullopt;
        }
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredLength));
        streamLength += band.deflated->size();
        pieces.push_back(band.deflated->bytes());
    }
    std::vector<std::uint8_t> checksum;
    appendBigEndian(checksum, static_cast<std::uint32_t>(adler));
    pieces.emplace_back(checksum);

    std::vector<std::uint8_t> out;
    const std::size_t chunkCount = (streamLength + largestChunk - 1) / largestChunk;
    out.reserve(8 + 25 + 13 + streamLength + 12 * chunkCount + 12);
    const std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.insert(out.end(), signature.begin(), signature.end());
    ChunkWriter chunks(out);
    chunks.chunk("IHDR", header(layout));
    // The sRGB chunk with the perceptual intent, as the engine has always
    // tagged its files.
    const std::array<std::uint8_t, 1> perceptual{0};
    chunks.chunk("sRGB", perceptual);
    chunks.imageData(pieces);
    chunks.chunk("IEND", {});
    return out;
}

}  // namespace

int pngBandHeight(std::size_t rowBytes) {
    const std::size_t forBytes =
        (smallestBandBytes + rowBytes - 1) / std::max<std::size_t>(rowBytes, 1);
    return static_cast<int>(std::max<std::size_t>(smallestBandRows, forBytes));
}

std::optional<std::vector<std::uint8_t>> encodePNG(const Image& image) {
    if (image.width() < 1 || image.height() < 1 || image.width() > largestPNGSide ||
        image.height() > largestPNGSide) {
        return std::nullopt;
    }
    RowLayout layout{.width = image.width(), .height = image.height(), .opaque = image.isOpaque()};
    layout.channels = layout.opaque ? 3 : 4;
    layout.rowBytes = static_cast<std::size_t>(layout.width) * layout.channels;
    try {
        return encode(image, layout);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace kelto::codecs
