/*
 * Answers Windows-style system calls with Linux ones: the clock, sleeping, the kernel's version
 * and Beep. A beep is tried on the PC speaker first and goes to the sound card only when that
 * returns false.
 */
#include "platform/linux/LinuxKernel.h"

#include <QThread>
#include <charconv>
#include <cstring>
#include <ctime>
#include <sys/utsname.h>

LinuxKernel::LinuxKernel(std::shared_ptr<DesktopSound> soundOutput)
    : m_soundCard(std::move(soundOutput))
{
}

DWORD LinuxKernel::GetTickCount()
{
    // CLOCK_MONOTONIC does not jump when the wall clock is set, so the difference between two
    // ticks stays meaningful.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000U;
    // The cast keeps the low bits: a 32-bit DWORD wraps to zero after about 49.7 days, so take
    // differences in unsigned arithmetic.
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
    // "6.1.0-18-amd64": the leading numbers; from_chars, since the scanf family maps a page
    // range of the C library for this alone.
    if (uname(&system) == 0) {
        // For "6.1.0-18-amd64" the loop stores 6, 1 and 0 and stops at the dash; "6.8" leaves
        // build at 0.
        const char* at = system.release;
        const char* const end = at + std::strlen(at);
        for (unsigned* part : {&major, &minor, &build}) {
            const auto [next, error] = std::from_chars(at, end, *part);
            if (error != std::errc() || next == end || *next != '.')
                break;
            at = next + 1;
        }
    }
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
