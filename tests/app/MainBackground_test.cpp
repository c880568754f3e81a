// The commands' work on a worker thread: the window painting meanwhile, no other input taken,
// the progress and the cancel button, and a cancelled command ending as a failed one.
#include "FileDialogUser.h"
#include "Main.h"
#include "ReportWatcher.h"
#include "UserInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The main window with a text on which every run command takes more than a second.
class Working : public ::testing::Test {
protected:
    // Puts the slow pattern into all three boxes, so a test can start any tab's command without
    // typing first. The result pane gets a text that no cancelled command is expected to leave
    // there, which shows that the command really touched it.
    Working()
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Memo_Old->SetText(slowText);
        for (TComboBox* box : {form.ComboBox_CZBDS, form.ComboBox_THBDS, form.ComboBox_FGBDS})
            box->SetText(tooSlowTogetherPattern);
        form.Memo_New->SetText("earlier result");
    }

    // Shows tab with a click on its tab.
    void bringToFront(QWidget* tab)
    {
        // A real click instead of setCurrentIndex, because one test calls this during a command to
        // see the click refused.
        QTabBar* tabs = form.PageControl_CZCtrl->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(form.PageControl_CZCtrl->indexOf(tab)).center());
    }

    // Runs start, which starts a command; once the command shows its progress, runs during once
    // (from the window's thread, while the work goes on). Returns the report shown, if any.
    Report whileWorking(const std::function<void()>& start, const std::function<void()>& during)
    {
        bool ran = false;
        // The timer ticks in the event loop that runs while the command works. That is how during
        // gets its turn although the call to start has not yet returned.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The button can stay visible for many ticks, so ran limits during to the first of
            // them.
            if (!ran && form.StatusBar_ZHuangTai->CancelButton()->isVisible()) {
                ran = true;
                during();
            }
        });
        // Started before the command, since the next line comes back after the command has ended.
        poll.start();
        const Report report = reportDuring(start);
        // Without this a command that ended before the first tick would pass unnoticed, with
        // during not run and nothing tested.
        EXPECT_TRUE(ran) << "the progress showed while the command worked";
        return report;
    }

    QString status() const { return form.StatusBar_ZHuangTai->currentMessage(); }
    void clickCancel() { QTest::mouseClick(form.StatusBar_ZHuangTai->CancelButton(), Qt::LeftButton); }
    // One visible part is enough for true, so a test that expects false demands that both the bar
    // and the button are hidden.
    bool progressShown() const
    {
        return form.StatusBar_ZHuangTai->Progress()->isVisible() || form.StatusBar_ZHuangTai->CancelButton()->isVisible();
    }

    const AnsiString slowText = tooSlowTogetherText();
    TForm_Main form;
};

// The ways a user can ask a running command to stop. The test turns each into the event that the
// user's action would send.
enum class Cancel { Button, Escape, CloseTheWindow };

struct CancelCase {
    const char* name;
    // Members are named by pointer because the rows are built when the tests are registered,
    // before a form exists. The test applies them to its own form.
    QWidget* const TForm_Main::*tab;
    QToolButton* const TForm_Main::*button;
    Cancel cancel;
    // Says what the result pane holds after the cancel: the whole input for Replace, nothing for
    // Search and Split.
    bool resultIsTheInput; // else empty
};

class Cancelled : public Working, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancelled, RunCommandEndsAsItsFailureEndsAndSaysSo)
{
    const CancelCase& row = GetParam();
    bringToFront(form.*row.tab);
    // Only the closing row writes to this; in the other rows it stays false and the check at the
    // end holds by itself.
    bool closed = false;
    const Report report = whileWorking([&] { QTest::mouseClick(form.*row.button, Qt::LeftButton); },
                                       [&] {
                                           switch (row.cancel) {
                                           case Cancel::Button: clickCancel(); break;
                                           // Sent to the input pane, where the keyboard may well
                                           // be, so the key has to be caught before the pane
                                           // handles it as its own.
                                           case Cancel::Escape: QTest::keyClick(form.Memo_Old, Qt::Key_Escape); break;
                                           case Cancel::CloseTheWindow: {
                                               // As the window manager asks, for the user's click on the frame's close button.
                                               QCloseEvent close;
                                               // sendEvent delivers at once and leaves the event
                                               // with the caller, so a local object will do and its
                                               // answer can be read on the next line. A close event
                                               // starts out accepted, so false means that the
                                               // window refused it.
                                               QApplication::sendEvent(form.windowHandle(), &close);
                                               closed = close.isAccepted();
                                               break;
                                           }
                                           }
                                       });

