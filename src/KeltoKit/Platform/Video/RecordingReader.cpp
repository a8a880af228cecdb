#include "KeltoKit/Platform/Video/RecordingReader.hpp"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <tuple>

#include "KeltoKit/Platform/Codecs/DecodedImage.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Video/FFmpeg.hpp"

namespace kelto {
namespace {

// Longer recordings are refused, so that every moment in ticks is a whole
// number a double holds exactly (about 31 years).
constexpr double longestDuration = 1e9;

constexpr AVRational tickBase{1, static_cast<int>(RecordingReader::ticksPerSecond)};

KeltoError notPlayable(const std::filesystem::path& path) {
    return KeltoError::invalid("Not a playable recording: " + path.string());
}

KeltoError readFailure(const std::string& reason) {
    return KeltoError::io("Couldn't read a frame of the recording: " + reason + ".");
}

KeltoError allocationFailure(int width, int height) {
    return KeltoError::io("Could not allocate a " + std::to_string(width) + "\u00d7" +
                          std::to_string(height) + " canvas.");
}

bool isRegularFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// How a frame is turned to be shown: mirrored left to right first, then
// turned counter-clockwise by quarter turns.
struct Orientation {
    int quarterTurns = 0;
    bool mirrored = false;

    bool isUpright() const { return quarterTurns == 0 && !mirrored; }
};

std::int32_t negated(std::int32_t value) {
    return value == std::numeric_limits<std::int32_t>::min()
               ? std::numeric_limits<std::int32_t>::max()
               : -value;
}

// The track's display matrix maps the decoded picture to the one shown. A
// matrix that mirrors (negative determinant) is a left-right mirror followed
// by a rotation; negating its first column takes the mirror out, leaving the
// rotation, whose angle FFmpeg reads as counter-clockwise degrees.
Orientation orientation(const AVStream* stream) {
    std::size_t size = 0;
    const std::uint8_t* data =
        ffmpeg::api().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    std::array<std::int32_t, 9> matrix{};
    if (data == nullptr || size < sizeof matrix) {
        return {};
    }
    std::memcpy(matrix.data(), data, sizeof matrix);
    Orientation result;
    const double determinant =
        static_cast<double>(matrix[0]) * matrix[4] - static_cast<double>(matrix[1]) * matrix[3];
    if (determinant < 0) {
        result.mirrored = true;
        matrix[0] = negated(matrix[0]);
        matrix[1] = negated(matrix[1]);
    }
    const double degrees = ffmpeg::api().av_display_rotation_get(matrix.data());
    if (std::isfinite(degrees)) {
        const long turns = std::lround(std::remainder(degrees, 360.0) / 90.0);
        result.quarterTurns = static_cast<int>((turns % 4 + 4) % 4);
    }
    return result;
}

// The transform of a y-up canvas that draws a width × height picture, given
// as the rect (0, 0, width, height), turned as `orientation` says and moved
// back into the canvas.
AffineTransform orientingTransform(const Orientation& orientation, int width, int height) {
    static constexpr std::array<std::array<double, 2>, 4> cosineAndSine = {
        {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    const auto [cosine, sine] = cosineAndSine[static_cast<std::size_t>(orientation.quarterTurns)];
    const AffineTransform turn{cosine, sine, -sine, cosine, 0, 0};
    const AffineTransform linear =
        AffineTransform::scale(orientation.mirrored ? -1 : 1, 1).concatenating(turn);
    const Rect bounds = linear.apply(Rect(0, 0, width, height));
    return linear.concatenating(AffineTransform::translation(-bounds.minX(), -bounds.minY()));
}

// The YCbCr matrix of a frame, as swscale names it. Untagged frames are
// taken as HD video is made (BT.709) from 720 rows up and as SD video below.
int colourMatrix(const AVFrame& frame) {
    switch (frame.colorspace) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool isFullRange(const AVFrame& frame) {
    switch (static_cast<AVPixelFormat>(frame.format)) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

struct TimedFrame {
    ffmpeg::Frame frame;
    std::int64_t time = 0;  // in the stream's time base, from the stream's start
};

}  // namespace

struct RecordingReader::State {
    ffmpeg::InputContext input;
    ffmpeg::CodecContext decoder;
    ffmpeg::Packet packet = ffmpeg::makePacket();
    AVStream* stream = nullptr;
    AVRational timeBase{0, 1};
    std::int64_t startTime = 0;
    double duration = 0;
    Orientation orientation;

    // The frame last answered (or, right after a seek, the first decoded)
    // and the one decoded after it, which tells where the answer ends.
    std::optional<TimedFrame> current;
    std::optional<TimedFrame> next;
    // Whether `current` is the stream's first frame: the answer for every
    // moment before it.
    bool currentIsFirst = false;
    // Whether decoding starts at the beginning of the stream.
    bool atStart = true;
    bool flushing = false;
    bool ended = false;

    ffmpeg::ScaleContext scaler;
    std::tuple<int, int, int, int, bool> scalerSetup{};
    std::optional<std::pair<std::int64_t, Image>> converted;

    Statistics statistics;

    bool startsAtOrBefore(std::int64_t time, std::int64_t ticks) const {
        return ffmpeg::api().av_compare_ts(time, timeBase, ticks, tickBase) <= 0;
    }

    // Rounded down, so that a seek never passes the frame on screen.
    std::int64_t streamTime(std::int64_t ticks) const {
        return ffmpeg::api().av_rescale_q_rnd(ticks, tickBase, timeBase, AV_ROUND_DOWN);
    }

    bool answers(std::int64_t ticks) const {
        if (!current || (!currentIsFirst && !startsAtOrBefore(current->time, ticks))) {
            return false;
        }
        return next ? !startsAtOrBefore(next->time, ticks) : ended;
    }

    // Whether decoding on from where it stopped reaches `ticks` no later
    // than a seek would: the target lies ahead, and no key frame lies
    // between the decoder's position and the target. Without an index, a
    // short way ahead.
    bool canDecodeForward(std::int64_t ticks) const {
        if (ended || (current && !startsAtOrBefore(current->time, ticks))) {
            return false;
        }
        std::int64_t position = 0;
        if (next) {
            position = next->time;
        } else if (current) {
            position = current->time;
        } else if (!atStart) {
            return false;
        }
        std::int64_t target = 0;
        if (__builtin_add_overflow(streamTime(ticks), startTime, &target)) {
            return false;
        }
        const AVIndexEntry* keyFrame = ffmpeg::api().avformat_index_get_entry_from_timestamp(
            stream, target, AVSEEK_FLAG_BACKWARD);
        if (keyFrame != nullptr) {
            std::int64_t keyTime = 0;
            return !__builtin_sub_overflow(keyFrame->timestamp, startTime, &keyTime) &&
                   keyTime <= position;
        }
        return ffmpeg::api().av_compare_ts(position, timeBase, ticks - ticksPerSecond, tickBase) >=
               0;
    }

    void resetDecoding(bool fromStart) {
        ffmpeg::api().avcodec_flush_buffers(decoder.get());
        current.reset();
        next.reset();
        currentIsFirst = false;
        atStart = fromStart;
        flushing = false;
        ended = false;
    }

    void seekToStart() {
        ++statistics.seeks;
        const int result = ffmpeg::api().av_seek_frame(input.get(), stream->index, startTime,
                                                       AVSEEK_FLAG_BACKWARD);
        if (result < 0) {
            throw readFailure(ffmpeg::errorText(result));
        }
        resetDecoding(true);
    }

    void seek(std::int64_t ticks) {
        std::int64_t target = 0;
        if (__builtin_add_overflow(streamTime(ticks), startTime, &target)) {
            seekToStart();
            return;
        }
        ++statistics.seeks;
        if (ffmpeg::api().av_seek_frame(input.get(), stream->index, target, AVSEEK_FLAG_BACKWARD) <
            0) {
            seekToStart();
            return;
        }
        resetDecoding(false);
    }

    // The next frame in presentation order, or absent at the end. Damaged
    // packets are passed over as players pass over them; a read error ends
    // the stream where it occurs.
    std::optional<TimedFrame> decodeNext() {
        while (true) {
            ffmpeg::Frame frame = ffmpeg::makeFrame();
            const int received = ffmpeg::api().avcodec_receive_frame(decoder.get(), frame.get());
            if (received == 0) {
                std::int64_t time = 0;
                if (frame->best_effort_timestamp == AV_NOPTS_VALUE ||
                    __builtin_sub_overflow(frame->best_effort_timestamp, startTime, &time)) {
                    continue;
                }
                ++statistics.decodedFrames;
                return TimedFrame{std::move(frame), time};
            }
            if (received == AVERROR_EOF) {
                ended = true;
                return std::nullopt;
            }
            if (received != AVERROR(EAGAIN)) {
                throw readFailure(ffmpeg::errorText(received));
            }
            if (flushing) {
                ended = true;
                return std::nullopt;
            }
            if (ffmpeg::api().av_read_frame(input.get(), packet.get()) < 0) {
                flushing = true;
                ffmpeg::api().avcodec_send_packet(decoder.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream->index) {
                ffmpeg::api().avcodec_send_packet(decoder.get(), packet.get());
            }
            ffmpeg::api().av_packet_unref(packet.get());
        }
    }

    // Decodes on until `next` starts after `ticks` or the stream ends.
    void advance(std::int64_t ticks) {
        while (true) {
            if (!next) {
                next = decodeNext();
                if (!next) {
                    return;
                }
            }
            if (!current) {
                current = std::move(next);
                next.reset();
                currentIsFirst = atStart;
            } else if (startsAtOrBefore(next->time, ticks)) {
                current = std::move(next);
                next.reset();
                currentIsFirst = false;
            } else {
                return;
            }
        }
    }

    // Makes `current` the answer for `ticks`.
    void find(std::int64_t ticks) {
        if (!canDecodeForward(ticks)) {
            seek(ticks);
        }
        advance(ticks);
        // A seek may land after the moment (a stream that starts late, an
        // index that misleads); from the very start the answer is certain.
        if (!current || (!currentIsFirst && !startsAtOrBefore(current->time, ticks))) {
            seekToStart();
            advance(ticks);
        }
        if (!current) {
            throw readFailure("the recording has no frames");
        }
    }

    void configureScaler(const AVFrame& frame) {
        const auto setup = std::tuple(frame.width, frame.height, frame.format, colourMatrix(frame),
                                      isFullRange(frame));
        if (scaler && setup == scalerSetup) {
            return;
        }
        scaler.reset(ffmpeg::api().sws_getContext(
            frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
            frame.height, AV_PIX_FMT_BGRA, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
            nullptr, nullptr, nullptr));
        if (!scaler) {
            throw readFailure("the frames' pixel format cannot be converted");
        }
        // swscale converts by BT.601 unless told otherwise, which visibly
        // shifts the colours of HD video. RGB sources have no matrix to set,
        // and swscale refuses the call for them.
        const AVPixFmtDescriptor* descriptor =
            ffmpeg::api().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
        if (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
            ffmpeg::api().sws_setColorspaceDetails(
                scaler.get(), ffmpeg::api().sws_getCoefficients(std::get<3>(setup)),
                std::get<4>(setup) ? 1 : 0, ffmpeg::api().sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                1 << 16, 1 << 16);
        }
        scalerSetup = setup;
    }

    Image convert(const AVFrame& frame) {
        const int width = frame.width;
        const int height = frame.height;
        const bool turned = orientation.quarterTurns % 2 == 1;
        const int shownWidth = turned ? height : width;
        const int shownHeight = turned ? width : height;
        if (!codecs::isDecodableSize(width, height)) {
            throw allocationFailure(shownWidth, shownHeight);
        }
        configureScaler(frame);
        std::optional<PixelBuffer> pixels;
        try {
            pixels.emplace(width, height, PixelFormat::argb32);
        } catch (const std::bad_alloc&) {
            throw allocationFailure(shownWidth, shownHeight);
        }
        // The buffer has the slack after its last row that swscale's
        // vector code writes into.
        std::array<std::uint8_t*, 4> planes{pixels->data(), nullptr, nullptr, nullptr};
        std::array<int, 4> strides{static_cast<int>(pixels->stride()), 0, 0, 0};
        if (ffmpeg::api().sws_scale(scaler.get(), frame.data, frame.linesize, 0, height,
                                    planes.data(), strides.data()) != height) {
            throw readFailure("a frame could not be converted");
        }
        // The decoded picture has no alpha; make sure every alpha byte says
        // so, whatever swscale left there.
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = pixels->row(y);
            for (int x = 0; x < width; ++x) {
                row[static_cast<std::size_t>(x) * 4 + 3] = 0xff;
            }
        }
        Image picture(std::move(*pixels), true);
        if (orientation.isUpright()) {
            return picture;
        }
        Canvas canvas = Images::opaqueContext(shownWidth, shownHeight);
        canvas.concatenate(orientingTransform(orientation, width, height));
        canvas.drawImage(picture, Rect(0, 0, width, height));
        return std::move(canvas).finish();
    }
};

RecordingReader::RecordingReader(const std::filesystem::path& path)
    : state_(std::make_unique<State>()) {
    ffmpeg::silenceLogging();
    // The file protocol would open a FIFO and wait for a writer for ever.
    if (!isRegularFile(path)) {
        throw notPlayable(path);
    }
    const AVInputFormat* quickTime = ffmpeg::api().av_find_input_format("mov");
    if (quickTime == nullptr) {
        throw notPlayable(path);
    }
    ffmpeg::Dictionary options;
    options.set("protocol_whitelist", "file");
    options.set("enable_drefs", "0");
    // "file:" keeps a colon in a name such as 12:30.mov from naming a
    // protocol.
    const std::string url = "file:" + path.string();
    AVFormatContext* opened = nullptr;
    if (ffmpeg::api().avformat_open_input(&opened, url.c_str(), quickTime, options.address()) < 0) {
        throw notPlayable(path);
    }
    state_->input.reset(opened);
    AVFormatContext* input = state_->input.get();

    const AVCodec* codec = nullptr;
    const int index =
        ffmpeg::api().av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) {
        throw notPlayable(path);
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        input->streams[i]->discard =
            static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    AVStream* stream = input->streams[index];
    state_->stream = stream;
    state_->timeBase = stream->time_base;
    if (state_->timeBase.num <= 0 || state_->timeBase.den <= 0) {
        throw notPlayable(path);
    }
    state_->startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;

    double duration = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        duration = static_cast<double>(stream->duration) * av_q2d(state_->timeBase);
    } else if (input->duration != AV_NOPTS_VALUE) {
        duration = static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    if (!std::isfinite(duration) || duration <= 0 || duration > longestDuration) {
        throw notPlayable(path);
    }
    state_->duration = duration;

    state_->decoder = ffmpeg::makeCodecContext(codec);
    if (ffmpeg::api().avcodec_parameters_to_context(state_->decoder.get(), stream->codecpar) < 0) {
        throw notPlayable(path);
    }
    state_->decoder->pkt_timebase = state_->timeBase;
    // As many threads as the machine has: a 5K frame is slow to decode
    // alone, and frames of one recording are decoded one after another.
    state_->decoder->thread_count = 0;
    if (ffmpeg::api().avcodec_open2(state_->decoder.get(), codec, nullptr) < 0) {
        throw notPlayable(path);
    }
    state_->orientation = orientation(stream);
}

RecordingReader::RecordingReader(RecordingReader&&) noexcept = default;
RecordingReader& RecordingReader::operator=(RecordingReader&&) noexcept = default;
RecordingReader::~RecordingReader() = default;

double RecordingReader::duration() const {
    return state_->duration;
}

Image RecordingReader::frame(std::int64_t ticks) {
    State& state = *state_;
    try {
        if (!state.answers(ticks)) {
            state.find(ticks);
        }
        const std::int64_t time = state.current->time;
        if (!state.converted || state.converted->first != time) {
            state.converted.emplace(time, state.convert(*state.current->frame));
        }
        return state.converted->second;
    } catch (...) {
        // Where a failed decode or seek left the demuxer is unknown: the
        // next call starts with a seek.
        state.resetDecoding(false);
        throw;
    }
}

RecordingReader::Statistics RecordingReader::statistics() const {
    return state_->statistics;
}

}  // namespace kelto
