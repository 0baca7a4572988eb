#include "platform/linux/InstanceGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The whole request; anything else on the socket is dropped.
const QByteArray kAlertRequest = QByteArrayLiteral("ALERT\n");
constexpr int kAlertWaitMs = 1000;
constexpr int kRetryPauseMs = 50;
// A connection that has not said its request by then is dropped.
constexpr int kRequestWaitMs = 2000;

std::optional<sockaddr_un> socketAddress(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    // A longer path would be cut short and name another file.
    if (encoded.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    return address;
}

bool peerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// Waits for the socket to be ready for `events`, until the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Writes the whole request unless the other end goes away or the deadline passes.
void sendAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a first copy that hung up must not end this one with SIGPIPE.
        const ssize_t now =
            send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (now > 0) {
            sent += now;
            continue;
        }
        const bool retry =
            now < 0 && (errno == EINTR || (errno == EAGAIN && waitFor(fd, POLLOUT, deadline)));
        if (!retry)
            return;
    }
}

// False when no copy listens yet, so the caller may try again.
bool sendRequest(const sockaddr_un& address, const QDeadlineTimer& deadline)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS && waitFor(fd, POLLOUT, deadline)) {
        int error = 0;
        socklen_t size = sizeof error;
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    if (connected)
        sendAll(fd, kAlertRequest, deadline);
    close(fd);
    return connected;
}

// One accepted connection, read until its bytes make the request, go wrong or come too late.
class RequestReader : public QObject {
    Q_OBJECT
public:
    RequestReader(int fd, QObject* parent)
        : QObject(parent), m_fd(fd), m_notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &RequestReader::readMore);
        QTimer::singleShot(kRequestWaitMs, this, &RequestReader::hangUp);
    }
    ~RequestReader() override { closeSocket(); }

signals:
    void requestRead();

private:
    void readMore()
    {
        // Ask for one byte more than the request still lacks, so bytes after it show up.
        char bytes[16];
        const qsizetype room = kAlertRequest.size() + 1 - m_received.size();
        const ssize_t got = recv(m_fd, bytes, size_t(room), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got <= 0) {
            hangUp();
            return;
        }
        m_received.append(bytes, got);
        if (m_received == kAlertRequest) {
            hangUp();
            emit requestRead();
        } else if (!kAlertRequest.startsWith(m_received)) {
            hangUp();
        }
    }

    void hangUp()
    {
        closeSocket();
        deleteLater();
    }

    void closeSocket()
    {
        if (m_fd < 0)
            return;
        // The notifier must stop watching before the number can be reused.
        m_notifier.setEnabled(false);
        close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_received;
};

} // namespace

InstanceGuard::InstanceGuard(const QString& name, QObject* parent)
    : QObject(parent), m_name(name),
      // Qt checks that this folder is the user's own with mode 0700, and creates a private one
      // under the temp folder when the session has no runtime folder.
      m_folder(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
{
}

InstanceGuard::~InstanceGuard()
{
    if (m_listener < 0)
        return;
    m_listenerNotifier->setEnabled(false);
    close(m_listener);
    // The lock is still held, so the file is ours to remove.
    QFile::remove(pathFor(".socket"));
}

QString InstanceGuard::pathFor(const char* suffix) const
{
    return QDir(m_folder).filePath(m_name + QLatin1String(suffix));
}

bool InstanceGuard::acquire()
{
    if (m_folder.isEmpty())
        return true;
    m_lock = std::make_unique<QLockFile>(pathFor(".lock"));
    // A copy may run for days: only the lock of a copy that no longer runs is stale.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const bool heldByAnotherCopy = m_lock->error() == QLockFile::LockFailedError;
        m_lock.reset();
        // A folder we cannot write to must not keep the program from starting at all.
        return !heldByAnotherCopy;
    }
    // Without the socket later copies still find the lock and end; they only cannot alert.
    listen();
    return true;
}

void InstanceGuard::listen()
{
    const QString path = pathFor(".socket");
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address)
        return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // Left behind by a copy that crashed; the lock says none runs now.
    QFile::remove(path);
    // On Linux the socket file takes the socket's mode, less the umask: owner only.
    if (fchmod(fd, S_IRUSR | S_IWUSR) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return;
    }
    m_listener = fd;
    m_listenerNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this,
            &InstanceGuard::acceptConnections);
}

void InstanceGuard::acceptConnections()
{
    for (;;) {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!peerIsThisUser(fd)) {
            close(fd);
            continue;
        }
        auto* reader = new RequestReader(fd, this);
        connect(reader, &RequestReader::requestRead, this, &InstanceGuard::alertRequested);
    }
}

void InstanceGuard::alertRunningCopy()
{
    if (m_folder.isEmpty())
        return;
    const std::optional<sockaddr_un> address = socketAddress(pathFor(".socket"));
    if (!address)
        return;
    // The first copy may have taken the lock an instant ago and not be listening yet.
    const QDeadlineTimer deadline(kAlertWaitMs);
    while (!sendRequest(*address, deadline) && !deadline.hasExpired())
        QThread::msleep(kRetryPauseMs);
}

#include "InstanceGuard.moc"
