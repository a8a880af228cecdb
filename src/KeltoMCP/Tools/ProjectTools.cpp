#include "KeltoMCP/Tools/ProjectTools.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Model/StoredName.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "KeltoMCP/Kit/IgnoredNote.hpp"
#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Kit/SchemaIssues.hpp"
#include "KeltoMCP/Tools/ToolTexts.hpp"

namespace kelto::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                    : character;
    });
    return lowered;
}

// The path names a package folder: the text after the last "." of its last
// component (trailing "/" dropped) is "kelto" in any case.
bool namesAPackage(std::string_view path) {
    while (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && asciiLowercased(name.substr(dot + 1)) == "kelto";
}

// The path as one double-quoted shell word: inside double quotes only these
// four characters still mean something to the shell.
std::string shellQuoted(const std::string& path) {
    std::string quoted = "\"";
    for (char character : path) {
        if (character == '"' || character == '\\' || character == '$' || character == '`') {
            quoted += '\\';
        }
        quoted += character;
    }
    return quoted + "\"";
}

std::string knownTargets() {
    std::vector<std::string> ids;
    for (const StoreTarget& target : StoreTarget::all()) {
        ids.push_back(target.id);
    }
    return "Known: " + ToolTexts::listed(ids) + ".";
}

json themeSchema() {
    return {{"type", "object"}, {"description", ProjectTools::themeDescription()}};
}

// The "locales" argument, each one able to name a captures folder; absent
// when it is missing or empty, so that the current locales stay.
std::optional<std::vector<std::string>> checkedLocales(const Arguments& arguments) {
    std::optional<std::vector<std::string>> locales = arguments.checkedStrings("locales");
    if (!locales || locales->empty()) {
        return std::nullopt;
    }
    for (const std::string& locale : *locales) {
        FileName::check(locale, "Locale");
    }
    return locales;
}

// Every finding of a theme at once, in the order a theme is read: the
// members it lacks, and each member that does not read, so that one wrong
// member does not hide the next. Each member found wanting is lent Kelto's
// own value, or left out when a theme may go without it, and the reading
// goes on.
struct ThemeFindings {
    std::vector<std::string> missing;
    std::vector<std::string> wrong;  // decoding summaries, with their paths

    std::size_t count() const { return missing.size() + wrong.size(); }
};

ThemeFindings themeFindings(json theme) {
    const json defaults = encodeJSON(Theme::kelto());
    ThemeFindings findings;
    std::set<std::string> lent;
    while (true) {
        try {
            Decoder(theme).decode<Theme>();
            return findings;
        } catch (const DecodingError& error) {
            const bool lacking =
                error.path().empty() && error.kind() == DecodingError::Kind::keyNotFound;
            std::string member = lacking ? error.detail() : "";
            if (!error.path().empty()) {
                if (const auto* key = std::get_if<std::string>(&error.path().components()[0])) {
                    member = *key;
                }
            }
            // A member lent once and still failing would go round for ever.
            if (member.empty() || !lent.insert(member).second) {
                findings.wrong.push_back(error.summary());
                return findings;
            }
            (lacking ? findings.missing : findings.wrong)
                .push_back(lacking ? member : error.summary());
            if (defaults.contains(member)) {
                theme[member] = defaults[member];
            } else {
                theme.erase(member);
            }
        }
    }
}

// The "theme" argument, refused naming everything wrong with it rather than
// one finding a try; a lone finding reads as the decoding words it.
std::optional<Theme> decodedTheme(const Arguments& arguments) {
    if (const std::optional<json> given = arguments.rawJSON("theme"); given && given->is_object()) {
        const ThemeFindings findings = themeFindings(*given);
        if (findings.count() > 1) {
            std::vector<std::string> parts;
            if (!findings.missing.empty()) {
                parts.push_back("missing " + ToolTexts::listed(findings.missing));
            }
            parts.insert(parts.end(), findings.wrong.begin(), findings.wrong.end());
            std::string text;
            for (const std::string& part : parts) {
                text += (text.empty() ? "" : "; ") + part;
            }
            throw arguments.invalid("theme", text + ".");
        }
    }
    return arguments.decode<Theme>("theme");
}

std::optional<std::vector<std::string>> givenTargets(const Arguments& arguments) {
    std::optional<std::vector<std::string>> targets = arguments.checkedStrings("targets");
    if (!targets || targets->empty()) {
        return std::nullopt;
    }
    return targets;
}

// ---- project_create ----

std::string createdText(const fs::path& root, bool relative, const ToolContext& context) {
    std::string text = "Created " + root.string() + ".";
    if (!ProjectTools::repository(root)) {
        text += " It isn't inside a git repository";
        if (relative) {
            text +=
                " (the relative path resolved against " + context.workingDirectory().string() + ")";
        }
        text +=
            "; if that's not the app's repo, delete it and create it there with an absolute path.";
    }
    // The editor opens the folders named on its command line.
    return text + " Open it in Kelto so the user can watch every change: kelto-editor " +
           shellQuoted(root.string()) + ". Then add slides with slide_upsert.";
}

std::vector<ContentItem> createProject(const Arguments& arguments, const ToolContext& context) {
    const std::string path = arguments.requireString("project");
    const std::string appName = arguments.requireString("app_name");
    ProjectTools::checkName(arguments, "app_name", appName, StoredName::Kind::appName);
    if (!namesAPackage(path)) {
        throw KeltoError::invalid(
            "project must be a .kelto package path inside the app's repo, e.g. <repo>/store/" +
            echoed(appName) + ".kelto.");
    }
    const bool relative = !path.starts_with('/') && !path.starts_with('~');
    if (relative && context.workingDirectory() == "/") {
        throw KeltoError::invalid("Pass an absolute path, e.g. <repo>/store/" + echoed(appName) +
                                  ".kelto: this server's working directory is /, so a relative "
                                  "path wouldn't land in the app's repo.");
    }
    const FileProjectStore store = context.store(path);

    Project project{.appName = appName,
                    .locales = {"en-US"},
                    .targets = {StoreTarget::iphone69().id},
                    .theme = Theme::kelto()};
    if (auto locales = checkedLocales(arguments)) {
        project.locales = std::move(*locales);
    }
    // Unknown ids are stored as sent: the linter names them.
    if (auto targets = givenTargets(arguments)) {
        project.targets = std::move(*targets);
    }
    if (auto theme = decodedTheme(arguments)) {
        project.theme = std::move(*theme);
    }

    // Under the lock, two creations of one package cannot both write.
    store.withLock([&] { store.create(project); });

    // A theme member Kelto does not know is reported as project_update
    // reports it, not dropped unsaid.
    const std::vector<SchemaCheck::Finding> findings =
        SchemaCheck::theme(arguments.rawJSON("theme").value_or(json()));
    std::vector<Issue> issues = schemaIssues(findings);
    std::vector<Issue> found = Linter::lint(project);
    // A new project has no slides yet; saying so would be noise.
    std::erase_if(found, [](const Issue& issue) { return issue.code == "slides.empty"; });
    std::ranges::move(found, std::back_inserter(issues));
    return {Content::text(createdText(store.root(), relative, context) + ignoredNote(findings)),
            Content::json(issues)};
}

// ---- project_get ----

std::vector<ContentItem> getProject(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const Project project = store.load();
    const json result = {
        {"root", store.root().string()},
        {"project", encodeJSON(project)},
        {"captures", ProjectTools::captures(store.capturesDir())},
        {"assets", ProjectTools::assets(store.root() / "assets")},
    };
    return {Content::json(result)};
}

// ---- project_update ----

// The words the activity log uses for the settings project_update changes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> settingWords = {{
    {"app_name", "name"},
    {"locales", "languages"},
    {"targets", "devices"},
    {"theme", "style"},
}};

