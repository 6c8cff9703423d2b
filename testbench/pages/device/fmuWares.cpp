/*
 * Builds the goods-database page: a ware code, price, department, four tax groups and a text, plus
 * buttons to read, update or remove the ware with that code and to list its cash registers in a
 * result memo. Each tax combo's index is the tax value itself: 0 for none, 1..4 for the groups.
 * Reading therefore sets indexes from the driver's Tax values, and updating sends the indexes
 * back. Every button sets WareCode from the spin edit before its driver call.
 */
#include "fmuWares.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untPrintPages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Caps what can be typed into the price field.
constexpr int MaxTextLength = 100;

} // namespace

TfmWares::TfmWares(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmWares"));
    setWindowTitle(GetRes("Товары"));

    auto *layout = new QHBoxLayout(this);
    auto *grid = new QGridLayout;
    // Each call appends the label and its control as a new row after the rows already in the grid,
    // so rows follow the order of the calls.
    const auto addRow = [this, grid](const QString &Caption, QWidget *Control) {
        auto *label = new QLabel(Caption, this);
        label->setBuddy(Control);
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(Control, row, 1);
    };
    edtWareCode = CreateUnboundedSpin(this, "edtWareCode", 0);
    addRow(GetRes("Код товара:"), edtWareCode);
    edtPrice = new QLineEdit(QStringLiteral("0"), this);
    edtPrice->setObjectName(QStringLiteral("edtPrice"));
    edtPrice->setMaxLength(MaxTextLength);
    addRow(GetRes("Цена:"), edtPrice);
    edtDepartment = CreateUnboundedSpin(this, "edtDepartment", 0);
    addRow(GetRes("Отдел:"), edtDepartment);
    const QStringList taxItems{GetRes("нет"), GetRes("1 группа"), GetRes("2 группа"), GetRes("3 группа"),
                               GetRes("4 группа")};
    // Pointers to the members let one loop create the four combos and store each into
    // cbTax1..cbTax4.
    QComboBox **taxes[4] = {&cbTax1, &cbTax2, &cbTax3, &cbTax4};
    for (int i = 0; i < 4; ++i) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("cbTax%1").arg(i + 1));
        combo->addItems(taxItems);
        combo->setCurrentIndex(0);
        *taxes[i] = combo;
        addRow(GetRes("Налог %1:").arg(i + 1), combo);
    }
    edtStringForPrinting = new QLineEdit(this);
    edtStringForPrinting->setObjectName(QStringLiteral("edtStringForPrinting"));
    addRow(GetRes("Текст:"), edtStringForPrinting);
    memOut = NewResultMemo(this);
    memOut->setObjectName(QStringLiteral("memOut"));
    grid->addWidget(memOut, grid->rowCount(), 0, 1, 2);
    // Only the memo row stretches, so the input rows keep their natural height.
    grid->setRowStretch(grid->rowCount() - 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid, 1);

    auto *buttons = new QVBoxLayout;
    btnReadWare = CreateButton(this, "btnReadWare", GetRes("Считать товар из базы товаров"),
                               QStringLiteral("ReadWare"), &TfmWares::btnReadWareClick);
    btnUpdateWare = CreateButton(this, "btnUpdateWare", GetRes("Обновить товар в базе товаров"),
                                 QStringLiteral("UpdateWare"), &TfmWares::btnUpdateWareClick);
    btnRemoveWare = CreateButton(this, "btnRemoveWare", GetRes("Удалить товар"), QStringLiteral("RemoveWare"),
                                 &TfmWares::btnRemoveWareClick);
    btnGetWareBaseCashRegs = CreateButton(this, "btnGetWareBaseCashRegs", GetRes("Прочитать регистры"),
                                          QStringLiteral("GetWareBaseCashRegs"),
                                          &TfmWares::btnGetWareBaseCashRegsClick);
    for (QPushButton *button : {btnReadWare, btnUpdateWare, btnRemoveWare, btnGetWareBaseCashRegs})
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

