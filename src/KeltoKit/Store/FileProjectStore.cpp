#include "KeltoKit/Store/FileProjectStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/StoredName.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace fs = std::filesystem;

namespace {

constexpr mode_t newFolderMode = 0777;  // the umask applies
constexpr std::string_view gitIgnoreName = ".gitignore";

[[noreturn]] void throwSystemError(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// Opens a file for copying without ever blocking: a FIFO or a device would
// hang the caller or fill the disk, so only regular files are accepted.
FileDescriptor openRegularFile(const fs::path& path) {
    FileDescriptor source(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (source.get() < 0) {
        throwSystemError(errno, path);
    }
    struct stat info {};
    if (fstat(source.get(), &info) != 0) {
        throwSystemError(errno, path);
    }
    if (!S_ISREG(info.st_mode)) {
        throw KeltoError::invalid("Not a regular file: " + path.string());
    }
    return source;
}

bool isWithin(const fs::path& path, const fs::path& folder) {
    const std::string text = path.string();
    const std::string prefix = folder.string();
    return text == prefix ||
           (text.size() > prefix.size() && text.starts_with(prefix) && text[prefix.size()] == '/');
}

// The name for the attempt: photo.png, then photo-2.png, photo-3.png, …
// A name the project can store: one holding a control character is copied
// under a name without it.
std::string candidateName(const fs::path& original, int attempt) {
    if (attempt == 1) {
        return StoredName::withoutControls(original.filename().string());
    }
    return StoredName::withoutControls(original.stem().string() + "-" + std::to_string(attempt) +
                                       original.extension().string());
}

constexpr std::array<std::string_view, 3> generatedEntries = {"renders/", "exports/",
                                                              ".activity.jsonl"};

// The non-empty lines of a .gitignore, trimmed of spaces and tabs. Text that
// is not UTF-8 (a Latin-1 comment, say) is split and trimmed by ASCII alone,
// so that its bytes are kept and not mistaken for something else. A leading
// byte-order mark is skipped, as git skips it, so that it does not hide the
// first entry.
std::vector<std::string> ignoreLines(std::string_view bytes) {
    std::vector<std::u32string> lines(1);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    if (Unicode::isValidUTF8(bytes)) {
        for (char32_t codePoint : Unicode::codePoints(bytes)) {
            if (Unicode::isLineBreak(codePoint)) {
                lines.emplace_back();
            } else {
                lines.back() += codePoint;
            }
        }
    } else {
        for (unsigned char byte : bytes) {
            if (byte < 0x80 && Unicode::isLineBreak(byte)) {
                lines.emplace_back();
            } else {
                lines.back() += static_cast<char32_t>(byte);
            }
        }
    }
    const auto isBlank = [](char32_t codePoint) {
        return codePoint == U'\t' ||
               (codePoint < 0x80 ? codePoint == U' ' : Unicode::isSpaceSeparator(codePoint));
    };
    std::vector<std::string> result;
    for (const std::u32string& line : lines) {
        std::size_t begin = 0;
        std::size_t end = line.size();
        while (begin < end && isBlank(line[begin])) {
            ++begin;
        }
        while (end > begin && isBlank(line[end - 1])) {
            --end;
        }
        if (begin == end) {
            continue;
        }
        std::string text;
        for (std::size_t index = begin; index < end; ++index) {
            Unicode::appendUTF8(text, line[index]);
        }
        result.push_back(std::move(text));
    }
    return result;
}

bool endsInLineFeed(const std::string& bytes) {
    return !bytes.empty() && bytes.back() == '\n' && !bytes.ends_with("\r\n");
}

void searchPackages(const fs::path& folder, int depth, std::vector<fs::path>& found) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder / "project.json", error))) {
        found.push_back(folder);
        return;
    }
    if (depth < 1) {
        return;
    }
    fs::directory_iterator entries(folder, error);
    if (error) {
        return;
    }
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) {
            return;
        }
        const fs::path& entry = entries->path();
        const std::string name = entry.filename().string();
        if (name.starts_with('.') || std::find(FileProjectStore::skippedFolders.begin(),
                                               FileProjectStore::skippedFolders.end(),
                                               name) != FileProjectStore::skippedFolders.end()) {
            continue;
        }
        std::error_code kindError;
        const fs::file_status status = entries->symlink_status(kindError);
        if (kindError || !fs::is_directory(status)) {
            continue;
        }
        searchPackages(entry, depth - 1, found);
    }
}

}  // namespace

