#include "KeltoKit/Platform/Video/Mp4Writer.hpp"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <array>
#include <future>
#include <string>
#include <utility>

#include "KeltoKit/Platform/Video/FFmpeg.hpp"

namespace kelto {

Mp4Failure::Mp4Failure(Step step, std::string reason, std::optional<std::int64_t> frame)
    : std::runtime_error(reason.empty() ? std::string("MP4 writing failed") : reason),
      step_(step),
      reason_(std::move(reason)),
      frame_(frame) {}

namespace {

void check(int result, Mp4Failure::Step step) {
    if (result < 0) {
        throw Mp4Failure(step, ffmpeg::errorText(result));
    }
}

std::string text(std::int64_t value) {
    return std::to_string(value);
}

// BGRA of the given size to the stream's YUV, on as many threads as the
// encoder has, so that converting keeps pace with encoding (see
// State::encoding). Every thread converts rows of its own from the whole
// picture, so the count changes no pixel.
ffmpeg::ScaleContext makeScaler(int width, int height, const Mp4Settings& settings) {
    using Step = Mp4Failure::Step;
    ffmpeg::ScaleContext scaler(ffmpeg::api().sws_alloc_context());
    SwsContext* context = scaler.get();
    if (!context || ffmpeg::api().av_opt_set_int(context, "srcw", width, 0) < 0 ||
        ffmpeg::api().av_opt_set_int(context, "srch", height, 0) < 0 ||
        ffmpeg::api().av_opt_set_int(context, "src_format", AV_PIX_FMT_BGRA, 0) < 0 ||
        ffmpeg::api().av_opt_set_int(context, "dstw", settings.width, 0) < 0 ||
        ffmpeg::api().av_opt_set_int(context, "dsth", settings.height, 0) < 0 ||
        ffmpeg::api().av_opt_set_int(context, "dst_format", AV_PIX_FMT_YUV420P, 0) < 0 ||
        ffmpeg::api().av_opt_set_int(context, "sws_flags", SWS_BICUBIC, 0) < 0 ||
        ffmpeg::api().av_opt_set_int(context, "threads", std::max(1, settings.threadCount), 0) <
            0 ||
        ffmpeg::api().sws_init_context(context, nullptr, nullptr) < 0) {
        throw Mp4Failure(Step::conversion, "");
    }
    // The images are sRGB at full range; the stream is tagged BT.709 at
    // limited range, so the matrix must be BT.709 on both sides (swscale's
    // default, BT.601, shifts the colours).
    const int* bt709 = ffmpeg::api().sws_getCoefficients(SWS_CS_ITU709);
    if (ffmpeg::api().sws_setColorspaceDetails(context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) <
        0) {
        throw Mp4Failure(Step::conversion, "");
    }
    return scaler;
}

}  // namespace

struct Mp4Writer::State {
    Mp4Settings settings;
    ffmpeg::OutputContext output;
    ffmpeg::CodecContext encoder;
    AVStream* stream = nullptr;
    // Two pictures, reused in turn: one is converted while the encoder
    // takes the other. The encoder holds on to the buffers it still needs,
    // and av_frame_make_writable gives fresh ones only then.
    std::array<ffmpeg::Frame, 2> pictures;
    std::size_t nextPicture = 0;
    ffmpeg::Packet packet;
    // Made again only when the source size changes.
    ffmpeg::ScaleContext scaler;
    int scaledWidth = 0;
    int scaledHeight = 0;
    // The frame being encoded while the next one is converted: converting
    // took a fifth of the writer's time even on every thread, and the
    // encoder of a large picture, whose threads share each frame, leaves
    // most processors idle meanwhile. Declared last, so that it is
    // destroyed first: its destructor waits for the encoding, which uses
    // everything above.
    std::future<void> encoding;

    // Sends the picture to the encoder and its ready packets to the muxer;
    // a failure names the frame.
    void encode(AVFrame* picture, std::int64_t index) {
        try {
            check(ffmpeg::api().avcodec_send_frame(encoder.get(), picture),
                  Mp4Failure::Step::frame);
            drain(Mp4Failure::Step::frame);
        } catch (const Mp4Failure& failure) {
            throw Mp4Failure(Mp4Failure::Step::frame, failure.reason(), index);
        }
    }

    // Waits for the frame being encoded; throws its failure.
    void encoded() {
        if (encoding.valid()) {
            encoding.get();
        }
    }

    // Hands every packet the encoder has ready to the muxer.
    void drain(Mp4Failure::Step step) {
        while (true) {
            const int received = ffmpeg::api().avcodec_receive_packet(encoder.get(), packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return;
            }
            check(received, step);
            if (packet->duration == 0) {
                packet->duration = 1;
            }
            ffmpeg::api().av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes the packet's reference, success or not.
            check(ffmpeg::api().av_interleaved_write_frame(output.get(), packet.get()), step);
        }
    }
};

Mp4Writer::Mp4Writer(const std::filesystem::path& path, const Mp4Settings& settings)
    : state_(std::make_unique<State>()) {
    ffmpeg::silenceLogging();
    State& state = *state_;
    state.settings = settings;
    using Step = Mp4Failure::Step;

    const AVCodec* codec = ffmpeg::api().avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        throw Mp4Failure(Step::unsupported, "no H.264 encoder");
    }
    // "file:" keeps a colon in the name from reading as a protocol.
    const std::string url = "file:" + path.string();
    AVFormatContext* allocated = nullptr;
    check(ffmpeg::api().avformat_alloc_output_context2(&allocated, nullptr, "mp4", url.c_str()),
          Step::start);
    state.output.reset(allocated);
    // Obeyed by the reopening of the file when the trailer moves the movie
    // header to the front, too.
    check(ffmpeg::api().av_opt_set(state.output.get(), "protocol_whitelist", "file", 0),
          Step::start);

