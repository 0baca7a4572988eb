#include "platform/windows/InstanceGuard.h"

#include "platform/windows/Logging.h"
#include "platform/windows/Win32Calls.h"

#include <QMetaObject>

namespace {

// How long a later copy looks for the window of a copy that holds the lock but is still
// starting, and how often.
constexpr int WindowWaitMs = 10000;
constexpr int WindowPollMs = 50;

std::wstring windowClass(const QString& name)
{
    return (name + QStringLiteral("InstanceWindow")).toStdWString();
}

void receive(void* context, unsigned message, std::uintptr_t /*wParam*/, std::intptr_t /*lParam*/)
{
    static_cast<InstanceGuard*>(context)->windowMessage(message);
}

} // namespace

InstanceGuard::InstanceGuard(const QString& name, QObject* parent)
    : QObject(parent), m_name(name), m_alertMessage(win32::registerWindowMessage(
                                         (name + QStringLiteral(".SecondStart")).toStdWString()))
{
}

InstanceGuard::~InstanceGuard()
{
    if (m_window)
        win32::destroyWindow(m_window);
    if (m_mutex)
        win32::closeHandle(m_mutex);
}

bool InstanceGuard::acquire()
{
    bool alreadyExists = false;
    m_mutex = win32::createMutex(
        (QStringLiteral("Local\\") + m_name + QStringLiteral(".Instance")).toStdWString(),
        &alreadyExists);
    if (!m_mutex) {
        // Without a lock a copy runs rather than none.
        qCWarning(windowsInstanceLog, "No single-instance lock: error %u", win32::lastError());
        return true;
    }
    if (alreadyExists) {
        win32::closeHandle(m_mutex);
        m_mutex = 0;
        return false;
    }
    m_window = win32::createMessageWindow(windowClass(m_name), receive, this);
    if (!m_window)
        qCWarning(windowsInstanceLog, "No window for later copies: error %u", win32::lastError());
    else
        win32::allowMessageFrom(m_window, m_alertMessage);
    return true;
}

void InstanceGuard::alertRunningCopy(const QString&)
{
    const std::wstring className = windowClass(m_name);
    for (int waited = 0; waited <= WindowWaitMs; waited += WindowPollMs) {
        void* window = win32::findWindowOfClass(className);
        if (window) {
            // This copy was just started by the person, so it may pass the foreground on.
            win32::allowSetForegroundWindow(win32::windowProcessId(window));
            if (!win32::postMessage(window, m_alertMessage, 0, 0))
                qCWarning(windowsInstanceLog, "Could not reach the running copy: error %u",
                          win32::lastError());
            return;
        }
        win32::sleep(WindowPollMs);
    }
    qCWarning(windowsInstanceLog, "The running copy has no window to alert");
}

void InstanceGuard::windowMessage(unsigned message)
{
    if (message != m_alertMessage)
        return;
    // Queued: the handler shows and raises the form, which is better done outside the window
    // procedure.
    QMetaObject::invokeMethod(
        this, [this] { emit alertRequested(QString()); }, Qt::QueuedConnection);
}
