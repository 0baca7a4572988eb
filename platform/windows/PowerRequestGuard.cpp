/*
 * Holds at most one system power request and replaces it when the reason changes. The replacement
 * is created and set before the old one is released, so a failed attempt leaves the earlier
 * request in force.
 */
#include "platform/windows/PowerRequestGuard.h"

#include "platform/windows/Logging.h"
#include "platform/windows/Win32Calls.h"

#include <utility>

PowerRequestGuard::~PowerRequestGuard()
{
    PowerClearRequest();
}

BOOL PowerRequestGuard::PowerSetRequest(const QString& reason)
{
    if (reason.isEmpty())
        return FALSE;
    if (m_held && reason == m_reason)
        return TRUE;
    std::uintptr_t request = 0;
    if (!win32::powerCreateRequest(reason.toStdWString(), &request)) {
        reportOnce("PowerCreateRequest");
        return FALSE;
    }
    if (!win32::powerSetSystemRequired(request)) {
        // Reported before the handle is closed, as closing it could change the last error.
        reportOnce("PowerSetRequest");
        win32::closeHandle(request);
        return FALSE;
    }
    // The new request holds before the old one goes, so the computer stays awake in between.
    PowerClearRequest();
    m_request = request;
    m_held = true;
    m_reason = reason;
    return TRUE;
}

BOOL PowerRequestGuard::PowerClearRequest()
{
    // Nothing held counts as success, so the destructor and PowerSetRequest() can call this
    // without checking.
    if (!m_held)
        return TRUE;
    const bool cleared = win32::powerClearSystemRequired(m_request);
    if (!cleared)
        reportOnce("PowerClearRequest");
    // Closing the handle ends the request even when clearing it failed.
    win32::closeHandle(m_request);
    m_held = false;
    m_reason.clear();
    return cleared ? TRUE : FALSE;
}

void PowerRequestGuard::reportOnce(const char* call)
{
    // One flag serves all the calls, so only the first failure in the object's life is logged.
    if (std::exchange(m_reported, true))
        return;
    qCWarning(windowsPowerLog, "%s failed: error %u; the computer may sleep before the alarm", call,
              win32::lastError());
}
