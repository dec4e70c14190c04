#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// After the Qt headers: moc cannot parse <concepts>, which this brings in,
// when it comes first.
#include "OrvelCore/services/QueueClock.h"
#include "OrvelCore/support/Uuid.h"

namespace orvel {

class DirectoryWatchService;
class VolumeChangeObservation;
class WorkPool;

// One folder of the tree.
struct FolderTreeNode {
    std::filesystem::path url; // standardized
    std::string name;          // shown
    bool canExpand = true;     // may have children worth listing

    bool operator==(const FolderTreeNode&) const = default;
};

// One line of the sidebar.
struct FolderTreeRow {
    FolderTreeNode node;
    int depth = 0; // 0 for a root
    bool expanded = false;
    bool loading = false;   // a listing is asked for or under way
    bool canExpand = false; // show a disclosure control

    // The row's identity: the path of the folder.
    std::string id() const { return node.url.string(); }
    bool operator==(const FolderTreeRow&) const = default;
};

// The folder tree of a footage or photo browser's sidebar: "Home", "Computer"
// and the mounted volumes as roots, subfolders listed lazily in the
// background (two listings at a time) when a folder is expanded, expanded
// folders watched and listed again when they change, volumes scanned again
// when the mount table changes. Lives on the GUI thread; `rows` and `error`
// change there only.
class FolderTreeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<orvel::FolderTreeRow> rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    // Gives the subfolders of a folder, sorted, or throws with the user's
    // message. Runs on the tree's pool.
    using Lister = std::function<std::vector<FolderTreeNode>(const std::filesystem::path& folder)>;

    static constexpr int maximumListings = 2;
    static constexpr const char* queueLabel = "com.orvellab.folder-tree";

    struct Options {
        std::filesystem::path home; // empty: the user's home
        std::filesystem::path mountTable = "/proc/self/mountinfo";
        std::chrono::milliseconds volumeRescanInterval{5000}; // in case a mount notice slipped by
        Lister lister;                                        // empty: directories()
        // The clock of the change notices' quiet time; none: the steady clock.
        std::shared_ptr<QueueClock> watchClock;
    };

    explicit FolderTreeModel(QObject* parent = nullptr);
    explicit FolderTreeModel(Options options, QObject* parent = nullptr);
    ~FolderTreeModel() override;

    const QList<FolderTreeRow>& rows() const { return rows_; }
    // The message of the last failed listing; empty while none failed. The
    // model never clears it.
    const QString& error() const { return error_; }
    const std::vector<FolderTreeNode>& roots() const { return roots_; }

    // Expands or collapses a folder; every expansion lists it afresh.
    void toggle(const FolderTreeNode& node);
    // Expands every folder from the best-matching root down to `url`.
    void reveal(const std::filesystem::path& url);
    // Lists an expanded folder again, its subfolders shown until the new
    // listing replaces them; forgets what is known of a collapsed one.
    void refresh(const std::filesystem::path& url);

    // Called after the roots were scanned again because of a volume notice.
    std::function<void()> onVolumesChanged;

    // Listings under way and waiting, for the sidebar's activity and tests.
    int activeListings() const { return active_; }
    std::size_t waitingListings() const { return pending_.size(); }

    // The subfolders of `folder`: not hidden (no leading "."), directories
    // or links to them (a link listed without a disclosure control), sorted
    // in file-browser order, stably. Entries that cannot be looked at are
    // left out; a folder that cannot be listed throws std::runtime_error
    // with the user's message.
    static std::vector<FolderTreeNode> directories(const std::filesystem::path& folder);

    // The volumes of a mountinfo text: mount points below /media, /run/media
    // and /mnt on file systems that hold files (not proc, sysfs, tmpfs,
    // cgroup, overlay, squashfs, autofs and their kind), not hidden, each once,
    // in file-browser order.
    static std::vector<FolderTreeNode> volumes(std::string_view mountTable);

signals:
    void rowsChanged();
    void errorChanged();

private:
    void rebuildRows();
    // Scans the mount table on the pool; `notify` calls onVolumesChanged
    // once the roots are in.
    void refreshRoots(bool notify);
    // `relist`: list it again even when a listing is held (it stays until
    // the new one arrives).
    void request(const FolderTreeNode& node, bool relist = false);
    void drain();
    void finishListing(const FolderTreeNode& node, const Uuid& token,
                       const std::vector<FolderTreeNode>* found, const std::string& failure);
    void appendRows(const FolderTreeNode& node, int depth, QList<FolderTreeRow>& into,
                    std::vector<std::filesystem::path>& watched) const;
    void setError(const std::string& message);

    Options options_;
    QList<FolderTreeRow> rows_;
    QString error_;
    std::vector<FolderTreeNode> roots_;
    std::map<std::string, std::vector<FolderTreeNode>> children_;
    std::set<std::string> expanded_;
    std::map<std::string, Uuid> requests_;
    std::vector<std::pair<FolderTreeNode, Uuid>> pending_;
    int active_ = 0;
    std::uint64_t volumeScan_ = 0; // drops a scan that a later one overtook

    std::unique_ptr<DirectoryWatchService> watcher_;
    std::unique_ptr<VolumeChangeObservation> volumes_;
    std::unique_ptr<WorkPool> queue_; // last: it finishes its work before the rest goes
};

} // namespace orvel
