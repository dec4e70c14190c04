/*
 * Shows the scopes in a small panel: an RGB histogram or a luma waveform, with a header to switch
 * between them and to hide the panel. The readings object holds both the results and the chosen
 * mode; the buttons only set the mode there, and its signals bring the panel back to refresh(),
 * which copies everything into the views. Showing and hiding the panel switches the readings'
 * displayLinked state. The panel keeps a plain reference to the readings and uses it in its
 * destructor, so they must outlive it.
 */
#include "OrvelVideo/videoui/VideoHistogramPanel.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/RGBHistogram.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/videomodel/VideoScopeReadings.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvel {

VideoWaveformView::VideoWaveformView(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Luma waveform, zero to one hundred percent"));
}

const QList<int>& VideoWaveformView::levels()
{
    // Listed from top to bottom, in the order paintEvent spaces them down the view.
    static const QList<int> values{100, 75, 50, 25, 0};
    return values;
}

// Keeps the image at its own size; fitting waits until painting, when the view's height and pixel
// ratio are known. A null image leaves only the background and the graticule.
void VideoWaveformView::setImage(const QImage& image)
{
    image_ = image;
    update();
}

// Reduces an image to `rows` rows at its full width. An image that is already low enough comes
// back unchanged, for the painter to stretch. Pixels are read as QRgb and copied as they are into
// a premultiplied image, so the input must hold 32-bit pixels of that kind.
QImage VideoWaveformView::fitted(const QImage& image, int rows)
{
    // Stretched without smoothing, an image taller than the area would lose
    // whole rows, and with them a thin trace: each row drawn takes the
    // brightest of the rows it stands for.
    if (rows <= 0 || rows >= image.height())
        return image;
    QImage out(image.width(), rows, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rows; ++y) {
        // The bands meet without gaps or overlap. For 256 rows drawn as 100, row 0 stands for
        // source rows 0 and 1, and row 1 for 2 to 4; the last band ends at 256.
        const int from = y * image.height() / rows;
        const int to = std::max(from + 1, (y + 1) * image.height() / rows);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb best = 0;
            for (int source = from; source < to; ++source) {
                const QRgb value = reinterpret_cast<const QRgb*>(image.constScanLine(source))[x];
                // Higher alpha wins, and red breaks a tie. Starting from a fully transparent
                // pixel, a band with no trace stays clear.
                if (qAlpha(value) > qAlpha(best) || (qAlpha(value) == qAlpha(best) && qRed(value) > qRed(best)))
                    best = value;
            }
            line[x] = best;
        }
    }
    return out;
}

void VideoWaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
    if (!image_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Fitted to the rows of the screen, not to logical units: a view 81 high at a ratio of 1.5
        // gets 122 rows. With smoothing off, the thin trace is not blurred.
        painter.drawImage(QRectF(rect()), fitted(image_, int(std::ceil(height() * devicePixelRatioF()))));
    }
    // The graticule, inset 3: each level's text above its line, the lines
    // spread over the full height.
    const QRectF area = QRectF(rect()).adjusted(3, 3, -3, -3);
    QFont font = EditorTheme::font(8);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const qreal rowHeight = std::max(metrics.height(), 0.5);
    const int count = int(levels().size());
    // The last label must end at the bottom of the area, so one row height is taken off before
    // dividing. An area 100 high with rows of 12 gives a step of 22 and tops at 0, 22, 44, 66 and
    // 88. The check avoids dividing by zero for a single level.
    const qreal step = count > 1 ? (area.height() - rowHeight) / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
        const qreal top = area.top() + step * i;
        const QString text = QString::number(levels()[i]);
        const qreal textWidth = metrics.horizontalAdvance(text);
        painter.setPen(QColor(255, 255, 255, 166));
        // The extra unit of width keeps rounding from cutting off the last digit.
        painter.drawText(QRectF(area.left(), top, textWidth + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        // Each line starts 3 after its own label, so the line beside "0" begins further left than
        // the one beside "100".
        const qreal lineLeft = area.left() + textWidth + 3;
        // A filled rectangle half a unit high, centred on the middle of the label's row.
        painter.fillRect(QRectF(lineLeft, top + rowHeight / 2 - 0.25, area.right() - lineLeft, 0.5),
                         QColor(255, 255, 255, 38));
    }
}

