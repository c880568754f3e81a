/*
 * Clicks a real button whose handler throws, and checks the report that reaches the user. A click
 * goes through vcl::connectHandler into ButtonClick, which runs whatever action the test has set;
 * an exception leaves it before the second counter moves. reportDuring wraps the click and hands
 * back what the box showed. The parameterised cases cover the wording, and the last test clicks
 * one window twice.
 */
#include "ReportWatcher.h"
#include "UserInput.h"

#include "codepage/cp936.h"
#include "rtl/Exception.h"
#include "vcl/Application.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// A window with one button whose click handler runs the test's action.
class HandlerWindow : public QWidget {
public:
    HandlerWindow()
    {
        auto* layout = new QVBoxLayout(this);
        button = new QPushButton("Run", this);
        layout->addWidget(button);
        // Connecting through the library's wrapper is the point here: Qt does not support
        // exceptions thrown out of a slot into its event delivery.
        vcl::connectHandler(button, &QPushButton::clicked, this, &HandlerWindow::ButtonClick);
        show();
    }

    // The two counters stand on either side of action(), so a throw leaves runs one ahead of
    // completed.
    void ButtonClick(QObject* Sender)
    {
        ++runs;
        lastSender = Sender;
        action();
        ++completed;
    }

    QPushButton* button;
    // The empty default lets a click before any assignment pass; an empty std::function would
    // throw std::bad_function_call.
    std::function<void()> action = [] {};
    int runs = 0;
    int completed = 0;
    QObject* lastSender = nullptr;
};

struct ReportCase {
    const char* name;
    std::function<void()> raise;
    AnsiString shownMessage;
};

class ExceptionReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ExceptionReport, ShowsTheMessageWithThePeriodRuleInAModalBoxTitledSifmark)
{
    HandlerWindow window;
    window.action = GetParam().raise;

    const Report report = reportDuring([&] { QTest::mouseClick(window.button, Qt::LeftButton); });

    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.title, "Sifmark");
    EXPECT_EQ(report.text, shown(GetParam().shownMessage));
    EXPECT_EQ(report.icon, QMessageBox::Critical);
    EXPECT_EQ(report.buttonCount, 1);
    EXPECT_EQ(window.runs, 1);
    EXPECT_EQ(window.completed, 0) << "the handler's remaining steps are skipped";
}

// The rows sit around the period's byte, 0x2E: a comma (0x2C), a space (0x20) and a line feed
// (0x0A) lie below it and gain nothing, while a slash (0x2F) lies just above and gains one. In
// "a\x81." the 0x2E cannot be a trail byte, so it counts as a period of its own.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExceptionReport,
    ::testing::Values(
        ReportCase{"PlainMessageGainsAPeriod", [] { throw Exception("Stream write error"); }, "Stream write error."},
        ReportCase{"MessageEndingInAPeriodKeepsOne", [] { throw Exception("Done."); }, "Done."},
        ReportCase{"EmptyMessageStaysEmpty", [] { throw Exception(""); }, ""},
        ReportCase{"CharacterBelowThePeriodGetsNone", [] { throw Exception("a,"); }, "a,"},
        ReportCase{"TrailingSpaceGetsNone", [] { throw Exception("a "); }, "a "},
        ReportCase{"SlashJustAboveThePeriodGetsOne", [] { throw Exception("a/"); }, "a/."},
        ReportCase{"LineBreakAtTheEndGetsNone", [] { throw Exception("line\r\n"); }, "line\r\n"},
        ReportCase{"IdeographicFullStopIsKeptAndFollowed",
                   [] { throw Exception(codepage::encode(u"已完成。")); }, codepage::encode(u"已完成。.")},
        ReportCase{"DoubleByteCharacterWithLowTrailByteCountsByItsLeadByte",
                   [] { throw Exception("\x81\x40"); }, "\x81\x40."},
        ReportCase{"LoneLeadByteDoesNotSwallowAFinalPeriod", [] { throw Exception("a\x81."); }, "a\x81."},
        ReportCase{"FailedAllocationIsOutOfMemory", [] { throw std::bad_alloc(); }, "Out of memory."},
        ReportCase{"StandardExceptionShowsItsText", [] { throw std::runtime_error("boom"); }, "boom."}),
    [](const ::testing::TestParamInfo<ReportCase>& row) { return std::string(row.param.name); });

TEST(HandlerWrapper, WindowStaysUsableAfterAReportAndEveryHandlerGetsItsSender)
{
    HandlerWindow window;
    window.action = [] { throw Exception("first"); };
    const Report first = reportDuring([&] { QTest::mouseClick(window.button, Qt::LeftButton); });
    ASSERT_TRUE(first.shown);

    window.action = [] {};
    const Report second = reportDuring([&] { QTest::mouseClick(window.button, Qt::LeftButton); });

    EXPECT_FALSE(second.shown);
    EXPECT_EQ(window.runs, 2);
    // The first click raised only runs; the second raised both, giving 2 and 1.
    EXPECT_EQ(window.completed, 1);
    EXPECT_EQ(window.lastSender, window.button);
}

}
