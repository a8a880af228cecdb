// Adding, duplicating, deleting and reordering slides and creatives.
#include <algorithm>
#include <functional>

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

// Slides and creatives share one name space: renders, exports and the
// selection name either by its id alone.
bool isTaken(const Project& project, const std::string& id) {
    return project.slide(id) || project.creative(id);
}

// The first free candidate, counting up from `first`; each is built afresh
// from the counter, never by growing the previous one.
std::string freeID(const Project& project, int first,
                   const std::function<std::string(int)>& candidate) {
    // Ends only if the candidate gives a different id for each number; a project holds finitely
    // many, so one is free in the end.
    for (int number = first;; ++number) {
        std::string id = candidate(number);
        if (!isTaken(project, id)) {
            return id;
        }
    }
}

// Fills a single locale; the others get no entry of their own.
LocalizedText inLocale(const std::string& locale, const std::string& text) {
    return LocalizedText(std::map<std::string, std::string>{{locale, text}});
}

}  // namespace

std::string ProjectModel::capturePath(const std::string& name) const {
    const auto extension = captureExtensions_.find(name);
    // A name with no recorded extension is taken to be a PNG.
    return "captures/{locale}/" + name + "." +
           (extension == captureExtensions_.end() ? std::string("png") : extension->second);
}

// With no captured scenes a new slide starts without a device, instead of with one pointing at a
// file that isn't there.
std::optional<DeviceSlot> ProjectModel::starterDevice() const {
    if (captureScenes_.empty()) {
        return std::nullopt;
    }
    return DeviceSlot{.screenshot = capturePath(captureScenes_.front())};
}

void ProjectModel::addSlide() {
    // Counting starts past the number of slides, but ids can have gaps: with "slide-1" and
    // "slide-3" left, it tries "slide-3", finds it taken and settles on "slide-4".
    const std::string id = freeID(*project_, static_cast<int>(project_->slides.size()) + 1,
                                  [](int number) { return "slide-" + std::to_string(number); });
    Slide slide{.id = id,
                .archetype = Archetype::hero,
                .eyebrow = inLocale(locale_, "FEATURE"),
                .headline = inLocale(locale_, "Say one thing.\n**Make it count.**"),
                .device = starterDevice()};
    edit("Add Slide", std::nullopt, [&](Project& project) {
        // Goes right after the selected slide. With no selection, or with a creative selected, the
        // search finds no slide and the new one goes to the end.
        auto position = project.slides.end();
        if (selection_) {
            const auto selected = std::ranges::find(project.slides, *selection_, &Slide::id);
            if (selected != project.slides.end()) {
                position = selected + 1;
            }
        }
        project.slides.insert(position, std::move(slide));
    });
    // Comes after the edit, so the id already names a slide in the project. The slide itself has
    // been moved away by then, hence the separate id.
    setSelection(id);
}

void ProjectModel::duplicate(const std::string& id) {
    // Appends to the whole id instead of counting up its number: a copy of "slide-2" is
    // "slide-2-2", the next one "slide-2-3".
    const auto copyID = [&] {
        return freeID(*project_, 2, [&](int number) { return id + "-" + std::to_string(number); });
    };
    const auto creative = std::ranges::find(project_->creatives, id, &Creative::id);
    if (creative != project_->creatives.end()) {
        // Kept as an index, because the edit works on the project it is handed, where an iterator
        // into project_ need not be valid.
        const std::ptrdiff_t index = creative - project_->creatives.begin();
        const std::optional<StoreTarget> canvas = StoreTarget::canvas(creative->canvas);
        Creative copy = *creative;
        copy.slide.id = copyID();
        // Copied out before the creative is moved into the project, as the selection needs it
        // afterwards.
        const std::string newID = copy.slide.id;
        edit("Duplicate " + (canvas ? canvas->name : std::string("Creative")), std::nullopt,
             [&](Project& project) {
                 project.creatives.insert(project.creatives.begin() + index + 1, std::move(copy));
             });
        setSelection(newID);
        return;
    }
    const auto slide = std::ranges::find(project_->slides, id, &Slide::id);
    // An id that names neither a creative nor a slide does nothing.
    if (slide == project_->slides.end()) {
        return;
    }
    const std::ptrdiff_t index = slide - project_->slides.begin();
    Slide copy = *slide;
    copy.id = copyID();
    const std::string newID = copy.id;
    edit("Duplicate Slide", std::nullopt, [&](Project& project) {
        project.slides.insert(project.slides.begin() + index + 1, std::move(copy));
    });
    setSelection(newID);
}

