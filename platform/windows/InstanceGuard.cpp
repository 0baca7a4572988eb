#include "platform/windows/InstanceGuard.h"

#include "platform/windows/Win32Calls.h"

InstanceGuard::InstanceGuard(const QString& name, QObject* parent) : QObject(parent), m_name(name)
{
}

bool InstanceGuard::acquire()
{
    m_runningCopy = win32::findTopLevelWindow(m_name.toStdWString());
    return !m_runningCopy;
}

void InstanceGuard::alertRunningCopy()
{
    if (m_runningCopy)
        win32::flashWindow(m_runningCopy, true);
}
