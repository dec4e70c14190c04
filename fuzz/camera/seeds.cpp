// Writes the seed corpus of the media fuzz targets: two small valid packed
// technical tables.

#include "OrvelVideo/media/TechnicalTables.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

// Builds two tiny lookup tables, with 2 and 3 steps per axis, and writes each one packed and
// deflated as a seed file.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_media_seeds <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "fuzz_technical_table";
    std::filesystem::create_directories(folder);
    for (int n : {2, 3}) {
        std::vector<float> entries;
        // For n = 3 the first float cycles through 0, 0.5 and 1, while the third climbs from 0 to
        // 26/27. Dividing by n - 1 needs n above 1.
        for (int i = 0; i < n * n * n; ++i)
            entries.insert(entries.end(), {float(i % n) / float(n - 1), 0.5f, float(i) / float(n * n * n), 1.0f});
        std::ofstream(folder / ("table" + std::to_string(n) + ".orvellut"), std::ios::binary)
            << orvel::compressRawDeflate(orvel::packTechnicalTablePayload(n, entries));
    }
    return 0;
}
