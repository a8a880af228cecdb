/*
 * Turns a list of font folders into fontconfig configurations and hands each thread a Pango
 * context that uses the newest one. The constructor publishes generation 1 from the folders alone;
 * adding files builds a complete new configuration beside the published one and then swaps it in
 * under a short lock. Threads notice the swap by comparing generation numbers when they next ask
 * for their context, so no thread touches another's font map. Reading the faces of a single file
 * stands apart from all this and shares no state with it.
 */
#include "KeltoKit/Platform/Text/FontConfig.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <variant>

#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/GLibMessages.hpp"
#include "KeltoKit/Platform/Text/PangoHandles.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"

namespace kelto {
namespace {

// Each input byte is handled once, so an ampersand that an escape brings in is not escaped again.
// The five special characters are ASCII, and the bytes of longer UTF-8 characters pass through
// unchanged. Without this, a folder named "A&B" would make the configuration malformed XML.
std::string escapedForXML(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// The configuration: the folders and caches, and nothing of fontconfig's
// conf.d (which would bring synthetic oblique and bold, aliases and hinting
// rules of whatever machine this runs on) but the one alias Pango relies on:
// it sets emoji in the generic family "emoji", which without the alias falls
// back to any font with the character, such as DejaVu Sans's black-and-white
// faces.
std::string configurationText(const FontEnvironment& environment) {
    std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        "<fontconfig>\n";
    for (const auto* folders : {&environment.systemFolders, &environment.localFolders}) {
        for (const auto& folder : *folders) {
            text += "  <dir>" + escapedForXML(folder.string()) + "</dir>\n";
        }
    }
    for (const auto& folder : environment.cacheFolders) {
        text += "  <cachedir>" + escapedForXML(folder.string()) + "</cachedir>\n";
    }
    text +=
        "  <alias binding=\"same\"><family>emoji</family>"
        "<prefer><family>Noto Color Emoji</family></prefer></alias>\n";
    text += "</fontconfig>\n";
    return text;
}

// Numbers are handed out once and not reused, unlike addresses: a thread's leftover entry for a
// destroyed FontConfig can't be mistaken for that of a new one. The counter is atomic because
// instances may be constructed on several threads at once.
std::atomic<std::uint64_t> nextIdentity{1};

// The first value of a string property of the pattern.
std::optional<std::string> firstString(FcPattern* pattern, const char* property) {
    // The pattern owns the string that fontconfig returns, so it is copied before the caller
    // destroys the pattern.
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, property, 0, &value) != FcResultMatch || value == nullptr) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(value));
}

// This thread's font map and measuring context for one FontConfig.
struct ThreadFonts {
    // Declared before the context, so it is destroyed after the context that was created from it.
    GObjectPtr<PangoFontMap> fontMap;
    GObjectPtr<PangoContext> context;
    // Zero is below the first published generation, 1, so a new entry takes its configuration on
    // its first use.
    std::uint64_t generation = 0;
};

ThreadFonts makeThreadFonts() {
    ThreadFonts fonts;
    // Asks for the FreeType backend by name, since Pango's default may be another one. The type is
    // checked here because threadContext() later casts the map to set the configuration.
    fonts.fontMap.reset(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
    if (!fonts.fontMap || !PANGO_IS_FC_FONT_MAP(fonts.fontMap.get())) {
        throw std::runtime_error("Pango has no fontconfig font map.");
    }
    fonts.context.reset(pango_font_map_create_context(fonts.fontMap.get()));
    // Outlines as drawn, at every scale: grey antialiasing, no hinting of
    // shapes or metrics, unrounded positions, and an identity matrix.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(fonts.context.get(), options);
    // The context keeps its own copy of the options.
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(fonts.context.get(), FALSE);
    return fonts;
}

}  // namespace

FontEnvironment FontEnvironment::standard() {
    FontEnvironment environment;
    environment.systemFolders = {"/usr/share/fonts"};
    environment.localFolders = {"/usr/local/share/fonts"};
    environment.cacheFolders = {"/var/cache/fontconfig"};
    const char* home = getenv("HOME");
    const char* dataHome = getenv("XDG_DATA_HOME");
    // An empty or relative value counts as unset. With HOME=/home/x and no XDG_DATA_HOME, the
    // local folders become /usr/local/share/fonts, /home/x/.local/share/fonts and /home/x/.fonts.
    if (dataHome != nullptr && dataHome[0] == '/') {
        environment.localFolders.push_back(std::filesystem::path(dataHome) / "fonts");
    } else if (home != nullptr && home[0] == '/') {
        environment.localFolders.push_back(std::filesystem::path(home) / ".local/share/fonts");
    }
    if (home != nullptr && home[0] == '/') {
        environment.localFolders.push_back(std::filesystem::path(home) / ".fonts");
    }
    const char* cacheHome = getenv("XDG_CACHE_HOME");
    if (cacheHome != nullptr && cacheHome[0] == '/') {
        environment.cacheFolders.push_back(std::filesystem::path(cacheHome) / "fontconfig");
    } else if (home != nullptr && home[0] == '/') {
        environment.cacheFolders.push_back(std::filesystem::path(home) / ".cache/fontconfig");
    }
    return environment;
}

