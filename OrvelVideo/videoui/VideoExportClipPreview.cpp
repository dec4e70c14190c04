/*
 * A card that shows one clip's processed still above three lines of text and keeps it in step with
 * the host. Each host notification runs refresh(), which takes the roll's copy of the clip, works
 * out its key and calls load() only when the key or the exporting flag has changed. The picture
 * comes back through the host's preview map, not from the load call, and showContent() picks the
 * still, the failure or the placeholder from that map. The destructor cancels the task before it
 * releases the clip's entry.
 */
#include "OrvelVideo/videoui/VideoExportClipPreview.h"

#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/media/FilmRollMath.h"
#include "OrvelVideo/videoui/VideoExportHost.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace orvel {

namespace {

// The black, rounded preview area.
class PreviewArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, Qt::black);
    }
    void resizeEvent(QResizeEvent*) override
    {
        // The still is clipped to the rounded corners too.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        // The mask clips the child widgets as well, which painting a rounded shape here could not
        // do.
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
        // There is no layout: the still, the placeholder and the failure message all fill the same
        // rectangle, and showContent() keeps one of them visible.
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->setGeometry(rect());
    }
};

} // namespace

VideoExportClipPreview::VideoExportClipPreview(VideoExportHost& host, VideoClip clip, QWidget* parent)
    : QWidget(parent), host_(host), clip_(std::move(clip)), area_(new PreviewArea(this)),
      still_(new StillImage(area_)), placeholder_(new QWidget(area_)), placeholderText_(nullptr),
      failure_(new QWidget(area_)), failureText_(nullptr), retry_(nullptr), name_(nullptr), profile_(nullptr),
      duration_(nullptr)
{
    const QFont caption = EditorTheme::systemFont(EditorTheme::TextStyle::caption);
    auto* waiting = new QVBoxLayout(placeholder_);
    waiting->setSpacing(10);
    waiting->addStretch();
    auto* spinner = new QProgressBar(placeholder_);
    // An empty range makes QProgressBar show its busy animation instead of a fraction.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 4);
    waiting->addWidget(spinner, 0, Qt::AlignHCenter);
    placeholderText_ = colouredLabel(QString(), caption, EditorTheme::secondary(), placeholder_);
    placeholderText_->setAlignment(Qt::AlignCenter);
    waiting->addWidget(placeholderText_, 0, Qt::AlignHCenter);
    waiting->addStretch();

    auto* failed = new QVBoxLayout(failure_);
    failed->setContentsMargins(20, 20, 20, 20);
    failed->setSpacing(8);
    failed->addStretch();
    auto* symbol = new QLabel(failure_);
    symbol->setPixmap(EditorTheme::icon(QStringLiteral("exclamationmark.triangle"), EditorTheme::secondary())
                          .pixmap(20, 20));
    symbol->setAlignment(Qt::AlignCenter);
    failed->addWidget(symbol, 0, Qt::AlignHCenter);
    failureText_ = colouredLabel(QString(), caption, EditorTheme::secondary(), failure_);
    failureText_->setAlignment(Qt::AlignCenter);
    failureText_->setWordWrap(true);
    failed->addWidget(failureText_);
    retry_ = new QPushButton(QStringLiteral("Retry"), failure_);
    failed->addWidget(retry_, 0, Qt::AlignHCenter);
    failed->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(area_);
    name_ = colouredLabel(
        QString(), EditorTheme::font(EditorTheme::pixelSize(EditorTheme::TextStyle::body), QFont::Medium),
        EditorTheme::primary(), this);
    profile_ = colouredLabel(QString(), EditorTheme::systemFont(EditorTheme::TextStyle::body),
                             EditorTheme::primary(), this);
    duration_ = colouredLabel(QString(), caption, EditorTheme::secondary(), this);
    column->addWidget(name_);
    column->addWidget(profile_);
    column->addWidget(duration_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // A failure leaves identity_ as it was, so refresh() would not load again by itself. Retry
    // therefore asks the host directly, after cancelling the task it replaces.
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (task_)
            task_->cancel();
        ++loads_;
        task_ = host_.loadExportPreview(clip_, host_.exportPreviewKey(clip_));
        showContent();
    });
    // This comes after the labels are built, because refresh() writes to them and a notification
    // can run it.
    host_.observeExportState(this, [this] { refresh(); });
    refresh();
}

VideoExportClipPreview::~VideoExportClipPreview()
{
    // The host may tell of the release at once: the card asks for nothing
    // more.
    gone_ = true;
    if (task_)
        task_->cancel();
    host_.releaseExportPreview(clip_.id);
}

QString VideoExportClipPreview::profileName(const VideoClip& clip, const VideoExportHost& host)
{
    // The store is searched before the built-in looks, so an id found in both takes the store's
    // title. A disabled film tool and an id found in neither give the same text.
    if (!clip.recipe.enabled(ToolID::film))
        return QStringLiteral("No Film");
    const std::string id = clip.recipe.option(ToolID::film, "profileID");
    if (const NativeProfileEntry* entry = host.exportProfiles().entry(id))
        return QString::fromStdString(entry->title);
    for (const BuiltinLook& look : BuiltinLooks::all())
        if (look.id == id)
            return QString::fromStdString(look.name);
    return QStringLiteral("No Film");
}