FileProjectStore::FileProjectStore(const fs::path& root) : root_(FileSystem::standardized(root)) {}

bool FileProjectStore::exists() const {
    struct stat info {};
    return stat(projectFile().c_str(), &info) == 0;
}

namespace {

std::string newerSchemaMessage(std::int64_t version) {
    return "Project schema " + std::to_string(version) + " is newer than this Kelto (" +
           std::to_string(Project::currentSchemaVersion) + "). Update Kelto.";
}

// The schema version a file claims, when it is a whole number: looked at
// before the records are read, so that a file from a newer Kelto says so
// instead of failing on a record this one does not know.
std::optional<std::int64_t> claimedSchemaVersion(const nlohmann::json& tree) {
    if (!tree.is_object() || !tree.contains("schemaVersion")) {
        return std::nullopt;
    }
    try {
        return Decoder(tree).member("schemaVersion").integer();
    } catch (const DecodingError&) {
        return std::nullopt;  // the typed reading reports it
    }
}

}  // namespace

Project FileProjectStore::load() const {
    if (!exists()) {
        throw KeltoError::notFound("No project at " + echoed(root_.string()) +
                                   ". Create one with project_create.");
    }
    return decode(AtomicFile::read(projectFile()));
}

Project FileProjectStore::decode(std::string_view bytes) {
    try {
        const nlohmann::json tree = parseJSON(bytes);
        if (const auto claimed = claimedSchemaVersion(tree);
            claimed && *claimed > Project::currentSchemaVersion) {
            throw KeltoError::invalid(newerSchemaMessage(*claimed));
        }
        const StoredName::StoredReading stored;
        Project project = Decoder(tree).decode<Project>();
        if (project.schemaVersion > Project::currentSchemaVersion) {
            throw KeltoError::invalid(newerSchemaMessage(project.schemaVersion));
        }
        return project;
    } catch (const DecodingError& error) {
        throw KeltoError::invalid("project.json is invalid: " + error.summary());
    }
}

std::string FileProjectStore::write(const Project& project, bool replacing) const {
    FileSystem::createFolders(root_, newFolderMode);
    Project current = project;
    current.schemaVersion = Project::currentSchemaVersion;
    const std::string bytes = encodeCanonicalJSON(current);
    // Through the package's folder: a project.json that is a link (a file of
    // another package, say) is refused, never written through.
    PackageFolder::open(root_).write(
        projectFileName, bytes,
        replacing ? PackageFolder::Write::replace : PackageFolder::Write::noReplace);
    return bytes;
}

std::string FileProjectStore::save(const Project& project) const {
    return write(project, true);
}

void FileProjectStore::create(const Project& project) const {
    const std::string exists = "A project already exists at " + root_.string() + ".";
    if (this->exists()) {
        throw KeltoError::invalid(exists);
    }
    // A create that fails (a full disk, a link where a file goes) takes back
    // what it made, so that the place is left as it was found: the folders
    // it made while they are still empty, the package folder and its parents
    // included, and the .gitignore it wrote or added to. Never what was
    // there before: it is the user's.
    const std::vector<fs::path> madeAbove = FileSystem::createFolders(root_, newFolderMode);
    std::optional<PackageFolder> package;
    std::vector<std::string> made;
    std::optional<GitIgnoreEdit> ignoreEdit;
    const auto takeBack = [&] {
        // Whatever cannot be taken back stays: the failure that is reported
        // is the one that stopped the create.
        const auto tryTo = [](auto&& step) {
            try {
                step();
            } catch (const std::system_error&) {
            } catch (const KeltoError&) {
            }
        };
        if (package && ignoreEdit) {
            tryTo([&] { undo(*package, *ignoreEdit); });
        }
        for (const std::string& folder : made) {
            tryTo([&] { package->removeEmptyFolder(folder); });
        }
        // Innermost first; a folder that has come to hold anything stays, and
        // so do those above it.
        for (auto folder = madeAbove.rbegin(); folder != madeAbove.rend(); ++folder) {
            if (rmdir(folder->c_str()) != 0) {
                break;
            }
        }
    };
    try {
        package.emplace(PackageFolder::open(root_));
        for (const char* folder : {"captures", "renders", "exports"}) {
            if (package->kind(folder) == PackageFolder::Kind::missing) {
                made.emplace_back(folder);
            }
            package->folder(folder, PackageFolder::Missing::make);
        }
        ignoreEdit = addGeneratedEntries(*package);
        write(project, false);
    } catch (const std::system_error& error) {
        // Another writer made project.json since the check above; the
        // folders are its package's now.
        if (error.code() == std::errc::file_exists) {
            throw KeltoError::invalid(exists);
        }
        takeBack();
        throw;
    } catch (const KeltoError&) {
        takeBack();
        throw;
    }
}

