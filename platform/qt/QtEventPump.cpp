/*
 * Handles events in one pass, with a local one-shot timer as the event that ends the sleep when
 * nothing else arrives.
 */
#include "platform/qt/QtEventPump.h"

#include <QCoreApplication>
#include <QTimer>

void QtEventPump::processMessages(DWORD maxWaitMs)
{
    if (maxWaitMs == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(static_cast<int>(maxWaitMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