    // A cancel is the user's own wish, so it shows no message box; the status bar alone tells of
    // it.
    EXPECT_FALSE(report.shown) << report.text.toStdString();
    EXPECT_EQ(status(), QStringLiteral(u"已取消"));
    // The text set by the fixture, "earlier result", is right in no row: a Replace row expects
    // slowText, a Search or Split row an empty pane.
    EXPECT_EQ(form.Memo_New->Text(), row.resultIsTheInput ? slowText : AnsiString());
    EXPECT_EQ(form.Memo_Old->Text(), slowText);
    // Matches found before the cancel must not stay behind as marks in the input.
    EXPECT_TRUE(form.Memo_Old->marks().empty());
    EXPECT_FALSE(progressShown());
    EXPECT_FALSE(busyCursorShown());
    EXPECT_FALSE(closed) << "closing asks the command to stop; the window stays";
    EXPECT_TRUE(form.isVisible());
}

// Each command is stopped in two ways. Escape is tried on all three, the button on Search and
// Replace, closing the window on Split.
INSTANTIATE_TEST_SUITE_P(
    Commands, Cancelled,
    ::testing::Values(CancelCase{"SearchByTheButton", &TForm_Main::TabSheet_Select, &TForm_Main::SpeedButton_CZ, Cancel::Button, false},
                      CancelCase{"SearchByEscape", &TForm_Main::TabSheet_Select, &TForm_Main::SpeedButton_CZ, Cancel::Escape, false},
                      CancelCase{"ReplaceByEscape", &TForm_Main::TabSheet_Replace, &TForm_Main::SpeedButton_TH, Cancel::Escape, true},
                      CancelCase{"ReplaceByTheButton", &TForm_Main::TabSheet_Replace, &TForm_Main::SpeedButton_TH, Cancel::Button, true},
                      CancelCase{"SplitByClosingTheWindow", &TForm_Main::TabSheet_FG, &TForm_Main::SpeedButton_FG, Cancel::CloseTheWindow, false},
                      CancelCase{"SplitByEscape", &TForm_Main::TabSheet_FG, &TForm_Main::SpeedButton_FG, Cancel::Escape, false}),
    [](const ::testing::TestParamInfo<CancelCase>& row) { return std::string(row.param.name); });

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The filter sees just the events of this widget. Qt drops a filter when its object is
    // destroyed, so a counter may go before the widget it watches.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The comparison adds 1 for a paint event and 0 for any other. The event is then passed
        // on, so counting does not keep the widget from painting.
        count += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(Working, TheWindowPaintsWhileACommandWorksAndShowsItsProgress)
{
    // A scrolling pane draws its text on its viewport, so the paint events arrive there and not at
    // the pane itself.
    PaintCounter input(form.Memo_Old->viewport());
    PaintCounter progress(form.StatusBar_ZHuangTai->Progress());
    int paintedWhileWorking = 0;
    // Lies below every valid share, so the check for at least 0 fails if the value was not read
    // during the work.
    int shownShare = -1;
    const Report report = whileWorking([&] { QTest::mouseClick(form.SpeedButton_CZ, Qt::LeftButton); },
                                       [&] {
                                           // A window uncovered: the pane is asked to paint again.
                                           form.Memo_Old->viewport()->update();
                                           // update() merely queues a paint. The wait runs the
                                           // event loop for 100 ms so that it can be delivered
                                           // while the worker goes on.
                                           QTest::qWait(100);
                                           // Copied here because the count keeps growing after the
                                           // cancel, and those later paints would prove nothing
                                           // about the time of the work.
                                           paintedWhileWorking = input.count;
                                           shownShare = form.StatusBar_ZHuangTai->Progress()->value();
                                           EXPECT_EQ(form.StatusBar_ZHuangTai->height(), 19) << "the bar keeps its height";
                                           EXPECT_TRUE(form.StatusBar_ZHuangTai->Progress()->isVisible());
                                           // Stops the work here, so the test need not wait until
                                           // the engine's time limit ends it with a report.
                                           clickCancel();
                                       });

    EXPECT_FALSE(report.shown);
    EXPECT_GT(paintedWhileWorking, 0);
    EXPECT_GT(progress.count, 0) << "the progress was drawn";
    EXPECT_GE(shownShare, 0) << "the share of the text scanned";
    EXPECT_LE(shownShare, form.StatusBar_ZHuangTai->Progress()->maximum());
}

