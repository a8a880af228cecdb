#pragma once

#include <libheif/heif.h>

#include <stdexcept>
#include <string>

namespace kelto::testing {

// Releases what libheif hands out, for std::unique_ptr.
struct ReleaseHEIF {
    void operator()(heif_context* context) const { heif_context_free(context); }
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
    void operator()(heif_image* image) const { heif_image_release(image); }
    void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// Throws libheif's own message when a call failed.
inline void checkHEIF(heif_error error) {
    if (error.code != heif_error_Ok) {
        throw std::runtime_error(std::string("libheif: ") + error.message);
    }
}

}  // namespace kelto::testing
