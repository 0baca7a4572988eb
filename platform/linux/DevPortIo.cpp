#include "platform/linux/DevPortIo.h"

#include <fcntl.h>
#include <unistd.h>

DevPortIo::DevPortIo() : m_fd(::open("/dev/port", O_RDWR | O_CLOEXEC)) {}

DevPortIo::~DevPortIo()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DevPortIo::isSpeakerPort(WORD port)
{
    return port == TimerChannel2 || port == TimerControl || port == SpeakerControl;
}

BYTE DevPortIo::inPort(WORD port)
{
    BYTE value = 0;
    if (m_fd >= 0 && isSpeakerPort(port) && ::pread(m_fd, &value, 1, port) != 1)
        value = 0;
    return value;
}

void DevPortIo::outPort(WORD port, BYTE value)
{
    if (m_fd >= 0 && isSpeakerPort(port))
        static_cast<void>(::pwrite(m_fd, &value, 1, port));
}
