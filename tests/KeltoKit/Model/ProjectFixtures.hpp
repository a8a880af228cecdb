#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Project.hpp"

#include "TestSupport/TestPaths.hpp"

// Projects and trees that the tests of looks and merges share, and their
// compact canonical text: readable in a failure, and as exact as equality
// for what a file holds.
namespace kelto::testing {

inline JSONValue json(const std::string& text) {
    return decodeJSON<JSONValue>(text);
}

inline std::string text(const JSONValue& tree) {
    return canonicalJSON(encodeJSON(tree), JSONLayout::compact);
}

inline std::string text(const Project& project) {
    return canonicalJSON(encodeJSON(project), JSONLayout::compact);
}

// Uses every record and key, two looks, a spread and a creative in motion.
inline Project fullProject() {
    const auto path = testing::testSourceFolder() / "fixtures" / "full.json";
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return decodeJSON<Project>(contents.str());
}

// A notes app with two slides: "intro" (a headline in English and German,
// and a text element "badge") and "sync".
inline Project notesProject() {
    Project project{.appName = "Notes",
                    .locales = {"en-US", "de-DE"},
                    .targets = {"ios.iphone-6.9"},
                    .theme = Theme::kelto()};
    project.slides = {
        Slide{.id = "intro",
              .headline = LocalizedText({{"en-US", "Write faster"}, {"de-DE", "Schneller"}}),
              .elements = {SlideElement{.id = "badge", .text = LocalizedText("New")}}},
        Slide{.id = "sync", .headline = LocalizedText("Everywhere")},
    };
    return project;
}

inline Slide& slideNamed(Project& project, const std::string& id) {
    return *std::ranges::find(project.slides, id, &Slide::id);
}

}  // namespace kelto::testing
