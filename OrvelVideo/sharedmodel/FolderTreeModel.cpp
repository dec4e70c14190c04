/*
 * Turns a lazily listed folder tree into the flat rows a sidebar shows. User actions and change
 * notices alter the expanded set, the held listings and the open requests, and rebuildRows then
 * flattens them into rows and renews the list of watched folders. A listing goes from request
 * through the waiting list and drain to the pool, and comes back through onModel to finishListing;
 * volume scans take a similar way back. Pool jobs work on copies, so the model's state is touched
 * on the GUI thread alone and needs no lock.
 */
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"

#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/services/DirectoryWatchService.h"
#include "OrvelCore/services/SystemFiles.h"
#include "OrvelCore/services/VolumeChangeObservation.h"
#include "OrvelCore/services/WorkPool.h"
#include "OrvelCore/support/FileNameOrder.h"
#include "OrvelCore/support/UserFolders.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace orvel {

namespace fs = std::filesystem;

namespace {

// The volume scan and up to two listings at once.
constexpr std::size_t poolThreads = FolderTreeModel::maximumListings + 1;

// Every map and set of the model uses this text as its key, so a folder must pass through here
// before it is looked up or compared.
std::string keyOf(const fs::path& url)
{
    return DirectoryPath::standardized(url);
}

std::string lastComponent(const std::string& path)
{
    // "/mnt/disk" gives "disk"; "/" leaves nothing after its slash and so gives itself.
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? path : name;
}

bool isHiddenName(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

// Runs `work` on the GUI thread while `model` still exists.
void onModel(const QPointer<FolderTreeModel>& model, std::function<void(FolderTreeModel&)> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // The model may be destroyed between the posting and the run, so the pointer is tested inside
    // the queued call, on the GUI thread. Without an application there is no event loop to run the
    // work, and it is dropped.
    QMetaObject::invokeMethod(
        application,
        [model, work = std::move(work)] {
            if (model)
                work(*model);
        },
        Qt::QueuedConnection);
}

// File systems that hold no user files, or only system images.
constexpr std::array<std::string_view, 28> pseudoFileSystems{
    "proc",      "sysfs",           "tmpfs",       "devtmpfs", "devpts",     "cgroup",
    "cgroup2",   "overlay",         "squashfs",    "autofs",   "securityfs", "debugfs",
    "tracefs",   "configfs",        "fusectl",     "mqueue",   "hugetlbfs",  "pstore",
    "bpf",       "binfmt_misc",     "efivarfs",    "ramfs",    "rpc_pipefs", "nsfs",
    "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal", "nfsd"};

bool isPseudoFileSystem(std::string_view type)
{
    return std::find(pseudoFileSystems.begin(), pseudoFileSystems.end(), type) != pseudoFileSystems.end();
}

// The part of `path` below one of the folders volumes are mounted in, or
// none when it lies elsewhere (or is that folder itself).
std::optional<std::string_view> belowVolumeFolder(std::string_view path)
{
    // The closing slash in each base keeps "/media2/disk" out, and the size test turns away the
    // bare folder. "/run/media/user/disk" gives "user/disk".
    for (const std::string_view base :
         {std::string_view("/run/media/"), std::string_view("/media/"), std::string_view("/mnt/")}) {
        if (path.size() > base.size() && path.substr(0, base.size()) == base)
            return path.substr(base.size());
    }
    return std::nullopt;
}

bool hasHiddenComponent(std::string_view relative)
{
    // Takes one component at a time: for "a/.b/c", "a" passes and is cut off, then ".b" ends the
    // search.
    while (!relative.empty()) {
        const auto slash = relative.find('/');
        if (isHiddenName(relative.substr(0, slash)))
            return true;
        if (slash == std::string_view::npos)
            break;
        relative.remove_prefix(slash + 1);
    }
    return false;
}

} // namespace

FolderTreeModel::FolderTreeModel(QObject* parent) : FolderTreeModel(Options{}, parent) {}

FolderTreeModel::FolderTreeModel(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    if (options_.home.empty())
        options_.home = userfolders::home();
    if (!options_.lister)
        options_.lister = &FolderTreeModel::directories;
    // The pool must exist before refreshRoots below, which posts its scan to it.
    queue_ = std::make_unique<WorkPool>(queueLabel, WorkPriority::utility, poolThreads);

    // These two keep places 0 and 1 for the model's whole life: refreshRoots carries them over by
    // position, and volumes follow them.
    roots_ = {FolderTreeNode{keyOf(options_.home), "Home", true}, FolderTreeNode{"/", "Computer", true}};
    rebuildRows();
    refreshRoots(false);

    const QPointer<FolderTreeModel> self(this);
    volumes_ = std::make_unique<VolumeChangeObservation>(
        [self] {
            // The owner hears of the notice once the new roots are in.
            onModel(self, [](FolderTreeModel& model) { model.refreshRoots(true); });
        },
        options_.mountTable, options_.volumeRescanInterval);
}

// Defined here because the header only forward-declares the classes that the unique_ptr members
// own, and deleting them needs the full types.
FolderTreeModel::~FolderTreeModel() = default;

std::vector<FolderTreeNode> FolderTreeModel::directories(const fs::path& folder)
{
    std::error_code error;
    fs::directory_iterator entries(folder, fs::directory_options::none, error);
    if (error)
        throw std::runtime_error("The folder \u201c" + lastComponent(keyOf(folder)) +
                                 "\u201d couldn\u2019t be listed: " + error.message() + ".");
    std::vector<FolderTreeNode> nodes;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error)
            break;
        const fs::path& path = entries->path();
        const std::string name = path.filename().string();
        if (isHiddenName(name))
            continue;
        // Kept apart from `error`, so that one entry that cannot be looked at is skipped without
        // making the whole listing fail.
        std::error_code lookError;
        const auto own = fs::symlink_status(path, lookError);
        if (lookError)
            continue;
        // symlink_status describes the link itself and status what it points to. A link to a
        // folder is therefore listed but cannot be expanded, which also keeps a link to its own
        // parent from opening without end.
        const auto target = fs::status(path, lookError);
        if (lookError || !fs::is_directory(target))
            continue;
        nodes.push_back(FolderTreeNode{keyOf(path), name, !fs::is_symlink(own)});
    }
    // A failed increment moves the iterator to the end, so the loop can stop as if it were
    // finished. This test keeps a partial listing from being returned as a whole one.
    if (error)
        throw std::runtime_error("The folder \u201c" + lastComponent(keyOf(folder)) +
                                 "\u201d couldn\u2019t be listed: " + error.message() + ".");
    filenameorder::sort(nodes, [](const FolderTreeNode& node) { return node.name; });
    return nodes;
}

