#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

// Keeps one copy of the program running in the user's session. A named mutex in the session's
// namespace ("Local\") is the lock, as the lock file is on Linux; the copy that holds it also has
// a hidden window of a class of its own, through which a later copy asks it to come forward.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(const QString& name, QObject* parent = nullptr);
    ~InstanceGuard() override;
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when this copy took the lock: no other copy runs in the session. Of copies started
    // at once exactly one gets it.
    bool acquire();
    // In a later copy: lets the running copy come to the front and asks it to alert, waiting a
    // little for its window when it is still starting. Windows needs no activation token: the
    // permission to come to the front passes with AllowSetForegroundWindow.
    void alertRunningCopy(const QString& activationToken = {});

    // The number of the registered message a later copy posts to the running copy's window.
    unsigned alertMessage() const { return m_alertMessage; }
    // What the running copy's window gets.
    void windowMessage(unsigned message);

signals:
    // In the running copy: a later copy was started. Raised from the event loop; the token is
    // always empty on Windows.
    void alertRequested(const QString& activationToken);

private:
    QString m_name;
    std::uintptr_t m_mutex = 0;
    void* m_window = nullptr;
    unsigned m_alertMessage = 0;
};
