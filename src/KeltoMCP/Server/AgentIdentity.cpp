/*
 * Maps the name a client reports to a display name and keeps it in one mutex-guarded string, so
 * calls on other threads can read it while it is replaced.
 */
#include "KeltoMCP/Server/AgentIdentity.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto::mcp {

AgentIdentity& AgentIdentity::shared() {
    static AgentIdentity identity;
    return identity;
}

std::string AgentIdentity::name() const {
    // The copy returned is made under the lock, so a later set cannot change what the caller
    // holds.
    const std::lock_guard lock(mutex_);
    return name_;
}

void AgentIdentity::set(const std::string& clientName) {
    const std::string lower = Unicode::lowercased(clientName);
    static constexpr std::array known = {
        std::pair{std::string_view("claude"), std::string_view("Claude")},
        std::pair{std::string_view("codex"), std::string_view("Codex")},
        std::pair{std::string_view("cursor"), std::string_view("Cursor")},
    };
    std::string name = clientName.empty() ? "Agent" : clientName;
    for (const auto& [word, display] : known) {
        // A substring match against the lowered name, so "Claude-Code" becomes "Claude"; new words
        // in the table must be lower case to match.
        if (lower.find(word) != std::string::npos) {
            name = display;
            break;
        }
    }
    // Taken only for the move, since the matching above works on locals.
    const std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

}  // namespace kelto::mcp
