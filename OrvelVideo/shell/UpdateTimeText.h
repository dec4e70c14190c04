#pragma once

#include "OrvelVideo/shell/UpdatePreferences.h"

#include <QString>
#include <string>

namespace orvel {

// A time of the update preferences as the updates tab shows it: day of month,
// abbreviated month, hour and minute in the locale's own order and hour
// cycle, without year or seconds (the best pattern of the skeleton
// "dMMMjmm"). `locale` is a BCP 47 name ("en-US", "de-DE"); `timeZone` an
// Olson name, empty for the system's zone.
QString updateTimeText(UpdateTime time, const std::string& locale, const std::string& timeZone = {});

} // namespace orvel
