// The overscan geometry catalog bundled with the application.
#include "OrvelCore/overscan/NativeOverscanGeometry.h"
#include "fuzz/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        (void)orvel::NativeOverscanGeometry::decodeCatalog(orvel::fuzz::textOf(data, size));
    } catch (const std::exception&) {
    }
    return 0;
}
