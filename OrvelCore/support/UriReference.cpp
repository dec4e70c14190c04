#include "OrvelCore/support/UriReference.h"

#include <algorithm>

namespace orvel {

namespace {

bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isHex(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isUnreserved(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c)
{
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Whether every character of text is unreserved, a sub-delimiter, one of
// `extra`, or part of a well-formed percent escape.
bool consistsOf(std::string_view text, std::string_view extra)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool validIpLiteral(std::string_view inside)
{
    if (inside.empty())
        return false;
    if (inside[0] == 'v' || inside[0] == 'V') {
        // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
        const auto dot = inside.find('.');
        if (dot == std::string_view::npos || dot < 2 || dot + 1 == inside.size())
            return false;
        const auto version = inside.substr(1, dot - 1);
        return std::all_of(version.begin(), version.end(), isHex) &&
               consistsOf(inside.substr(dot + 1), ":") && inside.find('%') == std::string_view::npos;
    }
    // An IPv6 address: hex groups, colons and an optional dotted IPv4 tail.
    // The exact group structure is left to the resolver; what matters here is
    // that nothing but address characters sits between the brackets.
    return inside.find(':') != std::string_view::npos &&
           std::all_of(inside.begin(), inside.end(), [](char c) { return isHex(c) || c == ':' || c == '.'; });
}

} // namespace

std::optional<UriReference> parseUriReference(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    UriReference result;
    std::string_view rest = text;

    // The fragment follows the first "#", the query the first "?" before it.
    const auto splitOff = [&rest](char mark, std::optional<std::string>& part) {
        const auto at = rest.find(mark);
        if (at == std::string_view::npos)
            return true;
        const auto tail = rest.substr(at + 1);
        if (!consistsOf(tail, ":@/?"))
            return false;
        part = std::string(tail);
        rest = rest.substr(0, at);
        return true;
    };
    if (!splitOff('#', result.fragment) || !splitOff('?', result.query))
        return std::nullopt;

    // A scheme is letters, digits, "+", "-" and "." after a first letter,
    // ended by ":" before any "/".
    if (const auto colon = rest.find(':');
        colon != std::string_view::npos && colon > 0 && colon < rest.find('/') && isAlpha(rest[0])) {
        const auto scheme = rest.substr(0, colon);
        if (std::all_of(scheme.begin(), scheme.end(), [](char c) {
                return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
            })) {
            result.scheme = std::string(scheme);
            rest = rest.substr(colon + 1);
        }
    }

    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        const auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

        if (const auto at = authority.find('@'); at != std::string_view::npos) {
            const auto userInfo = authority.substr(0, at);
            if (!consistsOf(userInfo, ":"))
                return std::nullopt;
            result.userInfo = std::string(userInfo);
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        if (!authority.empty() && authority[0] == '[') {
            const auto close = authority.find(']');
            if (close == std::string_view::npos || !validIpLiteral(authority.substr(1, close - 1)))
                return std::nullopt;
            host = authority.substr(0, close + 1);
            const auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':')
                    return std::nullopt;
                result.port = std::string(after.substr(1));
            }
        } else {
            if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
                result.port = std::string(authority.substr(colon + 1));
                host = authority.substr(0, colon);
            }
            if (!consistsOf(host, ""))
                return std::nullopt;
        }
        if (result.port && !std::all_of(result.port->begin(), result.port->end(), isDigit))
            return std::nullopt;
        result.host = std::string(host);
    } else if (!result.scheme && rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
        // A relative reference whose first segment holds ":" would read as a scheme.
        return std::nullopt;
    }

    if (!consistsOf(rest, ":@/"))
        return std::nullopt;
    result.path = std::string(rest);
    return result;
}

} // namespace orvel
