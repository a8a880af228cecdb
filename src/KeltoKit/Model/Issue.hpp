#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "KeltoKit/Coding/Decoder.hpp"

namespace kelto {

// A finding about a design: a store rule broken, a text that does not fit, a
// field the schema does not know. Findings are returned beside results, never
// thrown.
struct Issue {
    // Declared in order of seriousness, so the built-in comparisons of the
    // enumeration are those of `order`.
    enum class Severity { info = 0, warning = 1, error = 2 };

    Issue() = default;
    Issue(Severity severity, std::string code, std::string message,
          std::optional<std::string> slide = std::nullopt,
          std::optional<std::string> target = std::nullopt,
          std::optional<std::string> locale = std::nullopt,
          std::optional<std::string> element = std::nullopt,
          std::optional<std::string> suggestedColor = std::nullopt)
        : severity(severity),
          code(std::move(code)),
          message(std::move(message)),
          slide(std::move(slide)),
          target(std::move(target)),
          locale(std::move(locale)),
          element(std::move(element)),
          suggestedColor(std::move(suggestedColor)) {}

    Severity severity = Severity::info;
    std::string code;     // area and kind joined by a dot: "slide.duplicate-id"
    std::string message;  // the sentence shown to the user
    std::optional<std::string> slide;
    std::optional<std::string> target;
    std::optional<std::string> locale;
    std::optional<std::string> element;
    std::optional<std::string> suggestedColor;  // "#RRGGBB" or "#RRGGBBAA"

    // "[severity] code (slide · target · locale): message"; the parentheses
    // only when one of the three context fields is present. The fields are
    // shown through `echoed` and the message through `inertText`: the line
    // can neither act on a terminal nor pass for two findings. The JSON form
    // shows the context fields and the element the same way.
    std::string description() const;

    bool operator==(const Issue&) const = default;
};

constexpr int order(Issue::Severity severity) { return static_cast<int>(severity); }

template <>
struct EnumNames<Issue::Severity> {
    static constexpr std::string_view typeName = "Severity";
    static constexpr std::array values = {
        std::pair{Issue::Severity::info, std::string_view("info")},
        std::pair{Issue::Severity::warning, std::string_view("warning")},
        std::pair{Issue::Severity::error, std::string_view("error")},
    };
};

template <>
struct JSONCoding<Issue> {
    static Issue decode(const Decoder& decoder);
    static nlohmann::json encode(const Issue& issue);
};

}  // namespace kelto
