#pragma once

namespace orvel {

// How finely a source is decoded for one render: `thumbnail` lets RAW and
// floating-point sources decode at a reduced size.
enum class RawPreviewQuality {
    full,
    thumbnail,
};

} // namespace orvel
