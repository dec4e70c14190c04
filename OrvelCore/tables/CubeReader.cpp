// The ".cube" text reader: a strict reader of stand-alone 3D tables.

#include "OrvelCore/support/CNumber.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Utf8.h"
#include "OrvelCore/tables/FilmLUT.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace orvel {
namespace {

// Serves for every bad size line: a missing or extra token, a value that is no integer, one out of
// range, and a second size line.
const char* const sizeMessage = "Размер 3D LUT должен быть от 2 до 128; заголовок задаётся один раз.";
const char* const inputRangeMessage = "Некорректный LUT_3D_INPUT_RANGE.";
const char* const shaperMessage =
    "Поддерживаются самостоятельные 3D .cube LUT; комбинированный 1D shaper пока не поддерживается.";
const char* const sizeFirstMessage = "Перед таблицей нужен LUT_3D_SIZE.";
const char* const tooManyRowsMessage = "В файле больше RGB-строк, чем предусмотрено размером LUT.";
// Also the answer to a text without any size line or data row, such as an empty one.
const char* const rowCountMessage = "Число RGB-строк не соответствует размеру 3D LUT.";
const char* const domainMessage = "DOMAIN_MAX должен быть больше DOMAIN_MIN по каждому каналу.";

FilmLUTError lineError(std::size_t lineNumber)
{
    return FilmLUTError::invalid("Некорректные RGB-значения в строке " + std::to_string(lineNumber) + ".");
}

// Covers LF, VT, FF, CR, NEL and the Unicode line and paragraph separators. CR LF therefore ends
// two lines, the second of them empty.
bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The value none covers data rows and unknown words alike; parseCube() reads both as RGB values,
// so an unknown word is refused there.
enum class Keyword { title, size3D, domainMin, domainMax, inputRange, shaper, none };

// Whether the token, converted to upper case, is the (ASCII) keyword. Besides
// ASCII letters only the dotless i and the long s have upper-case forms in
// ASCII ("I" and "S"); every other character keeps the token from matching.
bool isKeyword(std::string_view token, std::string_view keyword)
{
    std::size_t k = 0;
    for (std::size_t i = 0; i < token.size();) {
        const auto decoded = decodeUtf8(token, i);
        i += decoded.length;
        char32_t upper = decoded.value;
        if (upper >= 'a' && upper <= 'z')
            upper -= 'a' - 'A';
        else if (upper == 0x131)
            upper = 'I';
        else if (upper == 0x17F)
            upper = 'S';
        // The length test comes first so that a token longer than the keyword does not read past
        // its end. A shorter token ends the loop early and fails the final comparison.
        if (k == keyword.size() || upper != static_cast<unsigned char>(keyword[k]))
            return false;
        ++k;
    }
    return k == keyword.size();
}

Keyword keywordOf(std::string_view token)
{
    // Data rows start with a number, so the common case leaves at the first byte.
    if (isKeyword(token, "TITLE"))
        return Keyword::title;
    if (isKeyword(token, "LUT_3D_SIZE"))
        return Keyword::size3D;
    if (isKeyword(token, "DOMAIN_MIN"))
        return Keyword::domainMin;
    if (isKeyword(token, "DOMAIN_MAX"))
        return Keyword::domainMax;
    if (isKeyword(token, "LUT_3D_INPUT_RANGE"))
        return Keyword::inputRange;
    if (isKeyword(token, "LUT_1D_SIZE") || isKeyword(token, "LUT_1D_INPUT_RANGE"))
        return Keyword::shaper;
    return Keyword::none;
}

// The text up to a "#" that stands outside double quotes. Both characters
// are ASCII, which never occurs inside a multi-byte UTF-8 sequence.
std::string_view stripComment(std::string_view line)
{
    // In the line TITLE "Look #1" # note, the first "#" is kept and the text is cut at the second.
    // After an unclosed quote nothing is cut.
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            inQuotes = !inQuotes;
        else if (line[i] == '#' && !inQuotes)
            return line.substr(0, i);
    }
    return line;
}

