/*
 * The export page: settings and actions on the left, a two-column grid of clip previews on the
 * right. Controls write through edit(), which changes a copy of the host's settings and hands it
 * back; the host's notification then runs refresh(), which brings the widgets in line with the
 * host. Each roll clip has a light cell that knows its height at once but holds a preview card
 * only while it overlaps the viewport. Deleting cards makes the host notify again, so closing_ and
 * rebuilding_ keep refresh() out during those deletions.
 */
#include "OrvelVideo/videoui/VideoExportView.h"

#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FileReveal.h"
#include "OrvelVideo/editorkit/ParameterRow.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/media/FilmRollMath.h"
#include "OrvelVideo/videoui/VideoExportClipPreview.h"
#include "OrvelVideo/videoui/VideoExportHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <system_error>
#include <utility>

namespace orvel {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 30));
    line->setPalette(palette);
    return line;
}

QComboBox* picker(const QStringList& entries, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(entries);
    box->setMinimumWidth(200);
    return box;
}

QHBoxLayout* pickerRow(const QString& label, QComboBox* box, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    QLabel* title = colouredLabel(label, EditorTheme::systemFont(EditorTheme::TextStyle::body),
                                  EditorTheme::primary(), parent);
    // Assistive technology reads the picker by its label.
    title->setBuddy(box);
    box->setAccessibleName(label);
    row->addWidget(title);
    row->addStretch();
    row->addWidget(box);
    return row;
}

// Bordered buttons tinted white: a faint white fill under the primary text,
// or, prominent, white under black text.
void tint(QPushButton* button, bool prominent)
{
    const QString primary = EditorTheme::primary().name();
    button->setStyleSheet(
        prominent ? QStringLiteral(
                        "QPushButton { background: white; color: black; border: none; border-radius: 6px; "
                        "padding: 5px 14px; }"
                        "QPushButton:disabled { background: rgba(255,255,255,90); color: rgba(0,0,0,140); }")
                  : QStringLiteral("QPushButton { background: rgba(255,255,255,36); color: %1; border: none; "
                                   "border-radius: 6px; padding: 5px 14px; }"
                                   "QPushButton:pressed { background: rgba(255,255,255,70); }"
                                   "QPushButton:disabled { color: rgba(255,255,255,90); }")
                        .arg(primary));
}

void setComboIndex(QComboBox* box, int index)
{
    if (box->currentIndex() != index) {
        // Blocks `currentIndexChanged` too, so showing a stored value stays silent for whatever
        // listens to the box.
        const QSignalBlocker block(box);
        box->setCurrentIndex(index);
    }
}

// Gives the first match, or -1 when the value is not among the options. refresh() raises -1 to 0,
// so an unknown stored value shows the first option without being written back.
int indexOf(const auto& options, const std::string& value)
{
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i] == value)
            return int(i);
    return -1;
}

QStringList texts(const auto& options)
{
    QStringList list;
    // The length is passed along with the pointer, so the option's text need not end in a null
    // character.
    for (const auto& option : options)
        list << QString::fromUtf8(option.data(), qsizetype(option.size()));
    return list;
}

} // namespace

// --- Path label ----------------------------------------------------------------

ElidedPathLabel::ElidedPathLabel(QWidget* parent) : QWidget(parent)
{
    setFont(EditorTheme::systemFont(EditorTheme::TextStyle::body));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedPathLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    setToolTip(text);
    // A new text can need one line instead of two, so the layout has to ask for the height again.
    updateGeometry();
    update();
}

// Splits the text into at most two lines for the current width. Both size hints and paintEvent()
// use it, so the reserved height matches what is drawn.
QStringList ElidedPathLabel::shownLines() const
{
    const QFontMetricsF metrics(font());
    // Before the first layout the widget can be very narrow; the floor of 20 keeps the line
    // breaking sensible.
    const qreal width = std::max<qreal>(20, this->width());
    // Two lines' worth, the middle elided, then broken anywhere.
    QString text = text_;
    // Breaking between characters leaves a little unused room at the end of a line, hence the
    // slack. At a width of 200 and an average character of 8, a text wider than 384 is elided to
    // 376.
    if (metrics.horizontalAdvance(text) > 2 * width - metrics.averageCharWidth() * 2)
        text = metrics.elidedText(text_, Qt::ElideMiddle, 2 * width - metrics.averageCharWidth() * 3);
    QTextLayout layout(text, font());
    QTextOption option;
    // Paths often have no spaces to break at, so a break may fall between any two characters.
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // If the slack was not enough and a third line came out, its text is joined to the second, so
    // no characters are lost and the height stays at two lines.
    while (lines.size() > 2)
        lines[1] += lines.takeAt(2);
    return lines;
}