std::string changedSummary(std::vector<std::string> words) {
    std::ranges::sort(words);
    if (words.empty()) {
        return "Changed project settings";
    }
    return "Changed the " + ToolTexts::listed(words);
}

// The words of the settings that differ between the two projects.
std::vector<std::string> changedSettings(const Project& before, const Project& after) {
    const std::array<bool, settingWords.size()> differs = {
        before.appName != after.appName,
        before.locales != after.locales,
        before.targets != after.targets,
        !(before.theme == after.theme),
    };
    std::vector<std::string> words;
    for (std::size_t index = 0; index < settingWords.size(); ++index) {
        if (differs[index]) {
            words.emplace_back(settingWords[index].second);
        }
    }
    return words;
}

std::vector<ContentItem> updateProject(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::optional<std::vector<std::string>> locales = checkedLocales(arguments);
    const std::optional<Theme> theme = decodedTheme(arguments);
    const std::optional<std::string> appName = arguments.string("app_name");
    // A name cleared by mistake would leave every store listing without one;
    // project_create refuses it alike.
    if (appName && appName->empty()) {
        throw arguments.invalid("app_name", "an app needs a name of at least one character.");
    }
    if (appName) {
        ProjectTools::checkName(arguments, "app_name", *appName, StoredName::Kind::appName);
    }
    const std::optional<std::vector<std::string>> targets = givenTargets(arguments);

    std::vector<std::string> changes;
    const Project changed = store.modify([&](Project& project) {
        const Project before = project;
        if (appName) {
            project.appName = *appName;
        }
        if (locales) {
            project.locales = *locales;
        }
        if (targets) {
            project.targets = *targets;
        }
        if (theme) {
            project.theme = *theme;
        }
        changes = changedSettings(before, project);
        return project;
    });
    context.outcome(changes.empty() ? std::string("Changed nothing") : changedSummary(changes));

    std::vector<SchemaCheck::Finding> findings;
    if (const std::optional<json> raw = arguments.rawJSON("theme")) {
        findings = SchemaCheck::theme(*raw);
    }
    std::vector<Issue> issues = schemaIssues(findings);
    std::ranges::move(Linter::lint(changed), std::back_inserter(issues));
    return {Content::text("Saved." + ignoredNote(findings)), Content::json(issues)};
}

