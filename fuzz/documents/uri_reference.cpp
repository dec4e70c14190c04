// The URI reference parser the update checker's link rules rest on: what it
// gives back is a split of the text as written, so the parts put together
// again must give the text itself.
#include "OrvelCore/support/UriReference.h"
#include "fuzz/support/FuzzInput.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = orvel::fuzz::textOf(data, size);
    const auto parts = orvel::parseUriReference(text);
    if (!parts)
        return 0;
    if (parts->port &&
        !std::all_of(parts->port->begin(), parts->port->end(), [](char c) { return c >= '0' && c <= '9'; }))
        std::abort();
    std::string joined;
    if (parts->scheme)
        joined += *parts->scheme + ":";
    if (parts->host) {
        joined += "//";
        if (parts->userInfo)
            joined += *parts->userInfo + "@";
        joined += *parts->host;
        if (parts->port)
            joined += ":" + *parts->port;
    }
    joined += parts->path;
    if (parts->query)
        joined += "?" + *parts->query;
    if (parts->fragment)
        joined += "#" + *parts->fragment;
    if (joined != text)
        std::abort();
    return 0;
}
