#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Devices/CornerRadiusCache.hpp"
#include "KeltoKit/Devices/DeviceFrame.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

namespace kelto {

// Where the catalog looks for simulator device types, and where it keeps the
// corner radii it measures. Tests point every field at folders of their own.
struct CatalogSources {
    // Device types installed for every Xcode on the machine; searched first.
    std::filesystem::path machineDeviceTypes =
        "/Library/Developer/CoreSimulator/Profiles/DeviceTypes";
    // The selected Xcode's developer folder, whose iPhoneOS platform holds
    // the device types that ship with it.
    std::filesystem::path developerDir;
    // Measured and stated corner radii; null uses CornerRadiusCache::shared().
    std::shared_ptr<CornerRadiusCache> cornerRadii;

    // The machine's own folders, with the developer folder of xcodeDeveloperDir().
    static CatalogSources standard();

    // The folders of device types, in search order: the first device type
    // with a given frame id wins.
    std::vector<std::filesystem::path> deviceTypeDirectories() const;

    bool operator==(const CatalogSources&) const = default;
};

// Every device frame Kelto can draw around a screenshot, in the order the
// user sees them, and the rules that pick one for a slot. Built once per
// process from the installed simulator device types and the built-in table;
// generic Android frames are made on request for any screen size.
struct DeviceCatalog {
    // Ids of generic Android frames begin with this, then "<width>x<height>".
    static constexpr std::string_view genericAndroidPrefix = "android-generic-";
    // The sides a generic Android frame may have, in pixels.
    static constexpr int minimumGenericSide = 1;
    static constexpr int maximumGenericSide = 100000;

    // Every stored frame in catalog order, as built: frames with a mask are
    // resolved by the lookups, not here.
    std::vector<DeviceFrame> frames;
    // Where frames with a mask find their measured corner radius; null uses
    // CornerRadiusCache::shared().
    std::shared_ptr<CornerRadiusCache> cornerRadii;

    // The process's catalog from the machine's own folders, built on first
    // use from any thread and never rebuilt.
    static const DeviceCatalog& shared();

    // A fresh catalog from the machine's folders and the built-in table;
    // never fails: whatever cannot be read is skipped.
    static DeviceCatalog load();
    // The same from the given folders.
    static DeviceCatalog load(const CatalogSources& sources);

    // The selected Xcode's developer folder: DEVELOPER_DIR as it is, else
    // where `selectLink` (xcode-select's link) points, else the standard
    // Xcode's. Nothing is checked to exist.
    static std::filesystem::path xcodeDeveloperDir(
        const std::filesystem::path& selectLink = "/var/db/xcode_select_link");

    // The frames of one device type bundle ("<name>.simdevicetype"), one per
    // integrated display with a mask PDF, drawn with `spec`. Corner radii the
    // device type states are seeded into `cornerRadii`.
    static std::vector<DeviceFrame> xcodeFrames(const std::string& name,
                                                const std::filesystem::path& bundle,
                                                const FrameSpec& spec,
                                                CornerRadiusCache& cornerRadii);

    // A generic Android phone or tablet (short side over long side above 0.6)
    // whose screen is width × height, portrait, id short side first. Sides
    // are limited to 1 … maximumGenericSide so that no size gives a zero or
    // unbounded scale.
    static DeviceFrame genericAndroid(int width, int height);

    // The stored frame with this id, resolved; else, for an id
    // "android-generic-<w>x<h>" with two whole numbers in 1 … 100000, the
    // generic Android frame of that size; else absent.
    std::optional<DeviceFrame> frame(std::string_view id) const;

    // The first frame of the platform whose screen is the capture's size, in
    // either orientation, of any family; resolved.
    std::optional<DeviceFrame> exactMatch(int width, int height, Platform platform) const;

    // Among the platform's frames of the family: the exact size first, else
    // the nearest screen aspect, the earlier frame on a tie; resolved.
    std::optional<DeviceFrame> bestMatch(int width, int height, Platform platform,
                                         DeviceFamily family) const;

    // The first frame of the platform and family; resolved.
    std::optional<DeviceFrame> defaultFrame(Platform platform, DeviceFamily family) const;

    // The frame with its corner radius measured from its mask PDF (once per
    // mask version, then remembered); unchanged without a mask or when the
    // mask cannot be measured.
    DeviceFrame resolved(const DeviceFrame& frame) const;

    // Where a device name ranks in the catalog's order; 1000 for names not listed.
    static int preferredRank(std::string_view name);

    bool operator==(const DeviceCatalog&) const = default;
};

}  // namespace kelto
