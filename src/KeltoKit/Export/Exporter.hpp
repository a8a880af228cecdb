#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Export/ExportLayout.hpp"
#include "KeltoKit/Export/VideoExporter.hpp"
#include "KeltoKit/Model/Creative.hpp"
#include "KeltoKit/Model/Issue.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/Slide.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

namespace kelto {

// What one export did.
struct ExportSummary {
    std::string directory;             // the export folder, absolute, no trailing "/"
    std::vector<std::string> files;    // every file written, full paths in byte order
    std::vector<std::string> removed;  // stale files deleted, full paths
    std::vector<Issue> issues;         // de-duplicated and sorted (Exporter::dedupe)

    bool operator==(const ExportSummary&) const = default;
};

struct LooksExport;  // LooksExport.hpp

// One file an export has just finished writing, or the frames written so far
// of the video it is writing.
struct ExportProgress {
    std::string directory;  // the export folder, as in its summary
    std::string file;       // the file, full path
    std::size_t done = 0;   // files of this export finished, this one included
    std::size_t total = 0;  // files this export writes when nothing fails
    // The slide (or creative), target and locale of the file, as an error
    // of the file names them: "hero · play.phone · en-US".
    std::string name;
    // For a video still being written, its frames written so far (fewer than
    // all) and its frame count; `done` then counts the files finished
    // before it. Both 0 for a finished file.
    std::int64_t framesWritten = 0;
    std::int64_t frameCount = 0;

    // The files finished, the video being written counted by the share of
    // its frames written: it grows with every report of one export.
    double filesDone() const;
    // The name, and for a video being written ": frame <n> of <count>".
    std::string description() const;
};

// Called once for every file an export writes, one call at a time, from
// whichever thread finished the file; and while a video is written, every
// second of it (every 30 frames at most).
using ExportProgressFunction = std::function<void(const ExportProgress&)>;

// Writes complete store-ready sets: a PNG for every target, locale and
// slide, a PNG for every creative and locale, and an MP4 beside the poster
// of each creative in motion on a canvas that takes video. The images render
// in parallel on all processors through one layer cache; each written PNG is
// verified; the project is linted once; and the folder's manifest then
// removes what earlier exports wrote for the same targets and locales that
// this one no longer writes.
//
// A call returns when every file is written. An export that fails, or stops
// when a stop is requested (StopRequest.hpp), deletes nothing and leaves no
// temporary file; the files it wrote stay, listed in the folder's manifest
// beside the entries of the files it did not reach, so that a later export
// can remove them. Two exports into one folder at the same time are the
// caller's to avoid.
class Exporter {
public:
    // Held by every export: the images rendered at once share this much of
    // painted element layers.
    static constexpr std::int64_t layerCacheBytes = std::int64_t{256} << 20;

    // `videos` sets how the videos are rendered and where their frames go
    // (by default, the creative's frames into a VideoWriter).
    explicit Exporter(SlideRenderer renderer, VideoExporterOptions videos = {});

    // Exports the project (for a look, the look already applied) into
    // `into`, else the package's exports folder. `targets` absent: the
    // project's store targets (unknown ids skipped) and every creative
    // canvas; given: the screenshot targets and canvases it names. `locales`
    // absent: the project's. A target, canvas or locale named twice counts
    // once, and of creatives that would write one file the first wins.
    //
    // The fastlane layout names each locale's folders by the store's code
    // and writes nothing for a locale on a store that has no listing
    // language for it; the summary's issues then say so
    // (Linter::unlistedLocale).
    //
    // `progress`, when given, hears of every file as it is written, and of
    // the frames of each video as they are.
    //
    // Throws KeltoError::invalid before anything is written when a slide id,
    // a creative id or a locale can't name a file (checked in that order,
    // counting the longest name each makes), when two locales would write
    // one file (two that a store spells alike, named with the store's code),
    // when the export folder (where the package holds it), a folder beneath
    // it or a file leads outside once links are resolved, when the manifest
    // is a symbolic link, and when a FIFO, device or socket stands where a
    // file or the manifest goes (AtomicFile::replacedFile); then the first error of the
    // images once all have ended and a video's error, each led by the slide
    // (or creative), target and locale of its file ("hero · play.phone ·
    // en-US: …"), and the manifest's. Throws KeltoError::notFound when the
    // package folder is gone, before the export or during it; the export
    // never makes it again. Once a stop is requested, no file is started and
    // no video frame rendered, and the error, whatever the jobs met, is
    // KeltoError::io saying how many files were written.
    ExportSummary exportProject(const Project& project, const FileProjectStore& store,
                                const std::optional<std::vector<StoreTarget>>& targets,
                                const std::optional<std::vector<std::string>>& locales,
                                ExportLayout layout,
                                const std::optional<std::filesystem::path>& into = {},
                                const ExportProgressFunction& progress = {}) const;

    // Exports the base into the package's exports folder and each look into
    // its own folder (`folder`), then clears the folders under
    // exports/variants of looks the project no longer has. Every look id is
    // checked, every look resolved and every export's names and files
    // checked as exportProject does before anything is written, and
    // exports/variants refused when it leads outside the package. Only real
    // folders under exports/variants are cleared, never through a link. `progress`
    // hears of the files of each export in turn.
    LooksExport exportLooks(const Project& project, const FileProjectStore& store,
                            const std::optional<std::vector<StoreTarget>>& targets,
                            const std::optional<std::vector<std::string>>& locales,
                            ExportLayout layout, const ExportProgressFunction& progress = {}) const;

    // The issues without repeats of their one-line text (the first wins),
    // the most severe first, then in byte order of that text.
    static std::vector<Issue> dedupe(const std::vector<Issue>& issues);

    // Where the PNG of the slide at `index` (from 1) goes for the target,
    // relative to the export folder.
    static std::string path(ExportLayout layout, const StoreTarget& target,
                            const std::string& locale, int index, const Slide& slide);
    // Where a creative's still and video go on its canvas.
    static std::string creativeStillPath(ExportLayout layout, const StoreTarget& canvas,
                                         const std::string& locale, const Creative& creative);
    static std::string creativeVideoPath(ExportLayout layout, const StoreTarget& canvas,
                                         const std::string& locale, const Creative& creative);

    // The export folder of a look, exports/variants/<id> of the package;
    // nothing for the base. Throws KeltoError::invalid when the id can't
    // name a folder: a look ".." would otherwise export over the base.
    static std::optional<std::filesystem::path> folder(const std::optional<std::string>& variantID,
                                                       const FileProjectStore& store);

    // Every folder an export of the project into the package makes, relative
    // to the package's folder: the export folder of the base and of each look
    // whose id can name a folder, and beneath each the folders of either
    // layout for every target and canvas an export can be asked for, in every
    // locale of the base or the look that can name a folder. A file in the
    // place of one would fail every later export there.
    static std::set<std::filesystem::path> folders(const Project& project,
                                                   const FileProjectStore& store);

    const SlideRenderer& renderer() const { return renderer_; }

private:
    // What exportProject checks before it renders anything, and throws.
    static void checkOutputs(const Project& project, const FileProjectStore& store,
                             const std::optional<std::vector<StoreTarget>>& targets,
                             const std::optional<std::vector<std::string>>& locales,
                             ExportLayout layout, const std::optional<std::filesystem::path>& into);

    SlideRenderer renderer_;
    VideoExporterOptions videos_;
};

template <>
struct JSONCoding<ExportSummary> {
    static ExportSummary decode(const Decoder& decoder);
    static nlohmann::json encode(const ExportSummary& summary);
};

}  // namespace kelto
