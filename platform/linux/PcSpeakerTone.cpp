#include "platform/linux/PcSpeakerTone.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

bool hasToneCapability(int fd)
{
    unsigned long bits = 0;
    if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) < 0)
        return false;
    return (bits & (1UL << SND_TONE)) != 0;
}

int openSpeakerDevice()
{
    const QStringList devices =
        QDir(QStringLiteral("/dev/input")).entryList({QStringLiteral("event*")}, QDir::System);
    for (const QString& name : devices) {
        const QByteArray path = QFile::encodeName(QStringLiteral("/dev/input/") + name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (hasToneCapability(fd))
            return fd;
        ::close(fd);
    }
    return -1;
}

} // namespace

PcSpeakerTone::PcSpeakerTone()
{
    // Tests and sound recordings need the sound card even where a PC speaker exists.
    if (qEnvironmentVariableIsEmpty("ZUMBETA_NO_PC_SPEAKER"))
        m_fd = openSpeakerDevice();
}

PcSpeakerTone::~PcSpeakerTone()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PcSpeakerTone::setTone(int frequency)
{
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = frequency;
    return ::write(m_fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

bool PcSpeakerTone::play(DWORD frequency, DWORD duration)
{
    if (m_fd < 0 || !setTone(static_cast<int>(frequency)))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(duration));
    setTone(0);
    return true;
}
