/*
 * Turns each access to a speaker port into a one-byte pread or pwrite on a lazily opened device,
 * with the port number as the file offset.
 */
#include "platform/linux/DevPortIo.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcSound, "zumbeta.sound")

} // namespace

DevPortIo::DevPortIo(QByteArray device) : m_path(std::move(device)) {}

DevPortIo::~DevPortIo()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DevPortIo::isSpeakerPort(WORD port)
{
    return port == TimerChannel2 || port == TimerControl || port == SpeakerControl;
}

int DevPortIo::device()
{
    if (!m_tried) {
        // Set before the open, so a failure is logged once and never retried.
        m_tried = true;
        m_fd = ::open(m_path.constData(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0)
            qCWarning(lcSound) << "no access to the speaker ports:" << std::strerror(errno);
    }
    return m_fd;
}

BYTE DevPortIo::inPort(WORD port)
{
    BYTE value = 0;
    // device() must come before pread in this chain, as it is what fills m_fd.
    if (isSpeakerPort(port) && device() >= 0 && ::pread(m_fd, &value, 1, port) != 1)
        value = 0;
    return value;
}

void DevPortIo::outPort(WORD port, BYTE value)
{
    if (isSpeakerPort(port) && device() >= 0)
        static_cast<void>(::pwrite(m_fd, &value, 1, port));
}