void VideoExportClipPreview::setClip(VideoClip clip)
{
    // The copy given here lasts only until refresh() finds the same id in the roll; it stays in
    // use when the roll has no such clip.
    clip_ = std::move(clip);
    refresh();
}

void VideoExportClipPreview::refresh()
{
    if (gone_)
        return;
    // The roll's copy of the clip carries its latest edits.
    for (const VideoClip& current : host_.roll())
        if (current.id == clip_.id) {
            clip_ = current;
            break;
        }
    const std::string key = host_.exportPreviewKey(clip_);
    const bool exporting = host_.exporting();
    const SizeD canvas = host_.exportCanvas(clip_);
    // A canvas with a zero side would give a useless ratio, so 16:9 stands in. A 1080 by 1920
    // canvas gives 0.5625.
    const double aspect = canvas.width > 0 && canvas.height > 0 ? canvas.width / canvas.height : 16.0 / 9.0;
    // The tolerance keeps rounding noise from causing a new layout; a real change must reach the
    // parent layout because the card's height depends on the ratio.
    if (std::abs(aspect - aspect_) > 1e-9) {
        aspect_ = aspect;
        updateGeometry();
    }
    const QString name = QString::fromStdString(clip_.name());
    setTextIfChanged(name_, name);
    setTextIfChanged(profile_, QStringLiteral("Processed · ") + profileName(clip_, host_));
    setTextIfChanged(duration_, QString::fromStdString(FilmRollMath::label(clip_.seconds())) +
                                    QStringLiteral(" · Rec.709 SDR"));
    // Both members are set before load() and showContent(), which read them instead of taking
    // arguments.
    key_ = key;
    exporting_ = exporting;
    const std::string identity = key + "-" + (exporting ? "true" : "false");
    // With key k, starting an export turns "k-false" into "k-true" and load() only cancels; the
    // end of the export turns it back and loads again. identity_ starts empty, which never equals
    // a built identity, so the first refresh() always gets here.
    if (identity != identity_) {
        // Stored before load(), so that a notification sent from within the load finds the
        // identity unchanged and does not load a second time.
        identity_ = identity;
        load();
    }
    showContent();
}

void VideoExportClipPreview::load()
{
    // The old task goes even when nothing replaces it, which is how an export stops a preview
    // under way.
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    if (exporting_)
        return;
    ++loads_;
    task_ = host_.loadExportPreview(clip_, key_);
}

void VideoExportClipPreview::showContent()
{
    const auto& previews = host_.exportPreviews();
    const auto entry = previews.find(clip_.id);
    Content content = Content::placeholder;
    // An entry made for an earlier key counts as not ready, so a still from before an edit is not
    // shown as the current one.
    if (entry != previews.end() && entry->second.key == key_) {
        if (entry->second.kind == VideoExportPreviewState::Kind::ready)
            content = Content::still;
        else if (entry->second.kind == VideoExportPreviewState::Kind::failed)
            content = Content::failed;
    }
    content_ = content;
    const QString name = QString::fromStdString(clip_.name());
    if (content == Content::still) {
        still_->setImage(thumbnailImage(entry->second.image));
        still_->setAccessibleName(QStringLiteral("Processed export preview: ") + name + QStringLiteral(", ") +
                                  profileName(clip_, host_));
    } else {
        // The hidden still is emptied, so it keeps no picture of an earlier state.
        still_->setImage(QImage());
    }
    if (content == Content::failed)
        setTextIfChanged(failureText_, entry->second.message);
    setTextIfChanged(placeholderText_, exporting_ ? QStringLiteral("Preview paused during export")
                                                  : QStringLiteral("Preparing processed preview…"));
    setVisibleIfChanged(still_, content == Content::still);
    setVisibleIfChanged(failure_, content == Content::failed);
    setVisibleIfChanged(placeholder_, content == Content::placeholder);
}

int VideoExportClipPreview::areaHeight(int width) const
{
    // At 16:9 a width of 320 gives 180. The lower bound of 1 covers a width of 0 before the first
    // layout.
    return std::max(1, int(std::lround(width / aspect_)));
}

int VideoExportClipPreview::textHeight()
{
    // As tall as the card's labels ask to be, which can be more than their
    // fonts' line heights.
    static const int height = [] {
        const auto lineOf = [](const QFont& font) {
            QLabel probe(QStringLiteral("Ag"));
            probe.setFont(font);
            return probe.sizeHint().height();
        };
        // The three gaps of 9 match the column's spacing: one below the preview area and one
        // between each pair of labels. Change both together.
        return 9 * 3 +
               lineOf(
                   EditorTheme::font(EditorTheme::pixelSize(EditorTheme::TextStyle::body), QFont::Medium)) +
               lineOf(EditorTheme::systemFont(EditorTheme::TextStyle::body)) +
               lineOf(EditorTheme::systemFont(EditorTheme::TextStyle::caption));
    }();
    return height;
}

int VideoExportClipPreview::heightFor(int width, double aspect)
{
    // Static, so that a grid cell can reserve the right height for a clip while it holds no card.
    return std::max(1, int(std::lround(width / aspect))) + textHeight();
}

int VideoExportClipPreview::heightForWidth(int width) const
{
    return heightFor(width, aspect_);
}

QSize VideoExportClipPreview::sizeHint() const
{
    return {320, heightForWidth(320)};
}

void VideoExportClipPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The area's height follows the card's new width, leaving the remainder for the labels.
    area_->setFixedHeight(areaHeight(width()));
}

} // namespace orvel
