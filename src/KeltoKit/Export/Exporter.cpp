#include "KeltoKit/Export/Exporter.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Export/ExportManifest.hpp"
#include "KeltoKit/Export/VideoExporter.hpp"
#include "KeltoKit/Export/VideoWriter.hpp"
#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Model/StoreLocale.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/ParallelLoop.hpp"
#include "KeltoKit/Platform/Process/StopRequest.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Render/Compose/LayerCache.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"
#include "KeltoKit/Store/FileName.hpp"
#include "KeltoKit/Store/PackageWatch.hpp"

namespace kelto {
namespace fs = std::filesystem;

namespace {

// What one export covers, each target, canvas and locale once.
struct Choice {
    std::vector<StoreTarget> targets;   // screenshot targets
    std::vector<StoreTarget> canvases;  // creative canvases
    std::vector<const Creative*> creatives;
    std::vector<std::string> locales;
};

// One PNG to render.
struct Job {
    const StoreTarget* target = nullptr;  // a screenshot target or a canvas
    const std::string* locale = nullptr;
    const Slide* slide = nullptr;
    std::string path;
    const Creative* moving = nullptr;  // set for the poster frame of a video
};

std::vector<StoreTarget> firstOfEachID(const std::vector<StoreTarget>& targets) {
    std::set<std::string> seen;
    std::vector<StoreTarget> kept;
    for (const StoreTarget& target : targets) {
        if (seen.insert(target.id).second) {
            kept.push_back(target);
        }
    }
    return kept;
}

Choice choose(const Project& project, const std::optional<std::vector<StoreTarget>>& targets,
              const std::optional<std::vector<std::string>>& locales) {
    Choice choice;
    if (targets) {
        for (const StoreTarget& target : *targets) {
            (target.isCreative() ? choice.canvases : choice.targets).push_back(target);
        }
    } else {
        for (const std::string& id : project.targets) {
            if (std::optional<StoreTarget> target = StoreTarget::named(id)) {
                choice.targets.push_back(*std::move(target));
            }
        }
        choice.canvases = StoreTarget::canvases();
    }
    choice.targets = firstOfEachID(choice.targets);
    choice.canvases = firstOfEachID(choice.canvases);

    // Two creatives with one id on one canvas would write one file.
    std::set<std::pair<std::string, std::string>> seen;
    for (const Creative& creative : project.creatives) {
        const std::optional<StoreTarget> canvas = StoreTarget::canvas(creative.canvas);
        if (canvas && std::ranges::find(choice.canvases, *canvas) != choice.canvases.end() &&
            seen.emplace(creative.canvas, creative.id()).second) {
            choice.creatives.push_back(&creative);
        }
    }

    std::set<std::string> seenLocales;
    for (const std::string& locale : locales.value_or(project.locales)) {
        if (seenLocales.insert(locale).second) {
            choice.locales.push_back(locale);
        }
    }
    return choice;
}

// fastlane's upload tools refuse a folder named by a language the store
// has no listing in, so the fastlane layout writes nothing for such a locale
// on that store's targets and canvases (the linter's warning says so).
bool listed(ExportLayout layout, const StoreTarget& target, const std::string& locale) {
    return layout == ExportLayout::kelto || StoreLocale::code(target.platform, locale);
}

// The project's findings, and one for each locale the export leaves out of a
// store's folders.
std::vector<Issue> findings(const Project& project, const Choice& choice, ExportLayout layout) {
    std::vector<Issue> issues = Linter::lint(project);
    for (const auto* covered : {&choice.targets, &choice.canvases}) {
        for (const StoreTarget& target : *covered) {
            for (const std::string& locale : choice.locales) {
                if (!listed(layout, target, locale)) {
                    issues.push_back(Linter::unlistedLocale(target.platform, locale));
                }
            }
        }
    }
    return issues;
}

bool makesVideo(const Creative& creative) {
    return creative.motion && creative.canMove() && !VideoExporter::refusal(*creative.motion);
}

std::string_view fileNameOf(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

// Every name is checked before anything is written, counting the longest
// file name each makes in this export: a name too long for the file system
// would otherwise fail half-way through.
void checkNames(const Project& project, const Choice& choice, ExportLayout layout) {
    const bool writesFiles = !choice.locales.empty();
    for (std::size_t index = 0; index < project.slides.size(); ++index) {
        const Slide& slide = project.slides[index];
        std::size_t longest = slide.id.size();
        if (writesFiles) {
            for (const StoreTarget& target : choice.targets) {
                const std::string path =
                    Exporter::path(layout, target, "", static_cast<int>(index) + 1, slide);
                longest = std::max(longest, fileNameOf(path).size());
            }
        }
        FileName::check(slide.id, "Slide id", longest);
    }
    for (const Creative* creative : choice.creatives) {
        std::size_t longest = creative->id().size();
        if (writesFiles) {
            // A video is encoded under a longer temporary name first.
            longest += makesVideo(*creative)
                           ? std::string_view(".mp4").size() + VideoWriter::temporaryNameBytes
                           : std::string_view(".png").size();
        }
        FileName::check(creative->id(), "Creative id", longest);
    }
    for (const std::string& locale : choice.locales) {
        FileName::check(locale, "Locale");
    }
}

std::vector<Job> jobsFor(const Project& project, const Choice& choice, ExportLayout layout) {
    std::vector<Job> jobs;
    for (const StoreTarget& target : choice.targets) {
        for (const std::string& locale : choice.locales) {
            if (!listed(layout, target, locale)) {
                continue;
            }
            for (std::size_t index = 0; index < project.slides.size(); ++index) {
                const Slide& slide = project.slides[index];
                jobs.push_back(
                    {&target, &locale, &slide,
                     Exporter::path(layout, target, locale, static_cast<int>(index) + 1, slide),
                     nullptr});
            }
        }
    }
    for (const Creative* creative : choice.creatives) {
        const StoreTarget& canvas =
            *std::ranges::find(choice.canvases, creative->canvas, &StoreTarget::id);
        for (const std::string& locale : choice.locales) {
            if (!listed(layout, canvas, locale)) {
                continue;
            }
            jobs.push_back({&canvas, &locale, &creative->slide,
                            Exporter::creativeStillPath(layout, canvas, locale, *creative),
                            creative->motion && creative->canMove() ? creative : nullptr});
        }
    }
    // Parallel jobs that shared a path would write one file twice and list
    // it twice. Two locales meet where a store spells them alike.
    std::map<std::string_view, const Job*> paths;
    for (const Job& job : jobs) {
        const auto [earlier, isNew] = paths.emplace(job.path, &job);
        if (isNew) {
            continue;
        }
        const std::string& first = *earlier->second->locale;
        if (first != *job.locale) {
            throw KeltoError::invalid(
                Linter::sharedListing(job.target->platform, first, *job.locale) +
                ", so their images would both be written to " + job.path +
                ". Keep one of them, or export with the kelto layout.");
        }
        throw KeltoError::invalid("Two images of this export would both be written to " + job.path +
                                  ".");
    }
    return jobs;
}

// A job as the export's issues name it: "hero · ios.iphone-6.9 · en-US".
std::string jobName(const std::string& slide, const std::string& target,
                    const std::string& locale) {
    return echoed(slide) + " \u00B7 " + echoed(target) + " \u00B7 " + echoed(locale);
}

// The package folder went away: the error of the whole export, never of
// the file being written when it was noticed.
class PackageGone : public KeltoError {
public:
    explicit PackageGone(KeltoError error) : KeltoError(std::move(error)) {}
};

KeltoError errorOfKind(KeltoError::Kind kind, std::string message) {
    switch (kind) {
        case KeltoError::Kind::notFound:
            return KeltoError::notFound(std::move(message));
        case KeltoError::Kind::invalid:
            return KeltoError::invalid(std::move(message));
        case KeltoError::Kind::io:
            break;
    }
    return KeltoError::io(std::move(message));
}

// Rethrows the error being handled with the job it stopped named first: an
// export runs hundreds of jobs, and "Could not allocate a layer." alone does
// not say which one failed. The error keeps its kind or its code.
[[noreturn]] void rethrowNaming(const std::string& job) {
    try {
        throw;
    } catch (const PackageGone&) {
        throw;
    } catch (const KeltoError& error) {
        throw errorOfKind(error.kind(), job + ": " + error.what());
    } catch (const std::system_error& error) {
        // The system's words are added again by the new error.
        std::string what = error.what();
        const std::string systemWords = ": " + error.code().message();
        if (what.ends_with(systemWords)) {
            what.resize(what.size() - systemWords.size());
        }
        throw std::system_error(error.code(), job + ": " + what);
    }
}

// The body's result, or its error led by the job's name.
template <typename Body>
auto named(const std::string& job, const Body& body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        rethrowNaming(job);
    }
}

// Stops the export, whichever job notices, once the package is gone.
void checkPackage(const PackageWatch& package) {
    if (!package.present()) {
        throw PackageGone(package.gone());
    }
}

// A video takes minutes at the size of header art: its frames are reported
// every second of it, and at least this often, so that a caller waiting with
// a time-out hears of it while it is written.
constexpr std::int64_t framesPerReport = 30;

// Whether the folder's path, links not resolved, lies in the package.
bool isNamedInside(const fs::path& folder, const fs::path& root) {
    const fs::path relative = folder.lexically_relative(FileSystem::standardized(root));
    return relative.empty() || *relative.begin() != "..";
}

// Where one export writes. A folder the package holds is reached through
// the package's folder, and every file beneath it through that, so that no
// link in the package, planted before the export or swapped in while it
// runs, carries a file, a deletion or the manifest elsewhere. A folder the
// caller names outside the package is the caller's choice, reached as
// named; nothing beneath it is reached through a link either.
class ExportFolder {
public:
    ExportFolder(const fs::path& folder, const fs::path& packageRoot, bool inPackage)
        : path_(FileSystem::standardized(folder)),
          packageRoot_(FileSystem::standardized(packageRoot)),
          inPackage_(inPackage) {
        if (inPackage_) {
            relative_ = path_.lexically_relative(packageRoot_);
            if (relative_ == ".") {
                relative_.clear();
            }
        }
        base_ = PackageFolder::openIfPresent(inPackage_ ? packageRoot_ : path_);
    }