std::vector<FolderTreeNode> FolderTreeModel::volumes(std::string_view mountTable)
{
    std::vector<FolderTreeNode> nodes;
    std::set<std::string> seen;
    for (const auto& mount : systemfiles::parseMountTable(mountTable)) {
        if (isPseudoFileSystem(mount.fileSystemType))
            continue;
        const std::string path = keyOf(mount.mountPoint);
        const auto relative = belowVolumeFolder(path);
        // The insertion comes last, so only paths that passed the other tests are remembered. A
        // second mount on the same path fails it and adds no second root.
        if (!relative || hasHiddenComponent(*relative) || !seen.insert(path).second)
            continue;
        nodes.push_back(FolderTreeNode{path, lastComponent(path), true});
    }
    filenameorder::sort(nodes, [](const FolderTreeNode& node) { return node.name; });
    return nodes;
}

// Adds the folder and then, depth first, what is visible below it. State is looked up by path and
// not by row, so a folder shown under both Home and Computer is open in both. Folders inside a
// collapsed one are not reached and so not watched, but they stay in expanded_ and are open again
// when their parent is.
void FolderTreeModel::appendRows(const FolderTreeNode& node, int depth, QList<FolderTreeRow>& into,
                                 std::vector<fs::path>& watched) const
{
    const std::string key = keyOf(node.url);
    const bool isExpanded = expanded_.contains(key);
    const auto listed = children_.find(key);
    const bool hasListing = listed != children_.end();
    FolderTreeRow row;
    row.node = node;
    row.depth = depth;
    row.expanded = isExpanded;
    row.loading = requests_.contains(key);
    // An unlisted folder is taken to have children; the control goes once a listing turns out
    // empty.
    row.canExpand = node.canExpand && (!hasListing || !listed->second.empty());
    into.push_back(row);
    if (isExpanded)
        watched.push_back(node.url);
    if (isExpanded && hasListing)
        for (const auto& child : listed->second)
            appendRows(child, depth + 1, into, watched);
}

