/*
 * Turns byte counts and dates into the text shown to the user. Sizes are worked out afresh on each
 * call, while dates go through one ICU formatter that is built on first need and guarded by a
 * mutex.
 */
#include "OrvelVideo/libraryui/FilesText.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace orvel {

namespace {

struct SharedDateFormat {
    std::mutex mutex;
    std::unique_ptr<icu::DateFormat> format;
};

SharedDateFormat& shared()
{
    static SharedDateFormat instance;
    return instance;
}

std::unique_ptr<icu::DateFormat> makeFormat(const icu::Locale& locale, const std::string& timeZone)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    // The format takes ownership of the new zone, so it is not deleted here.
    if (format && !timeZone.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    return format;
}

} // namespace

QString fileByteCountText(std::int64_t bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000 && bytes > -1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr int decimals[] = {0, 1, 2, 2, 2, 2};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // Move up while the rounded figure would read 1000 or more.
    for (;;) {
        // 999499 bytes round to 999 and stay KB; 999500 would round to 1000, so they become "1.0
        // MB".
        const double scale = std::pow(10.0, decimals[unit]);
        const double rounded = std::round(std::abs(value) * scale) / scale;
        if (rounded < 1000.0 || unit + 1 == std::size(units))
            break;
        value /= 1000.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals[unit]).arg(QLatin1String(units[unit]));
}

QString mediumDateText(std::chrono::system_clock::time_point date)
{
    auto& state = shared();
    // Held through format() as well, because an ICU DateFormat must not be used by two threads at
    // once.
    std::lock_guard lock(state.mutex);
    if (!state.format)
        state.format = makeFormat(icu::Locale::getDefault(), {});
    if (!state.format)
        return {};
    const double milliseconds = static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
    icu::UnicodeString text;
    state.format->format(milliseconds, text);
    // ICU and Qt both hold UTF-16, so the units are copied by length without conversion.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

void setMediumDateLocale(const std::string& locale, const std::string& timeZone)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icu::Locale::forLanguageTag(locale, status);
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    // A failed tag leaves no formatter, so the next mediumDateText() builds one for the default
    // locale.
    state.format = U_FAILURE(status) ? nullptr : makeFormat(where, timeZone);
}

} // namespace orvel
