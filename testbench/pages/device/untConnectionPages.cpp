/*
 * Fills drop-down lists for the connection pages. One lists the COM port names, with each port's
 * number as item data. The other lists the baud rates from IntToBaudRate for codes 0 to 9, with
 * each code as item data. Both are named through one helper.
 */
#include "untConnectionPages.h"

#include "ComPort.h"

#include <QComboBox>

namespace {

QComboBox *CreateList(QWidget *Parent, const char *ObjectName)
{
    auto *list = new QComboBox(Parent);
    list->setObjectName(QLatin1String(ObjectName));
    return list;
}

} // namespace

QComboBox *CreateComNumberList(QWidget *Parent, const char *ObjectName)
{
    QComboBox *list = CreateList(Parent, ObjectName);
    for (int number = 1; number <= ComPortCount; ++number)
        list->addItem(QStringLiteral("COM%1").arg(number), number);
    return list;
}

QComboBox *CreateBaudRateList(QWidget *Parent, const char *ObjectName)
{
    QComboBox *list = CreateList(Parent, ObjectName);
    for (int code = 0; code <= 9; ++code)
        list->addItem(QString::number(IntToBaudRate(code)), code);
    return list;
}
