#pragma once

#include <QObject>
#include <QString>

// Keeps one copy of the program running. The running copy is found by its top-level window,
// titled with the name; a later copy flashes that window and ends.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(const QString& name, QObject* parent = nullptr);

    // True when no window of a running copy exists. Asked before this copy titles its own.
    bool acquire();
    // In a later copy: flashes the running copy's window once.
    void alertRunningCopy();

signals:
    // Never raised here: the later copy flashes the window itself. It keeps the guard's shape
    // the same on every system.
    void alertRequested();

private:
    QString m_name;
    void* m_runningCopy = nullptr;
};
