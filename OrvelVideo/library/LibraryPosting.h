#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace orvel {

// Runs `call(*owner)` on the GUI thread while `owner` lives; dropped
// otherwise. Safe to call from any thread.
template <class Owner, class Call>
void postWhileAlive(const QPointer<Owner>& owner, Call call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner, call = std::move(call)]() mutable {
            if (owner)
                call(*owner);
        },
        Qt::QueuedConnection);
}

} // namespace orvel
