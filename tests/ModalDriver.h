#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// Reaches a modal window from inside its modal loop, as the drivers of the dialogs need.
namespace modaldriver {

// Runs act on the first modal widget of type Widget as soon as it is active. Whatever act leaves
// open is closed (a dialog is rejected), so a failed check inside act never leaves a modal loop
// running. The flag it returns turns true once act has run.
template <class Widget>
std::shared_ptr<bool> whenModal(std::function<void(Widget&)> act, const char* what)
{
    auto ran = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(10000);
    poll->setInterval(5);
    QObject::connect(
        poll, &QTimer::timeout, poll, [poll, deadline, ran, what, act = std::move(act)] {
            auto* widget = qobject_cast<Widget*>(QApplication::activeModalWidget());
            if (widget == nullptr && !deadline.hasExpired())
                return;
            poll->stop();
            poll->deleteLater();
            if (widget == nullptr) {
                QTest::qFail(what, __FILE__, __LINE__);
                return;
            }
            *ran = true;
            act(*widget);
            if (widget->isVisible())
                widget->close();
        });
    poll->start();
    return ran;
}

} // namespace modaldriver
