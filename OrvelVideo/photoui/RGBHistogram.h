#pragma once

// The histogram drawing is shared with the video window's scopes, so it lives
// with the editor's shared controls.
#include "OrvelVideo/videoui/RGBHistogram.h"
