/*
 * Drives modal dialogs from tests. OnDialog polls the top-level widgets every 5 ms from a timer
 * owned by the application, which keeps firing while a dialog's exec() runs its own loop, and
 * hands the first matching visible one to the action. TypeInto and ClickButton are the usual
 * actions; each fails the test and returns when the named child is missing.
 */
#include "DialogDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace kvtest
{

void OnDialog(const QString& objectName, std::function<void(QWidget*)> act, int timeoutMs)
{
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    // Only a dialog inside its own event loop (deeper than the caller's) is driven: one
    // closed before exec() waits would never return.
    const int loopLevel = QThread::currentThread()->loopLevel();
    // Each tick either finds the dialog or checks the deadline, and both ways stop the timer and
    // free the clock once.
    QObject::connect(timer, &QTimer::timeout, [=] {
        const bool inItsLoop = QThread::currentThread()->loopLevel() > loopLevel;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (inItsLoop && w->objectName() == objectName && w->isVisible()) {
                // Stopped before act runs, so any event loop that act enters cannot fire this tick
                // again and repeat the action.
                timer->stop();
                timer->deleteLater();
                delete clock;
                act(w);
                return;
            }
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            ADD_FAILURE() << "No dialog " << qPrintable(objectName) << " appeared";
            // Closing the active modal widget ends its exec(), so the test can go on to report the
            // failure.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    timer->start(5);
}

void TypeInto(QWidget* dialog, const char* edit, const QString& text)
{
    auto* e = dialog->findChild<QLineEdit*>(edit);
    ASSERT_TRUE(e) << edit;
    e->setText(text);
}

void ClickButton(QWidget* dialog, const char* button)
{
    auto* b = dialog->findChild<QAbstractButton*>(button);
    ASSERT_TRUE(b) << button;
    b->click();
}

} // namespace kvtest
