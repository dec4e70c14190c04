/*
 * Lays out five star buttons that read one file's rating from the library and write it back on a
 * click. The rating is not stored here: painting, tooltips and accessible texts ask the library
 * each time. Changes come back through the library's ratingsChanged signal, which runs refresh().
 */
#include "OrvelVideo/editorkit/PhotoRatingStars.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/library/LibraryModel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace orvel {

namespace {

// One star: "star.fill" in a light grey when filled, "star" in a darker one
// when not; no bezel.
class StarButton final : public QAbstractButton {
public:
    StarButton(PhotoRatingStars& owner, int value) : QAbstractButton(&owner), owner_(owner), value_(value)
    {
        setFixedSize(PhotoRatingStars::starWidth, PhotoRatingStars::starHeight);
        // Without focus of its own, a clicked star leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setAccessibleName(PhotoRatingStars::starLabel(value));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With a rating of 3, stars 1 to 3 are filled; with 0, none is.
        const bool filled = value_ <= owner_.rating();
        const int level = filled ? 219 : 148; // white 0.86 and 0.58
        EditorTheme::drawSymbol(painter, rect(),
                                filled ? QStringLiteral("star.fill") : QStringLiteral("star"),
                                QColor(level, level, level), 10);
    }

private:
    // The owner is also the parent and deletes its buttons, so the reference holds for the
    // button's lifetime.
    PhotoRatingStars& owner_;
    int value_;
};

} // namespace

PhotoRatingStars::PhotoRatingStars(LibraryModel& library, std::filesystem::path url, QWidget* parent)
    : QWidget(parent), library_(library), url_(std::move(url))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (int s = 1; s <= 5; ++s) {
        auto* button = new StarButton(*this, s);
        stars_[static_cast<std::size_t>(s - 1)] = button;
        row->addWidget(button, 0, Qt::AlignVCenter);
        connect(button, &QAbstractButton::clicked, this, [this, s] {
            // Rating and url_ are read at click time, so a click after setURL() acts on the new
            // file. With a rating of 3, star 3 writes 0 and star 4 writes 4.
            const std::int64_t current = rating();
            library_.setRating(s == current ? 0 : s, {url_});
        });
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The click handler redraws nothing itself; the new rating appears when this signal arrives.
    connect(&library_, &LibraryModel::ratingsChanged, this, &PhotoRatingStars::refresh);
    // Must follow the loop, since refresh() dereferences all five buttons.
    refresh();
}

void PhotoRatingStars::setURL(std::filesystem::path url)
{
    url_ = std::move(url);
    refresh();
}

std::int64_t PhotoRatingStars::rating() const
{
    return library_.rating(url_);
}

QString PhotoRatingStars::starValue(int s) const
{
    // A rating of 0 matches no star, so every description is then empty.
    return s == rating() ? QStringLiteral("Selected") : QString();
}

QString PhotoRatingStars::starLabel(int s)
{
    return QStringLiteral("Rate photograph %1 %2")
        .arg(s)
        .arg(s == 1 ? QStringLiteral("star") : QStringLiteral("stars"));
}

QString PhotoRatingStars::helpText(std::int64_t rating)
{
    return QStringLiteral("Rating: %1 of 5 stars. Press 1–5 to rate, or 0 to clear.").arg(rating);
}

QSize PhotoRatingStars::sizeHint() const
{
    // Five stars and the four gaps between them: 5 × 17 + 4 × 1 = 89 wide, 24 high.
    return {5 * starWidth + 4 * spacing, starHeight};
}

void PhotoRatingStars::refresh()
{
    setToolTip(helpText(rating()));
    for (int s = 1; s <= 5; ++s)
        star(s)->setAccessibleDescription(starValue(s));
    update();
    for (auto* button : stars_)
        button->update();
}

} // namespace orvel
