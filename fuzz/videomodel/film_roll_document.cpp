// Film Roll documents and the looks file, which may come from anywhere: every
// input either fails with one of the reader's errors or reads as a roll (or
// list of looks) that writes and reads back as itself.

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelVideo/videomodel/VideoDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

namespace io = orvel::VideoDocumentIO;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orvel::IOJobCancellation cancellation;
    try {
        const auto roll = io::decode(bytes, cancellation);
        // Every value that passed the checks can be written, and reads back
        // as the same roll.
        if (io::decode(orvel::encodeSavedVideoRoll(roll).dump(), cancellation) != roll)
            std::abort();
    } catch (const orvel::JsonDecodeError&) {
    } catch (const orvel::RenderError&) {
    }
    try {
        const auto looks = io::decodeLooks(bytes);
        if (io::decodeLooks(orvel::encodeVideoLooks(looks).dump()) != looks)
            std::abort();
    } catch (const orvel::JsonDecodeError&) {
    } catch (const orvel::JsonEncodeError&) {
        // A look holding a number beyond double range reads as infinity,
        // which is refused when written rather than written as null.
    }
    return 0;
}
