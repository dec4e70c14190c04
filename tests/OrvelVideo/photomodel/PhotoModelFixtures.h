#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/tables/FilmProfilePackage.h"

#include <string>

namespace orvel::test {

// A small package whose entries all hold `level`, so packages of different
// levels differ in content.
inline FilmProfilePackage package(float level, std::string title = "Imported", std::int64_t size = 2)
{
    FilmLUT::Entries entries(static_cast<std::size_t>(size * size * size), {level, level, level, 1});
    FilmLUT lut(title, size, {0, 0, 0}, {1, 1, 1}, std::move(entries));
    return FilmProfilePackage{1, Uuid::random(), title, lut, std::nullopt, std::nullopt};
}

// The initial recipe with its film profile set to the package.
inline EditRecipe recipeUsing(const FilmProfilePackage& film)
{
    auto recipe = EditRecipe::initial();
    recipe.state(ToolID::film)->options["profileID"] = film.identifier.text();
    recipe.state(ToolID::film)->enabled = true;
    return recipe;
}

} // namespace orvel::test
