#pragma once

#include "OrvelVideo/photoui/PhotoWindowPages.h"

namespace orvel {

// The photo window's Files page (the library's views over the model's
// library and previews, acting through the model) and its export sheet (over
// one export host per window, the model as host).
PhotoWindowPages photoWindowPages(EditorModel& model);

} // namespace orvel
