#pragma once

#include <mutex>
#include <string>

namespace kelto::mcp {

// The display name of the connected agent, learned when the client
// introduces itself and recorded with every tool call.
class AgentIdentity {
public:
    AgentIdentity() = default;
    AgentIdentity(const AgentIdentity&) = delete;
    AgentIdentity& operator=(const AgentIdentity&) = delete;

    // The process's one identity.
    static AgentIdentity& shared();

    // "Agent" until the client has introduced itself.
    std::string name() const;

    // The name of a known agent when the client's name mentions it ("Claude",
    // "Codex", "Cursor", tested in that order, ignoring case), "Agent" for an
    // empty name, else the name as given.
    void set(const std::string& clientName);

private:
    mutable std::mutex mutex_;
    std::string name_ = "Agent";
};

}  // namespace kelto::mcp
