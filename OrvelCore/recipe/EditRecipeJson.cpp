/*
 * Converts recipes, single tool states and tool ids to and from JSON. The to_json and from_json
 * overloads are the hooks nlohmann::json finds by argument type; for recipes and states they pass
 * an empty root path to the path-taking functions. Those build a dotted path for each member as
 * they descend, so that an error can name the exact place. Decoding checks the shape and member
 * types, while the version and slider ranges are left to EditRecipe::validate().
 */
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/JsonFields.h"

namespace orvel {

namespace {

using nlohmann::json;
namespace jf = jsonfields;

json encodeState(const ToolState& state, const std::string& path)
{
    json values = json::object();
    // JSON has no form for NaN or infinity, so numbers pass through finiteNumber together with the
    // path of the slider concerned. Texts and switches need no such step.
    for (const auto& [key, number] : state.values)
        values[key] = jf::finiteNumber(number, jf::childPath(jf::childPath(path, "values"), key));
    json options = json::object();
    for (const auto& [key, text] : state.options)
        options[key] = text;
    json flags = json::object();
    for (const auto& [key, on] : state.flags)
        flags[key] = on;
    // Every element is a pair that starts with a string, which makes nlohmann::json build an
    // object here rather than an array.
    return json{{"enabled", state.enabled},
                {"values", std::move(values)},
                {"options", std::move(options)},
                {"flags", std::move(flags)}};
}

ToolState decodeState(const json& object, const std::string& path)
{
    ToolState state;
    state.enabled = jf::boolean(jf::member(object, "enabled", path), jf::childPath(path, "enabled"));

    const std::string valuesPath = jf::childPath(path, "values");
    for (const auto& [key, number] : jf::object(jf::member(object, "values", path), valuesPath).items())
        state.values.emplace(key, jf::number(number, jf::childPath(valuesPath, key)));

    const std::string optionsPath = jf::childPath(path, "options");
    for (const auto& [key, text] : jf::object(jf::member(object, "options", path), optionsPath).items())
        state.options.emplace(key, jf::string(text, jf::childPath(optionsPath, key)));

    const std::string flagsPath = jf::childPath(path, "flags");
    for (const auto& [key, on] : jf::object(jf::member(object, "flags", path), flagsPath).items())
        state.flags.emplace(key, jf::boolean(on, jf::childPath(flagsPath, key)));
    return state;
}

} // namespace

void to_json(json& out, ToolID tool)
{
    out = std::string(identifier(tool));
}

void from_json(const json& in, ToolID& tool)
{
    const std::string text = jf::string(in, "");
    // The target is assigned after the look-up succeeds, so an unknown identifier leaves the
    // caller's value as it was.
    const auto found = toolIDFromIdentifier(text);
    if (!found)
        throw JsonDecodeError("\"" + text + "\" is not a tool identifier");
    tool = *found;
}

void to_json(json& out, const ToolState& state)
{
    out = encodeState(state, "");
}

void from_json(const json& in, ToolState& state)
{
    state = decodeState(in, "");
}

json encodeEditRecipe(const EditRecipe& recipe, std::string_view path)
{
    const std::string toolsPath = jf::childPath(path, "tools");
    json tools = json::object();
    for (const auto& [key, state] : recipe.tools)
        tools[key] = encodeState(state, jf::childPath(toolsPath, key));
    return json{{"version", recipe.version}, {"tools", std::move(tools)}};
}

EditRecipe decodeEditRecipe(const json& in, std::string_view path)
{
    EditRecipe decoded;
    decoded.version = jf::integer(jf::member(in, "version", path), jf::childPath(path, "version"));
    decoded.tools.clear();
    const std::string toolsPath = jf::childPath(path, "tools");
    for (const auto& [key, state] : jf::object(jf::member(in, "tools", path), toolsPath).items()) {
        const std::string statePath = jf::childPath(toolsPath, key);
        // The key is stored without checking that it names a tool. Unknown entries therefore
        // survive a decode and encode round trip until fillingDefaults() drops them.
        decoded.tools.emplace(key, decodeState(jf::object(state, statePath), statePath));
    }
    return decoded;
}

void to_json(json& out, const EditRecipe& recipe)
{
    out = encodeEditRecipe(recipe, "");
}

void from_json(const json& in, EditRecipe& recipe)
{
    // Decoding finishes before the assignment, so a failure part way through leaves the caller's
    // recipe unchanged.
    recipe = decodeEditRecipe(in, "");
}

} // namespace orvel