void FileProjectStore::ignoreGeneratedFiles() const {
    addGeneratedEntries(PackageFolder::open(root_));
}

std::optional<FileProjectStore::GitIgnoreEdit> FileProjectStore::addGeneratedEntries(
    const PackageFolder& package) {
    // Read and written through the package's folder: a .gitignore that is a
    // link (to the repository's own, say) is refused, never appended to.
    std::optional<std::string> before;
    try {
        before = package.read(gitIgnoreName, AtomicFile::defaultReadLimit);
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory) {
            throw;
        }
    }
    const std::string bytes = before.value_or("");
    const std::vector<std::string> lines = ignoreLines(bytes);
    std::vector<std::string_view> missing;
    for (std::string_view entry : generatedEntries) {
        if (std::find(lines.begin(), lines.end(), entry) == lines.end()) {
            missing.push_back(entry);
        }
    }
    if (missing.empty()) {
        return std::nullopt;
    }
    std::string text = bytes;
    if (!text.empty() && !endsInLineFeed(text)) {
        text += '\n';
    }
    for (std::string_view entry : missing) {
        text += entry;
        text += '\n';
    }
    package.write(gitIgnoreName, text);
    return GitIgnoreEdit{std::move(before), std::move(text)};
}

void FileProjectStore::undo(const PackageFolder& package, const GitIgnoreEdit& edit) {
    // Only while the file is still as this create left it: anything written
    // since is someone else's.
    if (package.read(gitIgnoreName, AtomicFile::defaultReadLimit) != edit.written) {
        return;
    }
    if (edit.before) {
        package.write(gitIgnoreName, *edit.before);
    } else {
        package.remove(gitIgnoreName);
    }
}

std::vector<fs::path> FileProjectStore::projects(const fs::path& folder, int depth) {
    std::vector<fs::path> found;
    std::error_code error;
    const fs::path start = fs::absolute(folder, error).lexically_normal();
    if (error) {
        return found;
    }
    searchPackages(FileSystem::standardized(start), depth, found);
    std::sort(found.begin(), found.end(),
              [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return found;
}

std::string FileProjectStore::importFile(const fs::path& file, const std::string& folder) const {
    const fs::path source = FileSystem::standardized(file);
    if (isWithin(source, root_) && source != root_) {
        const std::string relative = source.lexically_relative(root_).generic_string();
        const bool generated = isWithin(source, rendersDir()) || isWithin(source, exportsDir());
        if (!generated && !StoredName::holdsControl(relative)) {
            return relative;
        }
    }

    const fs::path targetFolder = FileSystem::standardized(root_ / folder);
    if (!isWithin(targetFolder, root_)) {
        throw KeltoError::invalid("Not inside the package: " + targetFolder.string());
    }
    const FileDescriptor input = openRegularFile(source);
    FileSystem::createFolders(root_, newFolderMode);
    // The copy goes through the package's folder: a link on the way, even
    // one planted while a large file is being copied, is refused naming it.
    const PackageFolder package = PackageFolder::open(root_);
    const std::string relativeFolder = targetFolder.lexically_relative(root_).generic_string();
    std::optional<PackageFolder> below;
    if (relativeFolder != ".") {
        below = package.folder(relativeFolder, PackageFolder::Missing::make);
    }
    const PackageFolder& target = below ? *below : package;
    for (int attempt = 1;; ++attempt) {
        const std::string name = candidateName(source, attempt);
        if (target.kind(name) != PackageFolder::Kind::missing) {
            continue;
        }
        PackageFolder::NewFile copy = target.create(name, PackageFolder::Write::noReplace);
        copy.copyFrom(input.get(), source);
        try {
            copy.commit();
        } catch (const std::system_error& error) {
            // Another import took the name meanwhile.
            if (error.code() == std::errc::file_exists) {
                continue;
            }
            throw;
        }
        return relativeFolder == "." ? name : relativeFolder + "/" + name;
    }
}

}  // namespace kelto
