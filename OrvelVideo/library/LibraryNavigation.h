#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvel {

// Where the library has been and can go: the Back and Forward history, the
// folder chooser while it is open, and the favourite and recent folder lists.
class LibraryNavigation {
public:
    using Folders = std::vector<std::filesystem::path>;

    explicit LibraryNavigation(std::size_t backLimit) : backLimit_(backLimit) {}

    // Leaving `current` for another folder: it goes on the Back list (at
    // most backLimit kept) and the Forward list is forgotten.
    void leave(const std::optional<std::filesystem::path>& current, const std::filesystem::path& target);
    // The folder to go back or forward to, `current` going on the other list.
    std::optional<std::filesystem::path> back(const std::optional<std::filesystem::path>& current)
    {
        return step(backStack_, forwardStack_, current);
    }
    std::optional<std::filesystem::path> forward(const std::optional<std::filesystem::path>& current)
    {
        return step(forwardStack_, backStack_, current);
    }
    bool canGoBack() const { return !backStack_.empty(); }
    bool canGoForward() const { return !forwardStack_.empty(); }

    // The folder chooser: false when one is open already.
    bool beginChoosing();
    void endChoosing() { choosing_ = false; }

    static bool holds(const Folders& folders, const std::filesystem::path& folder);
    // `favorites` with `folder` added, or removed when it is there.
    static Folders toggled(Folders favorites, const std::filesystem::path& folder);
    // `recent` with `folder` first, at most `limit` kept.
    static Folders visited(Folders recent, const std::filesystem::path& folder, std::size_t limit);
    static Folders without(Folders folders, const std::filesystem::path& folder);

private:
    static std::optional<std::filesystem::path> step(Folders& from, Folders& to,
                                                     const std::optional<std::filesystem::path>& current);

    std::size_t backLimit_;
    Folders backStack_;
    Folders forwardStack_;
    bool choosing_ = false;
};

} // namespace orvel
