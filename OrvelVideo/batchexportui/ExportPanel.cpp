/*
 * Builds the export sheet, where the user chooses settings and a folder, starts a run and follows
 * it. The form and the sheet work on one shared state: a control changes it through the form's
 * write, which redraws the form and then signals the sheet to redraw itself. Progress comes from
 * the host's batch model, whose change signals lead to the same sheet refresh, so widgets are set
 * from current state and not patched one by one. Edits stay in the sheet until a run is started
 * with them, and a fully successful run closes the sheet.
 */
#include "OrvelVideo/batchexportui/ExportPanel.h"

#include "OrvelVideo/batchexport/BatchExportModel.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FileReveal.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace fs = std::filesystem;

namespace orvel {

namespace {

// One width for the row labels, so that the controls beside them line up.
constexpr int labelWidth = 105;

// A string_view need not end in a zero byte, so its length is passed along.
QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), static_cast<int>(value.size()));
}

QLabel* rowLabel(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title, parent);
    label->setFixedWidth(labelWidth);
    return label;
}

// Lays the parts side by side; a null part stands for a stretch that takes the free space. The
// layout moves the parts into the holder, so hiding or disabling the holder does the same to the
// whole row. A negative spacing keeps the style's own.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> parts, int spacing = -1)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        layout->setSpacing(spacing);
    for (auto* part : parts) {
        if (part)
            layout->addWidget(part);
        else
            layout->addStretch(1);
    }
    return holder;
}

// A segmented picker: exclusive checkable buttons side by side.
QWidget* segments(QWidget* parent, QButtonGroup*& group, const QStringList& titles, int width,
                  const QString& accessibleName)
{
    auto* holder = new QWidget(parent);
    holder->setFixedWidth(width);
    holder->setAccessibleName(accessibleName);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Handed back through the reference parameter; the holder owns the group, so it lives as long
    // as the buttons do.
    group = new QButtonGroup(holder);
    group->setExclusive(true);
    // The chosen segment in the accent colour.
    holder->setStyleSheet(
        QString("QPushButton { background-color: %1; color: %2; border: 1px solid %3; padding: 3px 8px; }"
                "QPushButton:checked { background-color: %4; color: white; border-color: %4; }"
                "QPushButton:disabled { color: %5; }")
            .arg(EditorTheme::raised().name(), EditorTheme::primary().name(), EditorTheme::input().name(),
                 EditorTheme::accent().name(), EditorTheme::secondary().name()));
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(titles[i], holder);
        button->setCheckable(true);
        layout->addWidget(button, 1);
        // The id is the title's position. Handlers use it directly as an index into the array the
        // titles came from, so the two must keep the same order.
        group->addButton(button, i);
    }
    return holder;
}

QColor secondaryColour()
{
    return EditorTheme::secondary();
}

// The colour of a text while it is enabled; disabled, it greys as the
// theme's disabled texts do.
void setColour(QWidget* widget, const QColor& colour)
{
    // Starts from the widget's present palette, so its other roles and its disabled colours are
    // kept.
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::Text, colour);
    }
    widget->setPalette(palette);
}

void openFolderWithDesktop(const fs::path& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

} // namespace

// ---- The job rows: one line a job, painted by a delegate, so a long run
// scrolls smoothly.

class ExportJobListModel : public QAbstractListModel {
public:
    // Read directly by the delegate. Change it through set, or the view is not told that its rows
    // are different.
    std::vector<ExportJob> jobs;

    // A valid parent is a row, and rows in a flat list have no children.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(jobs.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(jobs.size()))
            return {};
        const auto& job = jobs[std::size_t(index.row())];
        if (role == Qt::DisplayRole)
            return QString::fromStdString(job.source.filename().string());
        // The status is painted by the delegate and is not part of the display text, so a screen
        // reader needs it added here.
        if (role == Qt::AccessibleTextRole)
            return QString::fromStdString(job.source.filename().string() + " " +
                                          std::string(rawValue(job.status)));
        return {};
    }
    // Called on each refresh of the sheet, often with nothing new. With the same number of jobs
    // the rows are updated in place, which spares the view a reset in the middle of a run; an
    // identical list sends no signal at all. A different count needs the full reset, as rows
    // appear or vanish.
    void set(std::vector<ExportJob> next)
    {
        if (next.size() == jobs.size()) {
            // Compared before the move below, which replaces the old list.
            const bool same = next == jobs;
            jobs = std::move(next);
            if (!same && !jobs.empty())
                emit dataChanged(index(0), index(int(jobs.size()) - 1));
            return;
        }
        beginResetModel();
        jobs = std::move(next);
        endResetModel();
    }
};

