/*
 * Makes video files from a function that gives the colour of each pixel, and provides a test
 * pattern whose frames can be told apart after decoding. writeRecording sets up the container, the
 * encoder and the stream, writes the header, then converts each kept frame from RGB to YCbCr and
 * sends it to the encoder. After each frame, and once more after the final flush, writePackets
 * moves the finished packets into the file, and the trailer closes it. numberedPixel turns a frame
 * number into two grey levels, and shownNumber turns them back.
 */
#include "TestSupport/RecordingWriter.hpp"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "KeltoKit/Platform/Video/FFmpeg.hpp"

namespace kelto::testing {
namespace {

// FFmpeg reports errors as negative numbers; zero and positive results pass.
void check(int result, const char* what) {
    if (result < 0) {
        throw std::runtime_error(std::string(what) + ": " + ffmpeg::errorText(result));
    }
}

// Takes packets until the encoder asks for more input (EAGAIN) or has been flushed completely
// (EOF). One call may write no packet or several, since B-frames make the encoder hold pictures
// back.
void writePackets(AVCodecContext* encoder, AVFormatContext* output, AVStream* stream) {
    const ffmpeg::Packet packet = ffmpeg::makePacket();
    while (true) {
        const int result = ffmpeg::api().avcodec_receive_packet(encoder, packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return;
        }
        check(result, "avcodec_receive_packet");
        // Each frame lasts one frame time, the last one included, so the
        // recording lasts frameCount frames.
        if (packet->duration == 0) {
            packet->duration = 1;
        }
        // The encoder counts in frames, but the muxer may have chosen a finer unit when the header
        // was written. With 1/30 and 1/15360, a pts of 3 becomes 1536. The duration is rescaled
        // too, so it must be set before this.
        ffmpeg::api().av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        check(ffmpeg::api().av_interleaved_write_frame(output, packet.get()),
              "av_interleaved_write_frame");
    }
}

}  // namespace

// The rotation fills in the whole matrix, so the flip has to follow it; the other way round the
// flip would be overwritten.
std::array<std::int32_t, 9> displayMatrix(double clockwiseDegrees, bool mirrored) {
    std::array<std::int32_t, 9> matrix{};
    ffmpeg::api().av_display_rotation_set(matrix.data(), clockwiseDegrees);
    if (mirrored) {
        ffmpeg::api().av_display_matrix_flip(matrix.data(), 1, 0);
    }
    return matrix;
}

void writeRecording(const std::filesystem::path& path, const RecordingOptions& options) {
    ffmpeg::silenceLogging();
    const bool hevc = options.codec == RecordingOptions::Codec::hevc;
    const bool bt709 = options.colours == RecordingOptions::Colours::bt709Tagged;

    AVFormatContext* allocated = nullptr;
    check(ffmpeg::api().avformat_alloc_output_context2(&allocated, nullptr, nullptr, path.c_str()),
          "avformat_alloc_output_context2");
    const ffmpeg::OutputContext output(allocated);

    // Looked up by name because the options set below, such as crf, belong to these particular
    // encoders. The result is null when the FFmpeg in use was built without the encoder.
    const AVCodec* codec = ffmpeg::api().avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
    if (codec == nullptr) {
        throw std::runtime_error("no encoder");
    }
    const ffmpeg::CodecContext encoder = ffmpeg::makeCodecContext(codec);
    encoder->width = options.width;
    encoder->height = options.height;
    // One tick is one frame, which lets the frame number serve directly as the pts.
    encoder->time_base = AVRational{1, options.framesPerSecond};
    encoder->framerate = AVRational{options.framesPerSecond, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->gop_size = options.keyFrameInterval;
    encoder->max_b_frames = options.bFrames;
    encoder->color_range = AVCOL_RANGE_MPEG;
    if (bt709) {
        encoder->colorspace = AVCOL_SPC_BT709;
        encoder->color_primaries = AVCOL_PRI_BT709;
        encoder->color_trc = AVCOL_TRC_BT709;
    }
    // Such containers keep the parameter sets in their header instead of in the packets. The flag
    // must be set before the encoder is opened, which is when it produces them.
    if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Almost lossless, so that the colours read back stay close to those the test asked for.
    ffmpeg::api().av_opt_set(encoder->priv_data, "crf", "1", 0);
    if (hevc) {
        ffmpeg::api().av_opt_set(encoder->priv_data, "x265-params", "log-level=none", 0);
    }
    check(ffmpeg::api().avcodec_open2(encoder.get(), codec, nullptr), "avcodec_open2");

    AVStream* stream = ffmpeg::api().avformat_new_stream(output.get(), nullptr);
    if (stream == nullptr) {
        throw std::runtime_error("avformat_new_stream");
    }
    stream->time_base = encoder->time_base;
    // Done after opening, so that the parameter sets the encoder produced are copied along.
    check(ffmpeg::api().avcodec_parameters_from_context(stream->codecpar, encoder.get()),
          "avcodec_parameters_from_context");
    // Marks the parameter sets as stored in the track's description, the form Apple's players
    // expect. It must follow the copying of the parameters, which overwrites the tag.
    if (hevc) {
        stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    if (options.displayMatrix) {
        std::uint8_t* data = ffmpeg::api().av_stream_new_side_data(
            stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof *options.displayMatrix);
        if (data == nullptr) {
            throw std::runtime_error("av_stream_new_side_data");
        }
        std::memcpy(data, options.displayMatrix->data(), sizeof *options.displayMatrix);
    }
    check(ffmpeg::api().avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), "avio_open");
    check(ffmpeg::api().avformat_write_header(output.get(), nullptr), "avformat_write_header");

    // Both sizes are equal, so the context converts the colours without resizing.
    const ffmpeg::ScaleContext scaler(ffmpeg::api().sws_getContext(
        options.width, options.height, AV_PIX_FMT_RGB24, options.width, options.height,
        AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler) {
        throw std::runtime_error("sws_getContext");
    }
    // The source is full-range RGB (1) and the result limited-range YCbCr (0), matching the range
    // set on the encoder. The matrix follows the chosen colours, and the last three values leave
    // brightness, contrast and saturation unchanged.
    ffmpeg::api().sws_setColorspaceDetails(
        scaler.get(), ffmpeg::api().sws_getCoefficients(SWS_CS_DEFAULT), 1,
        ffmpeg::api().sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601), 0, 0, 1 << 16,
        1 << 16);

    // Rows padded well past the width, for swscale's vector code.
    const int rgbStride = (options.width * 3 + 63) / 64 * 64 + 64;
    // One row more than the picture needs. For 64 × 32 pixels the stride is 192 + 64 = 256 bytes,
    // and 33 rows make 8448.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(rgbStride) * (options.height + 1));
    for (int n = 0; n < options.frameCount; ++n) {
        // A skipped frame still uses up its number: without frame 5, pts 4 is followed by 6.
        if (options.keeps && !options.keeps(n)) {
            continue;
        }
        for (int y = 0; y < options.height; ++y) {
            for (int x = 0; x < options.width; ++x) {
                // The pixel function has no default, and calling an empty one throws
                // std::bad_function_call. Its alpha is not used.
                const RGBA8 colour = options.pixel(n, x, y);
                std::uint8_t* at = rgb.data() + static_cast<std::size_t>(y) * rgbStride + x * 3;
                at[0] = colour.r;
                at[1] = colour.g;
                at[2] = colour.b;
            }
        }
        // A new frame each time, because the encoder may still hold a reference to the buffers of
        // earlier ones.
        const ffmpeg::Frame frame = ffmpeg::makeFrame();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = options.width;
        frame->height = options.height;
        check(ffmpeg::api().av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer");
        const std::uint8_t* source[4] = {rgb.data(), nullptr, nullptr, nullptr};
        const int sourceStride[4] = {rgbStride, 0, 0, 0};
        ffmpeg::api().sws_scale(scaler.get(), source, sourceStride, 0, options.height, frame->data,
                                frame->linesize);
        frame->pts = n;
        frame->color_range = encoder->color_range;
        frame->colorspace = encoder->colorspace;
        check(ffmpeg::api().avcodec_send_frame(encoder.get(), frame.get()), "avcodec_send_frame");
        writePackets(encoder.get(), output.get(), stream);
    }
    // A null frame tells the encoder that no more input comes, so it releases the pictures it held
    // back for B-frames.
    check(ffmpeg::api().avcodec_send_frame(encoder.get(), nullptr), "avcodec_send_frame");
    writePackets(encoder.get(), output.get(), stream);
    check(ffmpeg::api().av_write_trailer(output.get()), "av_write_trailer");
}

// For n = 37 and width 64, the left half is 5·16+8 = 88 and the right half 2·12+8 = 32. Numbers
// from 0 to 335 fit; at 336 the right level would be 260, which a byte cannot hold.
RGBA8 numberedPixel(int n, int x, int /*y*/, int width) {
    const int level = x < width / 2 ? (n % 16) * 16 + 8 : (n / 16) * 12 + 8;
    const auto grey = static_cast<std::uint8_t>(level);
    return {grey, grey, grey, 255};
}

// Samples the middle of each half, far from the edge between them where compression blurs the
// levels, and reads green alone because the pattern is grey. Levels of 90 and 30 give 5 and 2,
// thus 2·16+5 = 37.
std::optional<int> shownNumber(const Image& frame) {
    const int y = frame.height() / 2;
    const RGBA8 left = frame.pixel(frame.width() / 4, y);
    const RGBA8 right = frame.pixel(frame.width() * 3 / 4, y);
    const int low = static_cast<int>(std::lround((left.g - 8) / 16.0));
    const int high = static_cast<int>(std::lround((right.g - 8) / 12.0));
    // Rounding picks the nearest level, and this refuses a grey too far from it: a left level of
    // 95 rounds to 5, whose grey is 88, and 7 away is too much.
    if (low < 0 || low > 15 || high < 0 || std::abs(left.g - (low * 16 + 8)) > 6 ||
        std::abs(right.g - (high * 12 + 8)) > 6) {
        return std::nullopt;
    }
    return high * 16 + low;
}

RecordingOptions numberedRecording() {
    RecordingOptions options;
    // The 64 repeats the default width of RecordingOptions. A test that changes the width must
    // replace this function as well, or the halves no longer meet in the middle where shownNumber
    // expects them.
    options.pixel = [](int n, int x, int y) { return numberedPixel(n, x, y, 64); };
    return options;
}

}  // namespace kelto::testing