// No rule takes more than four tokens, so a fifth already decides and the
// rest of a long line is not split.
constexpr std::size_t tokenLimit = 5;

void tokenize(std::string_view text, std::vector<std::string_view>& tokens)
{
    // The vector is reused from line to line to save allocations. Its views point into the given
    // text and hold only while that text lives.
    tokens.clear();
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = decodeUtf8(text, i);
        if (isUnicodeWhiteSpace(decoded.value)) {
            if (start != std::string_view::npos) {
                tokens.push_back(text.substr(start, i - start));
                if (tokens.size() == tokenLimit)
                    return;
            }
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += decoded.length;
    }
    if (start != std::string_view::npos)
        tokens.push_back(text.substr(start));
}

std::string_view trimWhiteSpace(std::string_view text)
{
    // The decoder only goes forward, so one walk records the first non-blank position and the end
    // of the last one: "  ab " gives 2 and 4. In a blank text begin stays at the size and end at
    // 0, which yields an empty view.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = decodeUtf8(text, i);
        if (!isUnicodeWhiteSpace(decoded.value)) {
            begin = std::min(begin, i);
            end = i + decoded.length;
        }
        i += decoded.length;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::optional<float> finiteNumber(std::string_view token)
{
    const auto value = parseCFloat(token);
    // Infinities and NaN are refused here, so no such value reaches a table entry or the domain
    // limits.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// An optional sign, then ASCII digits only; nothing for anything else.
std::optional<std::int64_t> decimalInteger(std::string_view token)
{
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    // A sign with nothing after it is no number.
    if (token.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Anything past the table limit is as wrong as any other large value.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000);
    }
    return negative ? -value : value;
}

// Reads three channels from index first: 0 for a data row, 1 after a keyword. The token count must
// match exactly, so a trailing extra value is an error. On failure out may be partly written; both
// callers throw then.
bool readRgb(const std::vector<std::string_view>& tokens, std::size_t first, FilmLUT::Rgb& out)
{
    if (tokens.size() != first + 3)
        return false;
    for (std::size_t c = 0; c < 3; ++c) {
        const auto value = finiteNumber(tokens[first + c]);
        if (!value)
            return false;
        out[c] = *value;
    }
    return true;
}

} // namespace