FontConfig::FontConfig(FontEnvironment environment)
    : environment_(std::move(environment)), identity_(nextIdentity++) {
    silenceGLibMessages();
    // Resolved once here, so that isSystemFile() compares resolved paths on both sides and needs
    // no lock: the list doesn't change afterwards.
    for (const auto& folder : environment_.systemFolders) {
        resolvedSystemFolders_.push_back(FileSystem::resolvedAsFarAsExists(folder));
    }
    // No lock is needed yet, as no other thread can know this object. The set of files is still
    // empty.
    configuration_ = build(files_);
    generation_ = 1;
}

FontConfig::~FontConfig() = default;

std::vector<FontFace> FontConfig::faces(const std::filesystem::path& path) {
    if (!std::holds_alternative<RegularFile>(RegularFile::open(path))) {
        return {};
    }
    using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
    const auto* file = reinterpret_cast<const FcChar8*>(path.c_str());
    std::vector<FontFace> found;
    // The first query also tells how many faces the file has.
    int count = 0;
    // The condition lets index 0 run while the count is still unknown. For a collection of four
    // faces the first query sets the count to 4 and indices 1 to 3 follow; if it reports none, the
    // loop ends after one pass.
    for (int index = 0; index == 0 || index < count; ++index) {
        int faces = 0;
        const Pattern pattern(FcFreeTypeQuery(file, static_cast<unsigned>(index), nullptr, &faces),
                              FcPatternDestroy);
        if (index == 0) {
            count = faces;
        }
        if (!pattern) {
            // An unreadable face is left out, so a position in the result can be lower than the
            // face's index in the file.
            continue;
        }
        found.push_back({firstString(pattern.get(), FC_FAMILY),
                         firstString(pattern.get(), FC_STYLE).value_or("Regular")});
    }
    return found;
}

const std::shared_ptr<FontConfig>& FontConfig::shared() {
    static const std::shared_ptr<FontConfig> config =
        std::make_shared<FontConfig>(FontEnvironment::standard());
    return config;
}

// Starts from nothing on each call and changes no member, so a failure here leaves the published
// generation as it was.
std::shared_ptr<FcConfig> FontConfig::build(const std::set<std::string>& files) const {
    std::shared_ptr<FcConfig> config(FcConfigCreate(), FcConfigDestroy);
    if (!config) {
        throw std::bad_alloc();
    }
    const std::string text = configurationText(environment_);
    if (!FcConfigParseAndLoadFromMemory(config.get(),
                                        reinterpret_cast<const FcChar8*>(text.c_str()), FcFalse)) {
        throw std::runtime_error("fontconfig refused the font configuration.");
    }
    // Folders that do not exist, and files that are no fonts, are skipped.
    FcConfigBuildFonts(config.get());
    for (const std::string& file : files) {
        FcConfigAppFontAddFile(config.get(), reinterpret_cast<const FcChar8*>(file.c_str()));
    }
    return config;
}

void FontConfig::addFiles(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) {
        return;
    }
    // Held for the whole call, so that simultaneous additions queue up. If two threads add a.ttf
    // and b.ttf to generation 1, generation 2 holds one of them and generation 3 both; without the
    // lock, the later swap could drop a file.
    const std::lock_guard building(buildLock_);
    for (const auto& file : files) {
        files_.insert(file.string());
    }
    // Scanning fonts is slow, so it happens before lock_ is taken; readers go on using the old
    // generation meanwhile.
    std::shared_ptr<FcConfig> next = build(files_);
    const std::lock_guard publishing(lock_);
    configuration_ = std::move(next);
    // Changes under the same lock as the configuration, so threadContext() reads a matching pair.
    ++generation_;
}

std::uint64_t FontConfig::generation() const {
    const std::lock_guard guard(lock_);
    return generation_;
}

bool FontConfig::isSystemFile(const std::filesystem::path& file) const {
    const std::string path = FileSystem::resolvedAsFarAsExists(file).string();
    for (const auto& folder : resolvedSystemFolders_) {
        // The added slash keeps /usr/share/fonts from matching a sibling such as
        // /usr/share/fonts-extra/a.ttf.
        const std::string prefix = folder.string() + "/";
        if (path.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<FcConfig> FontConfig::configuration() const {
    const std::lock_guard guard(lock_);
    // The caller's copy keeps this generation alive even after a newer one replaces it.
    return configuration_;
}

PangoContext* FontConfig::threadContext() const {
    // Pango's font maps are not thread-safe: every thread has its own, one
    // per FontConfig.
    thread_local std::unordered_map<std::uint64_t, ThreadFonts> threadFonts;
    auto found = threadFonts.find(identity_);
    if (found == threadFonts.end()) {
        found = threadFonts.emplace(identity_, makeThreadFonts()).first;
    }
    ThreadFonts& fonts = found->second;
    std::shared_ptr<FcConfig> config;
    std::uint64_t generation = 0;
    {
        const std::lock_guard guard(lock_);
        // Copied together under the lock and used after it is released. The local pointer keeps
        // the configuration alive until the font map holds its own reference.
        config = configuration_;
        generation = generation_;
    }
    if (fonts.generation != generation) {
        // The font map takes its own reference and drops its caches.
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fonts.fontMap.get()), config.get());
        // Tells layouts already made from this context that their results are out of date.
        pango_context_changed(fonts.context.get());
        fonts.generation = generation;
    }
    return fonts.context.get();
}

}  // namespace kelto