VideoHistogramPanel::VideoHistogramPanel(VideoScopeReadings& monitor, std::function<void()> hide,
                                         QWidget* parent)
    : QWidget(parent), monitor_(monitor), hideAction_(std::move(hide)), title_(new QLabel(this)),
      rgb_(new QPushButton(QStringLiteral("RGB"), this)),
      waveformButton_(new QPushButton(QStringLiteral("Waveform"), this)), hide_(new QToolButton(this)),
      body_(new QStackedWidget(this)), histogram_(new RGBHistogram(body_)), waveform_(new VideoWaveformView(body_))
{
    setObjectName(QStringLiteral("VideoHistogramPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The panel paints the header's fill, inside its own rounded corners.
    auto* header = new QWidget(this);
    // paintEvent fills a band of the same 34; change both together.
    header->setFixedHeight(34);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    title_->setFont(EditorTheme::font(EditorTheme::pixelSize(EditorTheme::TextStyle::body), QFont::Medium));
    row->addWidget(title_);
    row->addStretch();
    auto* group = new QButtonGroup(this);
    // One of the two stays checked: checking one unchecks the other, which refresh() relies on.
    group->setExclusive(true);
    const QFont mini = EditorTheme::font(10);
    for (QPushButton* button : {rgb_, waveformButton_}) {
        button->setCheckable(true);
        button->setFont(mini);
        button->setFixedSize(56, 20);
        // The buttons can be reached with Tab, but a click does not take the keyboard focus from
        // where it was.
        button->setFocusPolicy(Qt::TabFocus);
        group->addButton(button);
    }
    const QString primary = EditorTheme::primary().name();
    rgb_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: rgba(255,255,255,20); border: 1px solid "
                                       "rgba(255,255,255,40); border-top-left-radius: 5px; border-bottom-left-radius: 5px; }"
                                       "QPushButton:checked { background: rgba(255,255,255,80); }")
                            .arg(primary));
    // Without a left border, the two halves share the first button's right edge instead of showing
    // a double line.
    waveformButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: rgba(255,255,255,20); border: 1px "
                                                  "solid rgba(255,255,255,40); border-left: none; "
                                                  "border-top-right-radius: 5px; border-bottom-right-radius: 5px; }"
                                                  "QPushButton:checked { background: rgba(255,255,255,80); }")
                                       .arg(primary));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    segments->addWidget(rgb_);
    segments->addWidget(waveformButton_);
    row->addLayout(segments);
    hide_->setIcon(EditorTheme::icon(QStringLiteral("xmark"), EditorTheme::primary()));
    hide_->setIconSize(QSize(11, 11));
    hide_->setAutoRaise(true);
    hide_->setAccessibleName(QStringLiteral("Hide histogram"));
    hide_->setToolTip(QStringLiteral("Hide histogram"));
    row->addSpacing(8);
    row->addWidget(hide_);
    column->addWidget(header);

    auto* bodyBox = new QVBoxLayout;
    bodyBox->setContentsMargins(4, 3, 4, 0);
    body_->addWidget(histogram_);
    body_->addWidget(waveform_);
    bodyBox->addWidget(body_, 1);
    column->addLayout(bodyBox, 1);

    // clicked comes from the user only, not from setChecked(), so refresh() can set the buttons
    // without writing the mode back to the readings.
    connect(rgb_, &QPushButton::clicked, this, [this] { monitor_.setWaveformMode(false); });
    connect(waveformButton_, &QPushButton::clicked, this, [this] { monitor_.setWaveformMode(true); });
    connect(hide_, &QToolButton::clicked, this, [this] {
        // The panel does not hide itself; the owner's callback decides, and it may be empty.
        if (hideAction_)
            hideAction_();
    });
    connect(&monitor_, &VideoScopeReadings::resultsChanged, this, &VideoHistogramPanel::refresh);
    connect(&monitor_, &VideoScopeReadings::waveformModeChanged, this, &VideoHistogramPanel::refresh);
    // Shows the mode and results the readings already hold, before any signal arrives.
    refresh();
}

VideoHistogramPanel::~VideoHistogramPanel()
{
    // By the time the QWidget destructor hides the panel, this class's hideEvent no longer runs,
    // so the link is dropped here. Otherwise the readings would go on treating a destroyed panel
    // as visible.
    if (monitor_.displayLinked())
        monitor_.setDisplayLinked(false);
}

// Serves both signals and can run at any time, as it only copies the readings' present state.
void VideoHistogramPanel::refresh()
{
    const bool waveform = monitor_.waveformMode();
    setTextIfChanged(title_, waveform ? QStringLiteral("Waveform") : QStringLiteral("Histogram"));
    // Qt ignores unchecking the checked button of an exclusive group. On a change to the waveform
    // this line has no effect, and checking the other button below is what clears this one.
    rgb_->setChecked(!waveform);
    waveformButton_->setChecked(waveform);
    // The cast gives both branches one type; the two view classes do not convert to each other.
    body_->setCurrentWidget(waveform ? static_cast<QWidget*>(waveform_) : histogram_);
    // Both views are filled, including the one out of sight, so a switch shows current results at
    // once.
    histogram_->setChannels(monitor_.channels());
    waveform_->setImage(monitor_.waveform());
}

void VideoHistogramPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(shape, EditorTheme::panel());
    // Clipped so that the header band follows the panel's rounded top corners.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, 0, width(), 34), EditorTheme::raised());
}

void VideoHistogramPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Also runs when a hidden parent is shown again, so the link follows real visibility and not
    // only the panel's own show and hide calls.
    monitor_.setDisplayLinked(true);
}

void VideoHistogramPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The counterpart of showEvent, reached too when a parent is hidden.
    monitor_.setDisplayLinked(false);
}

} // namespace orvel
