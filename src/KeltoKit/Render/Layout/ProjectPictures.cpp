/*
 * Gathers the picture paths a project shows by walking its slides, creatives and spreads, first as
 * the project stands and then once for each look that can be applied. One walk object makes all
 * these passes, so its record of seen pairs drops repeats across looks as well as within one.
 * Backgrounds, text styles, devices and elements go through narrower steps that all end in
 * picture(), where results are recorded. Targets are narrowed on the way down, so a device is
 * resolved only for those that show it.
 */
#include "KeltoKit/Render/Layout/ProjectPictures.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

#include "KeltoKit/Devices/DeviceFrame.hpp"
#include "KeltoKit/Model/SlideFrames.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/FileName.hpp"

namespace kelto::ProjectPictures {
namespace {

namespace fs = std::filesystem;

class Walk {
public:
    explicit Walk(const fs::path& root) : root_(root) {}

    void project(const Project& project) {
        locales_ = &project.locales;
        std::vector<StoreTarget> targets;
        for (const std::string& id : project.targets) {
            // An id that names no target is dropped. If that leaves the list empty, elements still
            // count as shown, but devices add nothing, since their pictures are resolved per
            // target.
            if (auto target = StoreTarget::named(id)) {
                targets.push_back(std::move(*target));
            }
        }
        for (const Slide& slide : project.slides) {
            board(slide, project.theme, slide.id, targets);
        }
        for (const Creative& creative : project.creatives) {
            std::vector<StoreTarget> canvas;
            if (auto target = creative.target()) {
                canvas.push_back(std::move(*target));
            }
            board(creative.slide, project.theme, creative.id(), canvas);
            // A scene shows the screens it swaps in as the motion renderer
            // puts them in place.
            if (creative.motion && creative.motion->scenes) {
                for (const MotionScene& scene : *creative.motion->scenes) {
                    // A scene that changes no content would only repeat the board just walked. The
                    // others are walked under the same creative id, so only pictures not yet met
                    // are added.
                    if (scene.changesContent()) {
                        board(SlideFrames::applying(creative.slide, scene), project.theme,
                              creative.id(), canvas);
                    }
                }
            }
        }
        for (const Spread& spread : project.spreads) {
            // A spread's pictures have no owner of their own: with members a and b, its background
            // is listed twice, once under each.
            for (const std::string& member : spread.slides) {
                if (spread.background) {
                    fill(*spread.background, member);
                }
                for (const SlideElement& element : spread.elements) {
                    this->element(element, member, targets);
                }
            }
        }
    }

    // Moves the list out, so it can be called only on a walk that is finished with.
    std::vector<Shown> shown() && { return std::move(shown_); }

private:
    void board(const Slide& slide, const Theme& theme, const std::string& id,
               const std::vector<StoreTarget>& targets) {
        const Fill& themes = slide.inverted ? theme.invertedBackground : theme.background;
        fill(slide.background ? *slide.background : themes, id);
        for (const auto* styles :
             {&slide.textStyles, theme.textStyles ? &*theme.textStyles : nullptr}) {
            if (styles == nullptr) {
                continue;
            }
            for (const auto& [name, style] : *styles) {
                if (style.fill) {
                    fill(*style.fill, id);
                }
            }
        }
        if (slide.device) {
            // Only where the slide's layout on the target shows its device.
            std::vector<StoreTarget> showing;
            for (const StoreTarget& target : targets) {
                // The target's override wins over the slide's own archetype: a textOnly slide
                // whose override for one target names another archetype lists its device for that
                // target alone.
                Archetype archetype = slide.archetype;
                if (const auto found = slide.overrides.find(target.id);
                    found != slide.overrides.end() && found->second.archetype) {
                    archetype = *found->second.archetype;
                }
                if (archetype != Archetype::textOnly) {
                    showing.push_back(target);
                }
            }
            device(*slide.device, id, showing);
        }
        for (const SlideElement& element : slide.elements) {
            this->element(element, id, targets);
        }
    }

