/*
 * Resolves the user's folders from environment variables, with the account database and a
 * configuration file behind them. Everything rests on home(): the data, configuration and cache
 * folders fall back to names below it, and userDirectory() reads user-dirs.dirs from configHome()
 * and expands $HOME through home() as well. A source that gives nothing usable leads on to the
 * next one instead of raising an error.
 */
#include "OrvelCore/support/UserFolders.h"

#include "OrvelCore/support/FileRead.h"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvel::userfolders {
namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // The first character settles it: an empty value has the terminator there, and a relative one
    // such as "cache" has a letter, so both count as unset.
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

// One line of user-dirs.dirs in the only form that file supports:
// XDG_<KEY>_DIR="$HOME/<path>" or XDG_<KEY>_DIR="/<path>", with backslash
// escapes inside the quotes. Anything else names nothing.
std::optional<std::filesystem::path> parseUserDirLine(std::string_view line, std::string_view variable)
{
    auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipBlanks();
    if (!line.starts_with(variable))
        return std::nullopt;
    line.remove_prefix(variable.size());
    skipBlanks();
    // Requiring "=" after the name and optional blanks keeps a longer name with the same beginning
    // from matching.
    if (!line.starts_with('='))
        return std::nullopt;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with('"'))
        return std::nullopt;
    line.remove_prefix(1);

    bool relativeToHome = false;
    if (line.starts_with("$HOME")) {
        line.remove_prefix(5);
        // Without this test "$HOMES/x" would pass as a folder in the home folder. The slash stays
        // in the line and is dropped further down.
        if (!line.starts_with('/') && !line.starts_with('"'))
            return std::nullopt;
        relativeToHome = true;
    } else if (!line.starts_with('/')) {
        return std::nullopt;
    }

    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // An escaped quote is added to the value without ending it. A backslash as the very last
        // character is taken literally, and the value is then refused as unclosed.
        if (line[i] == '\\' && i + 1 < line.size()) {
            value += line[++i];
        } else if (line[i] == '"') {
            closed = true;
            break;
        } else {
            value += line[i];
        }
    }
    // A NUL cannot be part of a path: such a value names nothing.
    if (!closed || value.find('\0') != std::string::npos)
        return std::nullopt;
    if (!relativeToHome)
        return std::filesystem::path(value);
    // Joining a path that starts with a slash would replace home() altogether. For "$HOME/Clips"
    // the value is "/Clips" here and becomes "Clips"; for "$HOME/" nothing is left and the result
    // is home() itself.
    while (value.starts_with('/'))
        value.erase(0, 1);
    return value.empty() ? home() : home() / value;
}

} // namespace

std::filesystem::path home()
{
    if (const char* value = std::getenv("HOME"); value != nullptr && value[0] != '\0')
        return value;
    // sysconf gives -1 when the system states no size, hence the fixed buffer size as a
    // substitute.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // The strings of the entry lie in the buffer, so the path must be built from pw_dir before
    // this function returns.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return found->pw_dir;
    std::error_code ignored;
    return std::filesystem::current_path(ignored);
}

std::filesystem::path dataHome()
{
    return absoluteFromEnvironment("XDG_DATA_HOME").value_or(home() / ".local" / "share");
}

std::filesystem::path configHome()
{
    return absoluteFromEnvironment("XDG_CONFIG_HOME").value_or(home() / ".config");
}

std::filesystem::path cacheHome()
{
    return absoluteFromEnvironment("XDG_CACHE_HOME").value_or(home() / ".cache");
}

std::filesystem::path userDirectory(std::string_view key, std::string_view fallback)
{
    const std::string variable = "XDG_" + std::string(key) + "_DIR";
    std::optional<std::filesystem::path> named;
    // A handful of assignments; anything else there is not that file.
    constexpr std::size_t maxUserDirsBytes = 64 << 10;
    std::string text;
    // A file that cannot be read or is over the limit leaves the text empty, so the loop below
    // finds no line and the fallback is used.
    try {
        text = readFileBytes(configHome() / "user-dirs.dirs", maxUserDirsBytes);
    } catch (const FileReadError&) {
    }
    std::istringstream file(text);
    for (std::string line; std::getline(file, line);) {
        // The file is sourced by shells, so a later assignment wins.
        if (auto path = parseUserDirLine(line, variable))
            named = std::move(path);
    }
    return named.value_or(home() / fallback);
}

} // namespace orvel::userfolders
