#pragma once

#include "platform/SleepGuard.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSet>
#include <functional>
#include <vector>

class QDBusMessage;
struct SessionInhibitService;

// Power requests on Linux: a logind "sleep:idle" inhibitor on the system bus, held as long as its
// descriptor is open, plus the session's own power manager (the freedesktop PowerManagement
// service or GNOME's session manager) where one is on the session bus, since those decide idle
// suspend themselves. Every request is sent without blocking; an answer that comes after the
// request was cleared is let go at once.
class SessionSleepGuard final : public SleepGuard {
public:
    // The user's session bus and the system bus.
    SessionSleepGuard();
    SessionSleepGuard(const QDBusConnection& sessionBus, const QDBusConnection& systemBus);
    ~SessionSleepGuard() override;
    SessionSleepGuard(const SessionSleepGuard&) = delete;
    SessionSleepGuard& operator=(const SessionSleepGuard&) = delete;

    BOOL PowerSetRequest(const QString& reason) override;
    BOOL PowerClearRequest() override;

private:
    using ReplyHandler = std::function<void(const QDBusMessage& reply)>;
    struct SessionCookie {
        const SessionInhibitService* service;
        uint cookie;
    };

    void inhibitThroughLogind(const QString& reason);
    void inhibitThroughSession(const SessionInhibitService& service, const QString& reason);
    void uninhibit(const SessionCookie& held);
    void whenAnswered(const QDBusConnection& bus, const QDBusMessage& call, ReplyHandler handler);
    void reportOnce(const QString& service, const QString& problem);

    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    // The reason of the request held or asked for; empty when there is none.
    QString m_reason;
    // Counts the requests, so an answer to one already cleared or replaced is recognised.
    quint64 m_request = 0;
    QDBusUnixFileDescriptor m_logindInhibitor;
    std::vector<SessionCookie> m_sessionCookies;
    QSet<QString> m_reportedServices;
    // Parent of the watchers of pending answers, so no answer arrives after this object is gone.
    QObject m_pendingAnswers;
};
