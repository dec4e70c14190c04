/*
 * Decodes the input as a saved image series and aborts when an accepted series breaks a rule
 * checked here; the three caught error types count as refusals.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/tables/FilmLUTError.h"
#include "OrvelVideo/photomodel/ImageEditStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// An image series file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        const auto series = orvel::decodeSavedImageSeries(input);
        if (series.version != 1 || series.images.empty())
            std::abort();
        for (const auto& image : series.images) {
            if (image.version != 1 || image.sourcePath.empty())
                std::abort();
            // A caught throw from here ends the loop as a refusal, so images after this one go
            // unchecked.
            image.recipe.validate();
        }
    } catch (const orvel::JsonDecodeError&) {
    } catch (const orvel::RenderError&) {
    } catch (const orvel::FilmLUTError&) {
    }
    return 0;
}
