/*
 * Reads property lists through libplist and exposes them as typed lookups. PropertyList owns the
 * parsed tree, while PlistNode only borrows pointers into it. Data runs from read, which loads a
 * bounded regular file, to parse, which builds the tree, and then from the root through member and
 * elements to the value getters. The getters check the node's type before asking libplist for a
 * value, so a mismatch comes back as absent.
 */
#include "KeltoKit/Devices/PropertyList.hpp"

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <variant>

#include "KeltoKit/Platform/Files/RegularFile.hpp"

namespace kelto {

bool PlistNode::isDictionary() const {
    return node_ != nullptr && plist_get_node_type(node_) == PLIST_DICT;
}

PlistNode PlistNode::member(const std::string& key) const {
    if (!isDictionary()) {
        return PlistNode();
    }
    // libplist returns null for a missing key, which becomes the empty node and lets the lookup
    // chain continue.
    return PlistNode(plist_dict_get_item(node_, key.c_str()));
}

std::optional<std::vector<PlistNode>> PlistNode::elements() const {
    if (node_ == nullptr || plist_get_node_type(node_) != PLIST_ARRAY) {
        return std::nullopt;
    }
    const std::uint32_t count = plist_array_get_size(node_);
    std::vector<PlistNode> elements;
    elements.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        elements.emplace_back(plist_array_get_item(node_, index));
    }
    return elements;
}

std::optional<std::string> PlistNode::string() const {
    if (node_ == nullptr || plist_get_node_type(node_) != PLIST_STRING) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    // The pointer refers to the node's own buffer; the string built from it below is a copy that
    // may outlive the tree.
    const char* text = plist_get_string_ptr(node_, &length);
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string(text, length);
}

std::optional<bool> PlistNode::boolean() const {
    if (node_ == nullptr || plist_get_node_type(node_) != PLIST_BOOLEAN) {
        return std::nullopt;
    }
    std::uint8_t value = 0;
    plist_get_bool_val(node_, &value);
    return value != 0;
}

std::optional<double> PlistNode::number() const {
    if (node_ == nullptr) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node_)) {
        case PLIST_UINT:
            // Going through integer() keeps the sign of negative values. The dereference holds
            // because integer() always returns a value for this node type.
            return static_cast<double>(*integer());
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node_, &value);
            return value;
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::int64_t> PlistNode::integer() const {
    if (node_ == nullptr) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node_)) {
        case PLIST_UINT: {
            std::uint64_t value = 0;
            plist_get_uint_val(node_, &value);
            // A stored -1 arrives as 2^64 - 1, and the conversion turns it back into -1.
            return static_cast<std::int64_t>(value);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node_, &value);
            // 2^63 is exact in a double; every whole double below it fits.
            constexpr double limit = 9223372036854775808.0;
            // 3.0 passes and 3.5 does not. The range is lopsided because -2^63 fits in 64 signed
            // bits and 2^63 does not; casting a value outside it would be undefined.
            if (!std::isfinite(value) || std::trunc(value) != value || value < -limit ||
                value >= limit) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(value);
        }
        default:
            return std::nullopt;
    }
}

void PropertyList::Free::operator()(void* node) const {
    // Frees the whole tree from its root, so nodes taken from it dangle afterwards.
    plist_free(node);
}

std::optional<PropertyList> PropertyList::parse(std::span<const std::uint8_t> bytes) {
    // libplist takes a 32-bit length, so a longer input would be cut short by the cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()), &root);
    // Success is judged by the root alone: it starts null and stays so when nothing could be
    // parsed.
    if (root == nullptr) {
        return std::nullopt;
    }
    return PropertyList(root);
}

std::optional<PropertyList> PropertyList::read(const std::filesystem::path& path) {
    const auto opened = RegularFile::open(path);
    const auto* file = std::get_if<RegularFile>(&opened);
    if (file == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = file->readAll(maximumFileSize);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(*bytes);
}

}  // namespace kelto
