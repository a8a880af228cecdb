/*
 * Holds a look's id, name and locales to the naming rules, either returning the sentence that
 * refuses them or throwing it. The name is checked before the look is applied to the base, the
 * locales afterwards, on the project that results. Promotion runs that same path first and drops
 * its result, so a refusal comes before the real change.
 */
#include "KeltoKit/Store/LookRules.hpp"

#include <algorithm>

#include "KeltoKit/Model/StoredName.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Store/FileName.hpp"

namespace kelto::LookRules {
namespace {

void checkName(const Variant& look) {
    if (!look.name) {
        return;
    }
    if (const std::optional<std::string> refused = nameRefusal(*look.name)) {
        throw KeltoError::invalid("Variant " + echoed(look.id) + ": name is invalid: " +
                                  *refused);
    }
}

void checkNewLocales(const Project& base, const Project& shown, const std::string& id) {
    for (std::size_t index = 0; index < shown.locales.size(); ++index) {
        const std::string& locale = shown.locales[index];
        // With base locales en and de, and en, de and fr shown, only index 2 is checked, and a
        // refusal names locales[2].
        if (std::ranges::find(base.locales, locale) != base.locales.end()) {
            continue;
        }
        try {
            FileName::check(locale, "Locale");
        } catch (const KeltoError& error) {
            throw KeltoError::invalid("Variant " + echoed(id) +
                                      " doesn't make a valid project at locales[" +
                                      std::to_string(index) + "]: " + error.what());
        }
    }
}

}  // namespace

std::optional<std::string> idRefusal(std::string_view id) {
    if (!Variant::isValidID(id)) {
        return "Variant ids use letters, digits, - and _ (they name export folders).";
    }
    // As long as an export folder's name may be, so that lint never calls a
    // stored look's id an error.
    try {
        // The check reports by throwing, so its message is caught and becomes the returned
        // sentence.
        FileName::check(id, "Variant id");
    } catch (const KeltoError& error) {
        return error.what();
    }
    return std::nullopt;
}

std::optional<std::string> nameRefusal(std::string_view name) {
    // A name that breaks both rules is refused for this one, as length is looked at last.
    if (std::optional<std::string> refused =
            StoredName::refusal(name, StoredName::Kind::lookName)) {
        return refused;
    }
    return FileName::lengthRefusal(name);
}

Project showing(const Project& base, const Variant& look) {
    checkName(look);
    Project shown = StoredName::applyingNew(base, look);
    checkNewLocales(base, shown, look.id);
    return shown;
}

Project promoting(const Project& project, std::string_view id) {
    // An id that matches no look skips the check and is left to project.promoting.
    if (const std::optional<Variant> look = project.variant(id)) {
        (void)showing(project, *look);
    }
    return project.promoting(id);
}

}  // namespace kelto::LookRules
