#pragma once
#include <QColor>
#include <QMainWindow>
#include <QStringList>
#include "workspace/SqlLibrary.h"
#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QIcon;
class QLabel;
class QMenu;
class QPainter;
class QSplitter;
class QStatusBar;
class QToolButton;
class THelpWindow;
class TSqlFountain;
class TZarnDBGrid;

namespace zarn
{
struct TRecordOpsEnv;
class TKvOpenDialog;
class TKvSaveDialog;
class TField;
class TConnection;
class TDataSetModel;
struct TDrawLineInfo;
class TEditor;
class TQuery;
class TTable;
struct TSqlSyntax;
// The glyph NAME of the Tango icon theme (16 and 22 pixels); empty when the theme is not installed.
QIcon ThemeGlyph(const QString &name);
} // namespace zarn

namespace Ui
{
class TForm1;
}

// Display and settings state of the main window.
struct TSysDat {
    bool ShowTrailSpace = false; // draw the trailing-space marks in result cells
    bool ShowNull = false;       // draw "(NULL)" in NULL result cells
    bool NotOracle = false;      // the database is not Oracle
    int UnderscoreWidth = 0;     // width of "_" in the result grid's font, pixels
    int MarkHeight = 0;          // height of the trailing-space marks' strokes, pixels
    int CharHeight = 0;          // height of "Z" in the result grid's font, pixels
    bool RefMode = false;        // the open connection is in reference (read-only) mode
    int DefReadOnly = 0;         // DEF_READ_ONLY: 1 reference mode preset, 2 forced, else none
    int IniVersion = 0;          // VERSION as read from the settings file
    bool TabMark = false;        // marks for TAB characters in the SQL editors
    bool DspcMark = false;       // marks for full-width spaces in the SQL editors
    int MaxSql = 0;              // largest number of library entries written to the file
    bool XlColName = false;      // Excel output: header rows and row numbers
    bool XlColType = false;
    bool XlColSize = false;
    bool XlColNum = false;
    bool XlRowNum = false;
    int XlSheetMode = 0; // Excel sheet naming: 0 none, 1 date and time, 2 the given name
    QString XlSheetName;
};

// One locked result column: its width in pixels and its field name.
struct TColInf {
    int Width = 0;
    QString FieldName;
};

