#pragma once

#include <cairo-pdf.h>
#include <plist/plist.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Platform/Drawing/CairoPath.hpp"
#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"
#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"

// Simulator device types as Xcode lays them out, made by the tests: property
// lists written as XML (or converted to binary), and screen mask PDFs.
namespace kelto::testing {

// Sets (or with no value unsets) an environment variable for a scope and puts
// the old value back. Only between threads: never while another thread runs.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = getenv(name_.c_str())) {
            old_ = old;
        }
        apply(value);
    }
    ~ScopedEnvironment() { apply(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const std::optional<std::string>& value) const {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> old_;
};

// A screen mask as a device type ships it: one page of width × height points,
// black inside a continuous-corner rectangle of `radius`, so that rendered at
// width × height pixels its corner radius is `radius` pixels.
inline void writeMaskPDF(const std::filesystem::path& path, double width, double height,
                         double radius) {
    const CairoSurface surface(cairo_pdf_surface_create(path.c_str(), width, height));
    const CairoContext context(cairo_create(surface.get()));
    appendToCairo(context.get(), continuousRect(Rect(0, 0, width, height), radius));
    cairo_set_source_rgb(context.get(), 0, 0, 0);
    cairo_fill(context.get());
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Property list values as XML.
namespace plistXML {

inline std::string document(const std::string& root) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           root + "\n</plist>\n";
}
inline std::string integer(long long value) {
    return "<integer>" + std::to_string(value) + "</integer>";
}
inline std::string real(const std::string& value) {
    return "<real>" + value + "</real>";
}
// Numbers as JSON writes them: the same text in every locale.
inline std::string real(double value) {
    return real(formatJSONNumber(value));
}
inline std::string string(const std::string& value) {
    return "<string>" + value + "</string>";
}
inline std::string boolean(bool value) {
    return value ? "<true/>" : "<false/>";
}
inline std::string array(const std::vector<std::string>& elements) {
    std::string text = "<array>";
    for (const std::string& element : elements) {
        text += element;
    }
    return text + "</array>";
}
// Members whose value is empty are left out.
inline std::string dict(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string text = "<dict>";
    for (const auto& [key, value] : members) {
        if (!value.empty()) {
            text += "<key>" + key + "</key>" + value;
        }
    }
    return text + "</dict>";
}

}  // namespace plistXML

// Corner radii in points, in the order UL, UR, LL, LR.
struct Corners {
    double topLeft;
    double topRight;
    double bottomLeft;
    double bottomRight;
};

// A profile.plist: the main screen and the product families (1 iPhone, 2 iPad).
inline std::string profilePlist(int width, int height, double scale,
                                const std::optional<std::string>& mask,
                                const std::vector<int>& families = {1}) {
    std::vector<std::string> familyIDs;
    for (int family : families) {
        familyIDs.push_back(plistXML::integer(family));
    }
    return plistXML::document(plistXML::dict({
        {"mainScreenWidth", plistXML::integer(width)},
        {"mainScreenHeight", plistXML::integer(height)},
        {"mainScreenScale", plistXML::real(scale)},
        {"framebufferMask", mask ? plistXML::string(*mask) : ""},
        {"supportedProductFamilyIDs", plistXML::array(familyIDs)},
    }));
}

// One entry of a capabilities.plist's "displays".
inline std::string displayEntry(int width, int height, double scale,
                                const std::optional<std::string>& mask,
                                const std::optional<Corners>& corners = std::nullopt,
                                const std::string& type = "integrated") {
    const auto radius = [&](double Corners::*corner) {
        return corners ? plistXML::real((*corners).*corner) : std::string();
    };
    return plistXML::dict({
        {"displayType", plistXML::string(type)},
        {"width", plistXML::integer(width)},
        {"height", plistXML::integer(height)},
        {"scale", plistXML::real(scale)},
        {"framebufferMaskIdentifier", mask ? plistXML::string(*mask) : ""},
        {"cornerRadiusUL", radius(&Corners::topLeft)},
        {"cornerRadiusUR", radius(&Corners::topRight)},
        {"cornerRadiusLL", radius(&Corners::bottomLeft)},
        {"cornerRadiusLR", radius(&Corners::bottomRight)},
    });
}

// A capabilities.plist with these displays and, when given, the island flag.
inline std::string capabilitiesPlist(const std::vector<std::string>& displays,
                                     std::optional<bool> dynamicIsland = std::nullopt) {
    return plistXML::document(plistXML::dict({{
        "capabilities",
        plistXML::dict({
            {"displays", plistXML::array(displays)},
            {"DeviceSupportsDynamicIsland", dynamicIsland ? plistXML::boolean(*dynamicIsland) : ""},
        }),
    }}));
}

// The same property list in binary form, as newer Xcodes ship some of them.
inline std::string binaryPlist(const std::string& xml) {
    plist_t parsed = nullptr;
    plist_from_memory(xml.data(), static_cast<std::uint32_t>(xml.size()), &parsed);
    const std::unique_ptr<void, decltype(&plist_free)> root(parsed, &plist_free);
    if (!root) {
        throw std::runtime_error("the test's property list does not parse");
    }
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    const std::unique_ptr<char, decltype(&plist_to_bin_free)> held(bytes, &plist_to_bin_free);
    return std::string(held.get(), length);
}

struct MaskFile {
    std::string name;
    int width;
    int height;
    double radius;
};

struct DeviceType {
    std::string profile;
    std::optional<std::string> capabilities;
    std::vector<MaskFile> masks;
    // Writes both property lists in binary form.
    bool binary = false;
};

// Writes "<name>.simdevicetype" into `folder` and returns its resources folder.
inline std::filesystem::path writeDeviceType(const std::filesystem::path& folder,
                                             const std::string& name, const DeviceType& type) {
    const std::filesystem::path resources =
        folder / (name + ".simdevicetype") / "Contents" / "Resources";
    std::filesystem::create_directories(resources);
    const auto form = [&](const std::string& xml) { return type.binary ? binaryPlist(xml) : xml; };
    writeText(resources / "profile.plist", form(type.profile));
    if (type.capabilities) {
        writeText(resources / "capabilities.plist", form(*type.capabilities));
    }
    for (const MaskFile& mask : type.masks) {
        writeMaskPDF(resources / (mask.name + ".pdf"), mask.width, mask.height, mask.radius);
    }
    return resources;
}

}  // namespace kelto::testing
