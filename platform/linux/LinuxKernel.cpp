#include "platform/linux/LinuxKernel.h"

#include <QThread>
#include <cstdio>
#include <ctime>
#include <sys/utsname.h>

LinuxKernel::LinuxKernel() = default;

DWORD LinuxKernel::GetTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000U;
    return static_cast<DWORD>(milliseconds);
}

void LinuxKernel::Sleep(DWORD milliseconds)
{
    QThread::msleep(milliseconds);
}

BOOL LinuxKernel::GetVersionEx(OSVERSIONINFO* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO))
        return FALSE;
    utsname system{};
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    if (uname(&system) == 0)
        std::sscanf(system.release, "%u.%u.%u", &major, &minor, &build);
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = '\0';
    return TRUE;
}

// Only the sound card needs readying; the PC speaker sounds at once.
void LinuxKernel::PrepareBeep()
{
    m_soundCard.prepare();
}

BOOL LinuxKernel::Beep(DWORD frequency, DWORD duration)
{
    if (!m_pcSpeaker.play(frequency, duration))
        m_soundCard.play(frequency, duration);
    return TRUE;
}