// The main window. It owns the connection, the queries, the result grid, the SQL editor and the
// state the other windows share; they reach it through Form1.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- Components.
    QFrame *Panel1;
    QToolButton *BtnConn;
    QLabel *LblOdbc;
    QComboBox *BoxOdbc;
    QToolButton *BtnExec;
    QToolButton *BtnOption;
    QFrame *PnlOption;
    QToolButton *BtnSetting;
    QToolButton *BtnVer;
    QToolButton *BtnHelp;
    QFrame *PnlFile;
    QToolButton *BtnSave;
    QToolButton *BtnLoad;
    QToolButton *BtnExcel;
    QFrame *PnlSQL;
    QToolButton *BtnColShow;
    QToolButton *btnValList;
    QToolButton *BtnTableList;
    QFrame *PnlTool;
    QToolButton *btnTrace;
    QToolButton *btnTreePrg;
    QCheckBox *chkVals;
    QCheckBox *ChkLock;
    QStatusBar *Status;
    QFrame *Panel2;
    TZarnDBGrid *DBGrid1;
    QSplitter *Splitter1;
    zarn::TEditor *Memo;
    QLabel *LbLConn;
    QFrame *PnlDialog;
    QCheckBox *ChkSelOut;
    QMenu *PopupMenu1;
    QAction *PopSelAll, *PopCopy, *PopPaste, *PopDel, *popLine, *PopUser, *PopIndent, *PopUnIndent,
        *PopSqlEdit, *PopSqlStyle, *PopSql1Line1, *PopSql1Line2;
    QMenu *PopUserMenu;
    QMenu *PopupMenu2;
    QAction *PopCName, *PopCData, *PopWhere, *PopRSpc, *PopNULL, *PopDatCopy;
    std::unique_ptr<zarn::TConnection> ODBC;
    std::unique_ptr<zarn::TQuery> Query1;
    std::unique_ptr<zarn::TQuery> Query2;
    std::unique_ptr<zarn::TQuery> Query3;
    std::unique_ptr<zarn::TTable> Table1;
    zarn::TDataSetModel *DataSource1;
    std::unique_ptr<TSqlFountain> SqlFountain1;

    // ---- State shared with the other windows.
    bool FSwallowKeyPress = false;      // the next character typed into the editor is dropped
    bool FCaretHomeOnKeyUp = false;     // the next key release puts the editor's caret on line 1
    int FCurSqlIndex = 0;               // the library entry shown in the editor
    QList<QStringList> FSqlLibList;     // the SQL library of the current data source, oldest first
    uint32_t FKeyTicks = 0;             // tick count before which the editor's library keys are ignored
    QStringList FWorkList;              // scratch lines
    QStringList FCellList;              // scratch cells
    QStringList FOdbcUsers;             // user ID per item of BoxOdbc
    QStringList FOdbcPasswords;         // password per item of BoxOdbc; in memory only
    QString FSqlFindText;               // text searched for in the library
    QString FDescTableName;             // table of the last DESC statement
    int FFavoriteCount = 0;             // favourites menu entries made so far
    bool FColChooserWasVisible = false; // the column chooser was open when the window closed
    QString FPopupDir;                  // the favourites folder
    QList<TColInf> FColInfList;         // the column lock's captured layout
    TSysDat FSysDat;
    QString FExeDir;         // the program folder, ending with "/"
    QStringList FValuesList; // variables of the current data source, name=value, sorted
    QString FLibDataSource;  // the data source the library and variables were loaded for
    zarn::TSqlLibraryBase FLibBase; // what the library's files held at the last load or save
    QString FHelpFile;       // the help file

    // ---- Start and end.
    void FormCreate();
    void FormDestroy();

    // ---- Data source list and connection.
    void LoadOdbcList();
    void SaveOdbcList(bool skipAdd);
    void BtnConnClick();
    // Ctrl+Enter in the data source box connects; the key is passed on.
    void BoxOdbcKeyDown(int key, Qt::KeyboardModifiers shift);
    // The selected item of BoxOdbc; -1 when none is selected or a name was typed.
    int OdbcItemIndex() const;
    bool Connected() const;
    // Banner texts and colours.
    void SetBanner(const QString &text, const QColor &color);
    void FitBanner();

    // ---- Execution (workspace/MainWindowExec.cpp).
    void BtnExecClick();
    void RunSqlStatements();
    uint8_t GetSqlKind(const QStringList &lines);
    void BuildColumnDefSql(QStringList &lines, const QString &tableName);

    // ---- Status bar: nine panels numbered from 0.
    void SetStatusText(int panel, const QString &text);
    QString StatusText(int panel) const;
    QLabel *StatusPanel(int panel) const;

    // ---- SQL library, variables and settings.
    void LoadSqlLibrary();
    void SaveSqlLibrary();
    // Removes the temporaries of the program's own files that saves cut short by a killed run left.
    void RemoveSaveLeftovers();
    void ShowSqlPosition();
    void SubstituteVariables(bool collectOnly, QStringList &lines, const QStringList &editorLines = {});
    void LoadSettings();
    void SaveSettings();
    void LoadColChooserSettings();
    void SaveColChooserSettings();
    // Library search: F3 toward older entries, Shift+F3 toward newer, Ctrl+F through the search dialog.
    void FindSqlBackward();
    void FindSqlForward();
    void ShowSqlFindDialog();
    Qt::CaseSensitivity FSqlFindCase = Qt::CaseInsensitive; // the search dialog's letter-case box
    bool FLibFilesProtected = false; // the library's files could not be read cleanly: never overwrite them
    bool FLibUnsaved = false; // the last save was given up (the files' lock was held): save before a load

    // ---- Tool bar and database type.
    void ApplyToolbarLayout(bool allView, int option);
    void ApplyDbTypeColoring();
    // The page shown by the one-row layout (BtnOption's "Tag" property) and whether the two-row
    // layout is on (BtnOption disabled); the settings file saves both.
    int ToolbarPage() const;
    bool ToolbarAllView() const;
    void BtnOptionClick();
    void BtnSettingClick();
    void BtnVerClick();
    void BtnHelpClick();
    void BtnTableListClick();
    void btnTreePrgClick();
    void btnValListClick();

    // ---- SQL editor commands: keys, mouse and the popup PopupMenu1.
    void MemoKeyDown(zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift);
    void MemoKeyPress(zarn::TEditor *sender, QString &text);
    void MemoKeyUp(zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift);
    void MemoDblClick(zarn::TEditor *sender);
    void MemoMouseWheelUp(zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos);
    void MemoMouseWheelDown(zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos);
    // Row drawing: the TAB and full-width space marks.
    void MemoDrawLine(zarn::TEditor *sender, QPainter &painter, const zarn::TDrawLineInfo &info);
    void PopSelAllClick();
    void PopCopyClick();
    void PopPasteClick();
    void PopDelClick();
    // SENDER is the menu item, or nullptr when Tab or Shift+Tab runs the command.
    void PopIndentClick(QObject *sender = nullptr);
    void PopUnIndentClick(QObject *sender = nullptr);
    void PopSqlStyleClick();
    std::optional<zarn::TSqlSyntax> EditingSyntax() const;
    void PopSql1Line1Click();
    void PopSql1Line2Click();
    void BtnSaveClick();
    void BtnLoadClick();
    void BtnExcelClick();
    void CreateCsvDialogs(); // made when first used
    // Sets the result grid's font and the row height that follows from it.
    void SetGridFont(const QFont &font);
    zarn::TKvSaveDialog *SaveDialog1 = nullptr; // the CSV save dialog, hosting PnlDialog
    zarn::TKvOpenDialog *OpenDialog1 = nullptr; // the CSV open dialog

    // ---- Execution plan (browsers/MainWindowPlan.cpp): EXPLAIN of the editor's first statement into the
    // plan window.
    void btnTraceClick();
    bool FPlanRunning = false; // a plan command is running (it lets pending events run)
    uint32_t FLastPlanTick = 0; // the tick count in the last plan statement id
    bool FPlanTickUsed = false;

    // ---- Result data, editing tools.
    void CaptureColumnLock();
    void RestoreColumnLock();
    void UpdateGridTextMetrics();

    // ---- Result records, grid display, popup commands and column lock (results/MainWindowRecords.cpp,
    //      results/MainWindowResults.cpp). The selected records are the grid's: DBGrid1->SelectedRows().
    // What the record operations work on: Query1, the grid's column visibility, the progress
    // window (each run guarded against a second long operation) and the message panel.
    zarn::TRecordOpsEnv RecordOpsEnv();
    QString FieldTextForCopy(const zarn::TField *field) const;
    QString FieldTypeName(int dataType) const;
    void SplitLine(QStringList &list, QChar delimiter, const QString &line) const;
    void SelectAllRecords();
    void CopyRecords();
    void PasteRecords();
    void PopDatCopyClick();
    // Stores the result grid's pending record (an open cell editor's text first), as leaving the
    // record does, before a run, a disconnect or closing discards the result. Raises the
    // database's error and leaves the record pending when it cannot be stored; when the failure
    // left the connection dead, the session is closed as lost (the typed values in the message).
    void StorePendingRecord();
    // The program's one time-out (the query's) for every statement: the other queries and the
    // connection's own statements (savepoints, transaction ends, catalog calls) follow it.
    void FollowQueryTimeout();
    void DBGrid1KeyDown(int &key, Qt::KeyboardModifiers shift);
    void DBGrid1CellClick(int column);
    // ROW: the record drawn (0-based); STATE: the grid's draw state flags (gdSelected ...).
    void DBGrid1DrawColumnCell(QPainter *canvas, const QRect &rect, int dataCol, int row, int state);
    void PopRSpcClick();
    void PopNULLClick();
    void PopCNameClick();
    void PopCDataClick();
    void PopWhereClick();
    void DBGrid1ColEnter();
    void Query1AfterScroll();
    void DBGrid1MouseWheelUp(bool &handled);
    void DBGrid1MouseWheelDown(bool &handled);
    void ChkLockClick();

    // ---- Favourites menu and files dropped on the editor (editing/MainWindowFavorites.cpp).
    void BuildFavoritesMenu();
    // Application-wide event hook; returns true when it consumed the event.
    bool AppMessage(QObject *watched, QEvent *event);
    void AddFavoriteFiles(int level, QMenu *menu, const QString &folder);
    void AddFavoriteFolders(int level, QMenu *menu, const QString &folder);
    void FavoriteClick(QAction *sender);
    void LoadDroppedFiles(const QStringList &paths);

    // ---- Data search and column chooser (results/MainWindowSearch.cpp).
    // Ctrl+F in the result grid: the search dialog, then one search in its direction.
    void FindData();
    // F3 and Shift+F3: the last accepted search forward and backward.
    void SearchDataForward();
    void SearchDataBackward();
    // Makes grid column COLUMN (field COLUMN) the grid's current column on the current record.
    void SelectGridColumn(int column);
    // Places the column chooser beside the main window when it is hidden, then shows it.
    void BtnColShowClick();
    void DBGrid1ColumnMoved(QObject *sender, int fromIndex, int toIndex);

    // Banner colours.
    static const QColor clMoneyGreen;
    static const QColor clSkyBlue;
    static const QColor clFuchsia;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateComponents();
    void CreatePopupMenus();
    void CreateStatusPanels();
    // The smallest size keeps every control of the top panel and of the status bar whole.
    void FitMinimumSize();
    // Places the variables and column lock boxes beside the tool bar, or below it when the window
    // is too narrow, and sizes the top panel to the tool bar's rows (FToolbarHeight) and theirs.
    void FitTopPanel();
    int FToolbarHeight = 47;
    void ConnectSequence();
    void DisconnectSequence();
    void RollbackOpenTransaction();
    // Closes a result read inside a transaction that was then rolled back.
    void CloseUndoneResult();
    void UpdateLibraryAfterRun();
    // Ends the run's transaction when it changed nothing.
    void EndUnchangedRun();
    // Commits the run's transaction; when the commit fails, rolls back and raises (DONE starts the
    // status text).
    void CommitRun(const QString &done);
    // Closes a connection found dead after a failure, as the disconnect sequence does, and raises
    // the failure with a notice that the connection was lost.
    void ConnectionLost();
    // Closes the lost session's side and gives the notice for the failure WHY (in Japanese: the
    // driver's text is left out, a time-out is named).
    QString CloseLostSession(const QString &why);
    // The pending record of the result as clipboard record text (the header line and its values),
    // empty when no record is pending: a record a lost session could not store.
    QString UnstoredRecordText();
    // Runs FN as zarn::Guarded does, for the work on the result and its records: a failure that
    // left the connection dead closes the session as a failed run does.
    template <typename Fn> bool GuardedData(Fn &&fn)
    {
        try {
            FollowQueryTimeout();
            fn();
            return true;
        } catch (...) {
            ShowDataFailure();
            return false;
        }
    }
    // What the window does while a statement of its own waits on the database (the wait pump of a
    // run and of storing records): it repaints and follows resizes; the user's input waits.
    static void KeepAliveWhileWaiting();
    // Shows the failure being handled, after closing a session it left dead.
    void ShowDataFailure();
    // Closes the queries and the connection and shows the disconnected state; no rollback.
    void CloseSessionSide();
    // Editor commands and tool bar: hooks made once while the components are created.
    void CreateEditorCommands();
    void CreateToolbarCommands();
    void CreateResultCommands();     // result grid, its popup and the column lock
    bool FRecordPanelQueued = false; // the record/column panel is refreshed when events next run
    void CreateSearchCommands(); // data search and column chooser hooks
    void SqlHistoryKey(int key);
    THelpWindow *FHelpWindow = nullptr; // the one help window, made when first shown

    Ui::TForm1 *ui;
    QList<QLabel *> FPanels;
    QObject *FAppHook = nullptr;
    bool FDestroyed = false;
    bool FOdbcTyped = false;          // the box's text was typed after the last selection
    bool FOdbcListUnreadable = false; // "odbc.lst" could not be read: never overwrite it
};

extern TForm1 *Form1;