void FolderTreeModel::rebuildRows()
{
    QList<FolderTreeRow> rows;
    std::vector<fs::path> watched;
    for (const auto& root : roots_)
        appendRows(root, 0, rows, watched);
    // Most notices can leave the rows as they were, and comparing first spares the view a needless
    // reset.
    if (rows != rows_) {
        rows_ = std::move(rows);
        emit rowsChanged();
    }

    if (!watcher_) {
        const QPointer<FolderTreeModel> self(this);
        watcher_ = std::make_unique<DirectoryWatchService>(
            [self](const std::set<std::string>& paths) {
                onModel(self, [paths](FolderTreeModel& model) {
                    for (const auto& path : paths)
                        model.refresh(path);
                });
            },
            options_.watchClock);
    }
    watcher_->watch(watched);
}

void FolderTreeModel::refreshRoots(bool notify)
{
    // Scans run on several pool threads and can finish out of order. If scan 2 starts before the
    // result of scan 1 arrives, that result finds volumeScan_ at 2 and is dropped.
    const std::uint64_t scan = ++volumeScan_;
    const QPointer<FolderTreeModel> self(this);
    queue_->post([self, scan, notify, mountTable = options_.mountTable] {
        const auto table = systemfiles::read(mountTable);
        // A mount table that cannot be read counts as one without volumes, so only the two fixed
        // roots remain.
        auto found = table ? volumes(*table) : std::vector<FolderTreeNode>{};
        onModel(self, [scan, notify, found = std::move(found)](FolderTreeModel& model) {
            if (scan != model.volumeScan_)
                return;
            std::vector<FolderTreeNode> roots(model.roots_.begin(), model.roots_.begin() + 2);
            roots.insert(roots.end(), found.begin(), found.end());
            model.roots_ = std::move(roots);
            model.rebuildRows();
            if (notify && model.onVolumesChanged)
                model.onVolumesChanged();
        });
    });
}

void FolderTreeModel::toggle(const FolderTreeNode& node)
{
    if (!node.canExpand)
        return;
    const std::string key = keyOf(node.url);
    // Erasing nothing means the folder was collapsed, so it is opened. The held listing must go
    // first, or request would return early. Collapsing does not cancel a listing under way, and
    // reopening meanwhile waits for that same one.
    if (expanded_.erase(key) == 0) {
        expanded_.insert(key);
        children_.erase(key);
        request(node);
    }
    rebuildRows();
}

void FolderTreeModel::request(const FolderTreeNode& node, bool relist)
{
    const std::string key = keyOf(node.url);
    // At most one request is open for a path, even with `relist`; refresh therefore withdraws the
    // old one before it asks again.
    if (!node.canExpand || (!relist && children_.contains(key)) || requests_.contains(key))
        return;
    const Uuid token = Uuid::random();
    requests_[key] = token;
    pending_.emplace_back(node, token);
    drain();
}

