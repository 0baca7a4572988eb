#include "platform/linux/InstanceGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The whole request; anything else on the socket is dropped.
const QByteArray kAlertRequest = QByteArrayLiteral("ALERT\n");
constexpr int kAlertWaitMs = 1000;
constexpr int kRetryPauseMs = 50;
// A connection that has not said its request by then is dropped.
constexpr int kRequestWaitMs = 2000;

bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                      &size) == 0 &&
           peer.uid == geteuid();
}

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
    if (m_server)
        m_server->close();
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

    const QString socketPath = pathFor(".socket");
    // Left behind by a copy that crashed; the lock says none runs now.
    QLocalServer::removeServer(socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::acceptConnections);
    // Without the socket later copies still find the lock and end; they only cannot alert.
    m_server->listen(socketPath);
    return true;
}

void InstanceGuard::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(kRequestWaitMs, socket, &QLocalSocket::abort);
        readRequest(socket);
    }
}

void InstanceGuard::readRequest(QLocalSocket* socket)
{
    const QByteArray seen = socket->peek(kAlertRequest.size() + 1);
    if (seen == kAlertRequest) {
        socket->disconnectFromServer();
        emit alertRequested();
    } else if (!kAlertRequest.startsWith(seen)) {
        socket->abort();
    }
}

void InstanceGuard::alertRunningCopy()
{
    if (m_folder.isEmpty())
        return;
    const QString socketPath = pathFor(".socket");
    // The first copy may have taken the lock an instant ago and not be listening yet.
    const QDeadlineTimer deadline(kAlertWaitMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(kAlertRequest);
            socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
            socket.disconnectFromServer();
            return;
        }
        if (deadline.hasExpired())
            return;
        QThread::msleep(kRetryPauseMs);
    }
}
