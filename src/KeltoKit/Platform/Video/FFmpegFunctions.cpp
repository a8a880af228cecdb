/*
 * Opens FFmpeg's four libraries at run time and fills a table of function pointers that the rest
 * of the code calls through. The first call of api() runs load(), which has a Loader open each
 * library and look up each function by name. Problems are not thrown on the way: the Loader keeps
 * the first one, and it travels beside the table in Loaded. api() then either throws that reason
 * or returns the table, so no caller gets a table with a lookup known to have failed. Both
 * outcomes last until the process ends.
 */
#include "KeltoKit/Platform/Video/FFmpegFunctions.hpp"

#include <dlfcn.h>

#include <optional>
#include <string>
#include <utility>

#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto::ffmpeg {
namespace {

// Two steps are needed because # does not expand its argument: the outer macro expands the version
// first. With a major version of 58 the name becomes "libavutil.so.58"; in one step it would end
// in the text LIBAVUTIL_VERSION_MAJOR.
#define KELTO_STRINGIFY_(x) #x
#define KELTO_STRINGIFY(x) KELTO_STRINGIFY_(x)

// The sonames of the libraries the headers were built against, so that a
// library of another major version, whose structures differ, is never taken.
constexpr const char* avutilName = "libavutil.so." KELTO_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* avcodecName = "libavcodec.so." KELTO_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* avformatName = "libavformat.so." KELTO_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* swscaleName = "libswscale.so." KELTO_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);

#undef KELTO_STRINGIFY
#undef KELTO_STRINGIFY_

// Collects pointers and remembers what went wrong, so that load() can run straight through without
// checking each step. A failed open gives a null handle, which find() accepts.
class Loader {
public:
    // Never closed: objects FFmpeg made stay in use until the process ends.
    void* open(const char* name) {
        // RTLD_NOW resolves the library's own symbols here, so an incomplete installation fails at
        // this point, with a message, rather than in the middle of a later call. RTLD_LOCAL keeps
        // its symbols from serving libraries loaded afterwards; the functions are reached through
        // the handle alone.
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // dlerror() describes the latest failure and clears it, so it has to be read before
            // any other dl call.
            fail(std::string("FFmpeg's library ") + name + " cannot be loaded (" + dlerror() +
                 "). Install FFmpeg's libraries (scripts/setup does) and try again.");
        }
        return handle;
    }

    // The pointer type is deduced from the member passed in, which takes it from FFmpeg's header,
    // so the cast always matches the declaration. The name is plain text that the compiler cannot
    // compare with the member: a mismatched pair would compile and call the wrong function.
    template <typename Function>
    void find(Function& function, void* library, const char* libraryName, const char* name) {
        // The failed open has already been recorded, and dlsym on a null handle could search the
        // whole program instead of the library.
        if (library == nullptr) {
            return;
        }
        function = reinterpret_cast<Function>(dlsym(library, name));
        if (function == nullptr) {
            fail(std::string("FFmpeg's library ") + libraryName + " has no function " + name +
                 ". Install the FFmpeg libraries Kelto was built with and try again.");
        }
    }

    const std::optional<std::string>& failure() const { return failure_; }

private:
    // Keeps the first reason only. Later ones often follow from it: without libavutil, for
    // instance, the libraries that depend on it fail to open too.
    void fail(std::string reason) {
        if (!failure_) {
            failure_ = std::move(reason);
        }
    }

    std::optional<std::string> failure_;
};

// The table and its verdict travel together: the pointers may be used only when failure is empty.
struct Loaded {
    Functions functions;
    std::optional<std::string> failure;
};