namespace {

// Paints a row straight from the model's job, as the status and message are not offered by data().
// The index must therefore be a current row of this same model, since the lookup has no range
// check.
class ExportJobDelegate : public QStyledItemDelegate {
public:
    explicit ExportJobDelegate(ExportJobListModel& model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const auto& job = model_.jobs[std::size_t(index.row())];
        // 24 is the 16-pixel line with 4 pixels above and below, as paint insets it; a job with a
        // message gets 20 more for the text beneath.
        return QSize(200, job.message.empty() ? 24 : 44);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& job = model_.jobs[std::size_t(index.row())];
        // The view uses one painter for all its rows, so pen, font and hints are put back at the
        // end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect box = option.rect.adjusted(0, 4, 0, -4);
        const QRectF symbol(box.left(), box.top() + 1, 16, 16);
        drawStatus(*painter, symbol, job.status);
        const int textLeft = box.left() + 16 + 9;
        auto word = std::string(rawValue(job.status));
        // Raises the first letter by its distance from 'a': 'c' is 2 past it and becomes 'C'. This
        // relies on the status words being non-empty and starting with a lower-case ASCII letter.
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
        painter->setFont(EditorTheme::font(10));
        const QString status = QString::fromStdString(word);
        // Measured with the font set just above; the status goes first because the file name gets
        // whatever width it leaves.
        const int statusWidth = painter->fontMetrics().horizontalAdvance(status);
        painter->setPen(secondaryColour());
        painter->drawText(QRect(box.right() - statusWidth, box.top(), statusWidth, 16),
                          Qt::AlignRight | Qt::AlignTop, status);
        // With box.left() 0, box.right() 299 and a status 50 wide, the text starts at 25 and has
        // 299 - 50 - 9 - 25 = 215 pixels. A longer name is cut with an ellipsis at its right.
        const int textWidth = box.right() - statusWidth - 9 - textLeft;
        painter->setFont(EditorTheme::font(11));
        painter->setPen(EditorTheme::primary());
        painter->drawText(
            QRect(textLeft, box.top(), textWidth, 16), Qt::AlignLeft | Qt::AlignTop,
            painter->fontMetrics().elidedText(QString::fromStdString(job.source.filename().string()),
                                              Qt::ElideRight, textWidth));
        if (!job.message.empty()) {
            painter->setFont(EditorTheme::font(10));
            painter->setPen(secondaryColour());
            painter->drawText(QRect(textLeft, box.top() + 19, textWidth, 26),
                              Qt::AlignLeft | Qt::TextWordWrap, QString::fromStdString(job.message));
        }
        painter->restore();
    }

    // circle, hourglass, check, warning triangle, minus: drawn here in the
    // status's colour.
    static void drawStatus(QPainter& painter, const QRectF& box, ExportJob::Status status)
    {
        // The 1.5 inset turns the 16-pixel box into a 13-pixel one, which leaves room for the
        // outline: half of the pen's width falls outside the shape.
        const QRectF r = box.adjusted(1.5, 1.5, -1.5, -1.5);
        // Waiting and cancelled jobs keep this muted colour; the other three states replace it.
        QColor colour = secondaryColour();
        if (status == ExportJob::Status::rendering)
            colour = QColor(0, 200, 230);
        else if (status == ExportJob::Status::completed)
            colour = QColor(52, 199, 89);
        else if (status == ExportJob::Status::failed)
            colour = QColor(255, 149, 0);
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(Qt::NoBrush);
        switch (status) {
        case ExportJob::Status::waiting:
            painter.drawEllipse(r);
            break;
        case ExportJob::Status::rendering: {
            // The order of the points matters: the outline passes through the centre twice, which
            // makes two triangles that meet at their tips.
            const QPolygonF glass{r.topLeft(),    r.topRight(),    r.center(),
                                  r.bottomLeft(), r.bottomRight(), r.center()};
            painter.drawPolygon(glass);
            break;
        }
        case ExportJob::Status::completed: {
            painter.setBrush(colour);
            painter.drawEllipse(r);
            // The tick is drawn in the background colour over the filled disc, so it looks cut
            // out. Its points are fractions of the box and follow its size.
            painter.setPen(QPen(EditorTheme::workspace(), 1.8));
            painter.drawPolyline(QPolygonF{{r.left() + r.width() * 0.27, r.top() + r.height() * 0.52},
                                           {r.left() + r.width() * 0.45, r.top() + r.height() * 0.7},
                                           {r.left() + r.width() * 0.75, r.top() + r.height() * 0.32}});
            break;
        }
        case ExportJob::Status::failed: {
            painter.setBrush(colour);
            painter.drawPolygon(QPolygonF{{r.center().x(), r.top()}, r.bottomRight(), r.bottomLeft()});
            painter.setPen(QPen(EditorTheme::workspace(), 1.6));
            // The exclamation mark: a stroke from 35% to 68% of the height, then a dot at 84%,
            // placed low because the triangle is widest there.
            painter.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.35),
                             QPointF(r.center().x(), r.top() + r.height() * 0.68));
            painter.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.84));
            break;
        }
        case ExportJob::Status::cancelled:
            painter.drawEllipse(r);
            painter.drawLine(QPointF(r.left() + r.width() * 0.28, r.center().y()),
                             QPointF(r.right() - r.width() * 0.28, r.center().y()));
            break;
        }
    }

