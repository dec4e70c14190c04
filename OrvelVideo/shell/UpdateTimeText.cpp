/*
 * Formats a stored update time for display with ICU: the locale chooses the pattern, the pattern
 * builds the formatter, and the result is copied into a QString. Each failing setup step returns
 * an empty string.
 */
#include "OrvelVideo/shell/UpdateTimeText.h"

#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace orvel {

namespace {

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
constexpr double referenceDateOffset = 978307200.0;

} // namespace

QString updateTimeText(UpdateTime time, const std::string& locale, const std::string& timeZone)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icu::Locale::forLanguageTag(locale, status);
    if (U_FAILURE(status))
        return {};
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status))
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"dMMMjmm"), status);
    if (U_FAILURE(status))
        return {};
    icu::SimpleDateFormat format(pattern, where, status);
    if (U_FAILURE(status))
        return {};
    // The formatter takes ownership of the zone. For a name it doesn't know, ICU returns its
    // unknown zone, which behaves like GMT.
    if (!timeZone.empty())
        format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    // ICU counts milliseconds from 1970, so a stored time of 0 becomes 978307200000.
    format.format((time + referenceDateOffset) * 1000.0, text);
    // Both types hold UTF-16 units, and the explicit length means no terminator is needed.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace orvel
