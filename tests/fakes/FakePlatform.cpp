/*
 * Implements the test doubles that need more than a line or two: each records its request, then
 * answers with a fixed success or a reply the test queued. Sound, shell, power and message-box
 * calls also go to the shared log, which shows their order across services, while prompts and file
 * choosers are recorded only in the dialog object. The event pump moves the fake kernel's tick
 * counter, so code that polls for time to pass comes to an end.
 */
#include "tests/fakes/FakePlatform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

// The next queued reply; with none queued the user cancels.
std::optional<QString> nextReply(std::deque<std::optional<QString>>& replies)
{
    // A queued empty optional also means cancel, which lets a test place a cancellation between
    // two answers.
    std::optional<QString> reply;
    if (!replies.empty()) {
        reply.swap(replies.front());
        replies.pop_front();
    }
    return reply;
}

} // namespace

void waitInNestedLoop(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    // Capturing by reference is sound because exec() below keeps both the loop and the predicate
    // alive while the timer runs.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    // The loop is the context object, so if it finishes early and is destroyed, this pending quit
    // is dropped with it.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

void FakeEventPump::processMessages(DWORD)
{
    ++calls;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The requested wait is ignored. If nothing else moves the counter, a 100 ms wait in TBTBeeper
    // takes 100 calls.
    m_kernel.ticks += 1;
}

BOOL FakeMultimedia::sndPlaySound(const QString& soundName, UINT flags)
{
    m_log.add(QStringLiteral("sndPlaySound %1 %2").arg(soundName).arg(flags));
    return TRUE;
}

bool FakeShell::ShellExecute(QWidget* owner, const QString& operation, const QString& file,
                             const QString& parameters, const QString& directory, int showCommand)
{
    requests.push_back({owner, operation, file, parameters, directory, showCommand});
    m_log.add(QStringLiteral("ShellExecute %1 %2").arg(operation, file));
    return true;
}

BOOL FakePower::OpenProcessToken(DWORD desiredAccess, HANDLE* token)
{
    m_log.add(QStringLiteral("OpenProcessToken %1").arg(desiredAccess));
    *token = 1;
    return TRUE;
}

BOOL FakePower::LookupPrivilegeValue(const char* systemName, const char* name, LUID* luid)
{
    m_log.add(QStringLiteral("LookupPrivilegeValue %1 %2")
                  .arg(systemName ? QString::fromUtf8(systemName) : QStringLiteral("local"),
                       QString::fromUtf8(name)));
    *luid = {19, 0};
    return TRUE;
}

BOOL FakePower::AdjustTokenPrivileges(HANDLE, BOOL disableAllPrivileges,
                                      const TOKEN_PRIVILEGES& newState)
{
    m_log.add(QStringLiteral("AdjustTokenPrivileges %1 %2 %3")
                  .arg(disableAllPrivileges)
                  .arg(newState.PrivilegeCount)
                  .arg(newState.Privileges[0].Attributes));
    return TRUE;
}

BOOL FakePower::ExitWindowsEx(UINT flags, DWORD)
{
    exitRequests.push_back(flags);
    m_log.add(QStringLiteral("ExitWindowsEx %1").arg(flags));
    return TRUE;
}

int FakeDialogs::MessageBoxA(QWidget* owner, const QString& text, const QString& caption, UINT type)
{
    messageBoxes.push_back({owner, text, caption, type});
    m_log.add(QStringLiteral("MessageBox %1").arg(text));
    // The box is recorded before the hook runs, so the hook can already inspect it. With both
    // members set, the hook finishes before the nested loop starts.
    if (whileMessageBoxOpen)
        whileMessageBoxOpen();
    if (messageBoxOpenUntil)
        waitInNestedLoop(messageBoxOpenUntil);
    return IDOK;
}

bool FakeDialogs::InputQuery(QWidget*, const QString& caption, const QString& prompt,
                             QString& value)
{
    ++inputQueries;
    lastInputCaption = caption;
    lastInputPrompt = prompt;
    // Saved before a reply can overwrite it, so tests can check the text the prompt opened with.
    lastInputStart = value;
    const std::optional<QString> reply = nextReply(inputReplies);
    // Cancelling leaves the caller's value unchanged.
    if (!reply)
        return false;
    value = *reply;
    return true;
}

std::optional<QString> FakeDialogs::OpenFile(QWidget*, const OpenFileRequest& request)
{
    fileRequests.push_back(request);
    return nextReply(fileReplies);
}
