#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// The parts of a URI reference (an absolute URI or a relative reference) as
// written, without percent-decoding. Absent parts are none; a present part may
// be empty ("https://host:/" has an empty port, "?" an empty query).
struct UriReference {
    std::optional<std::string> scheme;
    // Present only when the reference has an authority ("//...").
    std::optional<std::string> userInfo;
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Strict RFC 3986 parsing: any character outside the URI grammar (a space, a
// backslash, a non-ASCII byte, a lone "%"), a port that is not all digits or
// a malformed IP literal refuses the whole text, so that every later reader of
// an accepted text sees the same host and path. The empty string is refused.
std::optional<UriReference> parseUriReference(std::string_view text);

} // namespace orvel
