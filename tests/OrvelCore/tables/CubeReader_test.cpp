/*
 * Checks the ".cube" text reader: which tables it refuses and with what message, and what it makes
 * of numbers, line breaks, titles and domains. Most tests build the text in memory from a header
 * and generated rows and pass it to parseCube; the file tests go through loadCube and a temporary
 * directory. The last test changes the locale of the whole process and has to put it back before
 * it ends.
 */
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/tables/FilmLUT.h"
#include "tests/support/TempDir.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using orvel::FilmLUT;
using orvel::FilmLUTError;

namespace {

// n³ data rows, each row holding its own position k as (k, k/10, -k).
std::string rows(int count)
{
    // rows(2) is "0 0.000000 0" and "1 0.100000 -1", each ended by a newline. The distinct values
    // show a row stored in the wrong place.
    std::string text;
    for (int k = 0; k < count; ++k)
        text += std::to_string(k) + " " + std::to_string(k / 10.0) + " " + std::to_string(-k) + "\n";
    return text;
}

// Returns the refusal's text, or "(accepted)" so that a comparison against an expected message
// fails readably. Any other exception type escapes and fails the test.
std::string messageOf(const std::string& text)
{
    try {
        FilmLUT::parseCube(text, "fallback");
    } catch (const FilmLUTError& error) {
        EXPECT_EQ(error.kind(), FilmLUTError::Kind::invalid);
        return error.what();
    }
    return "(accepted)";
}

// Ends just before the line number; the cases append it with the closing full stop, as in "2.".
const std::string lineMessage = "Некорректные RGB-значения в строке ";
const std::string sizeMessage = "Размер 3D LUT должен быть от 2 до 128; заголовок задаётся один раз.";
const std::string sizeFirst = "Перед таблицей нужен LUT_3D_SIZE.";
const std::string rowCount = "Число RGB-строк не соответствует размеру 3D LUT.";
const std::string domainMessage = "DOMAIN_MAX должен быть больше DOMAIN_MIN по каждому каналу.";

struct Refusal {
    const char* name;
    std::string text;
    std::string message;
};

TEST(CubeReader, RefusesBadTablesWithTheirMessages)
{
    const Refusal cases[] = {
        {"only comments and blank lines", "# one\n\n   \n# two\n", rowCount},
        {"size 1", "LUT_3D_SIZE 1\n" + rows(1), sizeMessage},
        {"size 129", "LUT_3D_SIZE 129\n", sizeMessage},
        {"size with a fraction", "LUT_3D_SIZE 2.0\n" + rows(8), sizeMessage},
        {"size with two values", "LUT_3D_SIZE 2 2\n" + rows(8), sizeMessage},
        {"second size line", "LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n" + rows(8), sizeMessage},
        {"size after a data row", "LUT_3D_SIZE 2\n0 0 0\nLUT_3D_SIZE 2\n", sizeMessage},
        {"data row before the size", "0 0 0\nLUT_3D_SIZE 2\n", sizeFirst},
        {"unknown keyword before the size", "LUT_3D_FOO 1 2\nLUT_3D_SIZE 2\n", sizeFirst},
        {"unknown keyword after the size", "LUT_3D_SIZE 2\nLUT_3D_FOO 1 2\n", lineMessage + "2."},
        {"ninth row of a 2-table", "LUT_3D_SIZE 2\n" + rows(9),
         "В файле больше RGB-строк, чем предусмотрено размером LUT."},
        {"seven rows of a 2-table", "LUT_3D_SIZE 2\n" + rows(7), rowCount},
        {"NaN value", "LUT_3D_SIZE 2\n0 0 nan\n", lineMessage + "2."},
        {"infinite value", "LUT_3D_SIZE 2\ninf 0 0\n", lineMessage + "2."},
        {"value overflowing a float", "LUT_3D_SIZE 2\n1e39 0 0\n", lineMessage + "2."},
        {"row of two values", "LUT_3D_SIZE 2\n0 0\n", lineMessage + "2."},
        {"row of four values", "LUT_3D_SIZE 2\n0 0 0 0\n", lineMessage + "2."},
        {"comma decimal separator", "LUT_3D_SIZE 2\n0,5 0 0\n", lineMessage + "2."},
        {"line numbers skip blank lines only", "LUT_3D_SIZE 2\n\n\n# comment\n0 0\n", lineMessage + "3."},
        {"reversed input range", "LUT_3D_INPUT_RANGE 1 0\nLUT_3D_SIZE 2\n" + rows(8), domainMessage},
        {"input range of one value", "LUT_3D_INPUT_RANGE 1\n", "Некорректный LUT_3D_INPUT_RANGE."},
        {"domain of two values", "LUT_3D_SIZE 2\nTITLE x\nDOMAIN_MIN 0 0\n", lineMessage + "3."},
        {"domain equal in one channel", "DOMAIN_MIN 0 0 1\nLUT_3D_SIZE 2\n" + rows(8), domainMessage},
        {"1D shaper", "LUT_1D_SIZE 4\n",
         "Поддерживаются самостоятельные 3D .cube LUT; комбинированный 1D shaper пока не поддерживается."},
        {"1D input range", "LUT_3D_SIZE 2\nlut_1d_input_range 0 1\n",
         "Поддерживаются самостоятельные 3D .cube LUT; комбинированный 1D shaper пока не поддерживается."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf(c.text), c.message) << c.name;
}

TEST(CubeReader, ReadsEntriesInFileOrderWithTheirDomain)
{
    // Keywords are matched in any letter case, and the size may carry a plus sign. With no TITLE
    // line the second argument becomes the title.
    const auto lut = FilmLUT::parseCube(
        "# header\nlut_3d_size +2\nDOMAIN_MIN -1 -2 -3\nDOMAIN_MAX 1 2 3\n" + rows(8), "fallback");
    EXPECT_EQ(lut.size(), 2);
    EXPECT_EQ(lut.title(), "fallback");
    EXPECT_FALSE(lut.nativeSampling());
    EXPECT_EQ(lut.domainMin(), (FilmLUT::Rgb{-1, -2, -3}));
    EXPECT_EQ(lut.domainMax(), (FilmLUT::Rgb{1, 2, 3}));
    ASSERT_EQ(lut.rgba().size(), 8u);
    // Alpha is not in the text; the reader adds 1. Row 3 becomes (3, 0.3, -3, 1).
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(lut.rgba()[k], (FilmLUT::Entry{float(k), float(k / 10.0), float(-k), 1.0f})) << k;

    // This keyword has one pair of numbers for all three channels, unlike DOMAIN_MIN and
    // DOMAIN_MAX.
    const auto ranged = FilmLUT::parseCube("LUT_3D_INPUT_RANGE 0 1\nLUT_3D_SIZE 2\n" + rows(8), "x");
    EXPECT_EQ(ranged.domainMin(), (FilmLUT::Rgb{0, 0, 0}));
    EXPECT_EQ(ranged.domainMax(), (FilmLUT::Rgb{1, 1, 1}));
}

TEST(CubeReader, AcceptsTheCLibraryNumberForms)
{
    // Hexadecimal forms count too: 0x1p-1 is 1 * 2^-1 = 0.5, and -0X.8P1 is -(0.5 * 2) = -1. Six
    // generated rows complete the eight.
    const auto lut = FilmLUT::parseCube("LUT_3D_SIZE 2\n0x1p-1 .5 +0.25\n-0X.8P1 1e-3 5.\n" + rows(6), "x");
    EXPECT_EQ(lut.rgba()[0], (FilmLUT::Entry{0.5f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(lut.rgba()[1], (FilmLUT::Entry{-1.0f, 0.001f, 5.0f, 1.0f}));
}

// The string literal is cut after its escapes because a hex escape swallows all hex digits that
// follow: "\x85" directly before "0" would be read as one longer number.
TEST(CubeReader, SplitsAtEveryUnicodeLineBreakAndSpace)
{
    // CR LF, CR, VT, FF, NEL, LINE and PARAGRAPH SEPARATOR end lines; no-break
    // and ideographic spaces separate tokens like ASCII blanks.
    const std::string text = "LUT_3D_SIZE 2\r\n0 0 0\r0 0 0\v0 0 0\f0 0 0\xC2\x85"
                             "0 0 0\xE2\x80\xA8"
                             "0 0 0\xE2\x80\xA9"
                             "1\xC2\xA0"
                             "2\xE3\x80\x80"
                             "3\n0 0 1 # bad 7 8";
    // Six zero rows, each ended by a different break, fill entries 0 to 5, so a missed break would
    // shift or spoil entry 6. Entry 7 shows that a comment may follow the values on a line.
    const auto lut = FilmLUT::parseCube(text, "x");
    EXPECT_EQ(lut.rgba()[6], (FilmLUT::Entry{1, 2, 3, 1}));
    EXPECT_EQ(lut.rgba()[7], (FilmLUT::Entry{0, 0, 1, 1}));
    EXPECT_EQ(messageOf("LUT_3D_SIZE 2\xC2\x85\xE2\x80\xA8 1 2\n"), lineMessage + "2.");
}

TEST(CubeReader, TakesTheTitleLine)
{
    struct Case {
        std::string lines;
        std::string title;
    };
    // Quotes protect a "#" and are removed, while unquoted text is trimmed. A single quote mark
    // has no partner and stays as the title. An empty title still replaces the fallback, and the
    // last TITLE line wins.
    const Case cases[] = {
        {"TITLE \"Warm # Print\" # trailing comment\n", "Warm # Print"},
        {"  title   Plain words here  \n", "Plain words here"},
        {"TITLE\n", ""},
        {"TITLE \"\"\n", ""},
        {"TITLE \"\n", "\""},
        {"TITLE \"first\"\nTITLE \"second\"\n", "second"},
    };
    for (const auto& c : cases) {
        // The title stands between rows 4 and 5, so the reader must also take it in the middle of
        // the data.
        const auto lut = FilmLUT::parseCube("LUT_3D_SIZE 2\n" + rows(4) + c.lines + rows(4), "fallback");
        EXPECT_EQ(lut.title(), c.title) << c.lines;
    }
}

TEST(CubeReader, LoadsFilesAsUtf8WithTheFileNameAsFallbackTitle)
{
    orvel::test::TempDir dir;
    const std::string body = "LUT_3D_SIZE 2\n" + rows(8);
    // The file starts with a UTF-8 byte order mark, which must not become part of the first
    // keyword. The extension is dropped from the title although it is in capitals.
    orvel::test::writeFile(dir / "Warm Film.CUBE", "\xEF\xBB\xBF" + body);
    const auto lut = FilmLUT::loadCube(dir / "Warm Film.CUBE");
    EXPECT_EQ(lut.title(), "Warm Film");
    EXPECT_EQ(lut.rgba().size(), 8u);

    // Byte E9 followed by "t" is not valid UTF-8, so loading fails as a read error before any
    // table error can arise.
    orvel::test::writeFile(dir / "latin1.cube", "TITLE \xE9t\xE9\n" + body);
    EXPECT_THROW(FilmLUT::loadCube(dir / "latin1.cube"), orvel::FileReadError);
    EXPECT_THROW(FilmLUT::loadCube(dir / "missing.cube"), orvel::FileReadError);
}

// Qt sets the C library's locale from the environment at start; numbers in
// ".cube" files must still read with a decimal point. The test builds a small
// locale whose decimal separator is a comma, so it needs no installed locales.
TEST(CubeReader, ReadsNumbersTheSameUnderACommaDecimalLocale)
{
    // std::to_string writes a double with the current locale's separator, so rows() called after
    // the switch would put commas into the text.
    const std::string text = "LUT_3D_SIZE 2\n0.5 0x1.8p0 2.5e-1\n" + rows(7); // made before the switch
    orvel::test::TempDir dir;
    orvel::test::writeFile(
        dir / "comma.src",
        "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    // The -c option makes localedef write its output despite warnings. Its exit status is ignored
    // because the setlocale and atof check below decides whether the locale works.
    const std::string command = "localedef -c -i '" + (dir / "comma.src").string() + "' -f UTF-8 '" +
                                (dir / "xx_XX.UTF-8").string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str()); // warns about the categories it leaves out
    // glibc looks for locales in LOCPATH, so it is set only around the setlocale call; a loaded
    // locale stays active after the variable is gone.
    setenv("LOCPATH", dir.path().c_str(), 1);
    const bool switched = std::setlocale(LC_NUMERIC, "xx_XX.UTF-8") != nullptr && std::atof("0,5") == 0.5;
    unsetenv("LOCPATH");
    if (!switched) {
        // GTEST_SKIP returns at once, so the locale must be restored first or later tests would
        // inherit it.
        std::setlocale(LC_NUMERIC, "C");
        GTEST_SKIP() << "localedef could not build a comma-decimal locale here";
    }
    const auto lut = FilmLUT::parseCube(text, "x");
    // atof takes "0,5" as a number under this locale, yet the reader must still refuse it.
    const std::string refused = messageOf("LUT_3D_SIZE 2\n0,5 0 0\n");
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(lut.rgba()[0], (FilmLUT::Entry{0.5f, 1.5f, 0.25f, 1.0f}));
    EXPECT_EQ(refused, lineMessage + "2.");
}

} // namespace
