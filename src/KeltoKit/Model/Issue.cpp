#include "KeltoKit/Model/Issue.hpp"

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto {
namespace {

std::optional<std::string> shown(const std::optional<std::string>& field) {
    return field ? std::optional(echoed(*field)) : std::nullopt;
}

}  // namespace

std::string Issue::description() const {
    // An empty field still counts as present when joining; only an empty
    // joined context drops the parentheses.
    std::string context;
    bool joined = false;
    for (const auto* field : {&slide, &target, &locale}) {
        if (*field) {
            if (joined) {
                context += " \u00B7 ";
            }
            context += echoed(**field);
            joined = true;
        }
    }
    std::string line = "[";
    line += enumName(severity);
    line += "] ";
    line += code;
    if (!context.empty()) {
        line += " (";
        line += context;
        line += ')';
    }
    line += ": ";
    // Messages echo what they quote; one that slipped through still must not
    // act on a terminal or start a line of its own.
    line += inertText(message);
    return line;
}

Issue JSONCoding<Issue>::decode(const Decoder& decoder) {
    Issue issue;
    issue.severity = decoder.required<Issue::Severity>("severity");
    issue.code = decoder.required<std::string>("code");
    issue.message = decoder.required<std::string>("message");
    issue.slide = decoder.optional<std::string>("slide");
    issue.target = decoder.optional<std::string>("target");
    issue.locale = decoder.optional<std::string>("locale");
    issue.element = decoder.optional<std::string>("element");
    issue.suggestedColor = decoder.optional<std::string>("suggestedColor");
    return issue;
}

nlohmann::json JSONCoding<Issue>::encode(const Issue& issue) {
    ObjectEncoder encoder;
    encoder.field("severity", issue.severity);
    encoder.field("code", issue.code);
    encoder.field("message", issue.message);
    // The subject comes from the package: shown as messages show what they
    // quote, it reads the same for ordinary ids and stays short and inert
    // for hostile ones.
    encoder.optional("slide", shown(issue.slide));
    encoder.optional("target", shown(issue.target));
    encoder.optional("locale", shown(issue.locale));
    encoder.optional("element", shown(issue.element));
    encoder.optional("suggestedColor", issue.suggestedColor);
    return std::move(encoder).json();
}

}  // namespace kelto
