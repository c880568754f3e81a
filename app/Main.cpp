#include "Main.h"

// The generated builder names its parameter after the window, as the global Form_Main is named.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Main.h"
#pragma GCC diagnostic pop

#include "vcl/Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>

#include <vector>

TForm_Main* Form_Main = nullptr;

namespace {

// The label marker 】 in code page 936, compared as bytes whatever the locale.
constexpr char labelMarker[] = "\xA1\xBF";

// The busy cursor, shown from the guard's making to its end, also when an exception ends a command,
// before the exception's report is shown.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Enter in a pattern box clicks its tab's run button. The key goes no further, so the box does
// nothing else with it and the command runs exactly as a click runs it.
class EnterClicks : public QObject {
public:
    EnterClicks(QToolButton* button, QObject* parent) : QObject(parent), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && !(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
                button_->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QToolButton* button_;
};

std::unique_ptr<Ui::TForm_Main> describe(TForm_Main& form)
{
    auto description = std::make_unique<Ui::TForm_Main>();
    description->setupUi(&form);
    return description;
}

}

TForm_Main::TForm_Main()
    : description_(describe(*this)),
      StatusBar_ZHuangTai(description_->StatusBar_ZHuangTai),
      Panel_Memo(description_->Panel_Memo),
      Memo_New(description_->Memo_New),
      Splitter_ON(description_->Splitter_ON),
      Memo_Old(description_->Memo_Old),
      PageControl_CZCtrl(description_->PageControl_CZCtrl),
      TabSheet_Select(description_->TabSheet_Select),
      TabSheet_Replace(description_->TabSheet_Replace),
      Label1(description_->Label1),
      SpeedButton_CZDR(description_->SpeedButton_CZDR),
      Label2(description_->Label2),
      ComboBox_CZBDS(description_->ComboBox_CZBDS),
      SpeedButton_CZ(description_->SpeedButton_CZ),
      SpeedButton_CZBC(description_->SpeedButton_CZBC),
      Label3(description_->Label3),
      SpeedButton_THDR(description_->SpeedButton_THDR),
      Label4(description_->Label4),
      ComboBox_THBDS(description_->ComboBox_THBDS),
      SpeedButton_TH(description_->SpeedButton_TH),
      SpeedButton_THBC(description_->SpeedButton_THBC),
      Label5(description_->Label5),
      Edit_THMB(description_->Edit_THMB),
      TabSheet_FG(description_->TabSheet_FG),
      Label6(description_->Label6),
      SpeedButton_FGDR(description_->SpeedButton_FGDR),
      Label7(description_->Label7),
      ComboBox_FGBDS(description_->ComboBox_FGBDS),
      SpeedButton_FG(description_->SpeedButton_FG),
      SpeedButton_FGBC(description_->SpeedButton_FGBC),
      OpenDialog(new TOpenDialog(this)),
      SaveDialog(new TSaveDialog(this))
{
    // The caption carries the version the program is built with.
    setWindowTitle(QStringLiteral(SIFMARK_CAPTION));
    // Main.ui holds the family only: its format has no pixel sizes. Where the family is missing the
    // desktop's sans-serif stands in, and Chinese text falls back to the installed CJK font.
    QFont designed = font();
    designed.setPixelSize(11);
    designed.setStyleHint(QFont::SansSerif);
    setFont(designed);
    // The first stop of the tab order has the keyboard when the window first becomes active.
    Memo_New->setFocus();

    vcl::connectHandler(this, &TForm::OnShow, this, &TForm_Main::FormShow);
    vcl::connectHandler(SpeedButton_CZ, &QToolButton::clicked, this, &TForm_Main::SpeedButton_CZClick);
    vcl::connectHandler(SpeedButton_TH, &QToolButton::clicked, this, &TForm_Main::SpeedButton_THClick);
    vcl::connectHandler(SpeedButton_FG, &QToolButton::clicked, this, &TForm_Main::SpeedButton_FGClick);
    for (QToolButton* load : {SpeedButton_CZDR, SpeedButton_THDR, SpeedButton_FGDR})
        vcl::connectHandler(load, &QToolButton::clicked, this, &TForm_Main::SpeedButton_CZDRClick);
    for (QToolButton* save : {SpeedButton_CZBC, SpeedButton_THBC, SpeedButton_FGBC})
        vcl::connectHandler(save, &QToolButton::clicked, this, &TForm_Main::SpeedButton_CZBCClick);
    bindKeys();
}

// Keys for the buttons, which take no focus. Each key clicks the visible tab's button, so that the
// button's own handler runs through the same binding as a mouse click; the tooltips name the keys.
void TForm_Main::bindKeys()
{
    struct TabButtons {
        QWidget* tab;
        TComboBox* pattern;
        QToolButton* run;
        QToolButton* load;
        QToolButton* save;
    };
    const std::vector<TabButtons> tabs = {
        {TabSheet_Select, ComboBox_CZBDS, SpeedButton_CZ, SpeedButton_CZDR, SpeedButton_CZBC},
        {TabSheet_Replace, ComboBox_THBDS, SpeedButton_TH, SpeedButton_THDR, SpeedButton_THBC},
        {TabSheet_FG, ComboBox_FGBDS, SpeedButton_FG, SpeedButton_FGDR, SpeedButton_FGBC},
    };
    // The tooltips name the first `named` keys.
    const auto bind = [this, tabs](const QList<QKeySequence>& keys, qsizetype named, QToolButton* TabButtons::*button) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, tabs, button] {
            for (const TabButtons& shown : tabs)
                if (shown.tab == PageControl_CZCtrl->currentWidget())
                    (shown.*button)->click();
        });
        QStringList names;
        for (const QKeySequence& key : keys.first(named))
            names += key.toString(QKeySequence::NativeText);
        for (const TabButtons& each : tabs)
            (each.*button)->setToolTip(QStringLiteral("%1（%2）").arg((each.*button)->text(), names.join(QStringLiteral("、"))));
    };
    // Ctrl+Enter is Ctrl+Return on the numeric keypad.
    bind({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}, 2,
         &TabButtons::run);
    bind({QKeySequence(Qt::CTRL | Qt::Key_O)}, 1, &TabButtons::load);
    bind({QKeySequence(Qt::CTRL | Qt::Key_S)}, 1, &TabButtons::save);
    for (const TabButtons& each : tabs) {
        auto* enter = new EnterClicks(each.run, each.pattern);
        each.pattern->installEventFilter(enter);
        each.pattern->lineEdit()->installEventFilter(enter);
    }
}

