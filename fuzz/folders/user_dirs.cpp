// "user-dirs.dirs" as the desktop writes it and anyone may edit it: each
// folder the application asks for is read from it, and every answer is an
// absolute path (the folder named in the file, under the home folder for a
// "$HOME/" value, or the fallback under the home folder).

#include "OrvelCore/support/UserFolders.h"
#include "fuzz/support/FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool configured = [] {
        const auto& folder = orvel::fuzz::scratchFolder();
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        ::setenv("HOME", "/home/fuzz", 1);
        return true;
    }();
    (void)configured;
    orvel::fuzz::scratchFolderWith("user-dirs.dirs", data, size);
    for (const char* key : {"DESKTOP", "DOWNLOAD", "DOCUMENTS", "PICTURES", "VIDEOS", "MUSIC"}) {
        const std::filesystem::path folder = orvel::userfolders::userDirectory(key, "Fallback");
        const std::string text = folder.string();
        if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
            std::abort();
    }
    return 0;
}
