#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelto {

// One node of a parsed property list, read without copying. Every question
// asked of a node of another kind, or of the empty node, answers absent, so
// a chain of lookups needs no checks in between. A node refers into its
// PropertyList and must not outlive it.
class PlistNode {
public:
    PlistNode() = default;
    // libplist's own handle (`plist_t`), which is a plain pointer.
    explicit PlistNode(void* node) : node_(node) {}

    bool isEmpty() const { return node_ == nullptr; }
    bool isDictionary() const;

    // The member `key` of a dictionary; empty otherwise.
    PlistNode member(const std::string& key) const;
    // The elements of an array; absent for anything else.
    std::optional<std::vector<PlistNode>> elements() const;

    std::optional<std::string> string() const;
    std::optional<bool> boolean() const;
    // An integer or a real.
    std::optional<double> number() const;
    // An integer, or a real that holds a whole number within 64 bits.
    // Negative integers come back as two's complement and are read as such.
    std::optional<std::int64_t> integer() const;

private:
    void* node_ = nullptr;
};

// A property list parsed from XML or binary form.
class PropertyList {
public:
    // Device-type property lists are a few kilobytes; anything larger is not one.
    static constexpr std::uint64_t maximumFileSize = std::uint64_t{1} << 20;

    // Absent when the bytes are neither form or are malformed.
    static std::optional<PropertyList> parse(std::span<const std::uint8_t> bytes);
    // Absent when the path is not a regular file of at most `maximumFileSize`
    // bytes, or it cannot be read or parsed.
    static std::optional<PropertyList> read(const std::filesystem::path& path);

    PlistNode root() const { return PlistNode(root_.get()); }

private:
    struct Free {
        void operator()(void* node) const;
    };
    explicit PropertyList(void* root) : root_(root) {}

    std::unique_ptr<void, Free> root_;
};

}  // namespace kelto
