#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace kelto {

// Where a value sits in a JSON document: object keys and array indexes from
// the root down. Written as ".slides[2].headline", the form users see in
// decoding errors.
class CodingPath {
public:
    using Component = std::variant<std::string, std::size_t>;

    CodingPath() = default;

    CodingPath appending(std::string key) const;
    CodingPath appending(std::size_t index) const;

    bool empty() const noexcept { return components_.empty(); }
    const std::vector<Component>& components() const noexcept { return components_; }

    // ".key" for every key and "[index]" for every index, with nothing between.
    // Keys are someone's input and are shown as messages show input (echoed).
    std::string text() const;

    bool operator==(const CodingPath&) const = default;

private:
    std::vector<Component> components_;
};

}  // namespace kelto
