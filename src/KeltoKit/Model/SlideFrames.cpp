/*
 * Produces the slide as it stands at one moment of a motion: with a scene's texts and screens put
 * in, with frame numbers in its paths, or with a time stamp on its recordings. Each step copies
 * the slide and changes the copy, so the input stays as it was and steps can be chained. Order
 * matters: a screen that a scene brings in gets its number or stamp only if the scene is applied
 * first. The visitors hold the knowledge of where paths are, shared by the test and the changes.
 */
#include "KeltoKit/Model/SlideFrames.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Video/RecordingMoment.hpp"

namespace kelto::SlideFrames {
namespace {

// Only the first element of an id counts, as everywhere an id is looked up.
SlideElement* firstElement(Slide& slide, const std::string& id) {
    // The pointer leads into `slide.elements` and is good only until that list changes.
    const auto found = std::ranges::find(slide.elements, id, &SlideElement::id);
    return found == slide.elements.end() ? nullptr : &*found;
}

void setText(Slide& slide, const std::string& key, const LocalizedText& text) {
    // The slide's own text names are tested first, so an element whose id is "headline" cannot be
    // reached from here. A key that matches nothing is ignored.
    if (key == "eyebrow") {
        slide.eyebrow = text;
    } else if (key == "headline") {
        slide.headline = text;
    } else if (key == "subhead") {
        slide.subhead = text;
    } else if (SlideElement* element = firstElement(slide, key)) {
        // A component shows the text as its title; one without a component record is left alone.
        if (element->kind != SlideElement::Kind::component) {
            element->text = text;
        } else if (element->component) {
            element->component->title = text;
        }
    }
}

void setScreen(Slide& slide, const std::string& key, const ScreenshotRef& screenshot) {
    // The key "device" means the slide's own device, even if an element has that id. A screen is
    // never given to a slide or element that has no device yet.
    if (key == "device") {
        if (slide.device) {
            slide.device->screenshot = screenshot;
        }
    } else if (SlideElement* element = firstElement(slide, key); element && element->device) {
        element->device->screenshot = screenshot;
    }
}

constexpr std::string_view framePlaceholder = "{frame}";

// Visits every path of the places named, for reading (a const slide) or for
// changing them in place.
template <typename Screenshot, typename Visit>
void visitScreenshot(Screenshot& screenshot, const Visit& visit) {
    // The source is either one path or a map of paths by target, and with a map every target's
    // path is visited.
    if (auto* path = std::get_if<ScreenshotRef::Path>(&screenshot.source)) {
        visit(*path);
    } else {
        for (auto& [key, value] : std::get<ScreenshotRef::ByTarget>(screenshot.source)) {
            visit(value);
        }
    }
}

template <typename AnySlide, typename Visit>
void visitDevices(AnySlide& slide, const Visit& visit) {
    if (slide.device) {
        visitScreenshot(slide.device->screenshot, visit);
    }
    for (auto& element : slide.elements) {
        if (element.device) {
            visitScreenshot(element.device->screenshot, visit);
        }
    }
}

// The four places a frame number goes: devices, element images and an image
// background.
template <typename AnySlide, typename Visit>
void visitFramePaths(AnySlide& slide, const Visit& visit) {
    visitDevices(slide, visit);
    for (auto& element : slide.elements) {
        if (element.image) {
            visit(*element.image);
        }
    }
    if (slide.background) {
        if (auto* image = std::get_if<Fill::Image>(&slide.background->value)) {
            visit(image->path);
        }
    }
}

std::string frameNumber(std::int64_t frame) {
    constexpr int minimumDigits = 4;
    // The sign goes before the padding, as "%04d" puts it.
    const bool negative = frame < 0;
    std::string digits = std::to_string(frame);
    if (negative) {
        digits.erase(0, 1);
    }
    // Pads to at least four digits and never cuts: 42 becomes "0042", 12345 stays as it is.
    if (digits.size() < minimumDigits) {
        digits.insert(0, minimumDigits - digits.size(), '0');
    }
    return negative ? "-" + digits : digits;
}

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that itself contained `from`
    // would not be replaced again and the loop still ends.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

bool usesFrames(const Slide& slide) {
    bool found = false;
    visitFramePaths(slide, [&](const std::string& path) {
        // The visit cannot stop early; once a placeholder is found, the remaining paths are only
        // passed over.
        found = found || path.find(framePlaceholder) != std::string::npos;
    });
    return found;
}

Slide atFrame(const Slide& slide, std::int64_t frame) {
    const std::string number = frameNumber(frame);
    Slide changed = slide;
    visitFramePaths(changed,
                    [&](std::string& path) { replaceAll(path, framePlaceholder, number); });
    return changed;
}

Slide atTime(const Slide& slide, double time) {
    const std::string stamp = std::string(RecordingMoment::timeMarker) + fixed(time, 4);
    Slide changed = slide;
    // Only device screenshots are stamped, not element images or the background. A path that
    // already carries the marker keeps its time, so a second call changes nothing there, and a
    // path that does not parse as a recording moment is left alone.
    visitDevices(changed, [&](std::string& path) {
        if (path.find(RecordingMoment::timeMarker) == std::string::npos &&
            RecordingMoment::parse(path)) {
            path += stamp;
        }
    });
    return changed;
}

Slide applying(const Slide& slide, const MotionScene& scene) {
    Slide changed = slide;
    // Absent texts or screens leave the slide's own in place, and so does each key that a scene
    // does not mention.
    if (scene.texts) {
        for (const auto& [key, text] : *scene.texts) {
            setText(changed, key, text);
        }
    }
    if (scene.screens) {
        for (const auto& [key, screenshot] : *scene.screens) {
            setScreen(changed, key, screenshot);
        }
    }
    return changed;
}

}  // namespace kelto::SlideFrames
