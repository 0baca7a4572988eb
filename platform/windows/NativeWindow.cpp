/*
 * Finds the native handle of a widget's top-level window; winId() creates that window if needed.
 */
#include "platform/windows/NativeWindow.h"

#include <QWidget>

void* nativeWindow(QWidget* widget)
{
    if (!widget)
        return nullptr;
    return reinterpret_cast<void*>(widget->window()->winId());
}
