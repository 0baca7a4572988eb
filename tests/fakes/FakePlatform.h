#pragma once

#include "platform/Platform.h"

#include <QIcon>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Test doubles for every platform service: they record what the program asks of the system and
// answer from values the test sets. Time only moves when something waits.

class FakeClock final : public Clock {
public:
    QTime currentTime() const override
    {
        ++reads;
        return now;
    }
    QDateTime currentDateTime() const override
    {
        ++reads;
        return QDateTime(today, now);
    }
    QTime now{10, 0};
    QDate today{2026, 12, 15};
    // How often the program looked at the time.
    mutable int reads = 0;
};

// Waits in a real nested event loop, as a modal window does, until `done` holds (checked every
// millisecond); gives up after a generous bound so a fault shows as a failed check, not a hang.
void waitInNestedLoop(const std::function<bool()>& done);

class FakeKernel final : public Kernel {
public:
    struct Note {
        DWORD frequency;
        DWORD duration;
        bool operator==(const Note&) const = default;
    };

    DWORD GetTickCount() override { return ticks; }
    void Sleep(DWORD milliseconds) override
    {
        sleeps.push_back(milliseconds);
        ticks += milliseconds;
    }
    BOOL GetVersionEx(OSVERSIONINFO* info) override
    {
        versionQueries.push_back(info->dwOSVersionInfoSize);
        info->dwPlatformId = platformId;
        return TRUE;
    }
    BOOL Beep(DWORD frequency, DWORD duration) override
    {
        notes.push_back({frequency, duration});
        ticks += duration;
        return TRUE;
    }

    void PrepareBeep() override { ++prepares; }

    DWORD ticks = 0;
    int prepares = 0;
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    std::vector<Note> notes;
    std::vector<DWORD> sleeps;
    std::vector<DWORD> versionQueries;
};

class FakePortIo final : public PortIo {
public:
    struct Access {
        bool write;
        WORD port;
        BYTE value;
        bool operator==(const Access&) const = default;
    };

    BYTE inPort(WORD port) override
    {
        accesses.push_back({false, port, readValue});
        return readValue;
    }
    void outPort(WORD port, BYTE value) override { accesses.push_back({true, port, value}); }

    BYTE readValue = 0;
    std::vector<Access> accesses;
};

// Dispatches the real Qt events, and lets one millisecond pass on the fake tick counter per call.
class FakeEventPump final : public EventPump {
public:
    explicit FakeEventPump(FakeKernel& kernel) : m_kernel(kernel) {}
    void processMessages(DWORD maxWaitMs) override;

    int calls = 0;

private:
    FakeKernel& m_kernel;
};

// Everything the program asks of the system, in order, as readable lines.
class CallLog {
public:
    void add(const QString& call) { calls << call; }
    QStringList calls;
};

class FakeMultimedia final : public Multimedia {
public:
    explicit FakeMultimedia(CallLog& log) : m_log(log) {}
    BOOL sndPlaySound(const QString& soundName, UINT flags) override;

private:
    CallLog& m_log;
};

class FakeShell final : public Shell {
public:
    explicit FakeShell(CallLog& log) : m_log(log) {}
    bool ShellExecute(QWidget* owner, const QString& operation, const QString& file,
                      const QString& parameters, const QString& directory,
                      int showCommand) override;

    struct Request {
        QWidget* owner;
        QString operation;
        QString file;
        QString parameters;
        QString directory;
        int showCommand;
    };
    std::vector<Request> requests;

private:
    CallLog& m_log;
};

class FakePower final : public Power {
public:
    explicit FakePower(CallLog& log) : m_log(log) {}
    BOOL OpenProcessToken(DWORD desiredAccess, HANDLE* token) override;
    BOOL LookupPrivilegeValue(const char* systemName, const char* name, LUID* luid) override;
    BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges,
                               const TOKEN_PRIVILEGES& newState) override;
    BOOL ExitWindowsEx(UINT flags, DWORD reason) override;

    std::vector<UINT> exitRequests;

private:
    CallLog& m_log;
};

// Answers modal dialogs from queued replies; with none queued, a message box is answered OK,
// a prompt and a file chooser are cancelled.
class FakeDialogs final : public Dialogs {
public:
    explicit FakeDialogs(CallLog& log) : m_log(log) {}

    struct MessageBox {
        QWidget* owner;
        QString text;
        QString caption;
        UINT type;
    };

