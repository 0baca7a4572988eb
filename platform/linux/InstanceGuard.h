#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <sys/un.h>

class QLockFile;
class QSocketNotifier;

// Keeps one copy of the program running per user. The first copy holds a lock file in the
// user's private runtime folder (else in a private folder of its own under the user's cache
// folder) and listens on a Unix-domain socket beside it; a later copy finds the lock held and
// asks the first one, through the socket, to alert its window. With neither folder, a socket
// name in the abstract namespace is the lock.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(const QString& name, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // True when this process is the first copy; it then listens for later copies. False also when
    // no lock can be had (the reason is logged): a copy never runs unguarded.
    bool acquire();
    // In a later copy: asks the running copy to alert its window, waiting about a second at most,
    // and hands it the activation token the launcher gave this copy (none when empty).
    void alertRunningCopy(const QString& activationToken = {});

signals:
    // In the first copy, when a later copy asked; with the token it handed on, or empty.
    void alertRequested(const QString& activationToken);

private:
    bool listen();
    void acceptConnections();
    void pauseAccepting();
    QString pathFor(const char* suffix) const;

    QString m_name;
    // Empty when the user has no private folder.
    QString m_folder;
    // Where the first copy listens; none when the folder's path is too long for a socket.
    std::optional<sockaddr_un> m_address;
    std::unique_ptr<QLockFile> m_lock;
    int m_listener = -1;
    QSocketNotifier* m_listenerNotifier = nullptr;
    // The socket file this copy made, so it removes no other.
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    bool m_toldDescriptorsShort = false;
};
