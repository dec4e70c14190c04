/*
 * Turns the text of small system files into values: read() fetches the whole text, then the
 * parsers cut it into lines and pick out fields. The parsers open no files, so they work on any
 * text handed to them. The views from lines() and splitFields() point into the caller's text and
 * hold only while it lives; a MountEntry owns its strings and may outlive it.
 */
#include "OrvelCore/services/SystemFiles.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace orvel::systemfiles {

namespace {

// A run of spaces counts as one break, so no field is ever empty.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const auto end = line.find(' ', start);
        const auto stop = end == std::string_view::npos ? line.size() : end;
        if (stop > start)
            fields.push_back(line.substr(start, stop - start));
        start = stop + 1;
    }
    return fields;
}

std::string decodeOctalEscapes(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digits = field.substr(i + 1, 3);
            int value = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 8);
            if (error == std::errc() && end == digits.data() + digits.size()) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

} // namespace

std::optional<std::string> read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

// A final line break adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

std::vector<MountEntry> parseMountTable(std::string_view text)
{
    std::vector<MountEntry> entries;
    for (const auto line : lines(text)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const auto fields = splitFields(line);
        if (fields.size() < 7)
            continue;
        // Optional fields vary in number, so the separator is searched for after the six fixed
        // ones. In "36 35 98:0 / /mnt rw shared:1 - ext4 ..." it is field 7 and the type field 8.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-")
            ++separator;
        if (separator + 1 >= fields.size())
            continue;
        // Decoded only after the split, so that a space in a mount point cannot break the line
        // apart.
        entries.push_back(MountEntry{std::string(fields[0]), decodeOctalEscapes(fields[4]),
                                     std::string(fields[separator + 1])});
    }
    return entries;
}

// The first line whose key matches decides: if its value cannot be parsed, later lines are not
// tried.
std::optional<std::uint64_t> numberAfterKey(std::string_view text, std::string_view key)
{
    for (const auto line : lines(text)) {
        if (line.substr(0, key.size()) != key)
            continue;
        auto rest = line.substr(key.size());
        if (!rest.empty() && rest.front() == ':')
            rest.remove_prefix(1);
        else if (rest.empty() || rest.front() != ' ')
            continue; // a longer key that starts the same ("oom" against "oom_kill")
        const auto digits = rest.find_first_not_of(' ');
        if (digits == std::string_view::npos)
            return std::nullopt;
        std::uint64_t value = 0;
        // Parsing stops at the first character that is not a digit, so "2048 kB" gives 2048.
        auto [end, error] = std::from_chars(rest.data() + digits, rest.data() + rest.size(), value);
        if (error != std::errc() || end == rest.data() + digits)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace orvel::systemfiles
