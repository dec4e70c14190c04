#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvel {

// Lets the digit keys 0 to 5 rate while the anchor's window is active and no
// text is being edited: an application event filter, installed while the
// anchor is in a window. A key it takes goes to no other widget.
class PhotoRatingCommandHost : public QObject {
public:
    PhotoRatingCommandHost(QWidget* anchor, bool enabled, std::function<void(int)> setRating);
    ~PhotoRatingCommandHost() override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }
    void setRatingCallback(std::function<void(int)> setRating) { setRating_ = std::move(setRating); }

    // The rating a key press gives, or −1 when the key goes on: a single
    // character 0 to 5 with none of Shift, Ctrl, Alt and Meta (the keypad
    // flag does not count).
    static int ratingForKey(const QString& text, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> anchor_;
    bool enabled_;
    std::function<void(int)> setRating_;
};

} // namespace orvel