    const fs::path& path() const { return path_; }

    // Refuses what would stop the file at `relative` from being written: a
    // link on its way or in its place, a FIFO, device or socket there. A
    // folder there is left to its write, which fails in the system's words.
    void check(const std::string& relative) const {
        if (base_) {
            const fs::path beneath = relative_ / relative;
            if (base_->kind(beneath) != PackageFolder::Kind::folder) {
                base_->checkWritable(beneath);
            }
        }
    }

    // What stands at the entry, its link not followed.
    PackageFolder::Kind kind(const std::string& relative) const {
        return base_ ? base_->kind(relative_ / relative) : PackageFolder::Kind::missing;
    }

    // Writes the file at `relative`, each folder on its way opened anew
    // from the package's folder: a folder swapped for a link since the last
    // file is met and refused, never written through.
    void write(const std::string& relative, std::string_view bytes) const {
        base().write(relative_ / relative, bytes);
    }

    // The folder itself, made when missing, reached anew from the package's
    // folder, for the manifest.
    PackageFolder opened() const {
        if (relative_.empty()) {
            return PackageFolder::open(path_);
        }
        return base().folder(relative_, PackageFolder::Missing::make);
    }

private:
    // The package's folder, or the folder named outside it (made when
    // missing), opened once and held from then on.
    const PackageFolder& base() const {
        const std::lock_guard guard(lock_);
        if (!base_) {
            if (!inPackage_) {
                FileSystem::createFolders(path_, 0777);
            }
            base_ = PackageFolder::open(inPackage_ ? packageRoot_ : path_);
        }
        return *base_;
    }

