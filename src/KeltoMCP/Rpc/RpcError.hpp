#pragma once

#include <stdexcept>
#include <string>

namespace kelto::rpc {

// A JSON-RPC error reply. A handler throws it to answer with its own code;
// any other exception of a handler is answered as an internal error.
class RpcError : public std::runtime_error {
public:
    static constexpr int parseError = -32700;
    static constexpr int invalidRequest = -32600;
    static constexpr int methodNotFound = -32601;
    static constexpr int invalidParams = -32602;
    static constexpr int internalError = -32603;

    RpcError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

    int code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace kelto::rpc
