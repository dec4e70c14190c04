#pragma once

#include <QObject>

class QSocketNotifier;

namespace orvel {

// Turns SIGTERM and SIGINT into a Qt signal delivered on the GUI thread, so a
// request to end the process goes through the same path as the Quit command.
// The handlers only write a byte into a pipe; the notifier reads it in the
// event loop. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace orvel
