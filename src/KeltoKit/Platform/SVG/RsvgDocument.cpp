#include "KeltoKit/Platform/SVG/RsvgDocument.hpp"

#include <gio/gio.h>

#include <cmath>

#include "KeltoKit/Platform/GLibHandles.hpp"

namespace kelto::RsvgDocument {
namespace {

bool isUsableSize(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

}  // namespace

Handle open(std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    Handle handle(rsvg_handle_new_with_flags(RSVG_HANDLE_FLAGS_NONE));
    if (!path.empty()) {
        const GObjectPtr<GFile> base(g_file_new_for_path(path.c_str()));
        rsvg_handle_set_base_gfile(handle.get(), base.get());
    }
    rsvg_handle_set_dpi(handle.get(), 72);
    const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
        bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
    GLibError error;
    if (!rsvg_handle_read_stream_sync(handle.get(), stream.get(), nullptr, error.out())) {
        return nullptr;
    }
    return handle;
}

std::optional<Box> size(RsvgHandle* handle) {
    double width = 0;
    double height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) &&
        isUsableSize(width, height)) {
        return Box{0, 0, width, height};
    }
    gboolean hasWidth = FALSE;
    gboolean hasHeight = FALSE;
    gboolean hasViewBox = FALSE;
    RsvgLength widthLength{};
    RsvgLength heightLength{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &widthLength, &hasHeight, &heightLength,
                                         &hasViewBox, &viewBox);
    if (hasViewBox && isUsableSize(viewBox.width, viewBox.height)) {
        return Box{0, 0, viewBox.width, viewBox.height};
    }
    return std::nullopt;
}

std::optional<Box> inkBounds(RsvgHandle* handle, double width, double height) {
    const RsvgRectangle viewport{0, 0, width, height};
    RsvgRectangle ink{};
    RsvgRectangle logical{};
    GLibError error;
    if (!rsvg_handle_get_geometry_for_layer(handle, nullptr, &viewport, &ink, &logical,
                                            error.out()) ||
        !isUsableSize(ink.width, ink.height) || !std::isfinite(ink.x) || !std::isfinite(ink.y)) {
        return std::nullopt;
    }
    return Box{ink.x, ink.y, ink.width, ink.height};
}

bool render(RsvgHandle* handle, cairo_t* context, double width, double height) {
    const RsvgRectangle viewport{0, 0, width, height};
    GLibError error;
    return rsvg_handle_render_document(handle, context, &viewport, error.out());
}

}  // namespace kelto::RsvgDocument