QSize ElidedPathLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // An empty text still reserves one line. The width asked for stops at 260, so a long path does
    // not widen the panel.
    const int lines = std::max<qsizetype>(1, shownLines().size());
    return {std::min(metrics.horizontalAdvance(text_), 260), metrics.height() * int(lines)};
}

QSize ElidedPathLabel::minimumSizeHint() const
{
    // Asks for the full height of the shown lines even at the minimum, so a tight layout cannot
    // cut off the second line.
    const QFontMetrics metrics(font());
    return {60, metrics.height() * int(std::max<qsizetype>(1, shownLines().size()))};
}

void ElidedPathLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(EditorTheme::secondary());
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(0, y, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.height();
    }
}

// --- Desktop -------------------------------------------------------------------

VideoExportDesktop VideoExportDesktop::system()
{
    // The first function reports whether it succeeded, which lets showExportedMovies() fall back
    // to the second one.
    return {[](const std::vector<std::filesystem::path>& files) { return showItemsInFileManager(files); },
            [](const std::filesystem::path& folder) {
                QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
            }};
}

// --- Preview cell --------------------------------------------------------------

VideoExportPreviewCell::VideoExportPreviewCell(VideoExportHost& host, const Uuid& id, QWidget* parent)
    : QWidget(parent), host_(host), id_(std::make_shared<const Uuid>(id))
{
    // The height-for-width flag tells layouts to call heightForWidth() instead of relying on the
    // size hint's height.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

const Uuid& VideoExportPreviewCell::id() const
{
    return *id_;
}

// Uses the card's own formula on the clip's current canvas, so the cell has the same height with
// and without a card and scrolling does not shift the grid. A clip that is no longer in the roll
// is measured at 16:9.
int VideoExportPreviewCell::heightForWidth(int width) const
{
    for (const VideoClip& clip : host_.roll())
        if (clip.id == *id_) {
            const SizeD canvas = host_.exportCanvas(clip);
            const double aspect =
                canvas.width > 0 && canvas.height > 0 ? canvas.width / canvas.height : 16.0 / 9;
            return VideoExportClipPreview::heightFor(width, aspect);
        }
    return VideoExportClipPreview::heightFor(width, 16.0 / 9);
}

QSize VideoExportPreviewCell::sizeHint() const
{
    return {320, heightForWidth(320)};
}

// Creates the card on entering the view and deletes it on leaving. Calls that change nothing
// return at once, so it can be run after every scroll step or layout.
void VideoExportPreviewCell::setInView(bool inView)
{
    if (inView == (card_ != nullptr))
        return;
    if (!inView) {
        // card_ is cleared before the deletion starts, because the card's destructor calls the
        // host, and code run from there must not find a pointer to a half-destroyed card.
        delete std::exchange(card_, nullptr);
        return;
    }
    // If the roll no longer holds the clip, no card is made and the cell stays empty.
    for (const VideoClip& clip : host_.roll())
        if (clip.id == *id_) {
            card_ = new VideoExportClipPreview(host_, clip, this);
            // The cell has no layout, so the card is sized here and in resizeEvent(). A child
            // added to a parent already on screen also stays hidden until it is shown explicitly.
            card_->setGeometry(rect());
            card_->show();
            return;
        }
}

void VideoExportPreviewCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (card_)
        card_->setGeometry(rect());
}

// --- Previews grid -------------------------------------------------------------

