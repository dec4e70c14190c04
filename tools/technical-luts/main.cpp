// Writes the two packed technical lookup tables into a folder:
// <folder>/BMAppleLog2to70965.orvellut ("Rec.709 · ACES 2.0") and
// <folder>/ARRI_Daylight_AppleLog2_Vrex.orvellut ("ARRI Daylight · Vrex"),
// 65 points a side, as raw DEFLATE streams of the packed payload
// (OrvelVideo/media/TechnicalTables.h). Their content is described in
// OrvelVideo/media/TechnicalTablesContent.h.
//
// Usage: orvel-technical-luts <output folder>

#include "OrvelCore/support/AtomicFile.h"
#include "OrvelVideo/media/TechnicalTables.h"
#include "OrvelVideo/media/TechnicalTablesContent.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        const orvel::aces2::OutputTransform transform;
        for (const auto conversion : orvel::allVideoLog2Conversions) {
            const int n = orvel::technicaltables::shippedDimension;
            const auto entries = orvel::technicaltables::tableEntries(conversion, n, transform);
            const std::string packed =
                orvel::compressRawDeflate(orvel::packTechnicalTablePayload(n, entries));
            orvel::writeFileAtomically(
                folder / (std::string(orvel::technicalTable(conversion)) + ".orvellut"), packed);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvel-technical-luts: %s\n", error.what());
        return 1;
    }
    return 0;
}
