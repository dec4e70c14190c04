#pragma once

#include "OrvelCore/recipe/ToolID.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel {

// A closed range of slider values; both bounds belong to it.
struct ValueRange {
    double lowerBound = 0.0;
    double upperBound = 0.0;

    // False for NaN, so a range check also refuses values that are not numbers.
    bool contains(double value) const { return value >= lowerBound && value <= upperBound; }
    bool operator==(const ValueRange&) const = default;
};

// One slider: its key in the tool's values, its label (units are part of the
// label), its allowed range, its default (also the reset value) and its step.
struct ParameterSpec {
    static constexpr double defaultStep = 0.01;

    ParameterSpec(std::string id, std::string title, ValueRange range, double defaultValue,
                  double step = defaultStep)
        : id(std::move(id)), title(std::move(title)), range(range), defaultValue(defaultValue), step(step)
    {
    }

    std::string id;
    std::string title;
    ValueRange range;
    double defaultValue;
    double step;

    bool operator==(const ParameterSpec&) const = default;
};

// A tool's panel title and its sliders in display order. Parameter keys are
// unique within one tool (the same key may appear in several tools).
struct ToolDefinition {
    ToolDefinition(ToolID id, std::string title, std::vector<ParameterSpec> parameters)
        : id(id), title(std::move(title)), parameters(std::move(parameters))
    {
    }

    ToolID id;
    std::string title;
    std::vector<ParameterSpec> parameters;

    // The parameter with this key, or null.
    const ParameterSpec* parameter(std::string_view key) const
    {
        for (const auto& spec : parameters) {
            if (spec.id == key)
                return &spec;
        }
        return nullptr;
    }

    bool operator==(const ToolDefinition&) const = default;
};

} // namespace orvel