    // The screenshot of every target and locale the slide is laid out for,
    // and the user's own picture of the device where one frames it.
    void device(const DeviceSlot& slot, const std::string& id,
                const std::vector<StoreTarget>& targets) {
        for (const StoreTarget& target : targets) {
            if (const std::optional<std::string> frame = slot.look(target.platform).frame;
                frame && DeviceFrame::isCustomPath(*frame)) {
                picture((root_ / *frame).string(), id);
            }
            for (const std::string& locale : *locales_) {
                // One that can't name a folder picks no capture (layout
                // refuses it, lint names it), and never one outside.
                if (!FileName::isSafeComponent(locale)) {
                    continue;
                }
                // Two targets and three locales resolve up to six times; those that share one file
                // are recorded once, by picture().
                if (const auto path = slot.screenshot.resolve(target, locale);
                    path && !path->empty()) {
                    picture((root_ / *path).string(), id);
                }
            }
        }
    }

    void element(const SlideElement& element, const std::string& id,
                 const std::vector<StoreTarget>& targets) {
        // An element kept for targets the set does not have is never laid
        // out; with no target at all, nothing tells, and it counts.
        std::vector<StoreTarget> showing;
        std::ranges::copy_if(targets, std::back_inserter(showing),
                             [&](const StoreTarget& target) { return element.isShown(target); });
        // Both tests are needed: an empty result from a filled list means the element is hidden
        // everywhere, while an empty list to begin with lets it through.
        if (showing.empty() && !targets.empty()) {
            return;
        }
        if (element.kind == SlideElement::Kind::device && element.device) {
            device(*element.device, id, showing);
        }
        if (element.kind == SlideElement::Kind::image && element.image) {
            picture((root_ / *element.image).string(), id);
        }
        if (element.fill) {
            fill(*element.fill, id);
        }
        if (element.style && element.style->fill) {
            fill(*element.style->fill, id);
        }
        if (element.kind == SlideElement::Kind::component && element.component &&
            element.component->image && !element.component->image->empty()) {
            // A component's image lies inside the package also when it
            // starts with "/", as its layout places it.
            const std::string& image = *element.component->image;
            // Joining a path that starts with "/" would replace the root, so leading slashes are
            // cut: "//art/logo.png" gives 2 and leaves "art/logo.png". For slashes alone the
            // search gives npos, which substr would throw on, so the string's size is used and
            // yields an empty string.
            const auto relative = image.find_first_not_of('/');
            picture((root_ / image.substr(relative == std::string::npos ? image.size() : relative))
                        .string(),
                    id);
        }
    }

    void fill(const Fill& fill, const std::string& id) {
        // The fill comes back with its path already placed under the root, so it is passed on
        // without joining it again.
        const Fill placed = fill.resolved(root_);
        if (const auto* image = std::get_if<Fill::Image>(&placed.value)) {
            picture(image->path, id);
        }
    }

    void picture(const std::string& path, const std::string& id) {
        // The insertion succeeds only for a new pair of owner and path, which keeps the list in
        // the order first met.
        if (seen_.emplace(id, path).second) {
            shown_.push_back(Shown{path, id});
        }
    }

    // Refers to the caller's path, which must outlive the walk.
    const fs::path& root_;
    // Set at the start of each project() pass and read by device(). It points into that pass's
    // project, which may be a temporary, so it must not be read between passes.
    const std::vector<std::string>* locales_ = nullptr;
    std::set<std::pair<std::string, std::string>> seen_;
    std::vector<Shown> shown_;
};

}  // namespace

std::vector<Shown> of(const Project& project, const fs::path& root) {
    Walk walk(root);
    walk.project(project);
    for (const Variant& look : project.variants) {
        // A look that does not apply is reported by `lint`.
        try {
            // The look is applied before the walk begins, so one that fails to apply adds nothing
            // and what earlier passes found stays.
            walk.project(project.applying(look));
        } catch (const KeltoError&) {
        }
    }
    return std::move(walk).shown();
}

}  // namespace kelto::ProjectPictures
