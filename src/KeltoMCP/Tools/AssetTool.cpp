#include "KeltoMCP/Tools/AssetTool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

#include "KeltoKit/Devices/CustomFrame.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Text/FontConfig.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"
#include "KeltoKit/Platform/UUID.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Tools/ToolTexts.hpp"

namespace kelto::mcp {
namespace {

namespace fs = std::filesystem;


constexpr std::array<std::string_view, 8> storedExtensions = {"png", "jpg", "jpeg", "heic",
                                                              "pdf", "svg", "ttf",  "otf"};

// ASCII letters only: a locale's case rules must not decide what a file is.
std::string loweredASCII(std::string_view text) {
    std::string lowered(text);
    for (char& character : lowered) {
        if (character >= 'A' && character <= 'Z') {
            character = static_cast<char>(character - 'A' + 'a');
        }
    }
    return lowered;
}

// What follows the name's last dot, in lower case; empty without a dot.
std::string extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? "" : loweredASCII(name.substr(dot + 1));
}

// "^[A-Za-z0-9._-]+\.(png|jpe?g|heic|pdf|svg|ttf|otf)$" without case,
// judged byte by byte, so any byte of a multi-byte character fails.
bool isAssetName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    const bool plain = std::all_of(name.begin(), name.end(), [](char character) {
        return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
               (character >= '0' && character <= '9') || character == '.' || character == '_' ||
               character == '-';
    });
    return plain &&
           std::ranges::find(storedExtensions, extensionOf(name)) != storedExtensions.end();
}

// The "source_path" resolved as "project" is; KeltoError::notFound when
// nothing is there.
fs::path existingSource(const std::string& text, const ToolContext& context) {
    const fs::path source = context.resolvedPath(text);
    std::error_code ignored;
    if (fs::status(source, ignored).type() == fs::file_type::not_found) {
        throw KeltoError::notFound("No file at " + echoed(source.string()) + ".");
    }
    return source;
}

// The folder of the package that receives the file, made when missing,
// reached without following a link: one the package holds on the way is
// refused, and the file is made and named within the folder held open.
PackageFolder receivingFolder(const FileProjectStore& store, const std::string& folderName) {
    return PackageFolder::open(store.root()).folder(folderName, PackageFolder::Missing::make);
}

// ---- images and frames ----

struct Measured {
    Size size;
    bool vector = false;
};

// The size an image element gives the file: points for SVG and PDF, pixels
// for any other picture. Absent when it does not read or has no width.
std::optional<Measured> measured(const fs::path& file) {
    Measured result;
    if (VectorImage::isVectorPath(file)) {
        const std::optional<VectorImage> image = VectorImage::load(file);
        if (!image) {
            return std::nullopt;
        }
        result = {image->size(), true};
    } else {
        const std::optional<Size> size = Images::pixelSize(file);
        if (!size) {
            return std::nullopt;
        }
        result = {*size, false};
    }
    if (!(std::isfinite(result.size.width) && result.size.width > 0)) {
        return std::nullopt;
    }
    return result;
}

// "<w>×<h>" in whole units.
std::string dimensions(double width, double height) {
    return wholeNumber(width) + "\u00D7" + wholeNumber(height);
}

// A hidden name beside the destination that keeps its extension, which the
// loaders go by.
std::string pendingName(const std::string& name) {
    return "." + makeUUID() + "-" + name;
}

void writeAll(const PackageFolder::NewFile& file, std::string_view bytes, const fs::path& shown) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.descriptor(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), shown.string());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Copies the regular file at `source` into the file being made. Opened
// without blocking and refused unless regular: a FIFO would stall this
// worker, a device would never end.
void copyInto(const fs::path& source, const PackageFolder::NewFile& file, const fs::path& shown) {
    const FileDescriptor input(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!input.isOpen() || fstat(input.get(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(), source.string());
    }
    if (!S_ISREG(status.st_mode)) {
        throw KeltoError::invalid("Not a regular file: " + source.string());
    }
    std::array<char, 1 << 16> buffer{};
    while (true) {
        const ssize_t got = ::read(input.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), source.string());
        }
        if (got == 0) {
            return;
        }
        writeAll(file, std::string_view(buffer.data(), static_cast<std::size_t>(got)), shown);
    }
}

// ---- fonts ----

ContentItem addFont(const std::string& name, const Arguments& arguments,
                    const FileProjectStore& store, const ToolContext& context) {
    const std::optional<std::string> sourcePath = arguments.string("source_path");
    if (!sourcePath) {
        throw KeltoError::invalid("Fonts need source_path: a .ttf or .otf file.");
    }
    const fs::path source = existingSource(*sourcePath, context);
    // Refused here in the copy's own words: fontconfig reads by path, and a
    // FIFO would stall this worker while a device would never end.
    const auto opened = RegularFile::open(source);
    if (const auto* failure = std::get_if<RegularFile::OpenFailure>(&opened);
        failure != nullptr && *failure == RegularFile::OpenFailure::notRegular) {
        throw KeltoError::invalid("Not a regular file: " + echoed(source.string()));
    }

    std::vector<std::string> styles;
    std::set<std::string> families;
    for (const FontFace& face : FontConfig::faces(source)) {
        if (face.family) {
            families.insert(*face.family);
            styles.push_back(face.style);
        }
    }
    // A file whose faces all lack a family would leave nothing to name.
    if (families.empty()) {
        throw KeltoError::invalid(source.filename().string() + " isn't a readable font.");
    }

    const PackageFolder fonts = receivingFolder(store, "fonts");
    PackageFolder::NewFile copy = fonts.create(name);
    copyInto(source, copy, fonts.path() / name);
    copy.commit();

    std::vector<std::string> quoted;
    for (const std::string& family : families) {
        quoted.push_back("\"" + family + "\"");
    }
    return Content::text("Saved fonts/" + name + ": family " + ToolTexts::listed(quoted) + " (" +
                         ToolTexts::listed(styles) + "). Use it as \"fontFamily\": \"" +
                         *families.begin() +
                         "\" in the theme, in theme.textStyles.<role>, a slide's textStyles, or "
                         "an element's style.");
}

