#pragma once

#include <stdexcept>
#include <string>

namespace orvel {

// The engine's, the recipe validation's and the stores' failure: what() is the
// final message shown to the user.
class RenderError : public std::runtime_error {
public:
    explicit RenderError(const std::string& message) : std::runtime_error(message) {}
    const char* message() const noexcept { return what(); }
};

// Thrown by long work that was asked to stop. It is never a RenderError, so
// callers can tell "stopped" from "failed" and show nothing for the former.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

} // namespace orvel