// Reads the text in one pass, line by line, and checks the row count and the domain only at the
// end, when every header line has been seen. A later TITLE or domain line replaces an earlier one,
// while a second size line is an error.
FilmLUT FilmLUT::parseCube(std::string_view text, std::string fallbackTitle)
{
    std::string title = std::move(fallbackTitle);
    std::int64_t size = 0; // 0 while no LUT_3D_SIZE line has been read
    std::size_t expected = 0;
    Rgb domainMin{0, 0, 0};
    Rgb domainMax{1, 1, 1};
    Entries entries;
    std::vector<std::string_view> tokens;
    std::size_t lineNumber = 0;

    std::size_t lineStart = 0;
    // The loop also runs once with i at the end of the text, to handle a last line that has no
    // newline. The preset length of 1 then moves i past the end and stops it.
    for (std::size_t i = 0; i <= text.size();) {
        DecodedCodePoint decoded{0, 1};
        const bool atEnd = i == text.size();
        if (!atEnd) {
            decoded = decodeUtf8(text, i);
            if (!isNewline(decoded.value)) {
                i += decoded.length;
                continue;
            }
        }
        const std::string_view rawLine = text.substr(lineStart, i - lineStart);
        i += decoded.length;
        lineStart = i;
        // Skipping empty lines before counting makes a CR LF pair count as one line in error
        // messages. Comment lines and lines of blanks are counted, then skipped below for lack of
        // tokens.
        if (rawLine.empty())
            continue;
        ++lineNumber;

        const std::string_view line = stripComment(rawLine);
        tokenize(line, tokens);
        if (tokens.empty())
            continue;

        const Keyword keyword = keywordOf(tokens.front());
        switch (keyword) {
        case Keyword::title: {
            // The tokens are views into the line, so the pointer difference is the offset of the
            // keyword. The title is taken from the line itself to keep its inner spacing and words
            // beyond the token limit.
            const std::size_t afterKeyword =
                static_cast<std::size_t>(tokens.front().data() - line.data()) + tokens.front().size();
            std::string_view value = trimWhiteSpace(line.substr(afterKeyword));
            // The length test keeps a single quote character from being taken as both the opening
            // and the closing one. An empty pair of quotes gives an empty title, which replaces
            // the fallback too.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            title.assign(value);
            break;
        }
        case Keyword::size3D: {
            // A size of 0 means that none has been accepted yet, so a repeated line fails even
            // with the same number.
            const auto value =
                tokens.size() == 2 && size == 0 && entries.empty() ? decimalInteger(tokens[1]) : std::nullopt;
            if (!value || *value < minimumSize || *value > maximumSize)
                throw FilmLUTError::invalid(sizeMessage);
            size = *value;
            // The range check above bounds this product and the memory reserved for it; a size of
            // 33 gives 35937 rows.
            expected = static_cast<std::size_t>(size * size * size);
            entries.reserve(expected);
            break;
        }
        case Keyword::domainMin:
        case Keyword::domainMax: {
            Rgb value{};
            if (!readRgb(tokens, 1, value))
                throw lineError(lineNumber);
            (keyword == Keyword::domainMin ? domainMin : domainMax) = value;
            break;
        }
        // One pair of limits is applied to all three channels. It shares its variables with
        // DOMAIN_MIN and DOMAIN_MAX, so whichever line comes last decides.
        case Keyword::inputRange: {
            const auto low = tokens.size() == 3 ? finiteNumber(tokens[1]) : std::nullopt;
            const auto high = tokens.size() == 3 ? finiteNumber(tokens[2]) : std::nullopt;
            if (!low || !high)
                throw FilmLUTError::invalid(inputRangeMessage);
            domainMin = {*low, *low, *low};
            domainMax = {*high, *high, *high};
            break;
        }
        case Keyword::shaper:
            throw FilmLUTError::invalid(shaperMessage);
        case Keyword::none: {
            // Rows are counted against the size as they arrive, so the size has to be known before
            // the first one.
            if (size == 0)
                throw FilmLUTError::invalid(sizeFirstMessage);
            Rgb value{};
            if (!readRgb(tokens, 0, value))
                throw lineError(lineNumber);
            // Testing before the append stops an overlong file at the first surplus row and keeps
            // the entries within the reserved space. With size 2, the ninth row is refused.
            if (entries.size() == expected)
                throw FilmLUTError::invalid(tooManyRowsMessage);
            entries.push_back({value[0], value[1], value[2], 1.0f});
            break;
        }
        }
    }

    // Surplus rows have been refused already, so a difference here means that rows are missing,
    // such as 7 of the 8 for size 2.
    if (size == 0 || entries.size() != expected)
        throw FilmLUTError::invalid(rowCountMessage);
    // The limits are compared only now because their lines may come in either order. Equal limits
    // are refused as well, since they leave a channel no width.
    for (int c = 0; c < 3; ++c)
        if (!(domainMin[c] < domainMax[c]))
            throw FilmLUTError::invalid(domainMessage);
    return FilmLUT(std::move(title), size, domainMin, domainMax, std::move(entries), false);
}

// Reads the file under a size limit and passes its text to parseCube(). The file name without its
// extension is the title unless a TITLE line gives another: "warm.cube" becomes "warm".
FilmLUT FilmLUT::loadCube(const std::filesystem::path& path)
{
    const std::string bytes = readFileBytes(path, maxCubeFileBytes);
    // This check has to come before parsing, because the decoder used there reads bad bytes as
    // U+FFFD and would let them through in a title or a comment.
    if (!isValidUtf8(bytes))
        throw unreadableFileError(path, "the text is not UTF-8.");
    std::string_view text = bytes;
    // The byte order mark is not white space to the tokenizer; left in place, it would stick to
    // the first token and keep a keyword there from being recognised.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return parseCube(text, path.stem().string());
}

} // namespace orvel