// ---- the tool ----

std::vector<ContentItem> addAsset(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    // Only to know that the package is there; the project is never changed.
    store.load();
    const std::string name = arguments.requireString("name");
    if (!isAssetName(name)) {
        throw KeltoError::invalid(
            "name must be a plain file name ending in .png, .jpg, .heic, .pdf, .svg, .ttf or "
            ".otf.");
    }
    // Either one answers for the file saved: with both, the one passed over
    // would be a file the agent believes it added.
    if (arguments.string("svg") && arguments.string("source_path")) {
        throw KeltoError::invalid("Give svg or source_path, not both.");
    }
    const std::string extension = extensionOf(name);
    if (extension == "ttf" || extension == "otf") {
        return {addFont(name, arguments, store, context)};
    }

    const bool frame = arguments.boolean("frame") == true;
    if (frame && !DeviceFrame::isCustomPath(name)) {
        throw KeltoError::invalid("Frames must be PNG images with a transparent screen.");
    }
    const std::string folderName = frame ? "assets/frames" : "assets";
    const PackageFolder folder = receivingFolder(store, folderName);
    const fs::path destination = folder.path() / name;

    // The file that is checked: a new one under its pending name, or the
    // destination itself when the source is the destination.
    std::optional<PackageFolder::NewFile> pending;
    if (const std::optional<std::string> markup = arguments.string("svg")) {
        if (extension != "svg") {
            throw KeltoError::invalid("Inline markup must be saved with an .svg name.");
        }
        pending.emplace(folder.create(name, PackageFolder::Write::replace, pendingName(name)));
        writeAll(*pending, *markup, destination);
    } else if (const std::optional<std::string> sourcePath = arguments.string("source_path")) {
        const fs::path source = existingSource(*sourcePath, context);
        if (FileSystem::resolvedAsFarAsExists(source) !=
            FileSystem::resolvedAsFarAsExists(destination)) {
            pending.emplace(folder.create(name, PackageFolder::Write::replace, pendingName(name)));
            copyInto(source, *pending, destination);
        }
    } else {
        throw KeltoError::invalid("Pass source_path or svg.");
    }
    const fs::path checked = pending ? pending->reachingPath() : destination;

    const std::optional<Measured> size = measured(checked);
    if (!size) {
        throw KeltoError::invalid(echoed(name) + " isn't a readable image.");
    }
    const std::string relative = folderName + "/" + name;
    if (frame) {
        const DeviceFrame loaded = CustomFrame::load(checked, relative, Platform::ios);
        if (pending) {
            pending->commit();
        }
        return {Content::text("Saved " + relative + ": screen " +
                              dimensions(loaded.screenWidth, loaded.screenHeight) +
                              " px, corner radius " + wholeNumber(loaded.screenCornerRadius) +
                              " px. Use \"frame\": \"" + relative +
                              "\" on a device (or in device.platforms.ios/android). Captures "
                              "should match the screen's aspect.")};
    }
    if (pending) {
        pending->commit();
    }
    return {Content::text("Saved " + relative + " (" +
                          dimensions(size->size.width, size->size.height) +
                          (size->vector ? ", vector" : "") + "). Use \"image\": \"" + relative +
                          "\" in an image element.")};
}

}  // namespace

KeltoTool assetAddTool() {
    return KeltoTool{
        .name = "asset_add",
        .description =
            "Add an image to the project's assets/ folder for image elements: the user's icons, "
            "logos, badges, photos. PNG, JPEG, HEIC, PDF and SVG (vector stays sharp at any "
            "size). Give a local file path (e.g. the app icon from the repo) or SVG/PDF markup "
            "you wrote. Returns the path to use as an element's \"image\". With frame: true, "
            "saves a device frame PNG (transparent screen) into assets/frames/ and returns the "
            "path to use as a device's \"frame\". A font file (.ttf, .otf) goes into fonts/ and "
            "the result names its family, to use as a \"fontFamily\" (theme, textStyles, an "
            "element's style).",
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"name", Schema::string("File name to save as, e.g. logo.svg. The extension sets "
                                        "the format.")},
                {"source_path",
                 Schema::string("Local file to copy (absolute, or relative to the working "
                                "directory).")},
                {"svg", Schema::string("SVG markup to save instead of copying a file.")},
                {"frame",
                 {{"type", "boolean"},
                  {"description",
                   "A device frame image: a PNG of a phone or tablet whose screen is "
                   "transparent."}}},
            },
            {"project", "name"}),
        .call = addAsset,
        .activity =
            [](const Arguments& arguments) {
                return ToolActivity{.summary = "Added asset " +
                                               arguments.stringIfAny("name").value_or("")};
            },
    };
}

}  // namespace kelto::mcp
