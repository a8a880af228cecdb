/*
 * Reads back the facts of an MP4 file for tests to check. FFmpeg supplies the stream's parameters
 * and packets, while the entropy coding mode is parsed by hand from the H.264 configuration
 * record, through a NAL payload and a bit reader. A separate walk over the raw file lists its
 * top-level boxes without FFmpeg. Input that cannot be opened or parsed throws std::runtime_error.
 */
#include "TestSupport/Mp4Probe.hpp"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <array>
#include <cstddef>
#include <fstream>
#include <stdexcept>

#include "KeltoKit/Platform/Video/FFmpeg.hpp"

namespace kelto::testing {
namespace {

// Reads the bits of a NAL unit's payload, emulation-prevention bytes
// (0x00 0x00 0x03) already removed.
class BitReader {
public:
    explicit BitReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // Takes the highest bit of each byte first, as H.264 does, and throws at the end of the data
    // instead of reading past it.
    int bit() {
        if (position_ / 8 >= bytes_.size()) {
            throw std::runtime_error("picture parameters end early");
        }
        const int value = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
        ++position_;
        return value;
    }

    // Exp-Golomb, unsigned.
    std::uint32_t unsignedGolomb() {
        int zeros = 0;
        while (bit() == 0) {
            // At most 31 leading zeros are allowed, so that the value below fits 32 bits.
            if (++zeros > 31) {
                throw std::runtime_error("bad Exp-Golomb code");
            }
        }
        // The 1 that ended the zeros is the top bit, and as many bits follow as there were zeros:
        // 00101 has two zeros, builds binary 101 = 5 and returns 4.
        std::uint32_t value = 1;
        for (int i = 0; i < zeros; ++i) {
            value = value << 1 | static_cast<std::uint32_t>(bit());
        }
        return value - 1;
    }

private:
    std::vector<std::uint8_t> bytes_;
    // Counted in bits, not bytes.
    std::size_t position_ = 0;
};

std::vector<std::uint8_t> payload(const std::uint8_t* nal, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    int zeros = 0;
    for (std::size_t i = 1; i < size; ++i) {  // past the NAL header
        // After two zeros a 3 is only padding and is dropped: 00 00 03 01 becomes 00 00 01. The
        // count starts again, since the zeros before the 3 no longer matter.
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        bytes.push_back(nal[i]);
    }
    return bytes;
}

// The avcC record: version, profile, compatibility, level, length size, the
// sequence parameter sets, then the picture parameter sets.
int entropyCodingMode(const std::uint8_t* data, std::size_t size) {
    // Skips the five bytes from version to length size, to the count of sequence parameter sets.
    std::size_t at = 5;
    const auto need = [&](std::size_t bytes) {
        if (at + bytes > size) {
            throw std::runtime_error("avcC record ends early");
        }
    };
    need(1);
    // The count is in the low five bits; the upper three are reserved.
    const int sequenceSets = data[at++] & 0x1F;
    for (int i = 0; i < sequenceSets; ++i) {
        need(2);
        const std::size_t length = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
        // The set's contents are not needed. A length that runs past the record is caught by the
        // next need().
        at += 2 + length;
    }
    need(1);
    // Only the first picture parameter set is read, so there must be at least one.
    if (data[at++] == 0) {
        throw std::runtime_error("no picture parameter set");
    }
    need(2);
    const std::size_t length = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
    at += 2;
    need(length);
    BitReader reader(payload(data + at, length));
    reader.unsignedGolomb();  // pic_parameter_set_id
    reader.unsignedGolomb();  // seq_parameter_set_id
    // The bit right after the two ids is entropy_coding_mode_flag: 1 for CABAC, 0 for CAVLC.
    return reader.bit();
}

}  // namespace

Mp4Probe probeMp4(const std::filesystem::path& path) {
    ffmpeg::silenceLogging();
    AVFormatContext* opened = nullptr;
    // The "file:" prefix keeps FFmpeg from taking a path with a colon for another protocol.
    if (ffmpeg::api().avformat_open_input(&opened, ("file:" + path.string()).c_str(), nullptr,
                                          nullptr) < 0) {
        throw std::runtime_error("cannot open " + path.string());
    }
    const ffmpeg::InputContext input(opened);
    if (ffmpeg::api().avformat_find_stream_info(input.get(), nullptr) < 0) {
        throw std::runtime_error("no stream info in " + path.string());
    }
    const int index =
        ffmpeg::api().av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        throw std::runtime_error("no video stream in " + path.string());
    }
    const AVStream& stream = *input->streams[index];
    const AVCodecParameters& parameters = *stream.codecpar;