    fs::path path_;
    fs::path packageRoot_;
    bool inPackage_;
    fs::path relative_;  // beneath the package's folder; empty outside it
    mutable std::mutex lock_;
    mutable std::optional<PackageFolder> base_;  // guarded by lock_
};

// Only a regular file is ever replaced: a link, FIFO, device or socket
// where a file goes is refused before the first image is rendered, not once
// all the others are written.
void checkReplaceable(const ExportFolder& folder, const std::string& path,
                      const std::string& name) {
    named(name, [&] { folder.check(path); });
}

// The manifest is Kelto's own file, read to decide what to delete: a link
// in its place could have any file read as one and overwritten with the
// list, so it is refused before anything is written.
void checkManifest(const ExportFolder& folder) {
    const std::string manifest(ExportManifest::fileName);
    if (folder.kind(manifest) == PackageFolder::Kind::link) {
        throw KeltoError::invalid(
            echoed((folder.path() / manifest).string()) +
            " is a symbolic link. Kelto keeps an export's list of files only in a file of its "
            "own there, never through a link: remove the link and export again.");
    }
    if (folder.kind(manifest) != PackageFolder::Kind::folder) {
        folder.check(manifest);
    }
}

void checkReplaceable(const std::vector<Job>& jobs, const Choice& choice, ExportLayout layout,
                      const ExportFolder& folder) {
    for (const Job& job : jobs) {
        checkReplaceable(folder, job.path, jobName(job.slide->id, job.target->id, *job.locale));
    }
    for (const Creative* creative : choice.creatives) {
        if (!makesVideo(*creative)) {
            continue;
        }
        const StoreTarget canvas = *creative->target();
        for (const std::string& locale : choice.locales) {
            if (listed(layout, canvas, locale)) {
                checkReplaceable(folder,
                                 Exporter::creativeVideoPath(layout, canvas, locale, *creative),
                                 jobName(creative->id(), canvas.id, locale));
            }
        }
    }
    checkManifest(folder);
}

// Everything one export writes, every name and path checked, before
// anything is rendered. The jobs point into the choice, so a plan stays
// where it is made.
struct Plan {
    Plan(const Project& project, const FileProjectStore& store,
         const std::optional<std::vector<StoreTarget>>& targets,
         const std::optional<std::vector<std::string>>& locales, ExportLayout layout,
         const std::optional<fs::path>& into)
        : choice(choose(project, targets, locales)),
          folder(FileSystem::standardized(into.value_or(store.exportsDir()))),
          // A look's folder as much as the exports folder: a link at
          // exports/variants or at the look's own folder would carry its
          // files, and the deletions its manifest drives, out of the
          // package. A folder the caller names outside the package is its
          // own choice.
          destination(folder, store.root(), !into || isNamedInside(folder, store.root())) {
        checkNames(project, choice, layout);
        jobs = jobsFor(project, choice, layout);
        for (const Job& job : jobs) {
            files.push_back(job.path);
        }
        for (const Creative* creative : choice.creatives) {
            if (makesVideo(*creative)) {
                for (const std::string& locale : choice.locales) {
                    if (!listed(layout, *creative->target(), locale)) {
                        continue;
                    }
                    files.push_back(Exporter::creativeVideoPath(layout, *creative->target(), locale,
                                                                *creative));
                }
            }
        }
        checkReplaceable(jobs, choice, layout, destination);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    const Choice choice;
    const fs::path folder;
    const ExportFolder destination;
    std::vector<Job> jobs;
    std::vector<std::string> files;  // the images', then the videos'
};

// Counts the files of one export as they are written and tells the
// caller's progress function of each. Used by one thread at a time.
class FileCounter {
public:
    FileCounter(const ExportProgressFunction& progress, const fs::path& folder, std::size_t total)
        : progress_(progress), directory_(folder.string()), total_(total) {}

