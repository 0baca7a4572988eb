/*
 * Installs a proxy style and an application-wide event filter so that tooltips follow the pauses
 * stored here, and gives the program one place for quitting and reporting errors. The constructor
 * hooks in only if a QApplication already exists, so that has to be created first; the destructor
 * takes both hooks out again. The pause setters just store a number, which the style and the
 * filter read when they next handle a tooltip.
 */
#include "forms/Application.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMetaObject>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace {

class HintPauseStyle final : public QProxyStyle {
public:
    explicit HintPauseStyle(const TApplication& application) : m_application(application) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Asked of the application object on each query, so a pause changed later takes effect
        // without installing the style again.
        if (hint == SH_ToolTip_WakeUpDelay)
            return m_application.HintPause();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    const TApplication& m_application;
};

} // namespace

TApplication::TApplication(Dialogs& dialogs) : m_dialogs(dialogs)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_style = new HintPauseStyle(*this);
        QApplication::setStyle(m_style);
        QCoreApplication::instance()->installEventFilter(this);
    }
}

TApplication::~TApplication()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    // The style reads this object: it goes with it, replaced by the style it stood in front of.
    if (m_style && QApplication::style() == m_style)
        if (!QApplication::setStyle(m_style->baseStyle()->name()))
            QApplication::setStyle(QStringLiteral("Fusion"));
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Returning false leaves the event to the widget, so one that works out its hint in its own
    // event handler still gets the chance.
    if (!widget || widget->toolTip().isEmpty())
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), widget->toolTip(), widget, {}, m_hintHidePause);
    return true;
}

void TApplication::setTitle(const QString& title)
{
    m_title = title;
    QCoreApplication::setApplicationName(title);
}

void TApplication::setHintPause(int milliseconds)
{
    m_hintPause = milliseconds;
}

void TApplication::setHintHidePause(int milliseconds)
{
    m_hintHidePause = milliseconds;
}

void TApplication::Terminate()
{
    m_terminated = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

QString TApplication::reportText(const QString& message)
{
    // "Disk full" ends in a letter, which sorts after '.', and gains a period; "Failed!" stays as
    // it is because '!' sorts before '.'.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void TApplication::ShowException(const std::exception& error)
{
    if (m_reportOpen)
        return;
    // Set before the box opens: if events are handled while it is up, another failing handler ends
    // at the check above instead of stacking a second box.
    m_reportOpen = true;
    m_dialogs.MessageBoxA(nullptr, reportText(QString::fromUtf8(error.what())), m_title,
                          MB_OK | MB_ICONERROR);
    m_reportOpen = false;
}