    Mp4Probe probe;
    probe.codec = ffmpeg::api().avcodec_get_name(parameters.codec_id);
    probe.profile = parameters.profile;
    probe.level = parameters.level;
    const char* format =
        ffmpeg::api().av_get_pix_fmt_name(static_cast<AVPixelFormat>(parameters.format));
    // The name is null for a format FFmpeg does not know, and a string must not be made from null.
    probe.pixelFormat = format ? format : "";
    probe.width = parameters.width;
    probe.height = parameters.height;
    probe.colorPrimaries = parameters.color_primaries;
    probe.colorTransfer = parameters.color_trc;
    probe.colorSpace = parameters.color_space;
    probe.colorRange = parameters.color_range;
    probe.bitRate = parameters.bit_rate;
    probe.timeBaseNumerator = stream.time_base.num;
    probe.timeBaseDenominator = stream.time_base.den;
    probe.frameRateNumerator = stream.r_frame_rate.num;
    probe.frameRateDenominator = stream.r_frame_rate.den;
    probe.averageRateNumerator = stream.avg_frame_rate.num;
    probe.averageRateDenominator = stream.avg_frame_rate.den;
    // The count that the container declares; `packets` below holds those actually read, so a test
    // can compare the two.
    probe.frameCount = stream.nb_frames;
    probe.duration = stream.duration;
    // Without a record of this size the probe keeps its default entropy coding mode.
    if (parameters.extradata != nullptr && parameters.extradata_size > 6) {
        probe.entropyCodingMode = entropyCodingMode(
            parameters.extradata, static_cast<std::size_t>(parameters.extradata_size));
    }

    const ffmpeg::Packet packet = ffmpeg::makePacket();
    while (ffmpeg::api().av_read_frame(input.get(), packet.get()) >= 0) {
        // Times stay in the stream's time base, in the order the packets are stored, which with
        // reordered frames is not the order of display.
        if (packet->stream_index == index) {
            probe.packets.push_back(Mp4Packet{.pts = packet->pts,
                                              .dts = packet->dts,
                                              .duration = packet->duration,
                                              .key = (packet->flags & AV_PKT_FLAG_KEY) != 0});
        }
        // Needed for packets of other streams too, as av_read_frame hands over a new reference
        // each time.
        ffmpeg::api().av_packet_unref(packet.get());
    }
    return probe;
}

// Lists the types in file order, repeats included, by jumping from header to header without
// reading the contents.
std::vector<std::string> topLevelBoxes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> boxes;
    const auto fileSize = static_cast<std::uint64_t>(std::filesystem::file_size(path));
    std::uint64_t at = 0;
    while (at + 8 <= fileSize) {
        // Room for the usual 8 bytes and for the 64-bit size that may follow them.
        std::array<unsigned char, 16> header{};
        file.seekg(static_cast<std::streamoff>(at));
        file.read(reinterpret_cast<char*>(header.data()), 8);
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size = size << 8 | header[i];
        }
        boxes.emplace_back(reinterpret_cast<const char*>(header.data() + 4), 4);
        // A size of 1 means that the real size follows the type in 8 bytes, as for an mdat too
        // large for 32 bits.
        if (size == 1) {
            file.read(reinterpret_cast<char*>(header.data() + 8), 8);
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = size << 8 | header[i];
            }
        } else if (size == 0) {
            // A size of 0 means that the box runs to the end of the file, so it is the last one.
            size = fileSize - at;
        }
        // A box cannot be smaller than its header, and so small a step would read the next header
        // from inside this one.
        if (size < 8) {
            throw std::runtime_error("bad box size in " + path.string());
        }
        at += size;
    }
    return boxes;
}

}  // namespace kelto::testing
