#pragma once
// The unit Main: the main window TForm_Main, built from Main.ui, with the handler run when it is
// first shown, the handlers of its run, load and save buttons, the two helpers of the run commands
// and its file dialogs.
#include "regex/Regex.h"
#include "rtl/AnsiString.h"
#include "vcl/ComboBox.h"
#include "vcl/Edit.h"
#include "vcl/FileDialog.h"
#include "vcl/Form.h"
#include "vcl/Memo.h"
#include "vcl/Splitter.h"
#include "vcl/StatusBar.h"

#include <QFrame>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace Ui {
class TForm_Main;
}
class LivePreview;

class TForm_Main : public TForm {
    Q_OBJECT
public:
    // Builds the window and every component from Main.ui, hidden, and binds the handlers.
    TForm_Main();
    ~TForm_Main() override;

private:
    // Main.ui's generated builder; declared first, since the components are taken from it.
    std::unique_ptr<Ui::TForm_Main> description_;

public:
    TStatusBar* const StatusBar_ZHuangTai;
    QFrame* const Panel_Memo;
    TMemo* const Memo_New;
    TSplitter* const Splitter_ON;
    TMemo* const Memo_Old;
    QTabWidget* const PageControl_CZCtrl;
    QWidget* const TabSheet_Select;
    QWidget* const TabSheet_Replace;
    QLabel* const Label1;
    QToolButton* const SpeedButton_CZDR;
    QLabel* const Label2;
    TComboBox* const ComboBox_CZBDS;
    QToolButton* const SpeedButton_CZ;
    QToolButton* const SpeedButton_CZBC;
    QLabel* const Label3;
    QToolButton* const SpeedButton_THDR;
    QLabel* const Label4;
    TComboBox* const ComboBox_THBDS;
    QToolButton* const SpeedButton_TH;
    QToolButton* const SpeedButton_THBC;
    QLabel* const Label5;
    TEdit* const Edit_THMB;
    QWidget* const TabSheet_FG;
    QLabel* const Label6;
    QToolButton* const SpeedButton_FGDR;
    QLabel* const Label7;
    TComboBox* const ComboBox_FGBDS;
    QToolButton* const SpeedButton_FG;
    QToolButton* const SpeedButton_FGBC;
    TOpenDialog* const OpenDialog;
    TSaveDialog* const SaveDialog;

    // OnShow: fills the Replace and Split boxes' lists with the Search box's presets, both boxes empty.
    void FormShow(QObject* Sender);
    // Search: lists every match of the Search box's bare pattern in the input pane, one per line.
    void SpeedButton_CZClick(QObject* Sender);
    // Replace: shows the input pane's text with the Replace box's bare pattern replaced by Edit_THMB's
    // text, or the input unchanged when the engine fails; the result pane changes only at the end.
    void SpeedButton_THClick(QObject* Sender);
    // Split: shows the pieces the Split box's bare pattern cuts the input pane's text into, one a line.
    void SpeedButton_FGClick(QObject* Sender);
    // Load (the three tabs' 读入): fills the input pane with the file confirmed in OpenDialog.
    void SpeedButton_CZDRClick(QObject* Sender);
    // Save (the three tabs' 保存结果): writes the result pane to the file confirmed in SaveDialog.
    void SpeedButton_CZBCClick(QObject* Sender);

    // Returns the text after its first label marker 】 (bytes A1 BF), or the text itself without one.
    AnsiString StripPatternLabel(const AnsiString& Text) const;
    // Appends every matched text of Matches, each followed by CR LF, to Output.
    void MatchesToText(const TMatchCollection& Matches, AnsiString& Output) const;

signals:
    // Emitted as each of the nine commands starts, before it changes anything: what the window
    // works out by itself from the panes and boxes is out of date from here on.
    void commandStarting();

private:
    // The command whose matches the panes show: the input pane's marks and the result's lines or
    // stretches belong to each other until either pane's text changes.
    enum class Shown { Nothing, Search, Replace, Split };

    void normalisePattern(TComboBox& box) const;
    void bindKeys();
    template <typename Command>
    void runCommand(Command command);
    void inBackground(const AnsiString& text, const std::function<void()>& work);
    template <typename FileWork>
    void fileCommand(FileWork work);
    void reportMatches(TComboBox& box, const AnsiString& pattern, std::size_t matches, std::u16string_view before,
                       std::size_t count, std::u16string_view after, std::chrono::steady_clock::time_point started);
    void stepMatch(bool forward);
    void resultCaretMoved();
    std::size_t replacementLength(std::size_t index) const;
    void forgetShown();
    AnsiString describeMark(std::size_t index) const;

    Shown shown_ = Shown::Nothing;
    AnsiString markedPattern_;             // the pattern that made the marks
    // Where each replacement begins in the Replace result.
    TWatchIntArray replacedAt_;

    // The marks and the count of the pattern being typed; dropped before a command or a load.
    std::unique_ptr<LivePreview> preview_;
};

// The main window, created by the application at start.
extern TForm_Main* Form_Main;
