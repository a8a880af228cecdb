#pragma once

#include <string>

#include "KeltoKit/Model/Project.hpp"

// Views of a project that leave only its words, for reviewing the copy of
// a whole set at once.
namespace kelto {

// The project without screenshots and pictures: slides lose their device,
// and slides and spreads their image and device elements. Texts, shapes,
// symbols, components, backgrounds, creatives and looks stay.
Project wordsOnly(const Project& project);

// One line of plain text per slide, in order: "<n>. ", the eyebrow in
// capitals and " — ", the headline (or "(no headline)"), then " / " and the
// subhead. Markup is removed, line breaks become spaces and other control
// characters escapes (see `inertText`); the lines are joined with "\n",
// none after the last.
std::string storyOutline(const Project& project, const std::string& locale);

}  // namespace kelto