TForm_Main::~TForm_Main() = default;

void TForm_Main::FormShow(QObject*)
{
    ComboBox_THBDS->Clear();
    ComboBox_FGBDS->Clear();
    const int count = ComboBox_CZBDS->ItemCount();
    for (int i = 0; i < count; ++i) {
        ComboBox_THBDS->AddItem(ComboBox_CZBDS->Item(i));
        ComboBox_FGBDS->AddItem(ComboBox_CZBDS->Item(i));
    }
}

void TForm_Main::SpeedButton_CZClick(QObject*)
{
    const BusyCursor busy;
    normalisePattern(*ComboBox_CZBDS);
    Memo_New->Clear();
    const AnsiString pattern = ComboBox_CZBDS->Text();
    const AnsiString& text = Memo_Old->Text();
    const std::unique_ptr<TMatchCollection> matches = RegexFindAll(text, pattern, 0);
    AnsiString result;
    MatchesToText(*matches, result);
    Memo_New->SetText(std::move(result));
}

void TForm_Main::SpeedButton_THClick(QObject*)
{
    const BusyCursor busy;
    normalisePattern(*ComboBox_THBDS);
    const AnsiString replacement = Edit_THMB->Text();
    const AnsiString pattern = ComboBox_THBDS->Text();
    const AnsiString& text = Memo_Old->Text();
    AnsiString output;
    // A pattern that does not compile shows the input, copied only then: a copy of a large text
    // made on every replace only to be dropped costs fresh memory the size of the text.
    if (!RegexReplace(text, pattern, output, replacement, 0))
        output = text;
    Memo_New->SetText(std::move(output));
}

void TForm_Main::SpeedButton_FGClick(QObject*)
{
    const BusyCursor busy;
    normalisePattern(*ComboBox_FGBDS);
    const AnsiString pattern = ComboBox_FGBDS->Text();
    const AnsiString& text = Memo_Old->Text();
    const std::unique_ptr<TStringList> pieces = RegexSplit(text, pattern, 0);
    Memo_New->SetLines(*pieces);
}

void TForm_Main::SpeedButton_CZDRClick(QObject*)
{
    // The dialog is the user's to work in: the busy cursor comes once a file is chosen.
    if (OpenDialog->Execute()) {
        const BusyCursor busy;
        Memo_Old->LoadFromFile(OpenDialog->FileName());
    }
}

void TForm_Main::SpeedButton_CZBCClick(QObject*)
{
    if (SaveDialog->Execute()) {
        const BusyCursor busy;
        Memo_New->SaveToFile(SaveDialog->FileName());
    }
}

AnsiString TForm_Main::StripPatternLabel(const AnsiString& Text) const
{
    const std::size_t marker = Text.find(labelMarker);
    if (marker == AnsiString::npos)
        return Text;
    return Text.substr(marker + 2);
}

void TForm_Main::MatchesToText(const TMatchCollection& Matches, AnsiString& Output) const
{
    std::size_t size = Output.size();
    for (std::int32_t i = 0; i < Matches.Count; ++i)
        size += Matches.Matches[static_cast<std::size_t>(i)].size() + 2;
    Output.reserve(size);
    for (std::int32_t i = 0; i < Matches.Count; ++i) {
        Output += Matches.Matches[static_cast<std::size_t>(i)];
        Output += "\r\n";
    }
}

void TForm_Main::normalisePattern(TComboBox& box) const
{
    box.SetText(StripPatternLabel(box.Text()));
}