void FolderTreeModel::drain()
{
    // Starts waiting listings in the order they were asked for, until the limit is reached. It
    // runs after each new request and each finished listing, so a free place does not stay empty
    // while something waits.
    while (!pending_.empty() && active_ < maximumListings) {
        // Named copies, not a structured binding: lambdas capture them.
        const FolderTreeNode node = std::move(pending_.front().first);
        const Uuid token = pending_.front().second;
        pending_.erase(pending_.begin());
        ++active_;
        const QPointer<FolderTreeModel> self(this);
        queue_->post([self, node, token, lister = options_.lister] {
            std::vector<FolderTreeNode> found;
            std::string failure;
            // Nothing may escape the lister: the report below is what lowers active_ again, and
            // two listings that never reported would block all later ones.
            try {
                found = lister(node.url);
            } catch (const std::exception& error) {
                failure = error.what();
            } catch (...) {
                failure = "The folder couldn\u2019t be listed.";
            }
            onModel(self, [node, token, found = std::move(found), failure](FolderTreeModel& model) {
                model.finishListing(node, token, failure.empty() ? &found : nullptr, failure);
            });
        });
    }
}

void FolderTreeModel::finishListing(const FolderTreeNode& node, const Uuid& token,
                                    const std::vector<FolderTreeNode>* found, const std::string& failure)
{
    // The place is freed even when the result is out of date, because the pool job has ended
    // either way.
    --active_;
    const std::string key = keyOf(node.url);
    const auto request = requests_.find(key);
    // Say a refresh replaces token A with B while A's listing runs: A's result meets B here and is
    // dropped, and B's fills the rows later.
    if (request != requests_.end() && request->second == token) {
        requests_.erase(request);
        if (found) {
            children_[key] = *found;
        } else {
            // A failed folder is held as empty, so its row stops loading and loses its disclosure
            // control until a later listing finds subfolders.
            children_[key] = {};
            setError(failure);
        }
        rebuildRows();
    }
    drain();
}

void FolderTreeModel::setError(const std::string& message)
{
    const QString text = QString::fromStdString(message);
    if (text == error_)
        return;
    error_ = text;
    emit errorChanged();
}

void FolderTreeModel::refresh(const fs::path& url)
{
    const std::string key = keyOf(url);
    // Withdraws the old request before a new one is made. A listing already running can no longer
    // match its token, and one still waiting is removed so that it takes no place.
    requests_.erase(key);
    std::erase_if(pending_, [&](const auto& waiting) { return keyOf(waiting.first.url) == key; });
    // An expanded folder keeps the subfolders it shows until its new listing
    // replaces them, so that a folder that changes often does not make the
    // rows under it vanish and come back; a collapsed one is forgotten.
    if (expanded_.contains(key))
        request(FolderTreeNode{key, lastComponent(key), true}, true);
    else
        children_.erase(key);
    rebuildRows();
}

void FolderTreeModel::reveal(const fs::path& url)
{
    const std::string target = keyOf(url);
    const FolderTreeNode* chosen = nullptr;
    std::size_t chosenLength = 0;
    for (const auto& root : roots_) {
        const std::string path = keyOf(root.url);
        // The slash test keeps "/mnt/disk2" from matching the root "/mnt/disk". Among matches the
        // longest path wins: for "/home/user/Films", "/home/user" beats "/". On a tie the earlier
        // root stays.
        const bool matches = path == "/" || path == target ||
                             (target.size() > path.size() && target.compare(0, path.size(), path) == 0 &&
                              target[path.size()] == '/');
        if (matches && (!chosen || path.size() > chosenLength)) {
            chosen = &root;
            chosenLength = path.size();
        }
    }
    if (!chosen)
        chosen = &roots_[1];
    const std::string rootPath = keyOf(chosen->url);

    for (const auto& ancestor : DirectoryPath::ancestors(target)) {
        const std::string key = keyOf(ancestor);
        // Folders above the chosen root are passed over, so revealing something in Home does not
        // open "/" under Computer.
        const bool inside = rootPath == "/" || key == rootPath ||
                            (key.size() > rootPath.size() && key.compare(0, rootPath.size(), rootPath) == 0 &&
                             key[rootPath.size()] == '/');
        if (!inside)
            continue;
        expanded_.insert(key);
        // Listings already held are kept. The others may arrive in any order, since a deeper one
        // waits in children_ until its parents' rows exist.
        request(FolderTreeNode{key, lastComponent(key), true});
    }
    rebuildRows();
}

} // namespace orvel