    state.encoder = ffmpeg::makeCodecContext(codec);
    AVCodecContext& encoder = *state.encoder;
    encoder.width = settings.width;
    encoder.height = settings.height;
    encoder.pix_fmt = AV_PIX_FMT_YUV420P;
    encoder.time_base = AVRational{1, settings.fps};
    encoder.framerate = AVRational{settings.fps, 1};
    encoder.gop_size = settings.fps;
    encoder.bit_rate = settings.bitRate;
    encoder.thread_count = settings.threadCount;
    encoder.thread_type = settings.slicedThreads ? FF_THREAD_SLICE : FF_THREAD_FRAME;
    encoder.color_primaries = AVCOL_PRI_BT709;
    encoder.color_trc = AVCOL_TRC_BT709;
    encoder.colorspace = AVCOL_SPC_BT709;
    encoder.color_range = AVCOL_RANGE_MPEG;
    if ((state.output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // veryfast keeps CABAC and B-frames; no level, so that x264 picks the
    // one the size and rate need.
    ffmpeg::Dictionary codecOptions;
    codecOptions.set("profile", "high");
    codecOptions.set("preset", "veryfast");
    check(ffmpeg::api().avcodec_open2(state.encoder.get(), codec, codecOptions.address()),
          Step::unsupported);

    state.stream = ffmpeg::api().avformat_new_stream(state.output.get(), nullptr);
    if (state.stream == nullptr) {
        throw Mp4Failure(Step::start, "");
    }
    state.stream->time_base = encoder.time_base;
    state.stream->avg_frame_rate = encoder.framerate;
    check(
        ffmpeg::api().avcodec_parameters_from_context(state.stream->codecpar, state.encoder.get()),
        Step::start);

    ffmpeg::Dictionary ioOptions;
    ioOptions.set("protocol_whitelist", "file");
    check(ffmpeg::api().avio_open2(&state.output->pb, url.c_str(), AVIO_FLAG_WRITE,
                                   &state.output->interrupt_callback, ioOptions.address()),
          Step::start);
    ffmpeg::Dictionary muxerOptions;
    muxerOptions.set("movflags", "+faststart");
    muxerOptions.set("video_track_timescale", text(settings.fps).c_str());
    check(ffmpeg::api().avformat_write_header(state.output.get(), muxerOptions.address()),
          Step::start);

    state.packet = ffmpeg::makePacket();
    for (ffmpeg::Frame& picture : state.pictures) {
        picture = ffmpeg::makeFrame();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = settings.width;
        picture->height = settings.height;
        if (ffmpeg::api().av_frame_get_buffer(picture.get(), 0) < 0) {
            picture.reset();
        }
    }
}

Mp4Writer::~Mp4Writer() = default;

void Mp4Writer::append(const Image& image, std::int64_t index) {
    using Step = Mp4Failure::Step;
    State& state = *state_;
    // The picture's last frame was encoded before the one being encoded
    // now was handed over, so the encoder is done with it.
    AVFrame* const picture = state.pictures[state.nextPicture].get();
    if (picture == nullptr) {
        throw Mp4Failure(Step::noBuffers, "");
    }
    check(ffmpeg::api().av_frame_make_writable(picture), Step::outOfBuffers);
    if (image.format() != PixelFormat::argb32) {
        throw Mp4Failure(Step::conversion, "");
    }

    const Mp4Settings& settings = state.settings;
    if (!state.scaler || state.scaledWidth != image.width() ||
        state.scaledHeight != image.height()) {
        state.scaler.reset();
        state.scaler = makeScaler(image.width(), image.height(), settings);
        state.scaledWidth = image.width();
        state.scaledHeight = image.height();
    }
    // The image's rows as they stand: B, G, R, A in memory, with the padded
    // stride and the slack after the last row that swscale reads into. The
    // frame borrows them; its buffer frees nothing.
    ffmpeg::Frame source = ffmpeg::makeFrame();
    source->format = AV_PIX_FMT_BGRA;
    source->width = image.width();
    source->height = image.height();
    source->data[0] = const_cast<std::uint8_t*>(image.row(0));
    source->linesize[0] = static_cast<int>(image.stride());
    source->buf[0] = ffmpeg::api().av_buffer_create(
        source->data[0], static_cast<std::size_t>(image.byteCost()), [](void*, std::uint8_t*) {},
        nullptr, AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0] ||
        ffmpeg::api().sws_scale_frame(state.scaler.get(), picture, source.get()) < 0) {
        throw Mp4Failure(Step::conversion, "");
    }

    picture->pts = index;
    picture->color_primaries = AVCOL_PRI_BT709;
    picture->color_trc = AVCOL_TRC_BT709;
    picture->colorspace = AVCOL_SPC_BT709;
    picture->color_range = AVCOL_RANGE_MPEG;
    state.encoded();
    state.encoding =
        std::async(std::launch::async, [&state, picture, index] { state.encode(picture, index); });
    state.nextPicture = (state.nextPicture + 1) % state.pictures.size();
}

void Mp4Writer::finish() {
    using Step = Mp4Failure::Step;
    State& state = *state_;
    state.encoded();
    check(ffmpeg::api().avcodec_send_frame(state.encoder.get(), nullptr), Step::finish);
    state.drain(Step::finish);
    check(ffmpeg::api().av_write_trailer(state.output.get()), Step::finish);
    check(ffmpeg::api().avio_closep(&state.output->pb), Step::finish);
}

}  // namespace kelto