// Returns a failure instead of throwing it, because an exception would leave the static in api()
// uninitialised and the next call would load everything again.
Loaded load() {
    Loader loader;
    Functions functions;
    // libavutil comes first, as the other three depend on it; when it is missing, the message
    // names it rather than a library that needs it.
    void* avutil = loader.open(avutilName);
    void* avcodec = loader.open(avcodecName);
    void* avformat = loader.open(avformatName);
    void* swscale = loader.open(swscaleName);
    // Every member of Functions needs a line here. One left out would stay null with no failure
    // recorded, and calling it would crash.
    loader.find(functions.av_buffer_create, avutil, avutilName, "av_buffer_create");
    loader.find(functions.av_compare_ts, avutil, avutilName, "av_compare_ts");
    loader.find(functions.av_dict_free, avutil, avutilName, "av_dict_free");
    loader.find(functions.av_dict_set, avutil, avutilName, "av_dict_set");
    loader.find(functions.av_display_matrix_flip, avutil, avutilName, "av_display_matrix_flip");
    loader.find(functions.av_display_rotation_get, avutil, avutilName, "av_display_rotation_get");
    loader.find(functions.av_display_rotation_set, avutil, avutilName, "av_display_rotation_set");
    loader.find(functions.av_find_best_stream, avformat, avformatName, "av_find_best_stream");
    loader.find(functions.av_find_input_format, avformat, avformatName, "av_find_input_format");
    loader.find(functions.av_frame_alloc, avutil, avutilName, "av_frame_alloc");
    loader.find(functions.av_frame_free, avutil, avutilName, "av_frame_free");
    loader.find(functions.av_frame_get_buffer, avutil, avutilName, "av_frame_get_buffer");
    loader.find(functions.av_frame_make_writable, avutil, avutilName, "av_frame_make_writable");
    loader.find(functions.av_get_pix_fmt_name, avutil, avutilName, "av_get_pix_fmt_name");
    loader.find(functions.av_interleaved_write_frame, avformat, avformatName,
                "av_interleaved_write_frame");
    loader.find(functions.av_log_set_level, avutil, avutilName, "av_log_set_level");
    loader.find(functions.av_opt_set, avutil, avutilName, "av_opt_set");
    loader.find(functions.av_opt_set_int, avutil, avutilName, "av_opt_set_int");
    loader.find(functions.av_packet_alloc, avcodec, avcodecName, "av_packet_alloc");
    loader.find(functions.av_packet_free, avcodec, avcodecName, "av_packet_free");
    loader.find(functions.av_packet_rescale_ts, avcodec, avcodecName, "av_packet_rescale_ts");
    loader.find(functions.av_packet_unref, avcodec, avcodecName, "av_packet_unref");
    loader.find(functions.av_pix_fmt_desc_get, avutil, avutilName, "av_pix_fmt_desc_get");
    loader.find(functions.av_read_frame, avformat, avformatName, "av_read_frame");
    loader.find(functions.av_rescale_q_rnd, avutil, avutilName, "av_rescale_q_rnd");
    loader.find(functions.av_seek_frame, avformat, avformatName, "av_seek_frame");
    loader.find(functions.av_stream_get_side_data, avformat, avformatName,
                "av_stream_get_side_data");
    loader.find(functions.av_stream_new_side_data, avformat, avformatName,
                "av_stream_new_side_data");
    loader.find(functions.av_strerror, avutil, avutilName, "av_strerror");
    loader.find(functions.av_write_trailer, avformat, avformatName, "av_write_trailer");
    loader.find(functions.avcodec_alloc_context3, avcodec, avcodecName, "avcodec_alloc_context3");
    loader.find(functions.avcodec_find_encoder_by_name, avcodec, avcodecName,
                "avcodec_find_encoder_by_name");
    loader.find(functions.avcodec_flush_buffers, avcodec, avcodecName, "avcodec_flush_buffers");
    loader.find(functions.avcodec_free_context, avcodec, avcodecName, "avcodec_free_context");
    loader.find(functions.avcodec_get_name, avcodec, avcodecName, "avcodec_get_name");
    loader.find(functions.avcodec_open2, avcodec, avcodecName, "avcodec_open2");
    loader.find(functions.avcodec_parameters_from_context, avcodec, avcodecName,
                "avcodec_parameters_from_context");
    loader.find(functions.avcodec_parameters_to_context, avcodec, avcodecName,
                "avcodec_parameters_to_context");
    loader.find(functions.avcodec_receive_frame, avcodec, avcodecName, "avcodec_receive_frame");
    loader.find(functions.avcodec_receive_packet, avcodec, avcodecName, "avcodec_receive_packet");
    loader.find(functions.avcodec_send_frame, avcodec, avcodecName, "avcodec_send_frame");
    loader.find(functions.avcodec_send_packet, avcodec, avcodecName, "avcodec_send_packet");
    loader.find(functions.avformat_alloc_output_context2, avformat, avformatName,
                "avformat_alloc_output_context2");
    loader.find(functions.avformat_close_input, avformat, avformatName, "avformat_close_input");
    loader.find(functions.avformat_find_stream_info, avformat, avformatName,
                "avformat_find_stream_info");
    loader.find(functions.avformat_free_context, avformat, avformatName, "avformat_free_context");
    loader.find(functions.avformat_index_get_entry_from_timestamp, avformat, avformatName,
                "avformat_index_get_entry_from_timestamp");
    loader.find(functions.avformat_new_stream, avformat, avformatName, "avformat_new_stream");
    loader.find(functions.avformat_open_input, avformat, avformatName, "avformat_open_input");
    loader.find(functions.avformat_write_header, avformat, avformatName, "avformat_write_header");
    loader.find(functions.avio_closep, avformat, avformatName, "avio_closep");
    loader.find(functions.avio_open, avformat, avformatName, "avio_open");
    loader.find(functions.avio_open2, avformat, avformatName, "avio_open2");
    loader.find(functions.sws_alloc_context, swscale, swscaleName, "sws_alloc_context");
    loader.find(functions.sws_init_context, swscale, swscaleName, "sws_init_context");
    loader.find(functions.sws_scale, swscale, swscaleName, "sws_scale");
    loader.find(functions.sws_scale_frame, swscale, swscaleName, "sws_scale_frame");
    loader.find(functions.sws_freeContext, swscale, swscaleName, "sws_freeContext");
    loader.find(functions.sws_getCoefficients, swscale, swscaleName, "sws_getCoefficients");
    loader.find(functions.sws_setColorspaceDetails, swscale, swscaleName,
                "sws_setColorspaceDetails");
    loader.find(functions.sws_getContext, swscale, swscaleName, "sws_getContext");
    // After a failure some pointers may still be null, so the reason goes along with the table.
    return {functions, loader.failure()};
}

}  // namespace

const Functions& api() {
    // Initialised once, even when several threads arrive together: the others wait for the first
    // to finish loading. Later calls only test the stored failure.
    static const Loaded loaded = load();
    if (loaded.failure) {
        // Thrown anew on each call from the stored text; installing the libraries helps only once
        // the program is restarted.
        throw KeltoError::io(*loaded.failure);
    }
    return loaded.functions;
}

}  // namespace kelto::ffmpeg