    void finished(const fs::path& file, const std::string& name) {
        ++done_;
        if (progress_) {
            progress_({directory_, file.string(), done_, total_, name, 0, 0});
        }
    }

    // Of a video being written: `written` of its `count` frames are.
    void writing(const fs::path& file, const std::string& name, std::int64_t written,
                 std::int64_t count) {
        if (progress_) {
            progress_({directory_, file.string(), done_, total_, name, written, count});
        }
    }

private:
    const ExportProgressFunction& progress_;
    std::string directory_;
    std::size_t total_;
    std::size_t done_ = 0;
};

// Everything the parallel jobs of one export share.
class JobRunner {
public:
    JobRunner(const SlideRenderer& renderer, const Project& project, const PackageWatch& package,
              const fs::path& root, const ExportFolder& folder, std::vector<Issue> issues,
              FileCounter& counter)
        : renderer_(renderer),
          engine_(renderer.catalog()),
          project_(project),
          package_(package),
          root_(root),
          folder_(folder),
          counter_(counter),
          layers_(Exporter::layerCacheBytes),
          issues_(std::move(issues)) {}

    // Runs every job to its end, then throws the first error one of them
    // met; else returns the issues, its own after those it was made with.
    // `written` gets one flag a job, set once its PNG is on disk, also when
    // the run fails. Used once, as a temporary, so that the layer cache is
    // gone before the videos make caches of their own.
    std::vector<Issue> run(const std::vector<Job>& jobs, std::vector<char>& written) && {
        written.assign(jobs.size(), 0);
        // Laid out first, all at once, so that the jobs can be grouped by
        // the layers they will paint.
        std::vector<LaidOut> laid(jobs.size());
        forEachInParallel(jobs.size(), [&](std::size_t index) {
            try {
                StopRequest::check();
                laid[index].slide = layout(jobs[index]);
            } catch (...) {
                laid[index].error = std::current_exception();
            }
        });
        const SharingGroups groups = sharingGroups(jobs, laid);
        // Each job sets only its own flag: no lock is needed.
        forEachInGroups(groups.sizes, [&](std::size_t position) {
            const std::size_t index = groups.order[position];
            runJob(jobs[index], std::exchange(laid[index], {}), written[index]);
        });
        return std::move(issues_);
    }

private:
    // A job's layout, or the error that stopped it.
    struct LaidOut {
        std::optional<ComposedSlide> slide;
        std::exception_ptr error;
    };