private:
    ExportJobListModel& model_;
};

} // namespace

// ---- The settings form.

ExportSettingsForm::ExportSettingsForm(ExportPanelState& state, QWidget* parent)
    : QWidget(parent), state_(state)
{
    // Creates the widgets, then connects them, then fills them from the state. The refresh has to
    // stay last, since it touches nearly every widget made above it, and the state must already
    // hold its starting values.
    setFont(EditorTheme::font(12));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);

    QStringList formats;
    // Titles follow the order of allExportFormats, so a button's id is also the format's index.
    for (const auto format : allExportFormats)
        formats << text(rawValue(format));
    column->addWidget(row(
        this, {rowLabel("Format", this), segments(this, format_, formats, 280, "Export format"), nullptr}));

    // The slider and the field beside it edit the same value: the slider in whole steps, the field
    // with any number that can be typed.
    quality_ = new QSlider(Qt::Horizontal, this);
    quality_->setRange(1, 100);
    quality_->setSingleStep(1);
    quality_->setAccessibleName("JPEG quality");
    qualityField_ = new QLineEdit(this);
    qualityField_->setFixedWidth(50);
    qualityField_->setAccessibleName("JPEG quality");
    // Kept as a member, like the bit depth row below, because refresh shows one of the two
    // according to the format.
    qualityRow_ = row(this, {rowLabel("Quality", this), quality_, qualityField_});
    column->addWidget(qualityRow_);
    depthRow_ = row(this, {rowLabel("Bit Depth", this),
                           segments(this, depth_, {"8 bit", "16 bit"}, 180, "Output bit depth"), nullptr});
    column->addWidget(depthRow_);

    destinationName_ = new QLabel(this);
    destinationName_->setMinimumWidth(40);
    destinationName_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* choose = new QPushButton("Choose…", this);
    column->addWidget(row(this, {rowLabel("Destination", this), destinationName_, choose}, 9));

    suffix_ = new QLineEdit(this);
    suffix_->setPlaceholderText("Suffix");
    suffix_->setToolTip("Added before the file extension. Existing files receive a new numbered filename.");
    column->addWidget(row(this, {rowLabel("Filename Suffix", this), suffix_}));

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the WindowText colour, which is one of the roles setColour
    // changes.
    setColour(divider, EditorTheme::raised());
    column->addWidget(divider);

    auto* metadata = new QWidget(this);
    auto* metadataLines = new QVBoxLayout(metadata);
    metadataLines->setContentsMargins(0, 0, 0, 0);
    metadataLines->setSpacing(10);
    metadata_ = new QCheckBox("Preserve camera metadata", metadata);
    location_ = new QCheckBox("Preserve location information", metadata);
    processing_ = new QCheckBox("Include Orvel processing information", metadata);
    for (auto* box : {metadata_, location_, processing_})
        metadataLines->addWidget(box);
    column->addWidget(metadata);

    advanced_ = new QToolButton(this);
    advanced_->setText("Advanced");
    advanced_->setCheckable(true);
    advanced_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced_->setAutoRaise(true);
    column->addWidget(advanced_);
    // Holds everything below the Advanced button in one widget, so that refresh can fold it away
    // with a single call.
    advancedContent_ = new QWidget(this);
    auto* advancedLines = new QVBoxLayout(advancedContent_);
    advancedLines->setContentsMargins(0, 12, 0, 0);
    advancedLines->setSpacing(12);
    colorSpace_ = new QComboBox(advancedContent_);
    colorSpace_->setFixedWidth(245);
    colorSpace_->setAccessibleName("Output color space");
    // Filled in array order, so the combo box's index picks the same entry of
    // allExportColorSpaces.
    for (const auto space : allExportColorSpaces)
        colorSpace_->addItem(text(rawValue(space)));
    advancedLines->addWidget(
        row(advancedContent_, {rowLabel("Color Space", advancedContent_), colorSpace_, nullptr}));
    resize_ = new QCheckBox("Resize to a maximum long edge", advancedContent_);
    advancedLines->addWidget(resize_);
    longEdge_ = new QLineEdit(advancedContent_);
    longEdge_->setFixedWidth(80);
    longEdge_->setAccessibleName("Long edge");
    auto* px = new QLabel("px", advancedContent_);
    setColour(px, secondaryColour());
    upscale_ = new QCheckBox("Allow Upscaling", advancedContent_);
    longEdgeRow_ =
        row(advancedContent_, {rowLabel("Long Edge", advancedContent_), longEdge_, px, nullptr, upscale_});
    advancedLines->addWidget(longEdgeRow_);
    sharpen_ = new QSlider(Qt::Horizontal, advancedContent_);
    sharpen_->setRange(0, 40); // steps of 0.05 from 0 to 2
    sharpen_->setAccessibleName("Output sharpening");
    sharpenValue_ = new QLabel(advancedContent_);
    sharpenValue_->setFixedWidth(35);
    advancedLines->addWidget(
        row(advancedContent_, {rowLabel("Sharpening", advancedContent_), sharpen_, sharpenValue_}));
    column->addWidget(advancedContent_);

    // Every control writes on the user's action only.
    connect(format_, &QButtonGroup::idClicked, this, [this](int id) {
        write([&](ExportSettings& s) { s.format = allExportFormats[std::size_t(id)]; });
    });
    // Sent while the handle is dragged, and not when refresh sets the value.
    connect(quality_, &QSlider::sliderMoved, this,
            [this](int value) { write([&](ExportSettings& s) { s.jpegQuality = value; }); });
    // Covers moves without a drag, such as the arrow keys. Qt sends this signal before the
    // slider's value has taken the new position, so reading it at once would store the old one;
    // the queued call reads it after the event is done. If the form is destroyed first, the call
    // is dropped.
    connect(quality_, &QSlider::actionTriggered, this, [this](int) {
        QMetaObject::invokeMethod(
            this, [this] { write([&](ExportSettings& s) { s.jpegQuality = quality_->value(); }); },
            Qt::QueuedConnection);
    });
    connect(qualityField_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        bool ok = false;
        // Read in the user's locale, so a decimal comma works where that is the custom. Text that
        // is not a number, such as an emptied field, leaves the last good value in place; the
        // finite check is there because "inf" and "nan" also parse.
        const double value = QLocale().toDouble(typed, &ok);
        if (ok && std::isfinite(value))
            write([&](ExportSettings& s) { s.jpegQuality = value; });
    });
    connect(depth_, &QButtonGroup::idClicked, this,
            [this](int id) { write([&](ExportSettings& s) { s.bitDepth = id == 0 ? 8 : 16; }); });
    // The form does not choose the folder itself: it passes the request on, and the sheet opens
    // the chooser and stores the answer.
    connect(choose, &QPushButton::clicked, this, &ExportSettingsForm::chooseDestinationRequested);
    connect(suffix_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        write([&](ExportSettings& s) { s.suffix = typed.toStdString(); });
    });
    connect(metadata_, &QCheckBox::clicked, this,
            [this](bool on) { write([&](ExportSettings& s) { s.preserveMetadata = on; }); });
    connect(location_, &QCheckBox::clicked, this,
            [this](bool on) { write([&](ExportSettings& s) { s.preserveLocation = on; }); });
    connect(processing_, &QCheckBox::clicked, this,
            [this](bool on) { write([&](ExportSettings& s) { s.processingInfo = on; }); });
    // Opening the section changes what is shown and no export setting, so it refreshes the form
    // without sending edited.
    connect(advanced_, &QToolButton::clicked, this, [this](bool open) {
        state_.advanced = open;
        refresh();
    });
    // activated comes from the user's choice alone; currentIndexChanged would also answer the
    // setCurrentIndex in refresh.
    connect(colorSpace_, &QComboBox::activated, this, [this](int index) {
        write([&](ExportSettings& s) { s.colorSpace = allExportColorSpaces[std::size_t(index)]; });
    });
    connect(resize_, &QCheckBox::clicked, this,
            [this](bool on) { write([&](ExportSettings& s) { s.resize = on; }); });
    connect(longEdge_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        bool ok = false;
        // A whole number in the user's locale; anything else is ignored while typing goes on, and
        // the last valid length stays.
        const qlonglong value = QLocale().toLongLong(typed, &ok);
        if (ok)
            write([&](ExportSettings& s) { s.longEdge = value; });
    });
    connect(upscale_, &QCheckBox::clicked, this,
            [this](bool on) { write([&](ExportSettings& s) { s.allowUpscale = on; }); });
    // valueChanged catches drags, keys and wheel alike. Seven steps store 7 * 0.05 = 0.35.
    connect(sharpen_, &QSlider::valueChanged, this, [this](int steps) {
        if (sharpen_->signalsBlocked())
            return;
        write([&](ExportSettings& s) { s.sharpen = steps * 0.05; });
    });
    refresh();
}

