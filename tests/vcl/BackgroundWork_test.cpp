/*
 * Runs scripted work through vcl::runInBackground and checks which ending the calling thread gets:
 * a plain return, the work's own exception or WorkCancelled. The work spins until one of two flags
 * is set. A timer on the window's thread plays the user and either lets the work go or clicks the
 * cancel button, so it depends on events still being handled during the call.
 */
#include "vcl/BackgroundWork.h"

#include "rtl/Exception.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// What the scripted work does once it is let go or asked to stop.
enum class Work { EndsWell, Fails, ObeysTheCancel, IgnoresTheCancelAndEnds, IgnoresTheCancelAndFails };
// What runInBackground gives the window's thread.
enum class Outcome { Result, Error, Cancelled };

struct WorkCase {
    const char* name;
    Work work;
    bool userCancels; // with the status bar's button, once it shows; else the work is let go at once
    Outcome outcome;
};

class Background : public ::testing::TestWithParam<WorkCase> {};

TEST_P(Background, GivesTheWindowsThreadWhatTheWorkEndedWith)
{
    const WorkCase& row = GetParam();
    TStatusBar bar;
    bar.show();
    // Atomic because the work polls them on its own thread while others set them.
    std::atomic<bool> letGo{false};
    std::atomic<bool> cancelAsked{false};
    bool stopped = false; // the work stopped as asked
    int result = 0;
    const auto work = [&] {
        // Either flag ends the wait, so work that ignores a cancel also moves on once asked.
        while (!letGo && !cancelAsked)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        switch (row.work) {
        case Work::EndsWell:
        case Work::IgnoresTheCancelAndEnds: result = 42; return;
        case Work::Fails:
        case Work::IgnoresTheCancelAndFails: throw Exception("Stream write error");
        // The flag is set before the throw, which ends the work. It alone tells this ending from
        // IgnoresTheCancelAndFails, which throws the same type with stopped still false.
        case Work::ObeysTheCancel: stopped = true; throw Exception("Cancelled");
        }
    };
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!row.userCancels)
            letGo = true;
        else if (bar.CancelButton()->isVisible())
            QTest::mouseClick(bar.CancelButton(), Qt::LeftButton);
    });
    user.start();

    Outcome outcome = Outcome::Result;
    std::string message;
    try {
        vcl::runInBackground(bar, work, {[] { return 0.5; }, [&] { cancelAsked = true; }, [&] { return stopped; }});
    } catch (const vcl::WorkCancelled&) {
        // Caught first, since the first matching handler wins should this type derive from
        // Exception.
        outcome = Outcome::Cancelled;
    } catch (const Exception& error) {
        outcome = Outcome::Error;
        message = error.Message();
    }

    EXPECT_EQ(outcome, row.outcome);
    // Only a work that ran to its end has stored 42; after an error or a cancel the initial 0
    // remains.
    EXPECT_EQ(result, row.outcome == Outcome::Result ? 42 : 0);
    if (row.outcome == Outcome::Error) {
        EXPECT_EQ(message, "Stream write error") << "the work's own exception, raised again";
    }
    EXPECT_EQ(cancelAsked, row.userCancels);
    // Checked after each ending, so the bar must be put back on the failing paths too.
    EXPECT_FALSE(bar.Progress()->isVisible());
    EXPECT_FALSE(bar.CancelButton()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Works, Background,
    ::testing::Values(WorkCase{"EndsWell", Work::EndsWell, false, Outcome::Result},
                      WorkCase{"FailsAndItsErrorIsRaisedAgain", Work::Fails, false, Outcome::Error},
                      WorkCase{"StopsWhenCancelled", Work::ObeysTheCancel, true, Outcome::Cancelled},
                      WorkCase{"PastTheCancelEndsWellAndKeepsItsResult", Work::IgnoresTheCancelAndEnds, true, Outcome::Result},
                      // A save past the point where it may stop, failing then: a failure, not a cancel.
                      WorkCase{"PastTheCancelFailsAndThatIsAnError", Work::IgnoresTheCancelAndFails, true, Outcome::Error}),
    [](const ::testing::TestParamInfo<WorkCase>& row) { return std::string(row.param.name); });

}
