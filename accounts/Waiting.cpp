#include "Waiting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <exception>
#include <memory>

namespace
{
// Holds the dialog's closing back while the work runs: it would end the dialog's call
// while the work still uses what the call owns.
class TCloseHold : public QObject
{
public:
    explicit TCloseHold(QWidget* dialog) : QObject(dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};
} // namespace

void WaitFor(QWidget* dialog, const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            // Not handled here: carried to the dialog's thread and raised again there
            // (below), where the caller logs it and tells the operator.
            failure = std::current_exception();
        }
    }));
    thread->setObjectName("kv-password");
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);

    const bool wasEnabled = dialog && dialog->isEnabled();
    std::unique_ptr<TCloseHold> hold(dialog ? new TCloseHold(dialog) : nullptr);
    if (dialog)
        dialog->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    thread->start();
    // The timers, the sockets and painting go on; input to the disabled dialog is dropped
    // (the console's window is behind the modal dialog). An application that quits
    // meanwhile ends this loop early; the work is waited for all the same.
    loop.exec();
    thread->wait();
    QApplication::restoreOverrideCursor();
    hold.reset();
    if (dialog)
        dialog->setEnabled(wasEnabled);
    if (failure)
        std::rethrow_exception(failure);
}
