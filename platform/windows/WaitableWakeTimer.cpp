/*
 * Turns three events into one OnTimeChange call: the expiry of a waitable timer, a resume from
 * sleep and a change of the clock. A notifier on the Qt event loop watches the timer's handle,
 * while the other two arrive at a hidden window and pass through receive to systemMessage. Setting
 * the timer arms the notifier; cancelling or an expiry disarms it.
 */
#include "platform/windows/WaitableWakeTimer.h"

#include "platform/windows/Logging.h"
#include "platform/windows/Win32Calls.h"

#include <QWinEventNotifier>
#include <utility>

namespace {

constexpr unsigned WM_TIMECHANGE = 0x001E;
constexpr unsigned WM_POWERBROADCAST = 0x0218;
constexpr std::uintptr_t PBT_APMRESUMESUSPEND = 0x0007;
constexpr std::uintptr_t PBT_APMRESUMEAUTOMATIC = 0x0012;

void receive(void* context, unsigned message, std::uintptr_t wParam, std::intptr_t /*lParam*/)
{
    static_cast<WaitableWakeTimer*>(context)->systemMessage(message, wParam);
}

} // namespace

WaitableWakeTimer::WaitableWakeTimer()
    : m_timer(win32::createWaitableTimer()),
      m_window(win32::createMessageWindow(L"ZumbetaWakeWindow", receive, this))
{
    if (!m_window)
        qCWarning(windowsPowerLog, "cannot hear of resume or clock changes: error %u",
                  win32::lastError());
    if (!m_timer) {
        reportOnce("CreateWaitableTimer failed");
        return;
    }
    // Exists whenever m_timer is not 0, so setting and cancelling need to test only the handle.
    m_expiry = std::make_unique<QWinEventNotifier>(reinterpret_cast<void*>(m_timer));
    m_expiry->setEnabled(false);
    QObject::connect(m_expiry.get(), &QWinEventNotifier::activated, m_expiry.get(), [this] {
        // The timer stays signalled until set again: it is heard once.
        m_expiry->setEnabled(false);
        timeChanged();
    });
}

WaitableWakeTimer::~WaitableWakeTimer()
{
    // The notifier goes first, as it must not wait on a closed handle.
    m_expiry.reset();
    // Closing the last handle cancels the timer.
    if (m_timer)
        win32::closeHandle(m_timer);
    if (m_window)
        win32::destroyWindow(m_window);
}

BOOL WaitableWakeTimer::SetWaitableTimer(const QDateTime& due)
{
    if (!m_timer)
        return FALSE;
    bool canResume = true;
    if (!win32::setWaitableTimer(m_timer, due.toMSecsSinceEpoch(), &canResume)) {
        reportOnce("SetWaitableTimer failed");
        return FALSE;
    }
    if (!canResume)
        reportOnce("the system cannot resume from sleep for a timer");
    // Armed even when the system cannot resume for the timer: the expiry is still heard if the
    // computer is awake, and FALSE tells the caller that it will not be woken.
    m_expiry->setEnabled(true);
    return canResume ? TRUE : FALSE;
}

BOOL WaitableWakeTimer::CancelWaitableTimer()
{
    if (!m_timer)
        return FALSE;
    m_expiry->setEnabled(false);
    return win32::cancelWaitableTimer(m_timer) ? TRUE : FALSE;
}

EXECUTION_STATE WaitableWakeTimer::SetThreadExecutionState(EXECUTION_STATE flags)
{
    return win32::setThreadExecutionState(flags);
}

void WaitableWakeTimer::systemMessage(unsigned message, std::uintptr_t wParam)
{
    // One wake can bring both events, the automatic one and then the one for a user's return, so
    // OnTimeChange may run twice.
    const bool resumed = message == WM_POWERBROADCAST &&
                         (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND);
    if (resumed || message == WM_TIMECHANGE)
        timeChanged();
}

void WaitableWakeTimer::timeChanged()
{
    if (OnTimeChange)
        OnTimeChange();
}

void WaitableWakeTimer::reportOnce(const char* problem)
{
    // One warning for the object's life, whichever problem comes first.
    if (std::exchange(m_reported, true))
        return;
    qCWarning(windowsPowerLog,
              "cannot wake the computer for the alarm: %s (error %u); the alarm goes off only if "
              "the computer is awake",
              problem, win32::lastError());
}
