#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

namespace orvel {

// A file size as the library writes it, in decimal units: "Zero KB",
// "1 byte", "N bytes" below 1000, whole KB, MB with one decimal, GB and up
// with two.
QString fileByteCountText(std::int64_t bytes);

// A modification date in the medium date style of the process's locale (ICU),
// through one formatter shared by every caller.
QString mediumDateText(std::chrono::system_clock::time_point date);
// Makes the shared formatter anew for `locale` (a BCP 47 tag) and `timeZone`
// (an Olson name; empty: the system's), for tests that pin both.
void setMediumDateLocale(const std::string& locale, const std::string& timeZone);

} // namespace orvel
