#pragma once

#include "OrvelVideo/editorkit/ControlBinding.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/ParameterEditGestureHost.h"
#include "tests/support/window/WindowTest.h"

#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace orvel::test {

// A bound value that counts what the control writes.
template <typename T> struct Watched {
    T value{};
    std::vector<T> writes;

    ControlBinding<T> binding(bool enabled = true)
    {
        return {[this] { return value; },
                [this](const T& written) {
                    writes.push_back(written);
                    value = written;
                },
                enabled};
    }
};

// A window in the workspace colour that is also the drag host of the
// sliders inside it, recording what they report.
class HostWindow : public QWidget, public ParameterEditGestureHost {
public:
    HostWindow()
    {
        setPalette(EditorTheme::palette());
        setAutoFillBackground(true);
        column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(14);
    }
    void parameterEditing(bool editing) override { reports.push_back(editing); }

    QVBoxLayout* column = nullptr;
    std::vector<bool> reports;
};

// Sets the default QLocale for one test and puts back the previous one.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

class ControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EditorTheme::registerFonts(); }
};

} // namespace orvel::test
