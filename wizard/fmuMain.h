#pragma once

#include "ParamPage.h"
#include "untController.h"

#include <QMainWindow>

class QLabel;
class QPushButton;

// The wizard's window: the header with the caption of the page shown, the page site, and the
// navigation buttons. It owns the pages, registered in the order of the page table, and shows
// one at a time; the pages move it on through the controller.
class TfmMain : public QMainWindow, public IWizardFrame
{
    Q_OBJECT
public:
    // ProgramFolder: where "Q8.ini" switches the customer edition on; the program's own folder
    // when empty.
    explicit TfmMain(const QString &ProgramFolder = {}, QWidget *parent = nullptr);
    ~TfmMain() override;

    static constexpr int DesignedWidth = 730;
    static constexpr int DesignedHeight = 458;
    static constexpr int HeaderHeight = 41;
    static constexpr int BottomHeight = 66;

    QWidget *pnlTop = nullptr;
    QLabel *lblHeader = nullptr;
    QWidget *pnlSite = nullptr;
    QWidget *pnlBottom = nullptr;
    QWidget *pnlButtons = nullptr;
    QPushButton *btnHome = nullptr;
    QPushButton *btnPrev = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnMenu = nullptr;

    const TParamPages &Pages() const { return FPages; }
    // Index of the page shown; -1 before the first.
    int PageIndex() const { return FIndex; }
    TParamPage *CurrentPage() const { return FPages.GetItem(FIndex); }

    void AddPage(TParamPage *Page);
    // Enables the four buttons; then shows the page at Index (its FormShow runs) unless it is
    // shown already. An index outside the list changes nothing else. A FormShow that raises
    // still completes the switch; the exception then goes on to the caller.
    void ShowPage(int Index);

    void btnNextClick();
    void btnPrevClick();
    void btnHomeClick();
    void btnMenuClick();

    int NextPageIndex() const;
    int PrevPageIndex() const;

    // IWizardFrame
    void Next() override;
    void Prev() override;
    void Home() override;
    void EnableNext(bool AEnable) override;
    void EnablePrev(bool AEnable) override;
    void EnableHome(bool AEnable) override;
    void EnableSettings(bool AEnable) override;
    TParamPage *PageByClass(TParamPageClass APage) const override;

protected:
    void showEvent(QShowEvent *event) override;
    // Enter moves on, as in a dialog: the keys a page's control leaves (a line or number edit, a
    // list, a check box) press "Далее >" while it is enabled; a focused push button takes Enter
    // for itself.
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void ShowPageAt(int Index, bool Again);
    // Where the keyboard starts on a page shown: its first control that takes the focus and leaves
    // Enter to the window (no push button, no multi-line text), else the page itself.
    void FocusPage(TParamPage *Page);
    void LoadParams();
    void SaveParams();

    TParamPages FPages;
    int FIndex = -1;
    bool FShown = false;
    bool FClosed = false; // the pages' CloseEvent has run
    QSize FSiteSize;
};
