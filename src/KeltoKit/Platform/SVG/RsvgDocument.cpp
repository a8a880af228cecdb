#include "KeltoKit/Platform/SVG/RsvgDocument.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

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

// A start tag's attribute: its name, its value between the quotes, and
// where the whole attribute lies in the text.
struct Attribute {
    std::string_view name;
    std::string_view value;
    std::size_t start = 0;
    std::size_t end = 0;
};

struct StartTag {
    std::string_view name;
    std::vector<Attribute> attributes;
    bool closed = false;    // ends in "/>"
    std::size_t after = 0;  // just past its '>'
};

// The start tag at `at` (its '<'); absent when it does not read as one.
std::optional<StartTag> startTag(std::string_view text, std::size_t at) {
    StartTag tag;
    std::size_t i = at + 1;
    const std::size_t nameEnd = text.find_first_of(" \t\r\n/>", i);
    if (nameEnd == std::string_view::npos || nameEnd == i) {
        return std::nullopt;
    }
    tag.name = text.substr(i, nameEnd - i);
    i = nameEnd;
    for (;;) {
        i = text.find_first_not_of(space, i);
        if (i == std::string_view::npos) {
            return std::nullopt;
        }
        if (text[i] == '>') {
            tag.after = i + 1;
            return tag;
        }
        if (text.substr(i, 2) == "/>") {
            tag.closed = true;
            tag.after = i + 2;
            return tag;
        }
        const std::size_t equals = text.find('=', i);
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view name = text.substr(i, equals - i);
        name = name.substr(0, name.find_last_not_of(space) + 1);
        const std::size_t open = text.find_first_not_of(space, equals + 1);
        if (open == std::string_view::npos || (text[open] != '"' && text[open] != '\'')) {
            return std::nullopt;
        }
        const std::size_t close = text.find(text[open], open + 1);
        if (close == std::string_view::npos || name.empty() ||
            name.find_first_of(" \t\r\n<>") != std::string_view::npos) {
            return std::nullopt;
        }
        tag.attributes.push_back(
            Attribute{name, text.substr(open + 1, close - open - 1), i, close + 1});
        i = close + 1;
    }
}

const Attribute* attributeNamed(const StartTag& tag, std::string_view name) {
    for (const Attribute& attribute : tag.attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

// What a property is set to on the element, by its style attribute before
// its presentation attribute; absent when it is not set there.
std::optional<std::string_view> propertyOf(const StartTag& tag, std::string_view property) {
    if (const Attribute* style = attributeNamed(tag, "style")) {
        std::optional<std::string_view> found;
        std::string_view rest = style->value;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find(';'), rest.size());
            const std::string_view declaration = rest.substr(0, end);
            const std::size_t colon = declaration.find(':');
            if (colon != std::string_view::npos) {
                std::string_view name = declaration.substr(0, colon);
                name.remove_prefix(std::min(name.find_first_not_of(space), name.size()));
                name = name.substr(0, name.find_last_not_of(space) + 1);
                if (name == property) {
                    found = declaration.substr(colon + 1);
                }
            }
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        if (found) {
            return found;
        }
    }
    if (const Attribute* attribute = attributeNamed(tag, property)) {
        return attribute->value;
    }
    return std::nullopt;
}

// The number an opacity gives, clamped; absent when it is not a plain one.
std::optional<double> opacityNumber(std::string_view value) {
    const std::size_t first = value.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string text(value.substr(first, value.find_last_not_of(space) + 1 - first));
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(number)) {
        return std::nullopt;
    }
    return std::clamp(number, 0.0, 1.0);
}

enum class Paint { none, painted, unknown };

