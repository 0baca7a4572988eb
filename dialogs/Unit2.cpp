#include "dialogs/Unit2.h"

#include "platform/Platform.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm2::TForm2(QWidget* owner, Platform& platform)
    : QDialog(owner), BitBtn1(new QPushButton(QStringLiteral("&OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("&Cancelar"), this)), Panel1(new QFrame(this)),
      Label1(new QLabel(QStringLiteral("Son las:"), Panel1)), Label2(new QLabel(Panel1)),
      Label3(new QLabel(QStringLiteral("Configurar a las:"), Panel1)), hora(new QLineEdit(Panel1)),
      Label4(new QLabel(QStringLiteral(":"), Panel1)), minutos(new QLineEdit(Panel1)),
      m_platform(platform)
{
    setWindowTitle(QStringLiteral("Configuración de la alarma"));
    hora->setObjectName(QStringLiteral("hora"));
    minutos->setObjectName(QStringLiteral("minutos"));
    Label2->setObjectName(QStringLiteral("Label2"));
}

void TForm2::BitBtn1Click() {}
