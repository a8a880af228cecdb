#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct _FcConfig;
struct _PangoContext;

namespace kelto {

// The font folders a typesetter sees. Only these: no configuration of the
// machine or the user is read, so no synthetic styles, aliases or hinting
// rules vary between machines, and tests pin their own fonts.
struct FontEnvironment {
    // The distribution's fonts: the system font and the fallbacks for the
    // scripts it lacks.
    std::vector<std::filesystem::path> systemFolders;
    // Fonts installed on this machine by hand.
    std::vector<std::filesystem::path> localFolders;
    // Where font scans are cached; the first writable one is written.
    std::vector<std::filesystem::path> cacheFolders;

    // The machine's: /usr/share/fonts; /usr/local/share/fonts and the user's
    // font folders; the system's and the user's fontconfig caches.
    static FontEnvironment standard();

    bool operator==(const FontEnvironment&) const = default;
};

// One face of a font file as fontconfig reads it.
struct FontFace {
    // The face's first family name: the name that text styles give as
    // "fontFamily". Absent when the face names none.
    std::optional<std::string> family;
    // Its first style name, "Regular" when it names none.
    std::string style;

    bool operator==(const FontFace&) const = default;
};

// The fonts of one environment plus the font files added to it, published
// in generations. A generation is never changed once published: adding files
// builds the next one, and each thread's font map moves to the newest
// generation before it typesets. All members may be called from any thread.
class FontConfig {
public:
    explicit FontConfig(FontEnvironment environment);
    ~FontConfig();
    FontConfig(const FontConfig&) = delete;
    FontConfig& operator=(const FontConfig&) = delete;

    // The faces of the font file in the file's order (several for a
    // collection); empty when it is not a font. Only a regular file is read:
    // a FIFO would stall the caller and a device would feed it without end.
    // Reads no configuration and adds nothing to any generation.
    static std::vector<FontFace> faces(const std::filesystem::path& path);

    // The machine's standard environment, made on first use.
    static const std::shared_ptr<FontConfig>& shared();

    const FontEnvironment& environment() const { return environment_; }
    // A number no other FontConfig of the process has.
    std::uint64_t identity() const { return identity_; }

    // Publishes a generation holding every file added so far plus these,
    // each read as it is now (so a changed file comes in its new version).
    // Nothing happens for an empty list.
    void addFiles(const std::vector<std::filesystem::path>& files);

    // The number of the newest generation; 1 for the environment alone.
    std::uint64_t generation() const;

    // Whether the file lies in one of the environment's system folders,
    // links resolved.
    bool isSystemFile(const std::filesystem::path& file) const;

    // The newest generation's fontconfig configuration.
    std::shared_ptr<_FcConfig> configuration() const;

    // This thread's Pango context for measuring, on this thread's font map,
    // moved to the newest generation. Owned by the thread; valid until the
    // next call on the same thread.
    _PangoContext* threadContext() const;

private:
    std::shared_ptr<_FcConfig> build(const std::set<std::string>& files) const;

    const FontEnvironment environment_;
    const std::uint64_t identity_;
    std::vector<std::filesystem::path> resolvedSystemFolders_;

    // Serialises the building of generations.
    std::mutex buildLock_;
    std::set<std::string> files_;

    // Guards the published generation.
    mutable std::mutex lock_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<_FcConfig> configuration_;
};

}  // namespace kelto
