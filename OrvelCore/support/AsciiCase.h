#pragma once

#include <string>
#include <string_view>

namespace orvel {

// Text with A-Z turned into a-z and every other byte kept, for names that
// compare without regard to case only in ASCII (URL schemes and hosts, file
// extensions).
inline std::string asciiLowercased(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

} // namespace orvel
