#include "KeltoKit/Platform/SVG/RsvgDocument.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "KeltoKit/Platform/GLibHandles.hpp"

namespace kelto::RsvgDocument {
namespace {

bool isUsableSize(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

constexpr std::string_view space = " \t\r\n";

// Where the first element starts, past the XML declaration, comments,
// processing instructions and the document type with its internal subset.
std::optional<std::size_t> rootStart(std::string_view text) {
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        at = text.find_first_not_of(space, at);
        if (at == std::string_view::npos || text[at] != '<') {
            return std::nullopt;
        }
        const std::string_view rest = text.substr(at);
        std::size_t end = std::string_view::npos;
        if (rest.starts_with("<?")) {
            end = text.find("?>", at + 2);
            end = end == std::string_view::npos ? end : end + 2;
        } else if (rest.starts_with("<!--")) {
            end = text.find("-->", at + 4);
            end = end == std::string_view::npos ? end : end + 3;
        } else if (rest.starts_with("<!")) {
            char quote = 0;
            int depth = 0;
            for (std::size_t i = at + 2; i < text.size(); ++i) {
                const char c = text[i];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth == 0) {
                    end = i + 1;
                    break;
                }
            }
        } else {
            return at;
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        at = end;
    }
}

bool isZero(std::string_view value) {
    const std::string text(value);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    return end != text.c_str() && number == 0;
}

// Whether the start tag at `at` places its element by a non-zero `x` or
// `y`, which the outermost viewport ignores and a nested one does not.
bool isPlaced(std::string_view text, std::size_t at) {
    std::size_t i = text.find_first_of(space, at);
    while (i != std::string_view::npos && i < text.size()) {
        i = text.find_first_not_of(space, i);
        if (i == std::string_view::npos || text[i] == '>' || text[i] == '/') {
            return false;
        }
        const std::size_t equals = text.find('=', i);
        if (equals == std::string_view::npos) {
            return false;
        }
        std::string_view name = text.substr(i, equals - i);
        name = name.substr(0, name.find_last_not_of(space) + 1);
        const std::size_t open = text.find_first_of("\"'", equals);
        if (open == std::string_view::npos) {
            return false;
        }
        const std::size_t close = text.find(text[open], open + 1);
        if (close == std::string_view::npos) {
            return false;
        }
        if ((name == "x" || name == "y") && !isZero(text.substr(open + 1, close - open - 1))) {
            return true;
        }
        i = close + 1;
    }
    return false;
}

bool selectsTheRoot(std::string_view text) {
    if (text.find(":root") != std::string_view::npos) {
        return true;
    }
    for (std::size_t at = text.find("<style"); at != std::string_view::npos;
         at = text.find("<style", at + 6)) {
        const std::size_t end = text.find("</style", at);
        if (text.substr(at + 6, end == std::string_view::npos ? end : end - at - 6).find("svg") !=
            std::string_view::npos) {
            return true;
        }
    }
    return false;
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
    if (text.find('\0') != std::string_view::npos || selectsTheRoot(text)) {
        return std::nullopt;
    }
    const std::optional<std::size_t> root = rootStart(text);
    if (!root || isPlaced(text, *root)) {
        return std::nullopt;
    }
    // The outer viewport shows the part; the inner one is the document's
    // own, so that its size in percent and its viewBox resolve as before.
    const std::string opening =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(part.width) +
        "\" height=\"" + number(part.height) + "\" viewBox=\"" + number(part.x) + " " +
        number(part.y) + " " + number(part.width) + " " + number(part.height) +
        "\" preserveAspectRatio=\"none\"><svg width=\"" + number(width) + "\" height=\"" +
        number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
        "\" preserveAspectRatio=\"none\">";
    constexpr std::string_view closing = "</svg></svg>";
    std::vector<std::uint8_t> nested;
    nested.reserve(bytes.size() + opening.size() + closing.size());
    nested.insert(nested.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(*root));
    nested.insert(nested.end(), opening.begin(), opening.end());
    nested.insert(nested.end(), bytes.begin() + std::ptrdiff_t(*root), bytes.end());
    nested.insert(nested.end(), closing.begin(), closing.end());
    return nested;
}

}  // namespace kelto::RsvgDocument
