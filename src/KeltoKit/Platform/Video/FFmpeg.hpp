#pragma once

#include <memory>
#include <string>
#include <utility>

#include "KeltoKit/Platform/Video/FFmpegFunctions.hpp"

// Owning handles for FFmpeg's objects, for the recording reader and the video
// writer. Only code inside Platform/ includes this header: the rest of the
// engine never sees FFmpeg.
namespace kelto::ffmpeg {

struct InputContextDelete {
    void operator()(AVFormatContext* context) const { api().avformat_close_input(&context); }
};
// A muxer's context: its file is closed first, as avformat_free_context
// leaves the I/O context alone.
struct OutputContextDelete {
    void operator()(AVFormatContext* context) const {
        if (context->pb != nullptr) {
            api().avio_closep(&context->pb);
        }
        api().avformat_free_context(context);
    }
};
struct CodecContextDelete {
    void operator()(AVCodecContext* context) const { api().avcodec_free_context(&context); }
};
struct FrameDelete {
    void operator()(AVFrame* frame) const { api().av_frame_free(&frame); }
};
struct PacketDelete {
    void operator()(AVPacket* packet) const { api().av_packet_free(&packet); }
};
struct ScaleContextDelete {
    void operator()(SwsContext* context) const { api().sws_freeContext(context); }
};

// A demuxer opened with avformat_open_input.
using InputContext = std::unique_ptr<AVFormatContext, InputContextDelete>;
// A muxer made with avformat_alloc_output_context2.
using OutputContext = std::unique_ptr<AVFormatContext, OutputContextDelete>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDelete>;
using Frame = std::unique_ptr<AVFrame, FrameDelete>;
using Packet = std::unique_ptr<AVPacket, PacketDelete>;
using ScaleContext = std::unique_ptr<SwsContext, ScaleContextDelete>;

// Options handed to an FFmpeg call, which takes them by address, consumes
// those it knows and leaves the rest.
class Dictionary {
public:
    Dictionary() = default;
    ~Dictionary() { api().av_dict_free(&dictionary_); }
    Dictionary(Dictionary&& other) noexcept
        : dictionary_(std::exchange(other.dictionary_, nullptr)) {}
    Dictionary& operator=(Dictionary&& other) noexcept {
        std::swap(dictionary_, other.dictionary_);
        return *this;
    }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // Throws std::bad_alloc when the entry cannot be stored.
    void set(const char* key, const char* value);

    AVDictionary** address() { return &dictionary_; }

private:
    AVDictionary* dictionary_ = nullptr;
};

// Each throws std::bad_alloc when FFmpeg cannot allocate the object.
Frame makeFrame();
Packet makePacket();
CodecContext makeCodecContext(const AVCodec* codec);

// FFmpeg's own words for an error code, such as "Invalid data found when
// processing input".
std::string errorText(int code);

// FFmpeg logs to stderr unless told not to, and the engine prints nothing of
// its own accord. Quiet from the first call on; cheap after it. Call before
// any other FFmpeg function.
void silenceLogging();

}  // namespace kelto::ffmpeg