// A paint as an element sets it over what it inherits.
Paint paintOf(const StartTag& tag, std::string_view property, Paint inherited) {
    const std::optional<std::string_view> value = propertyOf(tag, property);
    if (!value) {
        return inherited;
    }
    std::string folded;
    for (const char c : *value) {
        if (c == '&') {
            return Paint::unknown;  // an entity this reading does not expand
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    if (folded.empty()) {
        return Paint::unknown;
    }
    if (folded == "inherit") {
        return inherited;
    }
    return folded == "none" ? Paint::none : Paint::painted;
}

// Every name written after a '#': any id a reference may name, and more.
std::set<std::string_view> namedAfterHash(std::string_view text) {
    std::set<std::string_view> names;
    for (std::size_t at = text.find('#'); at != std::string_view::npos;
         at = text.find('#', at + 1)) {
        const std::size_t end =
            std::min(text.find_first_of(" \t\r\n\"'();,<>", at + 1), text.size());
        names.insert(text.substr(at + 1, end - at - 1));
    }
    return names;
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

std::optional<std::vector<std::uint8_t>> withOpacitiesInPaint(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const std::string_view unfollowed :
         {std::string_view("\0", 1), std::string_view("<style"), std::string_view("stylesheet"),
          std::string_view("<!ENTITY"), std::string_view("<![CDATA["), std::string_view("marker"),
          std::string_view("include")}) {
        if (text.find(unfollowed) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    const std::set<std::string_view> referenced = namedAfterHash(text);
    struct Inherited {
        Paint fill = Paint::painted;
        Paint stroke = Paint::none;
        // A paint's opacity set on an ancestor, which the element's own
        // would replace.
        bool paintOpacity = false;
        // It or an ancestor may be drawn through a reference.
        bool referenced = false;
    };
    std::vector<Inherited> open{Inherited{}};
    // Where each change goes, and what replaces the text there.
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> edits;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<!--")) {
            const std::size_t end = text.find("-->", at + 4);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            at = end + 3;
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            const std::size_t end = text.find('>', at);
            // An internal subset may declare what this reading does not
            // follow.
            if (end == std::string_view::npos ||
                (rest.starts_with("<!DOCTYPE") &&
                 text.substr(at, end - at).find('[') != std::string_view::npos)) {
                return std::nullopt;
            }
            at = end + 1;
            continue;
        }
        if (rest.starts_with("</")) {
            if (open.size() < 2) {
                return std::nullopt;
            }
            open.pop_back();
            at += 2;
            continue;
        }
        const std::optional<StartTag> tag = startTag(text, at);
        if (!tag) {
            return std::nullopt;
        }
        at = tag->after;
        const Inherited& parent = open.back();
        Inherited inherited{paintOf(*tag, "fill", parent.fill),
                            paintOf(*tag, "stroke", parent.stroke), parent.paintOpacity,
                            parent.referenced};
        for (const char* id : {"id", "xml:id"}) {
            if (const Attribute* named = attributeNamed(*tag, id)) {
                inherited.referenced = inherited.referenced || referenced.contains(named->value);
            }
        }
        const bool paintOpacity =
            propertyOf(*tag, "fill-opacity") || propertyOf(*tag, "stroke-opacity");
        if (!tag->closed) {
            inherited.paintOpacity = inherited.paintOpacity || paintOpacity;
            open.push_back(inherited);
            continue;
        }
        static const std::set<std::string_view> shapes = {"path", "rect",     "circle", "ellipse",
                                                          "line", "polyline", "polygon"};
        const Attribute* opacity = attributeNamed(*tag, "opacity");
        const Attribute* style = attributeNamed(*tag, "style");
        if (opacity == nullptr || !shapes.contains(tag->name) || inherited.referenced ||
            inherited.paintOpacity ||
            (style != nullptr && style->value.find_first_of("&") != std::string_view::npos)) {
            continue;
        }
        bool alone = true;
        for (const char* effect : {"opacity", "filter", "mask", "clip-path", "mix-blend-mode"}) {
            alone = alone &&
                    (std::string_view(effect) == "opacity" ||
                     attributeNamed(*tag, effect) == nullptr) &&
                    (style == nullptr || style->value.find(effect) == std::string_view::npos);
        }
        const std::optional<double> amount = opacityNumber(opacity->value);
        if (!alone || !amount || *amount >= 1) {
            continue;
        }
        const bool line = tag->name == "line";
        const char* into = nullptr;
        if (!line && inherited.fill == Paint::painted && inherited.stroke == Paint::none) {
            into = "fill-opacity";
        } else if ((line || inherited.fill == Paint::none) && inherited.stroke == Paint::painted) {
            into = "stroke-opacity";
        }
        if (into == nullptr) {
            continue;
        }
        double own = 1;
        const Attribute* replaced = attributeNamed(*tag, into);
        if (replaced != nullptr) {
            const std::optional<double> given = opacityNumber(replaced->value);
            if (!given) {
                continue;
            }
            own = *given;
            edits.emplace_back(replaced->start, replaced->end, std::string());
        }
        edits.emplace_back(opacity->start, opacity->end,
                           std::string(into) + "=\"" + number(*amount * own) + "\"");
    }
    if (edits.empty() || open.size() != 1) {
        return std::nullopt;
    }
    std::sort(edits.begin(), edits.end());
    std::vector<std::uint8_t> result;
    result.reserve(bytes.size());
    std::size_t copied = 0;
    for (const auto& [start, end, replacement] : edits) {
        result.insert(result.end(), bytes.begin() + std::ptrdiff_t(copied),
                      bytes.begin() + std::ptrdiff_t(start));
        result.insert(result.end(), replacement.begin(), replacement.end());
        copied = end;
    }
    result.insert(result.end(), bytes.begin() + std::ptrdiff_t(copied), bytes.end());
    return result;
}

}  // namespace kelto::RsvgDocument
