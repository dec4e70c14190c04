#pragma once

// The video window's workspace model as the view benchmarks make it: its data
// in a folder of the benchmark's own, no memory monitor, no catalogues, and
// the folder tree rooted in that folder.

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelVideo/videomodel/VideoModel.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace orvel::bench {

inline std::unique_ptr<VideoModel> videoModel(const std::filesystem::path& folder, VideoThumbnailCache& cache)
{
    ::setenv(AppIdentity::testDataVariable, (folder / "data").c_str(), 1);
    VideoModel::Options options;
    options.monitorMemory = false;
    options.factoryRecipesURL = std::filesystem::path();
    options.filmEntries = std::vector<NativeProfileEntry>{};
    options.thumbnailCache = &cache;
    options.folderTreeHome = folder;
    return std::make_unique<VideoModel>(false, std::move(options));
}

} // namespace orvel::bench