// The one way in which the controls change the settings. The form is refreshed before edited goes
// out, so dependent rows are already right when the sheet reacts, and the sheet need not refresh
// the form again.
void ExportSettingsForm::write(const std::function<void(ExportSettings&)>& change)
{
    change(state_.settings);
    refresh();
    emit edited();
}

// Sets the widgets from the state. It may run while the user is typing or dragging, so the control
// in use is mostly left alone. It must not end up in write: most handlers listen to signals that a
// setter does not send, and the sliders are blocked for the rest.
void ExportSettingsForm::refresh()
{
    const auto& s = state_.settings;
    // Without this, showing a value could change it: a stored sharpening of 0.33 is shown at step
    // 7, and the slider's valueChanged would write back 0.35.
    const QSignalBlocker blockSharpen(sharpen_);
    const QSignalBlocker blockQuality(quality_);
    // In an exclusive group, unchecking the checked button has no effect, while checking another
    // releases it. So the order of the loop does not matter, and the same holds for the two bit
    // depth buttons.
    for (std::size_t i = 0; i < allExportFormats.size(); ++i)
        format_->button(int(i))->setChecked(allExportFormats[i] == s.format);
    const bool jpeg = s.format == ExportFormat::jpeg;
    qualityRow_->setVisible(jpeg);
    depthRow_->setVisible(!jpeg);
    // A handle being dragged is not moved under the pointer. Otherwise the clamp brings the value
    // into the slider's range: a typed 500 shows as 100 while the setting itself stays 500.
    if (!quality_->isSliderDown())
        quality_->setValue(static_cast<int>(std::lround(std::clamp(s.jpegQuality, 1.0, 100.0))));
    // Rewriting a field in use would disturb the text and its cursor. An empty field is filled
    // even with the focus, at the next refresh. The display drops decimals; the setting keeps
    // them.
    if (!qualityField_->hasFocus() || qualityField_->text().isEmpty())
        qualityField_->setText(QLocale().toString(s.jpegQuality, 'f', 0));
    depth_->button(0)->setChecked(s.bitDepth == 8);
    depth_->button(1)->setChecked(s.bitDepth != 8);

    if (state_.destination) {
        // A path that ends in a slash, such as "/", has an empty filename; the full path is shown
        // instead.
        const QString name = QString::fromStdString(state_.destination->filename().string());
        destinationName_->setText(destinationName_->fontMetrics().elidedText(
            name.isEmpty() ? QString::fromStdString(state_.destination->string()) : name, Qt::ElideMiddle,
            std::max(40, destinationName_->width())));
        destinationName_->setToolTip(QString::fromStdString(state_.destination->string()));
        setColour(destinationName_, EditorTheme::primary());
    } else {
        destinationName_->setText("Choose an output folder");
        destinationName_->setToolTip(QString());
        setColour(destinationName_, secondaryColour());
    }
    // Left alone while the user types in it, so that the cursor stays where it is.
    if (!suffix_->hasFocus())
        suffix_->setText(QString::fromStdString(s.suffix));
    metadata_->setChecked(s.preserveMetadata);
    location_->setChecked(s.preserveLocation);
    // Location can be kept only along with the metadata. Turning metadata off greys this box but
    // leaves its setting as it was, so it comes back with the same tick.
    location_->setEnabled(s.preserveMetadata);
    processing_->setChecked(s.processingInfo);
    advanced_->setChecked(state_.advanced);
    advanced_->setArrowType(state_.advanced ? Qt::DownArrow : Qt::RightArrow);
    advancedContent_->setVisible(state_.advanced);
    for (std::size_t i = 0; i < allExportColorSpaces.size(); ++i)
        if (allExportColorSpaces[i] == s.colorSpace)
            colorSpace_->setCurrentIndex(int(i));
    resize_->setChecked(s.resize);
    longEdgeRow_->setVisible(s.resize);
    if (!longEdge_->hasFocus())
        longEdge_->setText(QString::number(s.longEdge));
    upscale_->setChecked(s.allowUpscale);
    // Rounded to the nearest step, because a division such as 0.35 / 0.05 may come out just under
    // 7 and would be cut to 6.
    sharpen_->setValue(static_cast<int>(std::lround(std::clamp(s.sharpen, 0.0, 2.0) / 0.05)));
    sharpenValue_->setText(QLocale().toString(s.sharpen, 'f', 2));
}