// Whether the argument asks for its setting to change: a name, a list that
// is not empty and holds only strings, a theme object. Null, an empty list
// and a value the call refuses ask for nothing.
bool asksForChange(std::string_view key, const json& value) {
    if (key == "theme") {
        return value.is_object();
    }
    if (key == "app_name") {
        return value.is_string() && !value.get<std::string>().empty();
    }
    return value.is_array() && !value.empty() &&
           std::ranges::all_of(value, [](const json& item) { return item.is_string(); });
}

// The words name what the user sees change, as far as the arguments tell:
// the call's end names what it really changed.
ToolActivity updateActivity(const Arguments& arguments) {
    std::vector<std::string> asked;
    for (const auto& [key, word] : settingWords) {
        const auto value = arguments.values.find(std::string(key));
        if (value != arguments.values.end() && asksForChange(key, value->second)) {
            asked.emplace_back(word);
        }
    }
    return {.summary = changedSummary(std::move(asked))};
}

}  // namespace

KeltoTool projectCreateTool() {
    return KeltoTool{
        .name = "project_create",
        .description =
            "Create a .kelto package (project.json + captures/ + renders/ + exports/). "
            "Put it in the app's repo at an absolute path, e.g. "
            "/path/to/repo/store/MyApp.kelto. Theme defaults to Kelto's palette; set "
            "one from the app's brand.",
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"app_name", Schema::string("App name.")},
                {"locales", Schema::strings("Store locales, e.g. [\"en-US\", \"de-DE\"]. Default "
                                            "[\"en-US\"].")},
                {"targets",
                 Schema::strings("Target ids. Default [\"ios.iphone-6.9\"]. " + knownTargets())},
                {"theme", themeSchema()},
            },
            {"project", "app_name"}),
        .call = createProject,
        .activity = [](const Arguments&) { return ToolActivity{.summary = "Created the project"}; },
    };
}

KeltoTool projectGetTool() {
    return KeltoTool{
        .name = "project_get",
        .description =
            "Read project.json plus the list of captures on disk. Call this before editing.",
        .inputSchema = Schema::object({{"project", Schema::project()}}, {"project"}),
        .annotations = ToolAnnotations::readOnly(),
        .call = getProject,
        .activity = [](const Arguments&) { return ToolActivity{.summary = "Read the project"}; },
    };
}

