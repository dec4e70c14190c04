/*
 * Lets assistive technology reach the tiles of a LibraryGrid as separate buttons. A factory,
 * installed once, builds an interface for a grid's viewport, and that interface makes the part
 * interfaces on request, registers them with Qt and keeps their ids for reuse. Parts hold no copy
 * of the photograph's data: they look it up in the grid's library each time they are asked, and
 * send presses back to the grid. The list-change and destruction hooks find the viewport's
 * interface through a shared registry without a lock, so everything here runs on the GUI thread.
 */
#include "OrvelVideo/libraryui/LibraryGridAccessibility.h"

#include "OrvelVideo/library/LibraryModel.h"
#include "OrvelVideo/libraryui/LibraryGrid.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <algorithm>
#include <map>
#include <set>
#include <mutex>

namespace orvel {

namespace {

// One part of a tile: the body (star 0) or one of its five stars. It names
// its photograph by identifier, so it stays right however the list moves,
// and is invalid once the photograph is no longer visible.
class TilePartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TilePartAccessible(LibraryGrid* grid, std::string id, int star) : grid_(grid), id_(std::move(id)), star_(star)
    {
    }

    bool isValid() const override { return index() >= 0; }
    // A part has no QObject behind it, so the event in drop() is built from the interface rather
    // than from an object.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return grid_ ? QAccessible::queryAccessibleInterface(grid_->viewport()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }

    QString text(QAccessible::Text kind) const override
    {
        const int at = index();
        if (at < 0)
            return {};
        const auto& item = grid_->library().visibleItems()[static_cast<std::size_t>(at)];
        const QString name = QString::fromStdString(item.name);
        if (star_ == 0) {
            if (kind == QAccessible::Name)
                return QStringLiteral("%1, %2, %3 stars")
                    .arg(name, grid_->dimensionsText(item))
                    .arg(grid_->library().rating(item.url));
            if (kind == QAccessible::Value)
                return grid_->library().selectedIDs().count(item.id()) ? QStringLiteral("Selected")
                                                                      : QStringLiteral("Not selected");
            if (kind == QAccessible::Help)
                return grid_->helpText(item);
            return {};
        }
        // The star number goes in first and the name last, so a percent sign followed by a digit
        // in a file name is not taken for a marker.
        if (kind == QAccessible::Name)
            return QStringLiteral("Set %1 stars for %2").arg(star_).arg(name);
        if (kind == QAccessible::Help || kind == QAccessible::Description)
            return star_ == 1 ? QStringLiteral("1 star; click again to clear")
                              : QStringLiteral("%1 stars; click again to clear").arg(star_);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        const int at = index();
        if (at < 0)
            return {};
        // tileRect() and starRect() answer in viewport coordinates while Qt expects screen ones,
        // so the corner is mapped and the size kept.
        const QRect local = star_ == 0 ? grid_->tileRect(at) : grid_->starRect(at, star_);
        return QRect(grid_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const int at = index();
        if (at < 0) {
            state.invalid = true;
            return state;
        }
        // A part scrolled out of view stays a valid child; it is only marked as offscreen.
        if (!grid_->viewport()->rect().intersects(star_ == 0 ? grid_->tileRect(at) : grid_->starRect(at, star_)))
            state.offscreen = true;
        if (star_ == 0) {
            state.selectable = true;
            state.selected = grid_->library().selectedIDs().count(id_) > 0;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast to the action base must come before the conversion to void*: with two bases
        // that part of the object has its own address, and a plain this would give Qt a wrong
        // pointer.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // A client may still hold this part after its photograph left the list, so a press is
        // dropped unless the photograph is visible now.
        if (name != pressAction() || !isValid())
            return;
        if (star_ == 0)
            grid_->activateTile(id_);
        else
            grid_->pressStar(id_, star_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Searches the visible list on each call, and returns -1 both when the grid is gone and when
    // the photograph is not listed. Callers test for that before they use grid_ or index the list.
    int index() const
    {
        if (!grid_)
            return -1;
        const auto& items = grid_->library().visibleItems();
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&](const LibraryItem& item) { return item.id() == id_; });
        return it == items.end() ? -1 : static_cast<int>(it - items.begin());
    }

    QPointer<LibraryGrid> grid_;
    std::string id_;
    int star_;
};

// The viewport: six children per visible photograph, in list order.
class GridViewportAccessible final : public QAccessibleWidget {
public:
    GridViewportAccessible(QWidget* viewport, LibraryGrid* grid)
        : QAccessibleWidget(viewport, QAccessible::List), grid_(grid)
    {
        made()[viewport] = this;
    }
    ~GridViewportAccessible() override
    {
        // The parts go first, because the cache that names them is a member and ends with this
        // object.
        drop([](const std::string&) { return true; });
        // Matches on the interface, not on the viewport, so an entry since taken over by another
        // interface for the same viewport is left alone.
        std::erase_if(made(), [this](const auto& entry) { return entry.second == this; });
    }

    // The interfaces made so far, by viewport (GUI thread only).
    static std::map<const QWidget*, GridViewportAccessible*>& made()
    {
        static std::map<const QWidget*, GridViewportAccessible*> all;
        return all;
    }

    // Removes the parts of photographs that are no longer visible.
    void pruneParts()
    {
        if (!grid_) {
            drop([](const std::string&) { return true; });
            return;
        }
        // The visible identifiers are gathered once into a set, so each cached part costs one
        // lookup instead of a walk through the list.
        std::set<std::string> visible;
        for (const LibraryItem& item : grid_->library().visibleItems())
            visible.insert(item.id());
        drop([&](const std::string& id) { return !visible.count(id); });
    }

    // The grid is going: no part answers for it any more.
    void detach()
    {
        drop([](const std::string&) { return true; });
        // From here childCount() is 0 and child() returns null, so no new part can be made for the
        // departing grid.
        grid_ = nullptr;
    }

    int childCount() const override
    {
        return grid_ ? static_cast<int>(grid_->library().visibleItems().size()) * partsPerTile : 0;
    }

    QAccessibleInterface* child(int index) const override
    {
        if (!grid_ || index < 0 || index >= childCount())
            return nullptr;
        // Child numbers run tile by tile: with six parts each, child 13 is tile 13 / 6 = 2 (the
        // third photograph), part 13 % 6 = 1, its first star.
        const auto& item = grid_->library().visibleItems()[static_cast<std::size_t>(index / partsPerTile)];
        const std::pair<std::string, int> key{item.id(), index % partsPerTile};
        // Repeated requests get the same interface back. An id that Qt no longer resolves falls
        // through and is replaced by a new part.
        if (auto it = parts_.find(key); it != parts_.end())
            if (auto* known = QAccessible::accessibleInterface(it->second))
                return known;
        auto* part = new TilePartAccessible(grid_, key.first, key.second);
        // Registering hands the part to Qt's accessibility cache, which owns it from then on;
        // parts_ keeps just the id, and drop() deletes through that id.
        parts_[key] = QAccessible::registerAccessibleInterface(part);
        return part;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!grid_ || !child)
            return -1;
        // The reverse of child(), over the parts made so far. The position comes from the current
        // list, so a photograph that moved from third to first place changes its first star from
        // 13 to 1.
        for (const auto& [key, id] : parts_) {
            if (QAccessible::accessibleInterface(id) != child)
                continue;
            const auto& items = grid_->library().visibleItems();
            const auto it = std::find_if(items.begin(), items.end(),
                                         [&](const LibraryItem& item) { return item.id() == key.first; });
            if (it == items.end())
                return -1;
            return static_cast<int>(it - items.begin()) * partsPerTile + key.second;
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!grid_)
            return nullptr;
        const QPoint at = grid_->viewport()->mapFromGlobal(QPoint(x, y));
        const int index = grid_->indexAt(at);
        if (index < 0)
            return nullptr;
        // Stars are tried before the body, so a point that lies in both reports the star.
        for (int star = 1; star <= 5; ++star)
            if (grid_->starRect(index, star).contains(at))
                return child(index * partsPerTile + star);
        return child(index * partsPerTile);
    }

private:
    // Announces each part whose photograph `gone` names as destroyed, then
    // removes it from the cache (which deletes it).
    template <class Gone> void drop(Gone gone)
    {
        for (auto it = parts_.begin(); it != parts_.end();) {
            if (!gone(it->first.first)) {
                ++it;
                continue;
            }
            // The id is copied because erasing destroys the entry. The entry goes before the
            // announcement, so a request made in response cannot find the old id here.
            const QAccessible::Id id = it->second;
            it = parts_.erase(it);
            if (QAccessibleInterface* part = QAccessible::accessibleInterface(id)) {
                // The event needs a live interface, so it is sent before the deletion, and is
                // skipped when no accessibility client is active.
                if (QAccessible::isActive()) {
                    QAccessibleEvent event(part, QAccessible::ObjectDestroyed);
                    QAccessible::updateAccessibility(&event);
                }
                QAccessible::deleteAccessibleInterface(id);
            }
        }
    }

    static constexpr int partsPerTile = 6;
    QPointer<LibraryGrid> grid_;
    // Mutable because child() is const in Qt's interface yet fills this cache.
    mutable std::map<std::pair<std::string, int>, QAccessible::Id> parts_;
};

// The viewport's interface when one has been made; none is made here.
GridViewportAccessible* existingViewportAccessible(LibraryGrid& grid)
{
    // Looks without creating, so a change of the list makes no interfaces when no client has asked
    // for one.
    const auto& made = GridViewportAccessible::made();
    const auto it = made.find(grid.viewport());
    return it == made.end() ? nullptr : it->second;
}

QAccessibleInterface* makeAccessible(const QString&, QObject* object)
{
    auto* viewport = qobject_cast<QWidget*>(object);
    // Qt offers the factory objects of many kinds; null means this one does not handle the object,
    // and Qt looks further.
    if (!viewport)
        return nullptr;
    auto* grid = qobject_cast<LibraryGrid*>(viewport->parentWidget());
    // A grid has other child widgets, such as its scroll bars' containers, so the parent's type
    // alone does not identify the viewport.
    if (!grid || grid->viewport() != viewport)
        return nullptr;
    return new GridViewportAccessible(viewport, grid);
}

} // namespace

void libraryGridItemsChanged(LibraryGrid& grid)
{
    if (GridViewportAccessible* viewport = existingViewportAccessible(grid))
        viewport->pruneParts();
}

void libraryGridDestroyed(LibraryGrid& grid)
{
    if (GridViewportAccessible* viewport = existingViewportAccessible(grid))
        viewport->detach();
}

void installLibraryGridAccessibility()
{
    static std::once_flag once;
    // The factory is global to the process, so this single installation also covers the viewports
    // of later grids.
    std::call_once(once, [] { QAccessible::installFactory(makeAccessible); });
}

} // namespace orvel