    int MessageBoxA(QWidget* owner, const QString& text, const QString& caption,
                    UINT type) override;
    bool InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                    QString& value) override;
    std::optional<QString> OpenFile(QWidget* owner, const OpenFileRequest& request) override;

    std::vector<MessageBox> messageBoxes;
    // Runs while a message box is "open", as the user would take time to answer it.
    std::function<void()> whileMessageBoxOpen;
    // When set, a message box stays open in a real nested event loop, timers running, until this
    // holds, as a box the user leaves on screen does.
    std::function<bool()> messageBoxOpenUntil;
    std::deque<std::optional<QString>> inputReplies;
    std::deque<std::optional<QString>> fileReplies;
    std::vector<OpenFileRequest> fileRequests;
    int inputQueries = 0;
    QString lastInputCaption;
    QString lastInputPrompt;
    QString lastInputStart;

private:
    CallLog& m_log;
};

class FakeNotifyArea final : public NotifyArea {
public:
    struct Call {
        DWORD message;
        NOTIFYICONDATA data;
        QIcon icon;
    };

    BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) override
    {
        calls.push_back({message, data, data.hIcon ? *data.hIcon : QIcon()});
        return TRUE;
    }
    bool isAvailable() const override { return available; }
    BOOL FlashWindowEx(const FLASHWINFO& info) override
    {
        flashes.push_back(info);
        return TRUE;
    }

    bool available = true;
    std::vector<Call> calls;
    std::vector<FLASHWINFO> flashes;
};

// -- Staying awake ------------------------------------------------------------------------------

// Holds at most one power request, as the real one does, and keeps every call in order.
class FakeSleepGuard final : public SleepGuard {
public:
    BOOL PowerSetRequest(const QString& reason) override
    {
        calls << QStringLiteral("set ") + reason;
        heldReason = reason;
        return TRUE;
    }
    BOOL PowerClearRequest() override
    {
        calls << QStringLiteral("clear");
        heldReason.clear();
        return TRUE;
    }
    bool isHeld() const { return !heldReason.isEmpty(); }

    QString heldReason;
    QStringList calls;
};

// -- The sound output ---------------------------------------------------------------------------

// Records what the program tells the sound output, in order: "name OK", "check 7:05",
// "ring Alarma a las 7:05 (7:05)", "quiet".
class FakeSoundOutput final : public SoundOutput {
public:
    void nameSounds(const QString& name) override { calls << QStringLiteral("name ") + name; }
    void beginRinging(const QString& alarmName, QTime alarm) override
    {
        calls << QStringLiteral("ring ") + alarmName + alarm.toString(QStringLiteral(" (H:mm)"));
        if (whenRinging)
            whenRinging();
    }
    void endRinging() override { calls << QStringLiteral("quiet"); }
    void checkAudible(QTime alarm) override
    {
        calls << QStringLiteral("check ") + alarm.toString(QStringLiteral("H:mm"));
    }

    QStringList calls;
    // Run as the ringing begins, for a test to see what had sounded by then.
    std::function<void()> whenRinging;
};

// -- Waking for the alarm -----------------------------------------------------------------------

// Holds at most one wake time and the execution state, as the real one does, and keeps every
// call in order; `OnTimeChange` is run by the test as the system would on resume or a clock step.
class FakeWakeTimer final : public WakeTimer {
public:
    BOOL SetWaitableTimer(const QDateTime& due) override
    {
        calls << QStringLiteral("set ") + due.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        this->due = due;
        return TRUE;
    }
    BOOL CancelWaitableTimer() override
    {
        calls << QStringLiteral("cancel");
        due.reset();
        return TRUE;
    }
    EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) override
    {
        calls << QStringLiteral("state %1").arg(flags, 0, 16);
        return std::exchange(state, flags);
    }

    std::optional<QDateTime> due;
    EXECUTION_STATE state = ES_CONTINUOUS;
    QStringList calls;
};

// -----------------------------------------------------------------------------------------------

struct FakePlatform {
    FakeClock clock;
    FakeKernel kernel;
    FakePortIo ports;
    FakeEventPump events{kernel};
    CallLog log;
    FakeMultimedia multimedia{log};
    FakeShell shell{log};
    FakePower power{log};
    FakeDialogs dialogs{log};
    FakeNotifyArea notifyArea;
    FakeSleepGuard sleepGuard;
    FakeWakeTimer wakeTimer;
    FakeSoundOutput soundOutput;
    Platform platform{clock, kernel,  ports,      events,     multimedia, shell,
                      power, dialogs, notifyArea, sleepGuard, wakeTimer,  soundOutput};
};
