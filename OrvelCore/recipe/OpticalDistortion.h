#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/ToolDefinition.h"
#include "OrvelCore/support/RawPreviewQuality.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace orvel {

// Everything about the optical tool (lens distortion with frame scale, soft or
// astigmatic blur around a clear centre, two-colour fringing) that is not GPU
// work: option lists, definition, default state, slider display mapping, the
// rule that switches the tool on as it is edited, the activity test, the
// option check and the packing of the GPU pass's parameter record.
struct OpticalDistortion {
    OpticalDistortion() = delete;

    // Option lists in display order; the recipe stores the chosen string.
    static constexpr std::array<std::string_view, 2> geometryModels = {"Classic", "Wide-angle"};
    static constexpr std::array<std::string_view, 2> blurModels = {"Soft field", "Astigmatism"};
    static constexpr std::array<std::string_view, 2> chromaModels = {"Radial", "Edge-weighted"};
    static constexpr std::array<std::string_view, 3> colorPairs = {"Red / Cyan", "Blue / Yellow",
                                                                   "Red / Blue"};
    static constexpr std::array<std::string_view, 3> edgeModes = {"Reflect", "Clamp", "Black"};

    struct Float4 {
        float x, y, z, w;
        bool operator==(const Float4&) const = default;
    };
    struct UInt4 {
        std::uint32_t x, y, z, w;
        bool operator==(const UInt4&) const = default;
    };

    // The GPU pass's parameter record, copied byte for byte into buffer 0.
    struct Uniforms {
        Float4 geometry; // distortion amount, frame scale, centre u, centre v
        Float4 blur;     // blur amount, clear radius, anisotropy, fringe model code
        Float4 chroma;   // fringe amount, colour weights 1 to 3
        UInt4 modes;     // geometry model, blur model, edge mode, 128
        bool operator==(const Uniforms&) const = default;
    };

    static const ToolDefinition& definition();

    // Disabled, values at their defaults, every option at its default and the
    // three sub-effect switches on. Built on each call.
    static ToolState defaultState();

    // The "Frame scale, %" slider shows 0 to 80 while the recipe stores 100 to
    // 180; every other key shows its stored value.
    static double displayValue(double value, std::string_view key);
    static double storedValue(double value, std::string_view key);

    // Called after an optical slider value was written: switches on the
    // sub-effect the slider governs and turns the tool on exactly when some
    // slider differs from its default. Writes nothing without an optical state.
    static void parameterDidChange(std::string_view key, EditRecipe& recipe);

    // Whether the pass has anything to do.
    static bool isActive(const EditRecipe& recipe);

    // Refuses (RenderError) a stored option that is none of its list's choices.
    static void validate(const EditRecipe& recipe);

    // The quality is accepted for symmetry with the other passes and does not
    // change the record.
    static Uniforms uniforms(const EditRecipe& recipe, RawPreviewQuality quality);
};

static_assert(sizeof(OpticalDistortion::Uniforms) == 64);
static_assert(std::is_standard_layout_v<OpticalDistortion::Uniforms> &&
              std::is_trivially_copyable_v<OpticalDistortion::Uniforms>);
static_assert(offsetof(OpticalDistortion::Uniforms, blur) == 16 &&
              offsetof(OpticalDistortion::Uniforms, chroma) == 32 &&
              offsetof(OpticalDistortion::Uniforms, modes) == 48);
// The record goes to the device as it lies in memory, and the device reads it
// little-endian.
static_assert(std::endian::native == std::endian::little);

} // namespace orvel
