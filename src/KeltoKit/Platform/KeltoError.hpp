#pragma once

#include <exception>
#include <string>

namespace kelto {

// The engine's one error type. Its message is the complete sentence the user
// sees, so callers never wrap it in words of their own. Errors of the operating
// system are not converted: they pass through as std::system_error.
class KeltoError : public std::exception {
public:
    enum class Kind {
        notFound,  // a thing the caller named does not exist
        invalid,   // the input breaks a rule
        io,        // an operation on files, devices or processes failed
    };

    static KeltoError notFound(std::string message);
    static KeltoError invalid(std::string message);
    static KeltoError io(std::string message);

    Kind kind() const noexcept { return kind_; }
    const std::string& errorDescription() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const KeltoError& a, const KeltoError& b) noexcept {
        return a.kind_ == b.kind_ && a.message_ == b.message_;
    }

private:
    KeltoError(Kind kind, std::string message);

    Kind kind_;
    std::string message_;
};

}  // namespace kelto