    // The jobs in the order they run, and the sizes of the runs of that
    // order that share work.
    struct SharingGroups {
        std::vector<std::size_t> order;
        std::vector<std::size_t> sizes;
    };

    // The jobs that show the same largest layer, such as one device with
    // one screenshot at one size, run as one group, in turn on one thread,
    // which finds that layer and the others they share where the group's
    // first job painted them, while the other threads paint other groups'
    // layers. With the jobs spread over the threads in halves of the list,
    // many threads wanted one layer at once, one painting it and the others
    // asleep; and with every thread on jobs far apart, a layer left the
    // cache before its next job came. A group keeps its jobs' order.
    static SharingGroups sharingGroups(const std::vector<Job>& jobs,
                                       const std::vector<LaidOut>& laid) {
        std::vector<std::vector<std::size_t>> members;
        std::map<std::string_view, std::size_t> groupOfKey;
        for (std::size_t index = 0; index < laid.size(); ++index) {
            const std::string_view key = largestLayerKey(laid[index]);
            // A job without a layer, or whose layout failed, shares nothing.
            if (key.empty()) {
                members.push_back({index});
                continue;
            }
            const auto [group, isNew] = groupOfKey.emplace(key, members.size());
            if (isNew) {
                members.emplace_back();
            }
            members[group->second].push_back(index);
        }
        // The groups of each target in turn, so that the threads, which
        // take the groups in order, work on every target at once, as they
        // did spread over the list: all on one target, they all wanted
        // pixel buffers of a new size together when the next target came,
        // and the pool of freed buffers, holding the old size, was of no
        // use to them. Each target's groups keep the order of their first
        // jobs.
        std::vector<const StoreTarget*> targets;
        std::map<const StoreTarget*, std::vector<std::size_t>> groupsOfTarget;
        for (std::size_t group = 0; group < members.size(); ++group) {
            const StoreTarget* target = jobs[members[group].front()].target;
            auto& ofTarget = groupsOfTarget[target];
            if (ofTarget.empty()) {
                targets.push_back(target);
            }
            ofTarget.push_back(group);
        }
        SharingGroups groups;
        for (std::size_t turn = 0; groups.sizes.size() < members.size(); ++turn) {
            for (const StoreTarget* target : targets) {
                const std::vector<std::size_t>& ofTarget = groupsOfTarget[target];
                if (turn < ofTarget.size()) {
                    const std::vector<std::size_t>& group = members[ofTarget[turn]];
                    std::ranges::copy(group, std::back_inserter(groups.order));
                    groups.sizes.push_back(group.size());
                }
            }
        }
        return groups;
    }

