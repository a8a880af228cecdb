/*
 * Words the note on ignored fields for none, one or several, with a leading space so it can follow
 * another sentence.
 */
#include "KeltoMCP/Kit/IgnoredNote.hpp"

namespace kelto::mcp {

std::string ignoredNote(std::size_t ignoredFields) {
    if (ignoredFields == 0) {
        return "";
    }
    if (ignoredFields == 1) {
        return " 1 field was ignored (schema.unknown): fix it first.";
    }
    return " " + std::to_string(ignoredFields) +
           " fields were ignored (schema.unknown): fix them first.";
}

std::string ignoredNote(const std::vector<SchemaCheck::Finding>& findings) {
    // Only the number of findings counts; their contents are not read.
    return ignoredNote(findings.size());
}

}  // namespace kelto::mcp