void ProjectModel::deleteBoard(const std::string& id) {
    // Read before the edit, so that nothing the edit does to the selection can change the answer.
    const bool wasSelected = selection_ == id;
    const auto creative = std::ranges::find(project_->creatives, id, &Creative::id);
    if (creative != project_->creatives.end()) {
        const auto index = static_cast<std::size_t>(creative - project_->creatives.begin());
        const std::optional<StoreTarget> canvas = StoreTarget::canvas(creative->canvas);
        edit("Delete " + (canvas ? canvas->name : std::string("Creative")), std::nullopt,
             [&](Project& project) {
                 project.creatives.erase(project.creatives.begin() +
                                         static_cast<std::ptrdiff_t>(index));
             });
        // Selection moves to whatever slid into the gap, else to the last creative, else to the
        // first slide, else to nothing. Of three creatives, deleting index 1 selects the former
        // third; deleting index 2 selects the one before it.
        if (wasSelected) {
            // Taken after the edit, so this list no longer has the deleted creative.
            const std::vector<Creative>& left = project_->creatives;
            if (index < left.size()) {
                setSelection(left[index].id());
            } else if (!left.empty()) {
                setSelection(left.back().id());
            } else {
                setSelection(project_->slides.empty() ? std::nullopt
                                                      : std::optional(project_->slides.front().id));
            }
        }
        return;
    }
    const auto slide = std::ranges::find(project_->slides, id, &Slide::id);
    if (slide == project_->slides.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(slide - project_->slides.begin());
    edit("Delete Slide", std::nullopt, [&](Project& project) {
        project.slides.erase(project.slides.begin() + static_cast<std::ptrdiff_t>(index));
        // Spreads list their slides by id, so one may still name the slide just erased; the repair
        // belongs to the same edit.
        project.repairSpreads();
    });
    if (wasSelected) {
        // A creative is never chosen here: deleting slides stays in the set.
        const std::vector<Slide>& left = project_->slides;
        if (index < left.size()) {
            setSelection(left[index].id);
        } else {
            setSelection(left.empty() ? std::nullopt : std::optional(left.back().id));
        }
    }
}

void ProjectModel::addCreative(const StoreTarget& canvas) {
    const bool search = canvas.id == StoreTarget::appStoreSearch().id;
    // A canvas that is neither of the two named here gets the "header" stem.
    const std::string stem = search                                             ? "search"
                             : canvas.id == StoreTarget::appStoreUniversal().id ? "universal"
                                                                                : "header";
    const std::string id = freeID(*project_, 1, [&](int number) {
        // The first of a kind has the bare stem, the second a number: "search", then "search-2".
        return number == 1 ? stem : stem + "-" + std::to_string(number);
    });
    // Only the search canvas starts with a device; the others start as text alone, with a headline
    // to match.
    Slide slide{.id = id,
                .archetype = search ? Archetype::hero : Archetype::textOnly,
                .headline = inLocale(locale_, search ? "Say what it does.\n**Show it.**"
                                                     : "One clear idea.\n**Your brand.**"),
                .device = search ? starterDevice() : std::nullopt};
    edit("Add " + canvas.name, std::nullopt, [&](Project& project) {
        // Added at the end whatever is selected, unlike a new slide.
        project.creatives.push_back(Creative{.canvas = canvas.id, .slide = std::move(slide)});
    });
    setSelection(id);
}

// The destination is a gap in the order before the move: 0 is ahead of the first slide and the
// slide count is after the last. Values beyond either end are clamped, and positions that match no
// slide are ignored.
void ProjectModel::move(const std::set<int>& positions, int destination) {
    const int count = static_cast<int>(project_->slides.size());
    const int target = std::clamp(destination, 0, count);
    edit("Reorder Slides", std::nullopt, [&](Project& project) {
        std::vector<Slide> moved;
        std::vector<Slide> kept;
        int before = 0;  // moved slides that stood before the destination
        for (int index = 0; index < count; ++index) {
            // The count comes from project_, so this relies on the edit handing over a project
            // with the same slides. Both lists keep the old relative order.
            Slide& slide = project.slides[static_cast<std::size_t>(index)];
            if (positions.contains(index)) {
                before += index < target ? 1 : 0;
                moved.push_back(std::move(slide));
            } else {
                kept.push_back(std::move(slide));
            }
        }
        // Taking out slides ahead of the gap shifts it left by their number. With A B C D,
        // positions 0 and 2 and destination 3, B D are kept and the gap is 3 - 2 = 1, giving B A C
        // D.
        kept.insert(kept.begin() + (target - before), std::make_move_iterator(moved.begin()),
                    std::make_move_iterator(moved.end()));
        // Replaces the whole list, whose slides have all been moved from by now. The spreads are
        // repaired only after this, when the new order is in place.
        project.slides = std::move(kept);
        project.repairSpreads();
    });
}

}  // namespace kelto::app
