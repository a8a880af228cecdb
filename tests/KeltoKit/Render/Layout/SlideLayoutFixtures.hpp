/*
 * Gives layout tests a real layout engine whose handling of free elements is scripted by the test.
 * LayoutBench writes opaque PNGs into a temporary package and wraps the slide in a one-slide
 * project. It then runs either the engine's whole layout or the layoutSlide step over it. During a
 * run RecordingEngine keeps what it is asked and replies through its answer function. The free
 * functions at the end make slides and look up elements and findings in the results.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/Slide.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Text/FontRegistry.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutSteps.hpp"

#include "TestSupport/FakeTypesetter.hpp"
#include "TestSupport/TemporaryFolder.hpp"

// A layout engine over the monospace fake typesetter and the built-in frames,
// with a package folder of its own for captures and backgrounds.
namespace kelto::testing {

inline DeviceCatalog builtinCatalog() {
    return DeviceCatalog{.frames = BuiltinSpecs::fallbackFrames()};
}

// Records what a slide hands its free elements, and lays them out as the
// test says. For one thread only.
class RecordingEngine final : public SlideLayoutEngine {
public:
    using SlideLayoutEngine::SlideLayoutEngine;
    using Answer =
        std::function<std::optional<ElementLayout>(const SlideLayoutSteps::FreeElementRequest&)>;

    // The override is const, as the base method requires, so the record and the answer are
    // mutable. With no answer set the element is left out, and no finding is raised because the
    // sink is ignored.
    std::optional<ElementLayout> freeElement(const SlideLayoutSteps::FreeElementRequest& request,
                                             const IssueSink&) const override {
        requests.push_back(request);
        return answer ? answer(request) : std::nullopt;
    }

    // Grows with every call and is never cleared here, so a test that lays out twice on one bench
    // sees the requests of both runs, in call order.
    mutable std::vector<SlideLayoutSteps::FreeElementRequest> requests;
    mutable Answer answer;
};

// Members are built in the order they are declared: the fonts need the typesetter and the engine
// needs both, so the engine has to stay last.
struct LayoutBench {
    FakeTypesetter typesetter;
    FontRegistry fonts{typesetter};
    TemporaryFolder package;
    RecordingEngine engine{builtinCatalog(), typesetter, fonts};

    const std::filesystem::path& root() const { return package.path(); }

    // An opaque PNG of the given size at `relative` inside the package.
    void writeCapture(const std::string& relative, int width, int height) const {
        Canvas canvas = Images::opaqueContext(width, height);
        Images::write(std::move(canvas).finish(), root() / relative, ImageType::png());
    }

    ComposedSlide layout(const Slide& slide, const StoreTarget& target,
                         const std::string& locale = "en-US") const {
        return engine.layout(projectWith(slide), root(), slide, target, locale);
    }

    SlideLayoutSteps::SlideResult layoutSlide(
        const Slide& slide, const StoreTarget& target, const std::string& locale = "en-US",
        const std::optional<SlideLayoutSteps::Board>& board = std::nullopt) const {
        return SlideLayoutSteps::layoutSlide(engine, slide, projectWith(slide), root(), target,
                                             locale, board);
    }

    static Project projectWith(const Slide& slide) {
        Project project;
        project.appName = "Test";
        project.theme = Theme::kelto();
        project.slides = {slide};
        return project;
    }
};

// For layout steps called on their own, whose findings a test does not read.
inline const IssueSink ignoredFindings = [](Issue::Severity, const std::string&,
                                            const std::string&) {};

inline Slide headlineSlide(std::string headline, std::string id = "a") {
    Slide slide;
    slide.id = std::move(id);
    slide.headline = LocalizedText(std::move(headline));
    return slide;
}

// The pointer leads into the vector passed in and is null when no element has the id. Keep that
// vector alive and unchanged while using it; a temporary would leave the pointer dangling. If ids
// repeat, the first one wins.
inline const ElementLayout* findElement(const std::vector<ElementLayout>& elements,
                                        std::string_view id) {
    const auto found = std::ranges::find(elements, id, &ElementLayout::id);
    return found == elements.end() ? nullptr : &*found;
}

inline std::vector<std::string> codesOf(const std::vector<Issue>& issues) {
    std::vector<std::string> codes;
    for (const Issue& issue : issues) {
        codes.push_back(issue.code);
    }
    return codes;
}

inline int countOf(const std::vector<Issue>& issues, std::string_view code) {
    return static_cast<int>(std::ranges::count(issues, code, &Issue::code));
}

// Returns the first finding with the code, or null, under the same lifetime rule as findElement.
// Use countOf where repeats matter.
inline const Issue* findIssue(const std::vector<Issue>& issues, std::string_view code) {
    const auto found = std::ranges::find(issues, code, &Issue::code);
    return found == issues.end() ? nullptr : &*found;
}

}  // namespace kelto::testing
