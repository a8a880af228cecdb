/*
 * Wraps pixel memory in cairo image surfaces without copying it, so the pixels must stay in place
 * for as long as a surface uses them.
 */
#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"

namespace kelto {
namespace {

cairo_format_t cairoFormat(PixelFormat format, bool opaque) {
    // Alpha-only pixels stay A8 whatever the opaque flag says.
    if (format == PixelFormat::a8) {
        return CAIRO_FORMAT_A8;
    }
    return opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
}

}  // namespace

CairoSurface makeSurface(PixelBuffer& buffer, bool opaque) {
    // A failure shows in the surface's status, never as a null pointer.
    return CairoSurface(cairo_image_surface_create_for_data(
        buffer.data(), cairoFormat(buffer.format(), opaque), buffer.width(), buffer.height(),
        static_cast<int>(buffer.stride())));
}

CairoSurface makeSourceSurface(const Image& image) {
    // cairo reads source surfaces only; the cast never leads to a write.
    auto* pixels = const_cast<std::uint8_t*>(image.row(0));
    return CairoSurface(cairo_image_surface_create_for_data(
        pixels, cairoFormat(image.format(), image.isOpaque()), image.width(), image.height(),
        static_cast<int>(image.stride())));
}

}  // namespace kelto
