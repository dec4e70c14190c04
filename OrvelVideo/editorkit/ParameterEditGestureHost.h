#pragma once

#include <memory>

class QWidget;

namespace orvel {

// A widget that gathers the values of one slider drag into one edit: the
// sliders inside it find the nearest host among their parents and report
// when a drag begins (true) and ends (false). Each begin is followed by
// exactly one end.
//
// A host is a QWidget that derives from this interface after QWidget, so that
// this part goes before the widget deletes its children. A drag still open
// when its host goes is not reported any more; a host that must close its
// edit then asks openParameterEdits() in its own destructor.
class ParameterEditGestureHost {
public:
    ParameterEditGestureHost();
    ParameterEditGestureHost(const ParameterEditGestureHost&) = delete;
    ParameterEditGestureHost& operator=(const ParameterEditGestureHost&) = delete;
    virtual ~ParameterEditGestureHost();

    virtual void parameterEditing(bool editing) = 0;

    // Drags begun and not ended yet.
    int openParameterEdits() const { return open_; }

    // The nearest host among the parents of `widget`, or null.
    static ParameterEditGestureHost* find(const QWidget* widget);

    // One drag's report: begun when made, ended once by end() or when it goes.
    class Gesture {
    public:
        explicit Gesture(ParameterEditGestureHost& host);
        Gesture(const Gesture&) = delete;
        Gesture& operator=(const Gesture&) = delete;
        ~Gesture() { end(); }
        void end();

    private:
        std::shared_ptr<ParameterEditGestureHost*> host_;
    };

private:
    std::shared_ptr<ParameterEditGestureHost*> self_;
    int open_ = 0;
};

} // namespace orvel