    // The content key of the slide's element with the largest frame; empty
    // when there is none.
    static std::string_view largestLayerKey(const LaidOut& laid) {
        if (!laid.slide) {
            return {};
        }
        const ElementLayout* largest = nullptr;
        for (const ElementLayout& element : laid.slide->elements) {
            if (!largest || element.frame.width() * element.frame.height() >
                                largest->frame.width() * largest->frame.height()) {
                largest = &element;
            }
        }
        return largest ? std::string_view(largest->contentKey) : std::string_view();
    }

    ComposedSlide layout(const Job& job) const {
        if (!job.moving) {
            return engine_.layout(project_, root_, *job.slide, *job.target, *job.locale);
        }
        // The poster frame of a video, laid out at its moment of the loop.
        std::optional<ComposedSlide> composed = MotionRenderer::layout(
            engine_, project_, root_, *job.moving, *job.locale, posterTime(*job.moving->motion));
        if (!composed) {
            throw unknownCanvas(*job.moving);
        }
        return *std::move(composed);
    }

    // The job's image and the findings of its layout.
    std::pair<Image, std::vector<Issue>> rendered(LaidOut laid) {
        if (laid.error) {
            std::rethrow_exception(laid.error);
        }
        ComposedSlide& composed = *laid.slide;
        Image image = renderer_.composite(composed, composed.focusIndex(), 1.0, &layers_);
        return {std::move(image), std::move(composed.issues)};
    }

    void runJob(const Job& job, LaidOut laid, char& written) {
        StopRequest::check();
        const std::string name = jobName(job.slide->id, job.target->id, *job.locale);
        auto [image, found] = named(name, [&] { return rendered(std::move(laid)); });
        const fs::path file = folder_.path() / job.path;
        checkPackage(package_);
        std::vector<Issue> verified = named(name, [&, &image = image] {
            const std::vector<std::uint8_t> bytes = Images::encode(image, ImageType::png(), 0.9);
            folder_.write(job.path, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                     bytes.size()));
            written = 1;
            return Linter::verifyAsset(file, *job.target);
        });

        const std::lock_guard guard(lock_);
        std::ranges::move(found, std::back_inserter(issues_));
        std::ranges::move(verified, std::back_inserter(issues_));
        counter_.finished(file, name);
    }

    const SlideRenderer& renderer_;
    const SlideLayoutEngine engine_;
    const Project& project_;
    const PackageWatch& package_;
    const fs::path& root_;
    const ExportFolder& folder_;
    FileCounter& counter_;  // guarded by lock_
    LayerCache layers_;

