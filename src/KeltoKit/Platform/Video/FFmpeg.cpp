/*
 * Turns failed FFmpeg allocations into std::bad_alloc, so the handles returned here are never
 * null; the calls go through api(), which can itself throw.
 */
#include "KeltoKit/Platform/Video/FFmpeg.hpp"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>
#include <new>

namespace kelto::ffmpeg {

void Dictionary::set(const char* key, const char* value) {
    if (api().av_dict_set(&dictionary_, key, value, 0) < 0) {
        throw std::bad_alloc();
    }
}

Frame makeFrame() {
    Frame frame(api().av_frame_alloc());
    if (!frame) {
        throw std::bad_alloc();
    }
    return frame;
}

Packet makePacket() {
    Packet packet(api().av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    return packet;
}

CodecContext makeCodecContext(const AVCodec* codec) {
    CodecContext context(api().avcodec_alloc_context3(codec));
    if (!context) {
        throw std::bad_alloc();
    }
    return context;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // An unknown code still gets a generic text, so the result is not checked.
    api().av_strerror(code, text, sizeof text);
    return text;
}

void silenceLogging() {
    static std::once_flag once;
    // If api() throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] { api().av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace kelto::ffmpeg
