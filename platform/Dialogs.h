#pragma once

#include "platform/Win32.h"

#include <QString>
#include <optional>

class QWidget;

struct OpenFileRequest {
    QString title;
    QString initialDir;
    bool executablesOnly = false;
    bool fileMustExist = false;
};

// The modal dialogs of the system: message boxes, the single-line prompt and the file chooser.
// Each returns when the user has answered; events keep being dispatched meanwhile.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual int MessageBoxA(QWidget* owner, const QString& text, const QString& caption,
                            UINT type) = 0;
    // Returns true on confirm, with `value` holding the text typed.
    virtual bool InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                            QString& value) = 0;
    // The chosen file's full name, or nothing when the user cancels.
    virtual std::optional<QString> OpenFile(QWidget* owner, const OpenFileRequest& request) = 0;
};
