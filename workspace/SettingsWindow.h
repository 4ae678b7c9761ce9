#pragma once
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace Ui
{
class TForm9;
}

// The settings window: modeless, no OK or Cancel. Each control writes its value at once into the
// live object it governs in the main window, except the keyword list and the query time-out, which
// are applied when the window is hidden. The settings file saves the live objects at exit.
class TForm9 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);
    ~TForm9() override;

    QTabWidget *PageControl1;
    // "エディッタ"
    QSpinBox *SpinFSize;  // result grid font size; the editor's is one point larger
    QSpinBox *SpinSqlMax; // library entries written
    QRadioButton *RdoTab2, *RdoTab4, *RdoTab8;
    QCheckBox *ChkSrcV, *ChkSrcH;
    QCheckBox *ChkRet, *ChkTab, *ChkDSpc, *ChkRowNum, *ChkFreeCur, *ChkAutoIdt;
    // "DB設定"
    QRadioButton *RdoOracle, *RdoDbOther;
    QCheckBox *ChkFontFix;
    QSpinBox *SpinTimeout;
    // "その他"
    QPlainTextEdit *keyWorkList; // keyword list 1, one word per line
    QCheckBox *chkMenuAll;

    void FormCreate();
    void FormShow();
    void FormHide();
    void SpinFSizeChange();
    void SpinSqlMaxChange();
    void RdoTab2Click(QAbstractButton *sender);
    void ChkSrcHClick();
    void ChkRetClick();
    void ChkTabClick();
    void ChkDSpcClick();
    void ChkRowNumClick();
    void ChkFreeCurClick();
    void ChkAutoIdtClick();
    void RdoOracleClick();
    void ChkFontFixClick();
    void chkMenuAllClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Closes up the editor page's groups where the tab bar leaves the page less room than designed.
    void FitEditorGroups();
    Ui::TForm9 *ui;
    bool FLoading = false;       // the controls are being filled from the live objects
    bool FTimeoutEdited = false; // SpinTimeout changed by the user since it was filled
};

extern TForm9 *Form9;
