#pragma once

#include "platform/Dialogs.h"

// Qt's modal message box, input prompt and file chooser.
class QtDialogs final : public Dialogs {
public:
    int MessageBoxA(QWidget* owner, const QString& text, const QString& caption,
                    UINT type) override;
    bool InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                    QString& value) override;
    std::optional<QString> OpenFile(QWidget* owner, const OpenFileRequest& request) override;
};