    std::mutex lock_;
    std::vector<Issue> issues_;  // guarded by lock_
};

// A failed export still lists the files it wrote, so that a later export
// removes them once they are no longer produced. It deletes nothing: the
// files it did not reach may still be current, and their entries stay. The
// export's own error is the one to report, so a manifest that cannot be
// written is passed over; returns whether it was written.
bool recordWritten(const PackageWatch& package, const ExportFolder& folder,
                   const std::vector<ExportManifest::Entry>& written) {
    if (written.empty()) {
        return false;
    }
    try {
        if (package.present()) {
            ExportManifest::replace(folder.opened(), written, {});
            return true;
        }
    } catch (const KeltoError&) {
    } catch (const std::system_error&) {
    }
    return false;
}

// The error of an export that stopped on request, saying how far it came:
// whatever error the jobs met on the way is a consequence of the stop.
KeltoError stoppedExport(const fs::path& folder, std::size_t written, std::size_t total,
                         bool recorded) {
    std::string message = "The export stopped when Kelto was asked to quit";
    if (written == 0) {
        return KeltoError::io(message + ", before it wrote a file.");
    }
    message += ": it wrote " + std::to_string(written) + " of " + std::to_string(total) +
               (total == 1 ? " file" : " files");
    if (recorded) {
        message += ", listed in " + (folder / std::string(ExportManifest::fileName)).string();
    }
    return KeltoError::io(message + ".");
}

}  // namespace

Exporter::Exporter(SlideRenderer renderer, VideoExporterOptions videos)
    : renderer_(std::move(renderer)), videos_(std::move(videos)) {}

void Exporter::checkOutputs(const Project& project, const FileProjectStore& store,
                            const std::optional<std::vector<StoreTarget>>& targets,
                            const std::optional<std::vector<std::string>>& locales,
                            ExportLayout layout, const std::optional<fs::path>& into) {
    const Plan plan(project, store, targets, locales, layout, into);
}

ExportSummary Exporter::exportProject(const Project& project, const FileProjectStore& store,
                                      const std::optional<std::vector<StoreTarget>>& targets,
                                      const std::optional<std::vector<std::string>>& locales,
                                      ExportLayout layout, const std::optional<fs::path>& into,
                                      const ExportProgressFunction& progress) const {
    // What the export's threads free stays for their next jobs, and the
    // caches hold the export's pictures, until the last export or call of
    // the process ends.
    const WorkBurst burst;
    const Plan plan(project, store, targets, locales, layout, into);
    const Choice& choice = plan.choice;
    const fs::path& folder = plan.folder;
    const std::vector<Job>& jobs = plan.jobs;
    const std::vector<std::string>& files = plan.files;

    std::vector<Issue> issues;
    std::vector<char> written;
    std::vector<ExportManifest::Entry> videoEntries;
    // The files written: the PNGs in job order, then the videos in the
    // order written.
    const auto writtenEntries = [&] {
        std::vector<ExportManifest::Entry> entries;
        for (std::size_t index = 0; index < written.size(); ++index) {
            if (written[index]) {
                const Job& job = jobs[index];
                entries.push_back({job.path, layout, job.target->id, *job.locale});
            }
        }
        std::ranges::copy(videoEntries, std::back_inserter(entries));
        return entries;
    };
    FileCounter counter(progress, folder, files.size());
    const PackageWatch package(store.root(), "the export");
    try {
        issues = JobRunner(renderer_, project, package, store.root(), plan.destination,
                           findings(project, choice, layout), counter)
                     .run(jobs, written);
        const VideoExporter videos(renderer_, videos_);
        for (const Creative* creative : choice.creatives) {
            if (!makesVideo(*creative)) {
                continue;
            }
            const StoreTarget canvas = *creative->target();
            for (const std::string& locale : choice.locales) {
                if (!listed(layout, canvas, locale)) {
                    continue;
                }
                const std::string path = creativeVideoPath(layout, canvas, locale, *creative);
                StopRequest::check();
                checkPackage(package);
                const std::string name = jobName(creative->id(), canvas.id, locale);
                const std::int64_t count = frameCount(*creative->motion);
                const std::int64_t step =
                    std::clamp(resolvedFPS(*creative->motion), std::int64_t{1}, framesPerReport);
                std::int64_t reported = 0;
                // A video takes a while: a package gone meanwhile stops it
                // at the next batch, not once it is all encoded.
                const auto frames = [&](double fraction) {
                    checkPackage(package);
                    const auto written = static_cast<std::int64_t>(
                        std::llround(fraction * static_cast<double>(count)));
                    if (written < count && written / step > reported / step) {
                        reported = written;
                        counter.writing(folder / path, name, written, count);
                    }
                };
                std::ranges::move(named(name,
                                        [&] {
                                            return videos.write(project, store.root(), *creative,
                                                                locale, plan.destination.opened(),
                                                                path, frames);
                                        }),
                                  std::back_inserter(issues));
                videoEntries.push_back({path, layout, canvas.id, locale});
                counter.finished(folder / path, name);
            }
        }
        // The manifest makes its folder.
        checkPackage(package);
    } catch (...) {
        const std::vector<ExportManifest::Entry> entries = writtenEntries();
        const bool recorded = recordWritten(package, plan.destination, entries);
        if (StopRequest::requested()) {
            throw stoppedExport(folder, entries.size(), files.size(), recorded);
        }
        throw;
    }
    const std::vector<ExportManifest::Entry> entries = writtenEntries();

    std::set<ExportManifest::Scope> scopes;
    for (const auto* covered : {&choice.targets, &choice.canvases}) {
        for (const StoreTarget& target : *covered) {
            for (const std::string& locale : choice.locales) {
                scopes.insert({layout, target.id, locale});
            }
        }
    }
    const std::vector<std::string> removed =
        ExportManifest::replace(plan.destination.opened(), entries, scopes);

    ExportSummary summary;
    summary.directory = folder.string();
    const std::string prefix = summary.directory + "/";
    for (const ExportManifest::Entry& entry : entries) {
        summary.files.push_back(prefix + entry.path);
    }
    std::ranges::sort(summary.files);
    for (const std::string& path : removed) {
        summary.removed.push_back(prefix + path);
    }
    summary.issues = dedupe(issues);
    return summary;
}

double ExportProgress::filesDone() const {
    if (frameCount <= 0) {
        return static_cast<double>(done);
    }
    return static_cast<double>(done) +
           static_cast<double>(framesWritten) / static_cast<double>(frameCount);
}

std::string ExportProgress::description() const {
    if (frameCount <= 0) {
        return name;
    }
    return name + ": frame " + std::to_string(framesWritten) + " of " + std::to_string(frameCount);
}

std::vector<Issue> Exporter::dedupe(const std::vector<Issue>& issues) {
    struct Described {
        std::string text;
        const Issue* issue;
    };
    std::set<std::string> seen;
    std::vector<Described> kept;
    for (const Issue& issue : issues) {
        std::string text = issue.description();
        if (seen.insert(text).second) {
            kept.push_back({std::move(text), &issue});
        }
    }
    std::ranges::sort(kept, [](const Described& a, const Described& b) {
        if (a.issue->severity != b.issue->severity) {
            return a.issue->severity > b.issue->severity;
        }
        return a.text < b.text;
    });
    std::vector<Issue> result;
    result.reserve(kept.size());
    for (const Described& item : kept) {
        result.push_back(*item.issue);
    }
    return result;
}

ExportSummary JSONCoding<ExportSummary>::decode(const Decoder& decoder) {
    ExportSummary summary;
    summary.directory = decoder.required<std::string>("directory");
    summary.files = decoder.required<std::vector<std::string>>("files");
    summary.removed = decoder.required<std::vector<std::string>>("removed");
    summary.issues = decoder.required<std::vector<Issue>>("issues");
    return summary;
}

nlohmann::json JSONCoding<ExportSummary>::encode(const ExportSummary& summary) {
    ObjectEncoder encoder;
    encoder.field("directory", summary.directory);
    encoder.field("files", summary.files);
    encoder.field("removed", summary.removed);
    encoder.field("issues", summary.issues);
    return std::move(encoder).json();
}

}  // namespace kelto
