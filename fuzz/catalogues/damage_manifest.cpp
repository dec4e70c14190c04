// The damage storage manifest bundled with the application.
#include "OrvelCore/damage/DamageAssetStore.h"
#include "fuzz/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        (void)orvel::DamageAssetStore::decodeManifest(orvel::fuzz::textOf(data, size));
    } catch (const std::exception&) {
    }
    return 0;
}
