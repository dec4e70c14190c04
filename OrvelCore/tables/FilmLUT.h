#pragma once

#include "OrvelCore/support/Uuid.h"
#include "OrvelCore/tables/FilmLUTError.h"
#include "OrvelCore/tables/LutTexture.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// A three-dimensional colour lookup table with its input domain.
//
// Entry (r, g, b) is at r + N·(g + N·b): red fastest, then green, then blue.
// Lattice index i stands for domainMin + i·(domainMax − domainMin)/(N − 1).
// A value type: copies share the entry list read-only and keep the same
// textureIdentity; every constructed or decoded table draws a new identity.
class FilmLUT {
public:
    using Rgb = std::array<float, 3>;
    using Entry = std::array<float, 4>; // red, green, blue, alpha
    using Entries = std::vector<Entry>;

    static constexpr std::int64_t minimumSize = 2;
    static constexpr std::int64_t maximumSize = 128;

    // Does not validate: readers check their input before building a table.
    FilmLUT(std::string title, std::int64_t size, Rgb domainMin, Rgb domainMax, Entries rgba,
            bool nativeSampling = false);
    FilmLUT(std::string title, std::int64_t size, Rgb domainMin, Rgb domainMax,
            std::shared_ptr<const Entries> rgba, bool nativeSampling = false);

    const std::string& title() const { return title_; }
    std::int64_t size() const { return size_; }
    const Rgb& domainMin() const { return domainMin_; }
    const Rgb& domainMax() const { return domainMax_; }
    const Uuid& textureIdentity() const { return textureIdentity_; }
    const Entries& rgba() const { return *rgba_; }
    const std::shared_ptr<const Entries>& sharedRgba() const { return rgba_; }
    bool nativeSampling() const { return nativeSampling_; }
    // Set only by the owner before the table is shared.
    void setNativeSampling(bool value) { nativeSampling_ = value; }

    // Trilinear lookup on the host. Each channel is clamped into the domain;
    // a NaN channel is read as 0 so the lookup never leaves the table.
    Rgb sample(Rgb rgb) const;

    // The table as a 3D texture of the device; throws FilmLUTError::allocation
    // when the device gives none.
    std::shared_ptr<LutTexture> makeTexture(LutTextureDevice& device) const;

    // ".cube" text. Throws FilmLUTError::invalid with the reader's message.
    static FilmLUT parseCube(std::string_view text, std::string fallbackTitle);
    // Reads a ".cube" file as UTF-8 (a leading byte-order mark is skipped); the
    // title falls back to the file name without its extension. Throws
    // FileReadError for unreadable files, files larger than maxCubeFileBytes
    // or text that is not UTF-8.
    static FilmLUT loadCube(const std::filesystem::path& path);
    // A table of the largest size has 128^3 entry lines; 64 bytes a line
    // holds three numbers of full float precision with room to spare, and a
    // megabyte more leaves room for the header and comments.
    static constexpr std::size_t maxCubeFileBytes =
        std::size_t(maximumSize * maximumSize * maximumSize) * 64 + (std::size_t(1) << 20);

    // A Hald PNG: W×W pixels, W = L³, N = L² ≤ 128, RGB(A) 8 or 16 bits per
    // sample, stored samples taken as they are (no gamma or colour profile).
    static FilmLUT loadHaldPNG(const std::filesystem::path& path);
    // The largest table a Hald image can hold within the size limit is level
    // 11 (121 points a side): 1331 x 1331 pixels, 14 MB as 16-bit RGBA before
    // compression, and deflate adds well under a percent to data it cannot
    // shrink. Larger files are refused before they are read.
    static constexpr std::size_t maxHaldPngFileBytes = std::size_t(32) << 20;
    static FilmLUT decodeHaldPNG(std::string_view bytes, std::string title);

    // An open table file by its extension (".cube" or ".png", any case).
    static FilmLUT loadUnencrypted(const std::filesystem::path& path);

private:
    std::string title_;
    std::int64_t size_;
    Rgb domainMin_;
    Rgb domainMax_;
    Uuid textureIdentity_;
    std::shared_ptr<const Entries> rgba_;
    bool nativeSampling_;
};

} // namespace orvel
