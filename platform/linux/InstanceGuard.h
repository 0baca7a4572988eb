#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLockFile;
class QSocketNotifier;

// Keeps one copy of the program running per user. The first copy holds a lock file in the
// user's private runtime folder and listens on a Unix-domain socket beside it; a later copy finds
// the lock held and asks the first one, through the socket, to alert its window.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(const QString& name, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // True when this process is the first copy; it then listens for later copies.
    bool acquire();
    // In a later copy: asks the running copy to alert its window, waiting about a second at most.
    void alertRunningCopy();

signals:
    // In the first copy, when a later copy asked.
    void alertRequested();

private:
    void listen();
    void acceptConnections();
    QString pathFor(const char* suffix) const;

    QString m_name;
    // Empty when the user has no private folder: the program then runs unguarded.
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    int m_listener = -1;
    QSocketNotifier* m_listenerNotifier = nullptr;
};