KeltoTool projectUpdateTool() {
    return KeltoTool{
        .name = "project_update",
        .description = "Change project-level settings. Only the fields you pass change.",
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"app_name", Schema::string("App name.")},
                {"locales", Schema::strings("Store locales.")},
                {"targets", Schema::strings("Target ids. " + knownTargets())},
                {"theme", themeSchema()},
            },
            {"project"}),
        .call = updateProject,
        .activity = updateActivity,
    };
}

void ProjectTools::checkName(const Arguments& arguments, const std::string& key,
                             const std::string& name, StoredName::Kind kind) {
    if (const std::optional<std::string> refused = StoredName::refusal(name, kind)) {
        throw arguments.invalid(key, *refused);
    }
    if (const std::optional<std::string> tooLong = FileName::lengthRefusal(name)) {
        throw arguments.invalid(key, *tooLong);
    }
}

const std::string& ProjectTools::themeDescription() {
    static const std::string text =
        R"(Theme: {"background": "#EEF0F3" or a linear gradient {"linear": [...], "angle": 180}, )"
        R"("invertedBackground": "#14171D", "foreground": "#14171D", "invertedForeground": )"
        R"("#EEF0F3", "accent": "#C8216A", "muted": "#4A515E", "fontFamily": "SF Pro Rounded" )"
        R"((optional, must be installed), "headlineWeight": )"
        R"("regular|medium|semibold|bold|heavy|black", "emphasisStyle": )"
        R"("color|highlight|marker|sticker" (optional: how **accent** words stand out; )"
        R"(highlight = solid accent block, sticker = every headline line on its own tilted )"
        R"(block), "textStyles": {"headline": {"fontFamily": "Archivo Black", "uppercase": true, )"
        R"("tracking": 0.01, "slant": 6, "effect": {"outline": "#14171D", "outlineWidth": 0.1, )"
        R"("shadow": "#14171D"}, "fill": {"linear": [...]}}, "eyebrow": {...}} (optional )"
        R"(per-role looks; add fonts with asset_add)})";
    return text;
}

std::optional<fs::path> ProjectTools::repository(const fs::path& package) {
    for (fs::path folder = package.parent_path(); !folder.empty() && folder != "/";) {
        std::error_code error;
        // Links are followed: a ".git" link to a real repository counts, a
        // dangling one does not.
        if (fs::exists(folder / ".git", error)) {
            return folder;
        }
        fs::path parent = folder.parent_path();
        if (parent == folder) {
            break;
        }
        folder = std::move(parent);
    }
    return std::nullopt;
}

std::vector<std::string> ProjectTools::captures(const fs::path& folder) {
    std::error_code error;
    const fs::path resolvedFolder = fs::canonical(folder, error);
    if (error) {
        return {};
    }
    const std::string base = resolvedFolder.string() + "/";
    std::vector<std::string> found;
    // Links to folders are not followed, so a link cannot walk out of the
    // package or in circles; folders that cannot be read are passed over.
    fs::recursive_directory_iterator entries(folder, fs::directory_options::skip_permission_denied,
                                             error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        std::error_code entryError;
        if (entries->is_directory(entryError)) {
            continue;
        }
        const fs::path resolved = fs::canonical(entries->path(), entryError);
        if (entryError) {
            continue;  // a dangling link names no screenshot
        }
        const std::string extension = asciiLowercased(resolved.extension().string());
        if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
            continue;
        }
        std::string relative = resolved.string();
        for (std::size_t at = relative.find(base); at != std::string::npos;
             at = relative.find(base, at)) {
            relative.erase(at, base.size());
        }
        // project.json can only name captures in UTF-8, and the answer is
        // JSON, which carries nothing else.
        if (Unicode::isValidUTF8(relative)) {
            found.push_back(std::move(relative));
        }
    }
    std::ranges::sort(found);
    return found;
}

std::vector<std::string> ProjectTools::assets(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    std::vector<std::string> names;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (!name.starts_with('.') && Unicode::isValidUTF8(name)) {
            names.push_back(std::move(name));
        }
    }
    std::ranges::sort(names);
    for (std::string& name : names) {
        name.insert(0, "assets/");
    }
    return names;
}

}  // namespace kelto::mcp
