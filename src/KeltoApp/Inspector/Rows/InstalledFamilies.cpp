/*
 * Asks fontconfig for the family name of every font in a configuration, drops repeats and hidden
 * names, and sorts the rest. The list for the standard environment is kept for the life of the
 * process.
 */
#include "KeltoApp/Inspector/Rows/InstalledFamilies.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <set>

#include "KeltoKit/Platform/Text/FontConfig.hpp"

namespace kelto::app {
namespace {

// These deleters let unique_ptr release fontconfig's objects on every way out, the early returns
// included.
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};

// Compares in both directions to tell a greater name from one equal but for case. "Arial" and
// "arial" are neither less nor greater, so the plain comparison decides and puts "Arial" first.
bool lessIgnoringCase(const std::string& left, const std::string& right) {
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    const bool less = std::ranges::lexicographical_compare(left, right, {}, lower, lower);
    const bool greater = std::ranges::lexicographical_compare(right, left, {}, lower, lower);
    // Names equal but for case keep a fixed order.
    return less || (!greater && left < right);
}

}  // namespace

std::vector<std::string> familiesOf(const FontConfig& fonts) {
    // Held to the end of the function, so that the configuration outlives the listing that reads
    // it.
    const std::shared_ptr<FcConfig> configuration = fonts.configuration();
    // A pattern without properties matches every font; the object set below limits what is
    // returned to the family name.
    const std::unique_ptr<FcPattern, PatternDeleter> everything(FcPatternCreate());
    const std::unique_ptr<FcObjectSet, ObjectSetDeleter> familyOnly(
        FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!configuration || !everything || !familyOnly) {
        return {};
    }
    const std::unique_ptr<FcFontSet, FontSetDeleter> found(
        FcFontList(configuration.get(), everything.get(), familyOnly.get()));
    if (!found) {
        return {};
    }
    std::set<std::string> names;
    for (int index = 0; index < found->nfont; ++index) {
        // The first family name of a face is the one text styles give.
        FcChar8* family = nullptr;
        if (FcPatternGetString(found->fonts[index], FC_FAMILY, 0, &family) == FcResultMatch &&
            family != nullptr) {
            // The string belongs to the font set, so it is copied before the set is released.
            std::string name(reinterpret_cast<const char*>(family));
            if (!name.empty() && !name.starts_with('.')) {
                names.insert(std::move(name));
            }
        }
    }
    // The set removed exact repeats in byte order; the order shown to the user needs this second
    // sort.
    std::vector<std::string> sorted(names.begin(), names.end());
    std::ranges::sort(sorted, lessIgnoringCase);
    return sorted;
}

const std::vector<std::string>& installedFamilies() {
    // A function-local static: made once, safely against a concurrent first
    // use.
    static const std::vector<std::string> families =
        familiesOf(FontConfig(FontEnvironment::standard()));
    return families;
}

}  // namespace kelto::app
