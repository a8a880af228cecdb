#include "KeltoKit/Platform/SVG/RsvgDocument.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "KeltoKit/Platform/GLibHandles.hpp"
#include "KeltoKit/Platform/SVG/SVGMarkup.hpp"

namespace kelto::RsvgDocument {
namespace {

bool isUsableSize(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

bool isZero(std::string_view value) {
    const std::string text(value);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    return end != text.c_str() && number == 0;
}

// Whether a rule of this selector could select one of the viewports the
// document is nested in, or select otherwise once its root stands inside
// them: by the type svg, by any element (`*`), by the root, by attributes,
// or by an element's place among others. Only type, class and id
// selectors joined by combinators are followed; anything else may.
bool mayReachTheViewports(std::string_view selector) {
    std::size_t at = 0;
    while (at < selector.size()) {
        const std::size_t end =
            std::min(selector.find_first_of(" \t\r\n,>+~", at), selector.size());
        const std::string_view compound = selector.substr(at, end - at);
        for (const char c : compound) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                               c == '#';
            if (!plain) {
                return true;
            }
        }
        if (SVGMarkup::lowered(compound.substr(0, compound.find_first_of(".#"))) == "svg") {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Whether the document reads the same as the innermost of two viewports of
// ours: its root an svg element that sets its own namespace, placed at the
// origin and neither moved nor given a property this reading does not
// know; no style sheet that could select the viewports or needs the root
// to be the root; no declaration that could give them attributes; no file
// drawn in that this reading does not see.
bool nestsUnchanged(const SVGMarkup::Document& document) {
    if (!document.whole || document.sheetInstruction || document.includes ||
        (document.declarations && !document.plainEntities)) {
        return false;
    }
    for (const std::string_view sheet : document.sheets) {
        const auto selectors = SVGMarkup::sheetSelectors(sheet);
        if (!selectors || std::any_of(selectors->begin(), selectors->end(), mayReachTheViewports)) {
            return false;
        }
    }
    const SVGMarkup::StartTag& root = document.root();
    const std::string_view name = root.name;
    const std::size_t colon = name.find(':');
    const std::string namespaceAttribute =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    if (SVGMarkup::localName(name) != "svg" || root.attribute(namespaceAttribute) == nullptr) {
        return false;
    }
    const SVGMarkup::Properties properties = root.properties();
    for (const char* placing : {"x", "y"}) {
        if (const auto value = properties[placing]; value && !isZero(*value)) {
            return false;
        }
    }
    if (properties["transform"]) {
        return false;
    }
    return std::none_of(properties.declarations().begin(), properties.declarations().end(),
                        [](const SVGMarkup::Declaration& declaration) {
                            const SVGMarkup::Role role = SVGMarkup::roleOf(declaration.name);
                            return role == SVGMarkup::Role::moves ||
                                   role == SVGMarkup::Role::unknown;
                        });
}

std::string number(double value) {
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, written.ptr);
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
    return render(handle, context, Box{0, 0, width, height});
}

bool render(RsvgHandle* handle, cairo_t* context, const Box& viewport) {
    const RsvgRectangle rectangle{viewport.x, viewport.y, viewport.width, viewport.height};
    GLibError error;
    return rsvg_handle_render_document(handle, context, &rectangle, error.out());
}

std::optional<std::vector<std::uint8_t>> nestedIn(std::span<const std::uint8_t> bytes,
                                                  const Box& part, double width, double height) {
    if (!isUsableSize(part.width, part.height) || !isUsableSize(width, height) ||
        !std::isfinite(part.x) || !std::isfinite(part.y)) {
        return std::nullopt;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A NUL in a text file means UTF-16 or UTF-32, where our ASCII would not read.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const SVGMarkup::Document document = SVGMarkup::document(text);
    if (!nestsUnchanged(document)) {
        return std::nullopt;
    }
    const std::size_t root = document.rootAt;
    // The outer viewport shows the part; the inner one is the document's
    // own, so that sizes in percent and its viewBox resolve as before.
    const std::string opening =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(part.width) +
        "\" height=\"" + number(part.height) + "\" viewBox=\"" + number(part.x) + " " +
        number(part.y) + " " + number(part.width) + " " + number(part.height) +
        "\" preserveAspectRatio=\"none\"><svg width=\"" + number(width) + "\" height=\"" +
        number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
        "\" preserveAspectRatio=\"none\">";
    constexpr std::string_view closing = "</svg></svg>";
    // Drawn whole, the root fills the viewport it is given whatever size it
    // gives itself, which only tells its viewBox when it has none. Nested,
    // that size would place it again inside the inner viewport, so it fills
    // that one instead: without a viewBox the size given is the size
    // measured, and with one the viewBox is fitted into the same viewport.
    const SVGMarkup::StartTag& tag = document.root();
    constexpr std::string_view filling = " width=\"100%\" height=\"100%\"";
    std::vector<std::uint8_t> nested;
    nested.reserve(bytes.size() + opening.size() + filling.size() + closing.size());
    const auto copy = [&](std::size_t from, std::size_t to) {
        nested.insert(nested.end(), bytes.begin() + std::ptrdiff_t(from),
                      bytes.begin() + std::ptrdiff_t(to));
    };
    copy(0, root);
    nested.insert(nested.end(), opening.begin(), opening.end());
    std::size_t at = root + 1 + tag.name.size();
    copy(root, at);
    nested.insert(nested.end(), filling.begin(), filling.end());
    for (const SVGMarkup::Attribute& attribute : tag.attributes) {
        if (attribute.name == "width" || attribute.name == "height") {
            copy(at, attribute.start);
            at = attribute.end;
        }
    }
    copy(at, bytes.size());
    nested.insert(nested.end(), closing.begin(), closing.end());
    return nested;
}

}  // namespace kelto::RsvgDocument
