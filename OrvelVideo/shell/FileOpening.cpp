/*
 * Sorts the paths of an open request into steps and runs them against the model one by one. open()
 * queues the steps, runSteps() starts them until one leaves the model loading, and
 * loadingChanged() resumes the queue when that load ends. The free functions read the command
 * line.
 */
#include "OrvelVideo/shell/FileOpening.h"

#include "OrvelVideo/videomodel/VideoModelInterface.h"

#include <algorithm>

namespace orvel {

std::vector<std::filesystem::path> openArguments(const QStringList& arguments)
{
    std::vector<std::filesystem::path> files;
    // Skips the program name; for an empty list the offset is 0, so begin never passes the end.
    const auto begin = arguments.begin() + std::min<qsizetype>(1, arguments.size());
    const auto flag = std::find(begin, arguments.end(), QStringLiteral("--open"));
    if (flag == arguments.end())
        return files;
    // A second switch is a path too: "app --open a.mov --open" gives two files, a.mov and one
    // named --open.
    for (auto argument = flag + 1; argument != arguments.end(); ++argument) {
        std::error_code error;
        const std::filesystem::path given(argument->toStdString());
        auto absolute = std::filesystem::absolute(given, error);
        // The error_code overload reports failure without throwing; the path is then kept as
        // given.
        files.push_back(error ? given : std::move(absolute));
    }
    return files;
}

bool photosArgument(const QStringList& arguments)
{
    const auto begin = arguments.begin() + std::min<qsizetype>(1, arguments.size());
    const auto flag = std::find(begin, arguments.end(), QStringLiteral("--open"));
    // The search stops at flag, which is the end of the list when there is no --open, so finding
    // flag itself means "not found".
    return std::find(begin, flag, QStringLiteral("--photos")) != flag;
}

bool isFilmRollDocument(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    static constexpr std::string_view extension = ".orvelroll";
    // The strict comparison excludes a file named just ".orvelroll", which has no name before the
    // extension.
    return name.size() > extension.size() && name.ends_with(extension);
}

FileOpening::FileOpening(VideoModelInterface& model, QObject* parent) : QObject(parent), model_(&model)
{
    connect(&model, &VideoModelInterface::loadingChanged, this, &FileOpening::loadingChanged);
}

void FileOpening::open(const std::vector<std::filesystem::path>& files)
{
    std::vector<std::filesystem::path> clips;
    for (const auto& file : files) {
        if (isFilmRollDocument(file))
            steps_.push_back(Step{file, {}});
        else
            clips.push_back(file);
    }
    // For a.mov, x.orvelroll, b.mov the queue gets x.orvelroll first and then one load of a.mov
    // and b.mov.
    if (!clips.empty())
        steps_.push_back(Step{std::nullopt, std::move(clips)});
    runSteps();
}

void FileOpening::runSteps()
{
    while (!waiting_ && !steps_.empty() && model_) {
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        if (step.document)
            model_->openProject(step.document);
        else
            model_->loadURLs(step.clips, true);
        // Set after the call, so a loadingChanged emitted during it is ignored and loading()
        // decides. A step that has already ended lets the loop go on.
        waiting_ = model_ && model_->loading();
    }
}

void FileOpening::loadingChanged()
{
    if (!waiting_ || !model_ || model_->loading())
        return;
    waiting_ = false;
    runSteps();
}

} // namespace orvel
