/*
 * Builds the table of slider definitions on first use and answers lookups in it. assemble() puts
 * the base list in a map keyed by tool, lets the optical, raw, crop, extra, damage and output
 * definitions replace entries there, then copies the result out in panelOrder. all() keeps that
 * table for the life of the process and find() searches it, so the pointers and references handed
 * out stay valid. The function-local statics are constructed once even when several threads ask
 * first.
 */
#include "OrvelCore/recipe/ToolDefinitions.h"

#include "OrvelCore/recipe/DamageToolDefinitions.h"
#include "OrvelCore/recipe/ExtraToolDefinitions.h"
#include "OrvelCore/recipe/OpticalDistortion.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace orvel {

namespace {

// The film, compression, grain, halation and bloom tools.
const std::vector<ToolDefinition>& baseDefinitions()
{
    // Each inner row reads key, title, range, default; the fifth constructor argument is left out,
    // so these sliders all step by defaultStep, 0.01. parameter() finds a slider by its key, so
    // renaming one makes lookups by the old key return null.
    static const std::vector<ToolDefinition> list = {
        {ToolID::film, "Film Profile", {{"pushPull", "Push/Pull, Ev", {-2, 2}, 0}}},
        {ToolID::compression,
         "Film Compression",
         {
             {"impact", "Impact", {0, 100}, 60},
             {"whitePoint", "White Point", {50, 120}, 100},
             {"tonalRange", "Tonal Range", {0, 100}, 30},
             {"colorDensity", "Color Density", {0, 100}, 50},
         }},
        {ToolID::grain,
         "Film Grain",
         {
             {"size", "Size", {1, 48}, 1},
             {"amount", "Amount", {0, 100}, 20},
             {"resolution", "Resolution", {0, 100}, 75},
             {"shadows", "Shadows", {0, 100}, 50},
             {"midtones", "Midtones", {0, 100}, 75},
             {"highlights", "Highlights", {0, 100}, 50},
             {"color", "Color", {0, 100}, 50},
         }},
        {ToolID::halation,
         "Halation",
         {
             {"sourceLimiter", "Source Limiter", {0, 100}, 0},
             {"backgroundGain", "Background Gain", {0, 100}, 80},
             {"smoothness", "Smoothness", {0, 100}, 0},
             {"localDiffusion", "Local Diffusion", {0, 100}, 15},
             {"globalDiffusion", "Global Diffusion", {0, 100}, 15},
             {"amplify", "Amplify", {0, 100}, 40},
             {"hue", "Hue", {0, 100}, 50},
             {"blueComp", "Blue Comp.", {0, 100}, 0},
             {"impact", "Impact", {0, 100}, 80},
         }},
        {ToolID::bloom,
         "Bloom",
         {
             {"highlights", "Highlights", {0, 100}, 80},
             {"sourceLimiter", "Source Limiter", {0, 100}, 30},
             {"details", "Details", {0, 100}, 50},
             {"diffusion", "Diffusion", {0, 100}, 70},
             {"amplify", "Amplify", {0, 100}, 50},
             {"saveLights", "Save Lights", {0, 100}, 100},
             {"saturation", "Saturation", {0, 100}, 100},
             {"impact", "Impact", {0, 100}, 60},
         }},
    };
    return list;
}

// Decides both membership and position: a tool left out here never reaches the table, whatever
// list defines it. Optical is last in ToolID but thirteenth here. Keep all toolCount slots filled,
// as a slot without an initialiser would become the enum's zero value, raw, and list that tool
// twice.
constexpr std::array<ToolID, toolCount> panelOrder = {
    ToolID::raw,         ToolID::crop,   ToolID::source,  ToolID::film,      ToolID::developer,
    ToolID::compression, ToolID::expand, ToolID::print,   ToolID::colorHead, ToolID::grain,
    ToolID::halation,    ToolID::bloom,  ToolID::optical, ToolID::damage,    ToolID::overscan,
    ToolID::vignette,    ToolID::output,
};

std::vector<ToolDefinition> assemble()
{
    // The map holds one definition per tool. insert_or_assign replaces a whole definition, so an
    // override must bring all its sliders; nothing is merged from the one it displaces.
    std::map<ToolID, ToolDefinition> byTool;
    for (const auto& definition : baseDefinitions())
        byTool.insert_or_assign(definition.id, definition);

    // Later lists win where two define the same tool.
    std::vector<ToolDefinition> overrides = {OpticalDistortion::definition(), ToolDefinitions::raw(),
                                             ToolDefinitions::crop()};
    for (const auto& list : {ExtraToolDefinitions::definitions(), DamageToolDefinitions::definitions()})
        overrides.insert(overrides.end(), list.begin(), list.end());
    // Appended last, so this output definition stands even if a list above also has one.
    overrides.push_back(ToolDefinitions::output());
    for (const auto& definition : overrides)
        byTool.insert_or_assign(definition.id, definition);

    std::vector<ToolDefinition> table;
    // The map iterates in enum order, which isn't the panel's, hence this second pass. A tool
    // without a definition is skipped, leaving a shorter table and a null from find().
    for (ToolID tool : panelOrder) {
        if (const auto found = byTool.find(tool); found != byTool.end())
            table.push_back(found->second);
    }
    return table;
}

} // namespace

