#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "KeltoKit/Model/Project.hpp"

// Every picture a project shows, as the paths layout hands the painters: the
// one walk over the places a project names a picture, so that a place added
// to the model is walked by everything that needs the list. Reads no file.
namespace kelto::ProjectPictures {

struct Shown {
    std::string path;   // absolute: relative paths placed under the package folder
    std::string owner;  // the id of the slide or creative that shows it

    bool operator==(const Shown&) const = default;
};

// Each picture once per owner, in the order first met, for every target of
// the project (a creative: its canvas) and every locale that can name a
// folder (FileName::isSafeComponent), in the project as it is and in each
// look that applies (one that does not is skipped):
// - a slide's or creative's background, or the theme's (inverted where the
//   slide is), and the fills of the slide's and the theme's text styles;
// - a device's screenshot, where the layout on that target shows the
//   device, and the user's own frame picture for that target's platform;
// - an element's image, device, fill, text style fill and component image,
//   where a target of the set shows the element (any, when it has none);
// - a spread's background and elements, for each of its slides;
// - a creative in motion: every scene's screens as the scene puts them in
//   place (keyed "device" or by an element id).
// A path numbering the frames of a sequence ("{frame}") is listed as
// written.
std::vector<Shown> of(const Project& project, const std::filesystem::path& root);

}  // namespace kelto::ProjectPictures