// ---- The sheet.

QString ExportPanel::countLine(std::size_t inputs, const std::string& description)
{
    // Gives "1 photograph · " or "0 photographs · " followed by the description.
    return QString::number(qulonglong(inputs)) + (inputs == 1 ? " photograph" : " photographs") + " · " +
           QString::fromStdString(description);
}

// Sets up the sheet around the host's batch, which may already be running or hold an earlier
// result; the last refresh shows whichever it is. A desktop function that was left empty gets the
// default below, so the later calls need no check.
ExportPanel::ExportPanel(ExportPanelHost& host, ExportPanelDesktop desktop, QWidget* parent)
    : QDialog(parent), host_(host), desktop_(std::move(desktop)),
      jobModel_(std::make_unique<ExportJobListModel>())
{
    if (!desktop_.openFolder)
        desktop_.openFolder = &openFolderWithDesktop;
    if (!desktop_.revealFile)
        desktop_.revealFile = &revealInFileManager;
    if (!desktop_.chooseFolder)
        desktop_.chooseFolder = [this](const std::optional<fs::path>& start,
                                       std::function<void(std::optional<fs::path>)> done) {
            // Opened without blocking: done is called later from finished, which comes after a
            // choice and after a cancel alike, with none for the cancel. The dialog deletes itself
            // once closed.
            auto* dialog = new QFileDialog(this);
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
            dialog->setLabelText(QFileDialog::Accept, "Choose Export Folder");
            if (start)
                dialog->setDirectory(QString::fromStdString(start->string()));
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
                const auto files = dialog->selectedFiles();
                done(result == QDialog::Accepted && !files.isEmpty()
                         ? std::optional<fs::path>(files.front().toStdString())
                         : std::nullopt);
            });
            dialog->open();
        };

    // Copied before the form is built, as the form reads the state in its constructor.
    state_.settings = host_.exportSettings();
    state_.destination = host_.exportDestination();

    setWindowTitle("Export Photographs");
    setWindowModality(Qt::WindowModal);
    setFixedSize(650, 780);
    setPalette(EditorTheme::palette());
    setAutoFillBackground(true);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(22, 22, 22, 22);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* title = new QLabel("Export Photographs", header);
    title->setFont(EditorTheme::font(21, QFont::Medium));
    count_ = new QLabel(header);
    count_->setFont(EditorTheme::font(12));
    setColour(count_, secondaryColour());
    titles->addWidget(title);
    titles->addWidget(count_);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    auto* indicator = new QProgressBar(header);
    // An empty range makes Qt show a moving busy bar in place of a percentage.
    indicator->setRange(0, 0);
    indicator->setFixedSize(60, 8);
    indicator->setTextVisible(false);
    busy_ = indicator;
    headerRow->addWidget(busy_, 0, Qt::AlignTop);
    stack->addWidget(header);

    auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        setColour(line, EditorTheme::raised());
        return line;
    };
    stack->addWidget(divider());

    auto* scroll = new QScrollArea(this);
    // The content takes the width of the view and needs no sideways scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(22, 22, 22, 22);
    contentColumn->setSpacing(18);
    // Receives the sheet's own state, not a copy: after the sheet changes the destination there,
    // it has only to refresh the form.
    form_ = new ExportSettingsForm(state_, content);
    contentColumn->addWidget(form_);

    inputs_ = new QWidget(content);
    // Left empty here; refresh fills it with the photographs' names and rebuilds it on each call.
    inputLines_ = new QVBoxLayout(inputs_);
    inputLines_->setContentsMargins(0, 0, 0, 0);
    inputLines_->setSpacing(7);
    contentColumn->addWidget(inputs_);

    jobs_ = new QWidget(content);
    auto* jobColumn = new QVBoxLayout(jobs_);
    jobColumn->setContentsMargins(0, 0, 0, 0);
    jobColumn->setSpacing(10);
    jobsTitle_ = new QLabel(jobs_);
    jobsTitle_->setFont(EditorTheme::font(12, QFont::Medium));
    jobColumn->addWidget(jobsTitle_);
    summary_ = new QLabel(jobs_);
    summary_->setFont(EditorTheme::font(12, QFont::Medium));
    summary_->setWordWrap(true);
    finished_ = new QLabel(jobs_);
    finished_->setFont(EditorTheme::font(11));
    auto* summaryRow = new QHBoxLayout;
    summaryRow->addWidget(summary_, 1);
    summaryRow->addWidget(finished_);
    jobColumn->addLayout(summaryRow);
    progress_ = new QProgressBar(jobs_);
    // Progress is shown in thousandths, finer than whole percents for a long run.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setAccessibleName("Export progress");
    jobColumn->addWidget(progress_);
    jobList_ = new QListView(jobs_);
    jobList_->setModel(jobModel_.get());
    jobList_->setItemDelegate(new ExportJobDelegate(*jobModel_, jobList_));
    // Rows with a message are taller than the others, so the view has to ask for the size of each
    // one.
    jobList_->setUniformItemSizes(false);
    jobList_->setSpacing(4);
    jobList_->setFrameShape(QFrame::NoFrame);
    jobList_->setMinimumHeight(240);
    jobList_->setSelectionMode(QAbstractItemView::NoSelection);
    jobColumn->addWidget(jobList_);
    contentColumn->addWidget(jobs_);

    error_label_ = new QLabel(content);
    error_label_->setWordWrap(true);
    error_label_->setFont(EditorTheme::font(12));
    error_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setColour(error_label_, QColor(255, 69, 58));
    contentColumn->addWidget(error_label_);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    stack->addWidget(scroll, 1);
    stack->addWidget(divider());

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 18, 18, 18);
    footerRow->setSpacing(10);
    showFolder_ = new QPushButton("Show in File Manager", footer);
    showReport_ = new QPushButton("Export Report", footer);
    close_ = new QPushButton("Close", footer);
    cancel_ = new QPushButton("Cancel After Current", footer);
    export_ = new QPushButton("Export", footer);
    export_->setDefault(true);
    // The prominent button: filled with the accent colour.
    export_->setStyleSheet(
        QString("QPushButton { background-color: %1; color: white; border: none; border-radius: 5px; "
                "padding: 4px 14px; }"
                "QPushButton:disabled { background-color: %2; color: %3; }")
            .arg(EditorTheme::accent().name(), EditorTheme::raised().name(), EditorTheme::secondary().name()));
    footerRow->addWidget(showFolder_);
    footerRow->addWidget(showReport_);
    footerRow->addStretch(1);
    footerRow->addWidget(close_);
    footerRow->addWidget(cancel_);
    footerRow->addWidget(export_);
    stack->addWidget(footer);

    auto& batch = host_.batch();
    // The handler looks up the folder at the time of the click, as a later run may have another
    // one. The report button below does the same.
    connect(showFolder_, &QPushButton::clicked, this, [this] {
        if (const auto& folder = host_.batch().destination())
            desktop_.openFolder(*folder);
    });
    connect(showReport_, &QPushButton::clicked, this, [this] {
        if (const auto& report = host_.batch().reportURL())
            desktop_.revealFile(*report);
    });
    connect(close_, &QPushButton::clicked, this, &ExportPanel::reject);
    connect(cancel_, &QPushButton::clicked, this, [this] { host_.batch().cancel(); });
    connect(export_, &QPushButton::clicked, this, &ExportPanel::start);
    connect(form_, &ExportSettingsForm::chooseDestinationRequested, this, &ExportPanel::chooseDestination);
    connect(form_, &ExportSettingsForm::edited, this, &ExportPanel::refresh);
    // These signals share one type, so a single loop can connect them; one with other arguments
    // would need its own connect.
    for (auto signal : {&BatchExportModel::jobsChanged, &BatchExportModel::cancelRequestedChanged,
                        &BatchExportModel::destinationChanged, &BatchExportModel::reportURLChanged,
                        &BatchExportModel::summaryChanged})
        connect(&batch, signal, this, &ExportPanel::refresh);
    // The automatic close is considered on this signal alone. The counts and the report must
    // therefore be in place when the running state changes, or a finished run leaves the sheet
    // open.
    connect(&batch, &BatchExportModel::isRunningChanged, this, [this] {
        refresh();
        closeAfterRunIfDone();
    });
    refresh();
}