const std::vector<ToolDefinition>& ToolDefinitions::all()
{
    static const std::vector<ToolDefinition> table = assemble();
    return table;
}

const ToolDefinition* ToolDefinitions::find(ToolID tool)
{
    for (const auto& definition : all()) {
        if (definition.id == tool)
            return &definition;
    }
    return nullptr;
}

const ToolDefinition& ToolDefinitions::raw()
{
    // Temperature steps by 1 and tint by 0.1; the rest take the default 0.01. Boost and
    // localToneMap start at their upper bound 1, not at zero.
    static const ToolDefinition definition = {ToolID::raw,
                                              "Raw Settings",
                                              {
                                                  {"temperature", "Temperature, K", {2000, 10000}, 5000, 1},
                                                  {"tint", "Tint", {-150, 150}, 0, 0.1},
                                                  {"exposure", "Exposure", {-4, 4}, 0},
                                                  {"shadowBias", "Shadow Bias", {-1, 1}, 0},
                                                  {"boost", "Boost", {0, 1}, 1},
                                                  {"localContrast", "Local Contrast", {0, 1}, 0},
                                                  {"localToneMap", "Local Tone Map", {0, 1}, 1},
                                                  {"sharpness", "Sharpness", {0, 1}, 0},
                                              }};
    return definition;
}

const ToolDefinition& ToolDefinitions::crop()
{
    // A crop may not start at the far edge nor have no size: the bounds are the
    // nearest doubles inside 100 and above 0.
    const double belowHundred = std::nextafter(100.0, 0.0);
    // For a double, min() is the smallest positive normal value, not the most negative one, so
    // contains(0) is false for width and height while 100 passes. Likewise left and top accept 0
    // and 99.99 but refuse 100.
    const double smallestSize = std::numeric_limits<double>::min();
    static const ToolDefinition definition = {ToolID::crop,
                                              "Crop",
                                              {
                                                  {"left", "Left, %", {0, belowHundred}, 0},
                                                  {"top", "Top, %", {0, belowHundred}, 0},
                                                  {"width", "Width, %", {smallestSize, 100}, 100},
                                                  {"height", "Height, %", {smallestSize, 100}, 100},
                                                  {"rotation", "Rotation", {-180, 180}, 0},
                                                  {"perspectiveH", "Perspective H", {-100, 100}, 0},
                                                  {"perspectiveV", "Perspective V", {-100, 100}, 0},
                                              }};
    return definition;
}

const ToolDefinition& ToolDefinitions::output()
{
    static const ToolDefinition definition = {
        ToolID::output, "Output", {{"impact", "Total impact", {0, 100}, 100}}};
    return definition;
}

} // namespace orvel
