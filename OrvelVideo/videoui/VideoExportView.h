#pragma once

#include <QScrollArea>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace orvel {

class ParameterRow;
class VideoExportClipPreview;
class VideoExportHost;
struct Uuid;

// A path in at most two lines, its middle elided when it is longer.
class ElidedPathLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedPathLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The lines drawn at the present width.
    QStringList shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// How the panel hands the written movies to the desktop: one call that
// shows them all selected in the file manager, and the opening of a folder
// when that fails or there is nothing to select. Tests give their own.
struct VideoExportDesktop {
    std::function<bool(const std::vector<std::filesystem::path>& files)> showItems;
    std::function<void(const std::filesystem::path& folder)> openFolder;
    // The desktop's file manager over D-Bus (FileManager1.ShowItems) and the
    // default application of the folder; never through a shell.
    static VideoExportDesktop system();
};

// The cell of one clip in the previews grid: as tall as the card it holds,
// which exists only while the cell is in view.
class VideoExportPreviewCell : public QWidget {
    Q_OBJECT
public:
    VideoExportPreviewCell(VideoExportHost& host, const Uuid& id, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Makes or destroys the card.
    void setInView(bool inView);
    VideoExportClipPreview* card() const { return card_; }
    const Uuid& id() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VideoExportHost& host_;
    std::shared_ptr<const Uuid> id_;
    VideoExportClipPreview* card_ = nullptr;
};

// The Export tab: on the left the export settings of the Film Roll, the
// output folder, the start and cancel of the export, its progress and the
// written movies; on the right a processed still of each clip as it will be
// exported. Every value comes from the host; the panel keeps nothing.
class VideoExportView : public QScrollArea {
    Q_OBJECT
public:
    explicit VideoExportView(VideoExportHost& host, VideoExportDesktop desktop = VideoExportDesktop::system(),
                             QWidget* parent = nullptr);
    // The view keeps the host until its cards have gone.
    VideoExportView(std::unique_ptr<VideoExportHost> host, VideoExportDesktop desktop,
                    QWidget* parent = nullptr);
    ~VideoExportView() override;

    void refresh();
    // "Export Film Roll", "Export <n> Clips" or "Exporting…".
    static QString startTitle(bool exporting, bool separateClips, std::size_t clips);
    // Why the start button is disabled (the first reason that holds), or
    // none: "exporting", "empty roll", "no folder", "slash", "colon".
    QString disabledReason() const;
    // Reveals the written movies that still exist, or opens the export
    // folder when none is left.
    void showExportedMovies();

    QLabel* title() const { return title_; }
    QWidget* settingsBox() const { return settings_; }
    QComboBox* format() const { return format_; }
    QComboBox* exportMode() const { return mode_; }
    QComboBox* resolution() const { return resolution_; }
    QComboBox* frameRate() const { return frameRate_; }
    QLabel* frameRateCaption() const { return rateCaption_; }
    QWidget* h264Section() const { return h264_; }
    ParameterRow* bitrate() const { return bitrate_; }
    ParameterRow* keyframes() const { return keyframes_; }
    QLabel* h264Caption() const { return h264Caption_; }
    QLabel* proResCaption() const { return proResCaption_; }
    QCheckBox* includeAudio() const { return audio_; }
    QLineEdit* suffix() const { return suffix_; }
    ElidedPathLabel* destination() const { return destination_; }
    QPushButton* choose() const { return choose_; }
    QPushButton* start() const { return start_; }
    QPushButton* cancel() const { return cancel_; }
    QWidget* progressBlock() const { return progressBlock_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* message() const { return message_; }
    QPushButton* showMovies() const { return showMovies_; }
    QLabel* rollTitle() const { return rollTitle_; }
    QLabel* rollSummary() const { return rollSummary_; }
    QLabel* emptyHint() const { return emptyHint_; }
    const std::vector<VideoExportPreviewCell*>& cells() const { return cells_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildGrid();
    void updateCellsInView();
    void edit(const std::function<void(struct VideoExportSettings&)>& change);

    std::unique_ptr<VideoExportHost> ownedHost_;
    VideoExportHost& host_;
    VideoExportDesktop desktop_;
    QWidget* content_;
    QLabel* title_;
    QWidget* settings_;
    QComboBox* format_;
    QComboBox* mode_;
    QComboBox* resolution_;
    QComboBox* frameRate_;
    QLabel* rateCaption_;
    QWidget* h264_;
    ParameterRow* bitrate_;
    ParameterRow* keyframes_;
    QLabel* h264Caption_;
    QLabel* proResCaption_;
    QCheckBox* audio_;
    QLineEdit* suffix_;
    ElidedPathLabel* destination_;
    QPushButton* choose_;
    QPushButton* start_;
    QPushButton* cancel_;
    QWidget* progressBlock_;
    QProgressBar* progress_;
    QLabel* message_;
    QPushButton* showMovies_;
    QLabel* rollTitle_;
    QLabel* rollSummary_;
    QWidget* gridHolder_;
    QLayout* grid_;
    QLabel* emptyHint_;
    std::vector<VideoExportPreviewCell*> cells_;
    bool refreshing_ = false;
    bool closing_ = false;
    bool rebuilding_ = false;
};

} // namespace orvel
