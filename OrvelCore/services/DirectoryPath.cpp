/*
 * Normalises paths as text and lists or picks their parent folders; ancestors() and parent() both
 * build on standardized(), so no disk access happens.
 */
#include "OrvelCore/services/DirectoryPath.h"

namespace orvel::DirectoryPath {

std::string standardized(const std::filesystem::path& path)
{
    std::string text = path.lexically_normal().string();
    // Normalising "/a/b/.." leaves "/a/", so the slash is cut here; the size check keeps the root
    // "/".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::vector<std::filesystem::path> ancestors(const std::filesystem::path& path)
{
    const std::string text = standardized(path);
    if (text.empty() || text.front() != '/')
        return {};
    std::vector<std::filesystem::path> chain{"/"};
    std::string running;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        // Skips the empty piece before the leading slash; "/a/c" then adds "/a" and "/a/c".
        if (end > start) {
            running += '/';
            running.append(text, start, end - start);
            chain.emplace_back(running);
        }
        start = end + 1;
    }
    return chain;
}

std::optional<std::filesystem::path> parent(const std::filesystem::path& path)
{
    auto chain = ancestors(path);
    if (chain.size() < 2)
        return std::nullopt;
    return chain[chain.size() - 2];
}

} // namespace orvel::DirectoryPath
