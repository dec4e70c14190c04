/*
 * Cuts long text to a displayable length in two passes. The first splits the message into
 * alternating runs of white space and of other characters and shortens each run on its own; the
 * second applies the same cut to the joined result. Both work from tables of code point offsets,
 * so limits count code points while copies are made in bytes.
 */
#include "OrvelCore/support/DisplayText.h"

#include "OrvelCore/support/Utf8.h"

#include <algorithm>
#include <vector>

namespace orvel {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// Byte offsets of the code points of `text`, and its size at the end.
std::vector<std::size_t> codePointStarts(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t offset = 0; offset < text.size(); offset += decodeUtf8(text, offset).length)
        starts.push_back(offset);
    // The closing entry makes starts[i + 1] the end of code point i, and leaves the table one
    // longer than the count.
    starts.push_back(text.size());
    return starts;
}

// `text` of `count` code points (starts from codePointStarts) cut to
// `limit`: its first and last code points around an ellipsis.
void appendShortened(std::string& out, std::string_view text, const std::vector<std::size_t>& starts,
                     std::size_t first, std::size_t count, std::size_t limit)
{
    const std::size_t begin = starts[first];
    const std::size_t end = starts[first + count];
    if (count <= limit) {
        out.append(text.substr(begin, end - begin));
        return;
    }
    // The ellipsis takes one place, so limit must be at least 1. With 160, 159 are kept: 106 at
    // the head and 53 at the tail.
    const std::size_t kept = limit - 1;
    const std::size_t head = kept - kept / 3;
    const std::size_t tail = kept - head;
    out.append(text.substr(begin, starts[first + head] - begin));
    out.append(ellipsis);
    const std::size_t tailStart = starts[first + count - tail];
    out.append(text.substr(tailStart, end - tailStart));
}

} // namespace

std::string shortenedForDisplay(std::string_view message)
{
    // Text never has more code points than bytes, so this early return needs no decoding.
    if (message.size() <= maxDisplayedRun)
        return std::string(message);
    const std::vector<std::size_t> starts = codePointStarts(message);
    const std::size_t count = starts.size() - 1;
    std::string runs;
    runs.reserve(std::min(message.size(), 4 * maxDisplayedMessage));
    std::size_t index = 0;
    while (index < count) {
        const bool space = isUnicodeWhiteSpace(decodeUtf8(message, starts[index]).value);
        std::size_t next = index + 1;
        while (next < count && isUnicodeWhiteSpace(decodeUtf8(message, starts[next]).value) == space)
            ++next;
        appendShortened(runs, message, starts, index, next - index, maxDisplayedRun);
        index = next;
    }
    // Offsets are taken anew because the first pass may have moved the text.
    const std::vector<std::size_t> shortStarts = codePointStarts(runs);
    std::string out;
    appendShortened(out, runs, shortStarts, 0, shortStarts.size() - 1, maxDisplayedMessage);
    return out;
}

} // namespace orvel
