/*
 * Turns a rendered picture into a finished image file that appears at its destination only once
 * complete. Both public functions validate the settings, load the output profile and hand over to
 * one shared path, which makes the output raster, derives the metadata from its size and writes
 * the file. The bytes go to an exclusively created temporary file, are synced, and are then moved
 * into place. A guard object owns the temporary name throughout, so an exception on the way
 * removes the file.
 */
#include "OrvelVideo/render/export/PhotoExport.h"

#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/export/ExportMetadata.h"
#include "OrvelVideo/render/export/ExportPixels.h"
#include "OrvelVideo/render/export/ExportWriters.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orvel {
namespace {

// The bundled output profiles are matrix-shaper profiles of a few kilobytes.
constexpr std::size_t maxBundledProfileBytes = 1 << 20;

constexpr const char* cannotCreateFile = "Cannot create the export file";
constexpr const char* cannotWriteFile =
    "The export could not be written. Check destination permissions and free space.";

std::vector<std::uint8_t> exportProfile(ExportColorSpace space)
{
    const std::string bytes = readFileBytes(
        resourceDirectory() / "ICC" / std::string(iccProfileFileName(space)), maxBundledProfileBytes);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Removes the temporary file unless it was moved into place.
class TemporaryFile {
public:
    // An empty path means there is nothing to remove; release() sets that state.
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    // A copy would unlink the same name a second time, even after the original had been released.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Takes over the stream, which is closed even when syncing fails. The flush comes first because
// fsync only reaches what stdio has already handed to the kernel.
bool syncAndClose(std::FILE* file)
{
    const bool synced = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    // fclose stands on the left so that a failed sync cannot short-circuit it and leak the stream.
    return std::fclose(file) == 0 && synced;
}

// Syncs a file that was written through its path rather than through a stream held here.
bool syncPath(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

void writeExportFile(ExportRaster raster, const ExportMetadata& metadata, ExportBlocks blocks,
                     const ExportSettings& settings, const std::filesystem::path& destination)
{
    TemporaryFile temporary(temporaryPathBeside(destination));
    // O_EXCL makes the open fail if the name exists, so another file is never truncated or later
    // unlinked; the umask narrows 0666.
    const int fd = ::open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        temporary.release(); // not ours: nothing to remove
        throw RenderError(cannotCreateFile);
    }
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "wb"));
    // Without a stream the descriptor still has to be closed by hand, while `temporary` unlinks
    // the file.
    if (!file) {
        ::close(fd);
        throw RenderError(cannotCreateFile);
    }

    bool written = false;
    switch (settings.format) {
    case ExportFormat::jpeg: {
        blocks.exif = exifBlock(metadata, jpegExifLimit);
        blocks.xmp = xmpPacket(metadata, jpegXmpLimit);
        blocks.iptc = iptcResourceBlock(metadata.iptc);
        // The limit is 65533 - 14 = 65519 bytes: a block of that size is kept, one of 65520 is
        // dropped whole.
        if (blocks.iptc.size() > jpegIptcLimit)
            blocks.iptc.clear(); // cannot be split over segments; the XMP usually repeats it
        const int quality = int(std::lround(settings.jpegQuality));
        written = writeJpeg(file.get(), raster, quality, blocks);
        // Syncing comes before `&& written` so the stream is closed even after a failed write;
        // release() keeps the unique_ptr from closing it again.
        written = syncAndClose(file.release()) && written;
        break;
    }
    case ExportFormat::png:
        blocks.exif = exifBlock(metadata);
        blocks.xmp = xmpPacket(metadata);
        written = writePng(file.get(), raster, blocks);
        written = syncAndClose(file.release()) && written;
        break;
    case ExportFormat::tiff:
        // The TIFF writer opens the path itself, so only the created file is kept, not the stream.
        file.reset();
        written = writeTiff(temporary.path(), raster, blocks.icc);
        raster = {}; // the metadata pass reads the whole file into memory
        // Metadata is added only to a completely written TIFF, and the sync comes last so that it
        // covers that change too.
        written = written && addTiffMetadata(temporary.path(), metadata, xmpPacket(metadata)) &&
                  syncPath(temporary.path());
        break;
    }
    if (!written)
        throw RenderError(cannotWriteFile);

    try {
        commitTemporaryFile(temporary.path(), destination, ReplacePolicy::neverReplace);
    } catch (const FileWriteError& error) {
        temporary.release(); // commitTemporaryFile removed it
        throw RenderError(error.what());
    }
    temporary.release();
}

// The picture goes as soon as the output raster is made from it.
void writeRendered(FloatImage rendered, const RenderSource& source, const EditRecipe& recipe, ExportBlocks blocks,
                   const ExportSettings& settings, const std::filesystem::path& destination)
{
    ExportRaster raster = prepareExportRaster(rendered, settings, blocks.icc);
    rendered = FloatImage();
    // Uses the output raster's size, which may differ from the source's after resizing, and must
    // run before the raster is moved away.
    const ExportMetadata metadata =
        exportMetadata(source.metadata, source.imageMetadata, recipe, settings, raster.width, raster.height);
    writeExportFile(std::move(raster), metadata, std::move(blocks), settings, destination);
}

} // namespace

void exportPhotograph(const FullResolutionRender& render, const RenderSource& source,
                      const EditRecipe& recipe, const std::optional<std::vector<FilmLUT>>& luts,
                      const std::optional<std::vector<FilmLUT>>& printLUTs, const ExportSettings& settings,
                      const std::filesystem::path& destination)
{
    settings.validate();
    ExportBlocks blocks;
    // Loaded before rendering, so an unreadable profile fails the export before the expensive
    // step.
    blocks.icc = exportProfile(settings.colorSpace);
    writeRendered(render(source, recipe, luts, printLUTs), source, recipe, std::move(blocks), settings,
                  destination);
}

void writeRenderedPhotograph(FloatImage rendered, const RenderSource& source, const EditRecipe& recipe,
                             const ExportSettings& settings, const std::filesystem::path& destination)
{
    settings.validate();
    ExportBlocks blocks;
    blocks.icc = exportProfile(settings.colorSpace);
    writeRendered(std::move(rendered), source, recipe, std::move(blocks), settings, destination);
}

} // namespace orvel