QComboBox *TfmWares::Taxes(int Index) const
{
    // Index must be 0..3; 0 gives cbTax1 and 3 gives cbTax4.
    QComboBox *const taxes[4] = {cbTax1, cbTax2, cbTax3, cbTax4};
    return taxes[Index];
}

void TfmWares::btnReadWareClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setWareCode(edtWareCode->value());
        // A nonzero result leaves every field as it was.
        if (d.ReadWare() != 0)
            return;
        edtDepartment->setValue(d.Department());
        // The price is shown in the same amount form that StrToCurr reads back on update.
        edtPrice->setText(d.AmountToStr(d.Price()));
        edtStringForPrinting->setText(d.StringForPrinting());
        const int values[4] = {d.Tax1(), d.Tax2(), d.Tax3(), d.Tax4()};
        // A value the list lacks leaves the list empty; "Обновить" then refuses to send it.
        for (int i = 0; i < 4; ++i)
            Taxes(i)->setCurrentIndex(values[i] >= 0 && values[i] < Taxes(i)->count() ? values[i] : -1);
    });
}

void TfmWares::btnUpdateWareClick()
{
    // Every field is checked before anything is sent.
    const Currency price = StrToCurr(edtPrice->text());
    int taxes[4];
    for (int i = 0; i < 4; ++i) {
        // The combo index is sent as the tax value, so the list order must stay "none" followed by
        // groups 1..4.
        taxes[i] = Taxes(i)->currentIndex();
        if (taxes[i] < 0)
            throw EConvertError(FieldError(GetRes("Налог %1:").arg(i + 1)));
    }
    // The lambda captures the converted price and the tax array by reference; both are locals of
    // this call.
    Framed([&] {
        TDriver &d = Driver();
        d.setWareCode(edtWareCode->value());
        d.setDepartment(edtDepartment->value());
        d.setPrice(price);
        d.setStringForPrinting(edtStringForPrinting->text());
        d.setTax1(taxes[0]);
        d.setTax2(taxes[1]);
        d.setTax3(taxes[2]);
        d.setTax4(taxes[3]);
        d.UpdateWare();
    });
}

void TfmWares::btnRemoveWareClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setWareCode(edtWareCode->value());
        // Removal sends only the ware code; the other fields are not read.
        d.RemoveWare();
    });
}

void TfmWares::btnGetWareBaseCashRegsClick()
{
    Framed(memOut, [this] {
        TDriver &d = Driver();
        d.setWareCode(edtWareCode->value());
        if (d.GetWareBaseCashRegs() != 0)
            return;
        const auto add = [this](const QString &Name, const QString &Value) {
            memOut->appendPlainText(QStringLiteral("%1: %2").arg(Name, Value));
        };
        // The code comes back from the driver after the request, not from the edit, so the memo
        // shows which ware the driver answered for.
        add(GetRes("Запрос денежных регистров по коду товара"), QString::number(d.WareCode()));
        memOut->appendPlainText(QString());
        // Eight registers follow: sale, buy, sale return and buy return, first for the current
        // receipt and then for the session.
        add(GetRes("Регистр продаж по данному товару в чеке"), CurrToStr(d.RegSaleRec()));
        add(GetRes("Регистр покупок по данному товару в чеке"), CurrToStr(d.RegBuyRec()));
        add(GetRes("Регистр возврата продаж по данному товару в чеке"), CurrToStr(d.RegSaleReturnRec()));
        add(GetRes("Регистр возврата покупок по данному товару в чеке"), CurrToStr(d.RegBuyReturnRec()));
        add(GetRes("Регистр продаж по данному товару за смену"), CurrToStr(d.RegSaleSession()));
        add(GetRes("Регистр покупок по данному товару за смену"), CurrToStr(d.RegBuySession()));
        add(GetRes("Регистр возврата продаж по данному товару за смену"), CurrToStr(d.RegSaleReturnSession()));
        add(GetRes("Регистр возврата покупок по данному товару за смену"), CurrToStr(d.RegBuyReturnSession()));
    });
}
