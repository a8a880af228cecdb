#include "KeltoKit/Model/Issue.hpp"

#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {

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
            context += **field;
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
    line += message;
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
    encoder.optional("slide", issue.slide);
    encoder.optional("target", issue.target);
    encoder.optional("locale", issue.locale);
    encoder.optional("element", issue.element);
    encoder.optional("suggestedColor", issue.suggestedColor);
    return std::move(encoder).json();
}

}  // namespace kelto