namespace {

// Two columns of equal width; each row as tall as its tallest cell at that
// width, cells at the top of their row.
class TwoColumnGrid final : public QLayout {
public:
    TwoColumnGrid(QWidget* parent, int columnSpacing, int rowSpacing)
        : QLayout(parent), columnSpacing_(columnSpacing), rowSpacing_(rowSpacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~TwoColumnGrid() override
    {
        // A layout owns its items, so they are deleted here; the widgets behind them belong to
        // their parent widget.
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override
    {
        return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
    }
    // The caller takes over the item. An index out of range gives null, which ends the
    // destructor's loop.
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* item = items_[std::size_t(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place(): the same arithmetic as the real layout, with nothing moved, so the
    // height promised and the height used agree.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        return {2 * 320 + columnSpacing_, heightForWidth(2 * 320 + columnSpacing_)};
    }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // Walks the items two at a time and returns the total height, moving them only when `apply` is
    // set. With a width of 654 and a column gap of 14, each column is 320 wide and the second
    // starts at 334. Three cells of heights 250, 200 and 300 with a row gap of 24 give 250 + 24 +
    // 300 = 574.
    int place(const QRect& rect, bool apply) const
    {
        // A rectangle narrower than the gap would give a negative width, so it stops at 0.
        const int column = std::max(0, (rect.width() - columnSpacing_) / 2);
        int y = rect.top();
        for (std::size_t i = 0; i < items_.size(); i += 2) {
            int height = 0;
            // The inner bound lets an odd last item form a row of its own, still one column wide.
            for (std::size_t j = i; j < std::min(i + 2, items_.size()); ++j)
                height = std::max(height, items_[j]->heightForWidth(column));
            if (apply)
                for (std::size_t j = i; j < std::min(i + 2, items_.size()); ++j) {
                    const int x = rect.left() + int(j - i) * (column + columnSpacing_);
                    items_[j]->setGeometry(QRect(x, y, column, items_[j]->heightForWidth(column)));
                }
            // The gap is added only when another row follows, so the grid has no empty strip below
            // it.
            y += height + (i + 2 < items_.size() ? rowSpacing_ : 0);
        }
        return y - rect.top();
    }

    std::vector<QLayoutItem*> items_;
    int columnSpacing_;
    int rowSpacing_;
};

} // namespace

// --- Export view ---------------------------------------------------------------

VideoExportView::VideoExportView(VideoExportHost& host, VideoExportDesktop desktop, QWidget* parent)
    : QScrollArea(parent), host_(host), desktop_(std::move(desktop)), content_(new QWidget)
{
    setObjectName(QStringLiteral("VideoExportView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the viewport's width, and with it the cells' heights,
    // which decide whether a bar is needed at all.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    content_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    const QFont body = EditorTheme::systemFont(EditorTheme::TextStyle::body);
    const QFont caption = EditorTheme::systemFont(EditorTheme::TextStyle::caption);

    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(30, 30, 30, 30);
    row->setSpacing(30);

    // Left column.
    auto* left = new QWidget(content_);
    left->setFixedWidth(440);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(20);
    title_ = colouredLabel(QStringLiteral("Export Film Roll"), EditorTheme::font(23, QFont::Medium),
                           EditorTheme::primary(), left);
    leftColumn->addWidget(title_);

    settings_ = new RoundedPanel(EditorTheme::panel(), 12, left);
    auto* box = new QVBoxLayout(settings_);
    box->setContentsMargins(20, 20, 20, 20);
    box->setSpacing(16);
    QStringList codecs;
    // The menu's order is the array's order: the handler below turns an index straight back into
    // an array element, and refresh() relies on h264 being entry 0.
    for (VideoExportCodec codec : allVideoExportCodecs)
        codecs << QString::fromUtf8(label(codec).data(), qsizetype(label(codec).size()));
    format_ = picker(codecs, settings_);
    box->addLayout(pickerRow(QStringLiteral("Format"), format_, settings_));
    // Entry 1 stands for separate clips, both in the handler below and in refresh(); keep the
    // order in step with them.
    mode_ = picker({QStringLiteral("Film Roll · one movie"), QStringLiteral("Separate clips")}, settings_);
    box->addLayout(pickerRow(QStringLiteral("Export"), mode_, settings_));
    resolution_ = picker(texts(VideoExportSettings::resolutionOptions), settings_);
    box->addLayout(pickerRow(QStringLiteral("Resolution"), resolution_, settings_));
    frameRate_ = picker(texts(VideoExportSettings::frameRateOptions), settings_);
    box->addLayout(pickerRow(QStringLiteral("Frame Rate"), frameRate_, settings_));
    rateCaption_ = colouredLabel(QString(), caption, EditorTheme::secondary(), settings_);
    rateCaption_->setWordWrap(true);
    box->addWidget(rateCaption_);
    box->addWidget(divider(settings_));

    h264_ = new QWidget(settings_);
    auto* h264 = new QVBoxLayout(h264_);
    h264->setContentsMargins(0, 0, 0, 0);
    h264->setSpacing(16);
    // The row reads the host's settings when asked and writes through edit(), so it has no copy of
    // its own that could go stale.
    bitrate_ = new ParameterRow(
        QStringLiteral("Average Bitrate · Mbps"),
        {[this] { return host_.exportSettings().bitrateMbps; },
         [this](const double& value) { edit([value](VideoExportSettings& s) { s.bitrateMbps = value; }); },
         true},
        2, 200, 1, {}, h264_);
    keyframes_ = new ParameterRow(QStringLiteral("Keyframe Interval · seconds"),
                                  {[this] { return host_.exportSettings().keyframeSeconds; },
                                   [this](const double& value) {
                                       edit([value](VideoExportSettings& s) { s.keyframeSeconds = value; });
                                   },
                                   true},
                                  0.5, 10, 0.5, {}, h264_);
    h264->addWidget(bitrate_);
    h264->addWidget(keyframes_);
    h264Caption_ = colouredLabel(QStringLiteral("H.264 High · 8-bit · AAC 320 kbps"), caption,
                                 EditorTheme::secondary(), h264_);
    h264->addWidget(h264Caption_);
    box->addWidget(h264_);
    proResCaption_ = colouredLabel(QStringLiteral("10-bit · 4:2:2 · Intraframe · PCM audio\n"
                                                  "ProRes HQ is a high-quality compressed master."),
                                   caption, EditorTheme::secondary(), settings_);
    box->addWidget(proResCaption_);

    audio_ = new QCheckBox(QStringLiteral("Include Audio"), settings_);
    audio_->setFont(body);
    box->addWidget(audio_);
    auto* suffixRow = new QHBoxLayout;
    QLabel* suffixTitle = colouredLabel(QStringLiteral("Filename Suffix"), body, EditorTheme::primary(), settings_);
    suffixRow->addWidget(suffixTitle);
    suffixRow->addStretch();
    suffix_ = new QLineEdit(settings_);
    suffixTitle->setBuddy(suffix_);
    suffix_->setAccessibleName(QStringLiteral("Filename Suffix"));
    suffix_->setFixedWidth(150);
    suffix_->setPlaceholderText(QStringLiteral("_Orvel"));
    suffixRow->addWidget(suffix_);
    box->addLayout(suffixRow);
    box->addWidget(divider(settings_));
    box->addWidget(
        colouredLabel(QStringLiteral("Destination"),
                      EditorTheme::font(EditorTheme::pixelSize(EditorTheme::TextStyle::body), QFont::Medium),
                      EditorTheme::primary(), settings_));
    auto* destinationRow = new QHBoxLayout;
    destination_ = new ElidedPathLabel(settings_);
    destinationRow->addWidget(destination_, 1);
    choose_ = new QPushButton(QStringLiteral("Choose…"), settings_);
    tint(choose_, false);
    destinationRow->addWidget(choose_);
    box->addLayout(destinationRow);
    leftColumn->addWidget(settings_);

    auto* actions = new QHBoxLayout;
    start_ = new QPushButton(left);
    start_->setDefault(true);
    tint(start_, true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), left);
    tint(cancel_, false);
    actions->addWidget(start_);
    actions->addWidget(cancel_);
    actions->addStretch();
    leftColumn->addLayout(actions);

    progressBlock_ = new QWidget(left);
    auto* progress = new QVBoxLayout(progressBlock_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(progressBlock_);
    // Progress is a fraction, shown in thousandths so that the bar moves smoothly: 0.4567 becomes
    // 457.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress->addWidget(progress_);
    message_ = colouredLabel(QString(), caption, EditorTheme::primary(), progressBlock_);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message_->setWordWrap(true);
    progress->addWidget(message_);
    leftColumn->addWidget(progressBlock_);
    showMovies_ = new QPushButton(QStringLiteral("Show Exported Movies"), left);
    tint(showMovies_, false);
    leftColumn->addWidget(showMovies_, 0, Qt::AlignLeft);
    row->addWidget(left, 0, Qt::AlignTop);

    // Right column.
    auto* right = new QWidget(content_);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(14);
    rollTitle_ = colouredLabel(QStringLiteral("Film Roll"), EditorTheme::font(17, QFont::Medium),
                               EditorTheme::primary(), right);
    rightColumn->addWidget(rollTitle_);
    rollSummary_ = colouredLabel(QString(), body, EditorTheme::secondary(), right);
    rightColumn->addWidget(rollSummary_);
    gridHolder_ = new QWidget(right);
    grid_ = new TwoColumnGrid(gridHolder_, 14, 24);
    rightColumn->addWidget(gridHolder_);
    emptyHint_ = colouredLabel(QStringLiteral("Select footage in Files to build your Film Roll."), body,
                               EditorTheme::secondary(), right);
    rightColumn->addWidget(emptyHint_);
    rightColumn->addStretch();
    // The right column takes the row's height (its stretch keeps it at the
    // top), so that it is never shorter than its cells at their width.
    row->addWidget(right, 1);
    setWidget(content_);

    // Controls write the settings.
    connect(format_, &QComboBox::activated, this, [this](int index) {
        edit([index](VideoExportSettings& s) { s.codec = allVideoExportCodecs[std::size_t(index)]; });
    });
    connect(mode_, &QComboBox::activated, this,
            [this](int index) { edit([index](VideoExportSettings& s) { s.separateClips = index == 1; }); });
    connect(resolution_, &QComboBox::activated, this, [this](int index) {
        edit([index](VideoExportSettings& s) {
            s.resolution = std::string(VideoExportSettings::resolutionOptions[std::size_t(index)]);
        });
    });
    connect(frameRate_, &QComboBox::activated, this, [this](int index) {
        edit([index](VideoExportSettings& s) {
            s.frameRate = std::string(VideoExportSettings::frameRateOptions[std::size_t(index)]);
        });
    });
    // `toggled` also fires when refresh() calls setChecked(), unlike the `activated` and
    // `textEdited` signals used for the other controls, so this handler has to tell the two cases
    // apart.
    connect(audio_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            edit([on](VideoExportSettings& s) { s.includeAudio = on; });
    });
    connect(suffix_, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit([text](VideoExportSettings& s) { s.suffix = text.toStdString(); });
    });
    connect(choose_, &QPushButton::clicked, this, [this] { host_.chooseExportDirectory(); });
    connect(start_, &QPushButton::clicked, this, [this] { host_.startExport(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { host_.cancelExport(); });
    connect(showMovies_, &QPushButton::clicked, this, &VideoExportView::showExportedMovies);
    // Scrolling moves cells that are already laid out, so the check can run at once; the other
    // triggers wait for the event loop.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &VideoExportView::updateCellsInView);
    viewport()->installEventFilter(this);
    // The content is watched as well as the viewport, because its layout can change while the
    // viewport keeps its size.
    content_->installEventFilter(this);

    // Comes last, since refresh() touches nearly every widget built above.
    host_.observeExportState(this, [this] { refresh(); });
    refresh();
}

// The view takes ownership of the host, which must not be null because it is dereferenced before
// the main constructor runs. Moving the pointer afterwards leaves the object where it is, so host_
// and the references held by the cells stay valid.
VideoExportView::VideoExportView(std::unique_ptr<VideoExportHost> host, VideoExportDesktop desktop,
                                 QWidget* parent)
    : VideoExportView(*host, std::move(desktop), parent)
{
    ownedHost_ = std::move(host);
}

VideoExportView::~VideoExportView()
{
    // The cards release their stills while the host is still there; what the
    // host tells of those releases finds the view closing.
    closing_ = true;
    // Members are destroyed only after this body. Left to the base class, the content would be
    // deleted after an owned host had gone, and the cards' destructors would call into a dead
    // object.
    delete takeWidget();
}

// Applies one change to a copy of the current settings and gives the whole value back, so the
// fields not being edited keep what the host holds. Does nothing while refresh() is filling the
// controls, so showing a value cannot write it.
void VideoExportView::edit(const std::function<void(VideoExportSettings&)>& change)
{
    if (refreshing_)
        return;
    VideoExportSettings settings = host_.exportSettings();
    change(settings);
    host_.setExportSettings(std::move(settings));
}

QString VideoExportView::startTitle(bool exporting, bool separateClips, std::size_t clips)
{
    // Exporting takes priority over the mode. Three separate clips give "Export 3 Clips"; the clip
    // count plays no part in the single-movie title.
    if (exporting)
        return QStringLiteral("Exporting…");
    return QStringLiteral("Export ") +
           (separateClips ? QString::number(clips) + QStringLiteral(" Clips") : QStringLiteral("Film Roll"));
}

// Gives the first reason why an export cannot start, or an empty string when it can. The order
// decides which one is named: a suffix of "a/b:c" gives "slash". refresh() looks only at whether
// the string is empty to enable the start button.
QString VideoExportView::disabledReason() const
{
    const auto& suffix = host_.exportSettings().suffix;
    if (host_.exporting())
        return QStringLiteral("exporting");
    if (host_.roll().empty())
        return QStringLiteral("empty roll");
    if (!host_.exportDirectory())
        return QStringLiteral("no folder");
    if (suffix.find('/') != std::string::npos)
        return QStringLiteral("slash");
    if (suffix.find(':') != std::string::npos)
        return QStringLiteral("colon");
    return {};
}

// Shows the exported files that still exist. If the file manager cannot select them, it opens the
// folder of the first one; if none is left, it opens the export folder or, when none is set, the
// folder of the first recorded file. With neither, nothing happens.
void VideoExportView::showExportedMovies()
{
    std::vector<std::filesystem::path> existing;
    for (const auto& file : host_.exportedURLs()) {
        std::error_code error;
        // The overload with an error code reports an unreachable path as not a file instead of
        // throwing, so one missing drive does not stop the rest from being shown.
        if (std::filesystem::is_regular_file(file, error))
            existing.push_back(file);
    }
    if (!existing.empty()) {
        // Either desktop function may be empty, and calling an empty std::function throws, so each
        // is tested first.
        if (desktop_.showItems && desktop_.showItems(existing))
            return;
        if (desktop_.openFolder)
            desktop_.openFolder(existing.front().parent_path());
        return;
    }
    std::optional<std::filesystem::path> folder = host_.exportDirectory();
    if (!folder && !host_.exportedURLs().empty())
        folder = host_.exportedURLs().front().parent_path();
    if (folder && desktop_.openFolder)
        desktop_.openFolder(*folder);
}

// Brings every widget in line with the host, then adjusts the grid. It runs on each notification,
// including those caused by this view's own edits, so values are compared before they are set.
void VideoExportView::refresh()
{
    // The cards going with the view or with a new grid release their stills,
    // and the host tells of it at once.
    if (closing_ || rebuilding_)
        return;
    // Held until the controls are filled: setters such as setChecked() emit signals, and edit()
    // drops what they would write.
    refreshing_ = true;
    const VideoExportSettings& settings = host_.exportSettings();
    const bool exporting = host_.exporting();
    const auto& roll = host_.roll();

    setEnabledIfChanged(settings_, !exporting);
    setComboIndex(format_, settings.codec == VideoExportCodec::h264 ? 0 : 1);
    setComboIndex(mode_, settings.separateClips ? 1 : 0);
    setComboIndex(resolution_,
                  std::max(0, indexOf(VideoExportSettings::resolutionOptions, settings.resolution)));
    // The second rate can be picked only when clips are exported separately. QComboBox uses a
    // QStandardItemModel by default, which is what allows a single entry to be disabled.
    if (auto* items = qobject_cast<QStandardItemModel*>(frameRate_->model()))
        if (QStandardItem* each = items->item(1))
            each->setEnabled(settings.separateClips);
    setComboIndex(frameRate_,
                  std::max(0, indexOf(VideoExportSettings::frameRateOptions, settings.frameRate)));
    setTextIfChanged(rateCaption_,
                     settings.separateClips && settings.frameRate == "Match each clip"
                         ? QStringLiteral("Each clip keeps its native frame rate.")
                         : QStringLiteral("Constant frame rate. Match first clip uses the first clip’s frame "
                                          "rate for every output."));
    const bool h264 = settings.codec == VideoExportCodec::h264;
    setVisibleIfChanged(h264_, h264);
    setVisibleIfChanged(proResCaption_, !h264);
    bitrate_->refresh();
    keyframes_->refresh();
    // Compared first, so that `toggled` is emitted only for a real change.
    if (audio_->isChecked() != settings.includeAudio)
        audio_->setChecked(settings.includeAudio);
    const QString suffix = QString::fromStdString(settings.suffix);
    // Typing comes back here through edit() and the host. Setting the same text again would move
    // the cursor to the end after each keystroke.
    if (suffix_->text() != suffix)
        suffix_->setText(suffix);
    destination_->setText(host_.exportDirectory() ? QString::fromStdString(host_.exportDirectory()->string())
                                                  : QStringLiteral("Choose an output folder"));

    start_->setText(startTitle(exporting, settings.separateClips, roll.size()));
    setEnabledIfChanged(start_, disabledReason().isEmpty());
    setVisibleIfChanged(cancel_, exporting);
    setVisibleIfChanged(progressBlock_, exporting || !host_.exportMessage().isEmpty());
    // Clamped before scaling, so a fraction slightly above 1 still gives 1000 and stays within the
    // bar's range.
    const int value = int(std::lround(std::clamp(host_.exportProgress(), 0.0, 1.0) * 1000));
    if (progress_->value() != value)
        progress_->setValue(value);
    setTextIfChanged(message_, host_.exportMessage());
    setVisibleIfChanged(showMovies_, !host_.exportedURLs().empty());

    double seconds = 0;
    for (const VideoClip& clip : roll)
        seconds += clip.seconds();
    setTextIfChanged(rollSummary_, QString::number(roll.size()) + QStringLiteral(" clips · ") +
                                       QString::fromStdString(FilmRollMath::label(seconds)));
    setVisibleIfChanged(emptyHint_, roll.empty());
    refreshing_ = false;

    // The cells are kept only if they match the roll clip by clip, in order. Swapping A and B
    // rebuilds the grid, while editing A does not, since its id stays the same.
    bool same = cells_.size() == roll.size();
    for (std::size_t i = 0; same && i < roll.size(); ++i)
        same = cells_[i]->id() == roll[i].id;
    if (!same)
        rebuildGrid();
    else
        for (VideoExportPreviewCell* cell : cells_)
            cell->updateGeometry();
    // Put off to the event loop, because the cells have no final positions until the layout has
    // run.
    QTimer::singleShot(0, this, &VideoExportView::updateCellsInView);
}

// Replaces all the cells with one per roll clip, in roll order. The new cells hold no cards;
// updateCellsInView() adds them once the positions are known.
void VideoExportView::rebuildGrid()
{
    rebuilding_ = true;
    // cells_ is emptied before the first deletion, so code reached from a card's destructor finds
    // no cell that is being destroyed. The layout drops the item of a deleted child widget by
    // itself, so grid_ needs no clearing.
    for (VideoExportPreviewCell* cell : std::exchange(cells_, {}))
        delete cell;
    // Turned off only after the last old cell is gone; the caller is itself a refresh(), so the
    // notifications skipped meanwhile need no second pass here.
    rebuilding_ = false;
    const auto& roll = host_.roll();
    for (std::size_t i = 0; i < roll.size(); ++i) {
        auto* cell = new VideoExportPreviewCell(host_, roll[i].id, gridHolder_);
        grid_->addWidget(cell);
        cells_.push_back(cell);
    }
}

// Gives each cell its card or takes it away, which limits the stills held to the clips on screen.
void VideoExportView::updateCellsInView()
{
    const QRect visible(QPoint(0, 0), viewport()->size());
    for (VideoExportPreviewCell* cell : cells_) {
        // Cell positions are mapped to the viewport, so the scroll offset is already included. In
        // a viewport 600 high, a cell whose top is at 590 counts as in view and one at 600 does
        // not.
        const QRect area(cell->mapTo(viewport(), QPoint(0, 0)), cell->size());
        // If the view itself is hidden when this runs, every cell counts as out of view and gives
        // up its card.
        cell->setInView(isVisible() && cell->isVisible() && area.intersects(visible));
    }
}

bool VideoExportView::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the events still go on to the base class and their usual handling. The check
    // is put off until the layout they announce is done, and several queued checks cost little, as
    // setInView() ignores repeats.
    if ((watched == viewport() || watched == content_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
         event->type() == QEvent::Show))
        QTimer::singleShot(0, this, &VideoExportView::updateCellsInView);
    return QScrollArea::eventFilter(watched, event);
}

} // namespace orvel
