#pragma once

class QWidget;

// The system's window of the widget's top-level window, or null for none.
void* nativeWindow(QWidget* widget);