ExportPanel::~ExportPanel() = default;

// Reached from the Close button and, through QDialog, from Escape and the window's own close. The
// host is told before the dialog hides. The run is not cancelled here, so a hidden sheet leaves it
// going.
void ExportPanel::reject()
{
    host_.closeExportPanel();
    QDialog::reject();
}

// Closes the sheet when there is nothing left to tell: the run is over, was not cancelled, had
// jobs, completed them all and has a report. With 4 of 5 jobs completed it stays open, so that the
// failure can be read.
void ExportPanel::closeAfterRunIfDone()
{
    const auto& batch = host_.batch();
    if (batch.isRunning() || batch.cancelRequested() || batch.jobs().empty())
        return;
    if (batch.completedCount() != std::int64_t(batch.jobs().size()) || !batch.reportURL())
        return;
    // accept does not pass through reject, so the host has to be told here as well.
    host_.closeExportPanel();
    QDialog::accept();
}

// Does nothing without a folder or during a run. An exception from the host is kept as the sheet's
// error text and stays visible until a later start succeeds.
void ExportPanel::start()
{
    if (!state_.destination || host_.batch().isRunning())
        return;
    try {
        host_.startExport(state_.settings, *state_.destination);
        // Reached when startExport has not thrown; this clears the message of an earlier attempt.
        error_.reset();
    } catch (const std::exception& failure) {
        error_ = failure.what();
    }
    refresh();
}

