#include "platform/linux/InstanceGuard.h"

#include "platform/linux/WindowActivation.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcInstance, "zumbeta.instance")

// The whole request, "ALERT\n" or "ALERT <activation token>\n"; anything else on the socket
// is dropped.
const QByteArray kAlertRequest = QByteArrayLiteral("ALERT");
constexpr qsizetype kMaxRequestLength = 512;
constexpr int kAlertWaitMs = 1000;
constexpr int kRetryPauseMs = 50;
// A connection that has not said its request by then is dropped.
constexpr int kRequestWaitMs = 2000;
// With the descriptor table full, the pending connection waits this long before another try.
constexpr int kAcceptRetryMs = 100;

// Makes `path` a folder only this user can reach, or says why it cannot be one. An existing
// folder must be a real one (not a link) of this user's; a mode that lets others in is tightened.
QString makePrivateFolder(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("not an absolute path");
    const QByteArray encoded = QFile::encodeName(path);
    if (mkdir(encoded.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int fd = open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat info = {};
    QString refusal;
    if (fstat(fd, &info) != 0)
        refusal = QString::fromLocal8Bit(std::strerror(errno));
    else if (info.st_uid != geteuid())
        refusal = QStringLiteral("owned by another user");
    else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && fchmod(fd, S_IRWXU) != 0)
        refusal = QStringLiteral("open to other users");
    close(fd);
    return refusal;
}

QString absoluteEnvironmentFolder(const char* variable)
{
    const QString folder = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(folder) ? folder : QString();
}

// Why the session's runtime folder cannot hold the lock; empty when it can.
QString runtimeFolderRefusal(const QString& runtime)
{
    if (runtime.isEmpty())
        return QStringLiteral("XDG_RUNTIME_DIR is not set to an absolute path");
    const QByteArray encoded = QFile::encodeName(runtime);
    struct stat info = {};
    if (lstat(encoded.constData(), &info) != 0)
        return QStringLiteral("XDG_RUNTIME_DIR %1: %2")
            .arg(runtime, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("XDG_RUNTIME_DIR %1 is not a folder").arg(runtime);
    if (info.st_uid != geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("XDG_RUNTIME_DIR %1 is not private to this user").arg(runtime);
    // A folder the lock cannot be written in would keep every copy from starting.
    if (faccessat(AT_FDCWD, encoded.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("XDG_RUNTIME_DIR %1 is not writable: %2")
            .arg(runtime, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// The session's runtime folder when it is private and writable; else a private folder of our own
// under the user's cache folder, so the guard never depends on a shared place such as /tmp. Empty
// when neither can be had. Leaving the runtime folder is logged with the reason.
QString privateFolder()
{
    const QString runtime = absoluteEnvironmentFolder("XDG_RUNTIME_DIR");
    const QString runtimeRefusal = runtimeFolderRefusal(runtime);
    if (runtimeRefusal.isEmpty())
        return runtime;
    QString cache = absoluteEnvironmentFolder("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString fallback = QDir(cache).filePath(QStringLiteral("zumbeta"));
    // The cache folder itself may not exist yet on a fresh account.
    QDir().mkpath(cache);
    const QString fallbackRefusal = makePrivateFolder(fallback);
    if (fallbackRefusal.isEmpty()) {
        qCWarning(lcInstance).noquote()
            << QStringLiteral("%1: the lock that keeps one copy running is kept in %2 instead")
                   .arg(runtimeRefusal, fallback);
        return fallback;
    }
    qCWarning(lcInstance).noquote()
        << QStringLiteral("No private folder to keep one copy running (%1; %2: %3): falling back "
                          "to a socket name any local user could take first")
               .arg(runtimeRefusal, fallback, fallbackRefusal);
    return {};
}

// The base-directory convention: files with the sticky bit are left alone by cleaners that age
// the runtime folder.
void keepFromCleaners(const QString& path, mode_t mode)
{
    if (chmod(QFile::encodeName(path).constData(), mode | S_ISVTX) != 0)
        qCWarning(lcInstance) << "could not mark" << path << "for keeping:" << std::strerror(errno);
}

// A socket file in the private folder; with no folder, a name in the abstract namespace that
// is the user's by convention only, and that the kernel frees when the process ends.
std::optional<sockaddr_un> socketAddress(const QString& folder, const QString& name)
{
    const QByteArray encoded =
        folder.isEmpty()
            ? '\0' + QFile::encodeName(QStringLiteral("%1-%2").arg(name).arg(geteuid()))
            : QFile::encodeName(QDir(folder).filePath(name + QStringLiteral(".socket")));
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

QByteArray alertRequest(const QString& activationToken)
{
    if (!WindowActivation::isWellFormed(activationToken))
        return kAlertRequest + '\n';
    return kAlertRequest + ' ' + activationToken.toLatin1() + '\n';
}

// The token of a whole request, empty when it carries none; nullopt when the bytes are no
// request (yet).
std::optional<QString> requestToken(const QByteArray& request)
{
    if (!request.endsWith('\n') || request.count('\n') != 1)
        return std::nullopt;
    const QByteArray line = request.chopped(1);
    if (line == kAlertRequest)
        return QString();
    if (!line.startsWith(kAlertRequest + ' '))
        return std::nullopt;
    const QString token = QString::fromLatin1(line.mid(kAlertRequest.size() + 1));
    return WindowActivation::isWellFormed(token) ? std::optional<QString>(token) : std::nullopt;
}

// False when no copy listens yet, so the caller may try again.
bool sendRequest(const sockaddr_un& address, const QByteArray& request,
                 const QDeadlineTimer& deadline)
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
        sendAll(fd, request, deadline);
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
    void requestRead(const QString& activationToken);

private:
    void readMore()
    {
        // Ask for one byte more than the longest request, so bytes after it show up.
        char bytes[kMaxRequestLength + 1];
        const qsizetype room = kMaxRequestLength + 1 - m_received.size();
        const ssize_t got = recv(m_fd, bytes, size_t(room), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got <= 0) {
            hangUp();
            return;
        }
        m_received.append(bytes, got);
        const std::optional<QString> token = requestToken(m_received);
        const qsizetype start = std::min(m_received.size(), kAlertRequest.size());
        if (token) {
            hangUp();
            emit requestRead(*token);
        } else if (m_received.contains('\n') || m_received.size() > kMaxRequestLength ||
                   !m_received.startsWith(kAlertRequest.left(start))) {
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
    : QObject(parent), m_name(name), m_folder(privateFolder()),
      m_address(socketAddress(m_folder, m_name))
{
}

InstanceGuard::~InstanceGuard()
{
    if (m_listener < 0)
        return;
    m_listenerNotifier->setEnabled(false);
    close(m_listener);
    if (m_folder.isEmpty())
        return;
    // Only the socket file this copy made: a cleaner may have taken it and another copy made its
    // own under the same name.
    struct stat info = {};
    if (lstat(m_address->sun_path, &info) == 0 && info.st_dev == m_socketDevice &&
        info.st_ino == m_socketInode)
        unlink(m_address->sun_path);
}

QString InstanceGuard::pathFor(const char* suffix) const
{
    return QDir(m_folder).filePath(m_name + QLatin1String(suffix));
}

bool InstanceGuard::acquire()
{
    // Without a private folder the bound socket name itself is the lock: a copy never runs
    // unguarded, which would sound every alarm, start every program and ask every shutdown twice.
    if (m_folder.isEmpty())
        return m_address && listen();
    m_lock = std::make_unique<QLockFile>(pathFor(".lock"));
    // A copy may run for days: only the lock of a copy that no longer runs is stale.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError)
            qCWarning(lcInstance).noquote()
                << QStringLiteral("Zumbeta will not start: cannot write its lock in %1")
                       .arg(m_folder);
        m_lock.reset();
        return false;
    }
    keepFromCleaners(pathFor(".lock"), S_IRUSR | S_IWUSR);
    // Without the socket later copies still find the lock and end; they only cannot alert.
    if (m_address)
        listen();
    return true;
}

bool InstanceGuard::listen()
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const bool inFolder = !m_folder.isEmpty();
    // Left behind by a copy that crashed; the lock says none runs now.
    if (inFolder)
        unlink(m_address->sun_path);
    // On Linux the socket file takes the socket's mode, less the umask: owner only.
    struct stat made = {};
    if (fchmod(fd, S_IRUSR | S_IWUSR) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&*m_address), sizeof *m_address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 || (inFolder && lstat(m_address->sun_path, &made) != 0)) {
        // Without a folder, a name in use is the running copy's.
        if (inFolder || errno != EADDRINUSE)
            qCWarning(lcInstance) << "cannot listen for later copies:" << std::strerror(errno);
        close(fd);
        return false;
    }
    if (inFolder) {
        keepFromCleaners(QFile::decodeName(m_address->sun_path), S_IRUSR | S_IWUSR);
        m_socketDevice = made.st_dev;
        m_socketInode = made.st_ino;
    }
    m_listener = fd;
    m_listenerNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this,
            &InstanceGuard::acceptConnections);
    return true;
}

void InstanceGuard::acceptConnections()
{
    for (;;) {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // The connection stays queued and would wake the notifier again at once, forever.
            if (errno == EMFILE || errno == ENFILE)
                pauseAccepting();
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

void InstanceGuard::pauseAccepting()
{
    if (!m_toldDescriptorsShort) {
        qCWarning(lcInstance) << "no descriptor left to take a later copy's request";
        m_toldDescriptorsShort = true;
    }
    m_listenerNotifier->setEnabled(false);
    QTimer::singleShot(kAcceptRetryMs, this, [this] { m_listenerNotifier->setEnabled(true); });
}

void InstanceGuard::alertRunningCopy(const QString& activationToken)
{
    if (!m_address)
        return;
    const QByteArray request = alertRequest(activationToken);
    // The first copy may have taken the lock an instant ago and not be listening yet.
    const QDeadlineTimer deadline(kAlertWaitMs);
    while (!sendRequest(*m_address, request, deadline) && !deadline.hasExpired())
        QThread::msleep(kRetryPauseMs);
}

#include "InstanceGuard.moc"
