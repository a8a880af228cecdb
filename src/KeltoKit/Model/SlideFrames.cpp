#include "KeltoKit/Model/SlideFrames.hpp"

#include <algorithm>
#include <string>

namespace kelto::SlideFrames {
namespace {

// Only the first element of an id counts, as everywhere an id is looked up.
SlideElement* firstElement(Slide& slide, const std::string& id) {
    const auto found = std::ranges::find(slide.elements, id, &SlideElement::id);
    return found == slide.elements.end() ? nullptr : &*found;
}

void setText(Slide& slide, const std::string& key, const LocalizedText& text) {
    if (key == "eyebrow") {
        slide.eyebrow = text;
    } else if (key == "headline") {
        slide.headline = text;
    } else if (key == "subhead") {
        slide.subhead = text;
    } else if (SlideElement* element = firstElement(slide, key)) {
        if (element->kind != SlideElement::Kind::component) {
            element->text = text;
        } else if (element->component) {
            element->component->title = text;
        }
    }
}

void setScreen(Slide& slide, const std::string& key, const ScreenshotRef& screenshot) {
    if (key == "device") {
        if (slide.device) {
            slide.device->screenshot = screenshot;
        }
    } else if (SlideElement* element = firstElement(slide, key); element && element->device) {
        element->device->screenshot = screenshot;
    }
}

}  // namespace

Slide applying(const Slide& slide, const MotionScene& scene) {
    Slide changed = slide;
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
