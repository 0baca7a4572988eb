#pragma once

#include "platform/Dialogs.h"
#include "platform/qt/QtDialogs.h"

// The system's message box and file-open dialog. The single-line prompt is the framework's own
// window on every system, so it is Qt's here too.
class WindowsDialogs final : public Dialogs {
public:
    int MessageBoxA(QWidget* owner, const QString& text, const QString& caption,
                    UINT type) override;
    bool InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                    QString& value) override;
    std::optional<QString> OpenFile(QWidget* owner, const OpenFileRequest& request) override;

private:
    QtDialogs m_framework;
};
