#pragma once

#include "OrvelCore/support/Geometry.h"
#include "OrvelVideo/photoui/CropCanvasSurface.h"

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace orvel {

class BusyIndicator;
class ZoomCanvasSurface;

// The image area of the photo window: the zoomable photograph (with the
// before/after comparison), the crop surface while crop editing is on, a
// rendering badge, or, with nothing open, an invitation to open or drop a
// photograph. It keeps no editing state: everything comes in through
// `setContent` and leaves through the callbacks. It reports the usable
// viewport in points and the display scale, takes dropped files (the first
// local file only), and owns the keys of crop editing: Return finishes, the
// arrows nudge the frame by one source pixel.
class PhotoCanvas : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QImage image;    // null: none yet
        QImage original; // null: none
        bool comparison = false;
        bool actualSize = false;
        bool isRendering = false;
        std::optional<CropCanvasConfiguration> crop;
    };
    struct Callbacks {
        std::function<void()> open;
        std::function<void(std::filesystem::path)> drop;
        std::function<void(SizeD, double)> viewportChanged;
        std::function<void()> onToggleZoom;
    };

    explicit PhotoCanvas(Callbacks callbacks, QWidget* parent = nullptr);
    ~PhotoCanvas() override;

    void setContent(Content content);
    const Content& content() const { return content_; }

    double displayScale() const { return displayScale_; }
    bool isDropTarget() const { return dropTarget_; }
    bool isCropFocused() const { return hasFocus(); }

    // The viewport the canvas reports for its size: less 24 points across
    // and 20 (68 in crop editing) down, never under 1 × 1.
    static SizeD reportedViewport(SizeD size, bool cropping);

    ZoomCanvasSurface* zoomSurface() const { return zoom_; }
    CropCanvasSurface* cropSurface() const { return crop_; }
    QWidget* emptyState() const { return empty_; }
    QWidget* renderingBadge() const { return badge_; }
    QPushButton* openButton() const { return openButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void arrange();
    void report();
    void followScreen();
    void setDropTarget(bool on);
    void updateAccessibleName();
    void nudge(double dx, double dy);

    Callbacks callbacks_;
    Content content_;
    double displayScale_ = 1;
    bool shown_ = false;
    bool dropTarget_ = false;
    std::optional<SizeD> reported_;
    QWindow* window_ = nullptr;

    ZoomCanvasSurface* zoom_ = nullptr;
    CropCanvasSurface* crop_ = nullptr;
    QWidget* empty_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QWidget* badge_ = nullptr;
    QWidget* highlight_ = nullptr;
};

} // namespace orvel
