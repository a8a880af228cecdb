#include "KeltoKit/Render/Text/CopyReview.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {
namespace {

void removePictures(std::vector<SlideElement>& elements) {
    std::erase_if(elements, [](const SlideElement& element) {
        return element.kind == SlideElement::Kind::image ||
               element.kind == SlideElement::Kind::device;
    });
}

// The text for the locale, on one line and without markup; nothing when it
// resolves to an empty text (judged before the markup goes).
std::optional<std::string> prepared(const std::optional<LocalizedText>& text,
                                    const std::string& locale) {
    if (!text) {
        return std::nullopt;
    }
    const std::optional<std::string> resolved = text->resolve(locale);
    if (!resolved || resolved->empty()) {
        return std::nullopt;
    }
    std::string plain = TextLayout::plain(*resolved);
    std::ranges::replace(plain, '\n', ' ');
    // The outline is printed to terminals: a control character in the copy
    // must not act there or start a line of its own.
    return inertText(plain);
}

}  // namespace

Project wordsOnly(const Project& project) {
    Project words = project;
    for (Slide& slide : words.slides) {
        slide.device.reset();
        removePictures(slide.elements);
    }
    for (Spread& spread : words.spreads) {
        removePictures(spread.elements);
    }
    return words;
}

std::string storyOutline(const Project& project, const std::string& locale) {
    std::string outline;
    for (std::size_t index = 0; index < project.slides.size(); ++index) {
        const Slide& slide = project.slides[index];
        if (index > 0) {
            outline += '\n';
        }
        outline += std::to_string(index + 1) + ". ";
        if (const auto eyebrow = prepared(slide.eyebrow, locale)) {
            outline += Unicode::uppercased(*eyebrow) + " \u2014 ";
        }
        outline += prepared(slide.headline, locale).value_or("(no headline)");
        if (const auto subhead = prepared(slide.subhead, locale)) {
            outline += " / " + *subhead;
        }
    }
    return outline;
}

}  // namespace kelto