// Asks for a folder and returns at once; the answer arrives in the callback. choosing_ keeps a
// second chooser from opening and is cleared in the callback alone, so a chooseFolder function has
// to call it on a cancel too, or the button stops responding.
void ExportPanel::chooseDestination()
{
    if (choosing_)
        return;
    choosing_ = true;
    // Starts from the present destination, or from the library's folder when there is none.
    const auto start = state_.destination ? state_.destination : host_.libraryFolder();
    // The sheet may be destroyed before the answer comes; the QPointer then turns null and the
    // answer is dropped.
    QPointer<ExportPanel> self(this);
    desktop_.chooseFolder(start, [self](std::optional<fs::path> chosen) {
        if (!self)
            return;
        self->choosing_ = false;
        // A cancelled chooser leaves the earlier destination as it was.
        if (chosen)
            self->state_.destination = *chosen;
        // The form shows the folder's name and the sheet decides whether Export is enabled, so
        // both are redrawn.
        self->form_->refresh();
        self->refresh();
    });
}

// Redraws all of the sheet outside the form from the host, the batch and the state. It can be
// called at any time and as often as wanted, because nothing in it depends on the previous call.
void ExportPanel::refresh()
{
    const auto& batch = host_.batch();
    const auto inputs = host_.exportInputs();
    const bool running = batch.isRunning();
    count_->setText(countLine(inputs.size(), host_.exportRecipeDescription()));
    busy_->setVisible(running);
    // The settings cannot be edited during a run; the state they change is read again at the next
    // start.
    form_->setEnabled(!running);

    inputs_->setVisible(!running);
    // takeAt hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted. Otherwise old labels would stay behind under the new ones.
    while (auto* item = inputLines_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* heading = new QLabel("Photographs", inputs_);
    heading->setFont(EditorTheme::font(12, QFont::Medium));
    inputLines_->addWidget(heading);
    // Names at most the first six photographs; the line after them counts the rest, so 7 inputs
    // give "and 1 more" and 10 give "and 4 more".
    for (std::size_t i = 0; i < std::min<std::size_t>(6, inputs.size()); ++i) {
        auto* line = new QLabel(QString::fromStdString(inputs[i].filename().string()), inputs_);
        line->setFont(EditorTheme::font(11));
        setColour(line, secondaryColour());
        inputLines_->addWidget(line);
    }
    if (inputs.size() >= 7) {
        auto* more = new QLabel("and " + QString::number(qulonglong(inputs.size() - 6)) + " more", inputs_);
        more->setFont(EditorTheme::font(11));
        setColour(more, secondaryColour());
        inputLines_->addWidget(more);
    }

    // Jobs remain after a run, so its result stays on show, and the button then reads "Export
    // Again".
    const bool hasJobs = !batch.jobs().empty();
    jobs_->setVisible(hasJobs);
    jobsTitle_->setText(running ? "Export Progress" : "Last Export Result");
    summary_->setText(QString::fromStdString(batch.summary()));
    finished_->setText(QString::number(batch.processedCount()) + " / " +
                       QString::number(qulonglong(batch.jobs().size())));
    // A progress of 0.25 puts the bar at 250 of its 1000 steps.
    progress_->setValue(static_cast<int>(std::lround(batch.processedProgress() * 1000)));
    jobModel_->set(batch.jobs());

    error_label_->setVisible(error_.has_value());
    error_label_->setText(error_ ? QString::fromStdString(*error_) : QString());

    // A folder set in the batch is not enough: the button also waits for jobs, as the report
    // button does.
    showFolder_->setVisible(batch.destination().has_value() && hasJobs);
    showReport_->setVisible(batch.reportURL().has_value() && hasJobs);
    // During a run the button says "Hide", because closing the sheet lets the run go on.
    close_->setText(running ? "Hide" : "Close");
    cancel_->setVisible(running);
    cancel_->setText(batch.cancelRequested() ? "Stopping after current…" : "Cancel After Current");
    // One request is enough; the button stays disabled while the batch reports it as pending.
    cancel_->setEnabled(!batch.cancelRequested());
    export_->setVisible(!running);
    export_->setText(hasJobs ? "Export Again" : "Export");
    // Needs a folder and at least one photograph; start checks the folder again but not the
    // inputs.
    export_->setEnabled(state_.destination.has_value() && !inputs.empty());
    export_->setDefault(!running);
}

} // namespace orvel
