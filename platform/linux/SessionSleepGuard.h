#pragma once

#include "platform/SleepGuard.h"

#include <QString>
#include <functional>
#include <memory>

class QDBusConnection;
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
        unsigned cookie;
    };

    void inhibitThroughLogind(const QString& reason);
    void inhibitThroughSession(const SessionInhibitService& service, const QString& reason);
    void uninhibit(const SessionCookie& held);
    void whenAnswered(const QDBusConnection& bus, const QDBusMessage& call, ReplyHandler handler);
    void reportOnce(const QString& service, const QString& problem);

    // The buses and what is held on them, kept out of this header so its users need no D-Bus.
    struct State;
    std::unique_ptr<State> d;
};