TEST_F(Working, NoOtherInputIsTakenWhileACommandWorks)
{
    QString typedIn;
    const AnsiString box = form.ComboBox_CZBDS->Text();
    int tabWhileWorking = -1;
    // Wraps the whole command, so that a load dialog let through by the click or by Ctrl+O would
    // be noticed; the test expects none.
    FileDialogVisit visit = fileDialogDuring(
        [&] {
            whileWorking([&] { QTest::mouseClick(form.SpeedButton_CZ, Qt::LeftButton); },
                         [&] {
                             QTest::mouseClick(form.SpeedButton_CZDR, Qt::LeftButton); // would open a dialog
                             QTest::keyClick(form.Memo_Old, Qt::Key_X);
                             QTest::keyClick(form.Memo_New, Qt::Key_Delete);
                             typeInto(form.ComboBox_CZBDS, "typed");
                             QTest::keyClick(form.Memo_Old, Qt::Key_F5); // the run key
                             QTest::keyClick(form.Memo_Old, Qt::Key_O, Qt::ControlModifier); // the load key
                             bringToFront(form.TabSheet_FG);
                             // Read before the cancel, as the question is whether the click on the
                             // Split tab did anything during the work. Index 0 is the tab the
                             // command was started from.
                             tabWhileWorking = form.PageControl_CZCtrl->currentIndex();
                             // Comes last, because the inputs above must all arrive while the
                             // command is still working.
                             clickCancel();
                         });
        },
        QString());

    EXPECT_FALSE(visit.shown) << "no load started";
    EXPECT_EQ(tabWhileWorking, 0) << "no tab change";
    EXPECT_EQ(form.Memo_Old->Text(), slowText);
    // Covers two of the inputs at once: Delete in this pane, and F5, which could have started a
    // second run.
    EXPECT_EQ(form.Memo_New->Text(), "") << "as the cancelled Search left it: no edit, no second command";
    EXPECT_EQ(form.ComboBox_CZBDS->Text(), box);
    EXPECT_EQ(status(), QStringLiteral(u"已取消"));

    // Afterwards the window takes input as before.
    QTest::keyClick(form.Memo_Old, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End has put the caret behind the last character, so the x is appended and the expected
    // text is simply slowText + "x".
    QTest::keyClick(form.Memo_Old, Qt::Key_X);
    EXPECT_EQ(form.Memo_Old->Text(), slowText + "x");
}

// Notes, as the report is shown, whether the progress still shows.
class ReportShown : public QObject {
public:
    explicit ReportShown(std::function<bool()> progressShown) : progressShown_(std::move(progressShown))
    {
        // The message box is created inside the program and cannot be reached beforehand, so the
        // filter goes on the application, which sees the events of every object in this thread.
        qApp->installEventFilter(this);
    }
    // Removed while progressShown_ still exists, since the filter calls it; members are destroyed
    // after this body has run.
    ~ReportShown() override { qApp->removeEventFilter(this); }
    bool shown = false;
    bool progressAtTheReport = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter runs before the box gets its own Show event, so the progress is looked at just
        // as the report appears. Later boxes are ignored and keep the first answer.
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) && !shown) {
            shown = true;
            progressAtTheReport = progressShown_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> progressShown_;
};

TEST_F(Working, WhatTheWorkRaisesReachesTheStandardReportOnceTheProgressIsGone)
{
    bool progressWhileWorking = false;
    QTimer watch;
    watch.setInterval(10);
    // Once true it stays true, so one tick that sees the progress is enough even though it is
    // hidden again by the end.
    QObject::connect(&watch, &QTimer::timeout, [&] { progressWhileWorking = progressWhileWorking || progressShown(); });
    watch.start();
    const ReportShown atTheReport([this] { return progressShown(); });

    // Nothing cancels here: the command runs until the engine gives up, and the error has to
    // travel from the worker to the window's thread.
    const Report report = reportDuring([&] { QTest::mouseClick(form.SpeedButton_CZ, Qt::LeftButton); });

    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.text, "Regular expression too slow: time limit exceeded.");
    EXPECT_TRUE(progressWhileWorking) << "the engine gave up on the worker thread";
    EXPECT_TRUE(atTheReport.shown);
    EXPECT_FALSE(atTheReport.progressAtTheReport);
    // Both endings stop the command early, but the cancelled text belongs to the user's cancel
    // alone.
    EXPECT_NE(status(), QStringLiteral(u"已取消")) << "a failure is no cancel";
}

// The load and the save on files large enough that the first steps are still to come when
// Escape, pressed as the command starts, is taken.
class Files : public ::testing::Test {
protected:
    Files()
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        // Escape as soon as the work runs, taken by the window's thread while the worker reads or writes.
        QObject::connect(&form, &TForm_Main::commandStarting, [this] {
            // The zero timer puts the key press off until the event loop next runs. Pressed
            // straight from the signal handler, it would come before the work had begun. Naming
            // the form as context drops the call if the form is gone by then.
            QTimer::singleShot(0, &form, [this] { QTest::keyClick(form.Memo_New, Qt::Key_Escape); });
        });
    }

    Report clickAndAnswer(QToolButton* button, const QString& name)
    {
        Report report;
        // Two watchers are nested around one click: the outer one answers the file dialog with
        // name, the inner one catches a report that the command may show.
        const FileDialogVisit visit =
            fileDialogDuring([&] { report = reportDuring([&] { QTest::mouseClick(button, Qt::LeftButton); }); }, name);
        EXPECT_TRUE(visit.shown);
        return report;
    }
    QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    AnsiString readFile(const char* name) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Opened without the text flag, so the bytes come back as they are on disk, line ends
        // included.
        return file.readAll().toStdString();
    }

    // 128 shifted left by 20 bits is 134,217,728 bytes, or 128 MiB.
    static constexpr qint64 largeSize = qint64{128} << 20;
    // Declared before the form and so destroyed after it: the folder is removed once the window is
    // gone.
    QTemporaryDir folder;
    TForm_Main form;
};

TEST_F(Files, ACancelledLoadLeavesTheInputPane)
{
    QFile large(path("large.txt"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(largeSize)); // a file of zero bytes without a block of its own on disk
    large.close();
    form.Memo_Old->SetText("input");

    const Report report = clickAndAnswer(form.SpeedButton_CZDR, path("large.txt"));

    EXPECT_FALSE(report.shown) << report.text.toStdString();
    // The pane may take the new text only when the load is complete, so a cancelled one leaves the
    // old text whole.
    EXPECT_EQ(form.Memo_Old->Text(), "input");
    EXPECT_EQ(form.StatusBar_ZHuangTai->currentMessage(), QStringLiteral(u"已取消"));
}

TEST_F(Files, ACancelledSaveLeavesTheOldFileAndNothingBesideIt)
{
    {
        // The block ends the life of this QFile, which flushes and closes it before the program
        // saves to the same path.
        QFile old(path("out.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    AnsiString result;
    const AnsiString line = "a line of the result\r\n";
    // Room for the whole text at once spares the loop from growing and copying a large string
    // again and again.
    result.reserve(static_cast<std::size_t>(largeSize));
    // Adds whole lines of 22 bytes, so it stops after 6,100,806 of them with 134,217,732 bytes, 4
    // more than largeSize.
    while (result.size() < static_cast<std::size_t>(largeSize))
        result += line;
    form.Memo_New->SetText(result);

    const Report report = clickAndAnswer(form.SpeedButton_CZBC, path("out.txt"));

    EXPECT_FALSE(report.shown) << report.text.toStdString();
    EXPECT_EQ(readFile("out.txt"), "old content");
    // The Hidden flag also lists files whose names begin with a dot, so a leftover of that kind
    // would show up beside out.txt.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.txt")})
        << "the unfinished file beside it is gone";
    EXPECT_EQ(form.StatusBar_ZHuangTai->currentMessage(), QStringLiteral(u"已取消"));
}

}
