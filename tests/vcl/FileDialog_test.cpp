/*
 * Runs the open and save dialogs as a user would and checks the answer, the name given back and
 * what each dialog remembers. The dialogs block in Execute, so helpers act on them from within:
 * fileDialogDuring types a name or cancels, and browseDuring pastes a folder and times the
 * listing. The last group puts files that block a reader into the folder, using a FIFO and
 * HeldFile, to show that the dialog never waits for them.
 */
#include "FileDialogUser.h"

#include "vcl/FileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// Both factories share one signature, so a table row can hold either as a plain function pointer
// and the tests see just TFileDialog.
std::unique_ptr<TFileDialog> openDialog(QWidget* owner) { return std::make_unique<TOpenDialog>(owner); }
std::unique_ptr<TFileDialog> saveDialog(QWidget* owner) { return std::make_unique<TSaveDialog>(owner); }

class Dialogs : public ::testing::Test {
protected:
    Dialogs()
    {
        owner.resize(300, 200);
        owner.show();
    }

    QString path(const QString& name) const { return folder.filePath(name); }
    // Returns void because ASSERT_TRUE needs it; a failure there ends this helper but not the
    // calling test.
    void createFile(const QString& name) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // Runs the dialog as a user who types name (null: cancels); returns Execute's answer.
    bool run(TFileDialog& dialog, const QString& name)
    {
        bool confirmed = false;
        // Each run replaces visit, so checks on it must come before the next run. Execute's answer
        // comes out through the captured confirmed.
        visit = fileDialogDuring([&] { confirmed = dialog.Execute(); }, name);
        EXPECT_TRUE(visit.shown);
        return confirmed;
    }

    QWidget owner;
    // A new folder for each test, removed with its contents at the end, so no test sees another's
    // files.
    QTemporaryDir folder;
    FileDialogVisit visit;
};

struct DialogCase {
    const char* name;
    std::unique_ptr<TFileDialog> (*create)(QWidget*);
    QFileDialog::AcceptMode mode;
    bool fileExists;
    const char* typed; // nullptr: the user cancels
    const char* fileName; // what FileName gives afterwards, in the folder; "" for none
};

class DialogRun : public Dialogs, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogRun, TakesTheTypedNameAsAFullPathWithoutAQuestion)
{
    const DialogCase& row = GetParam();
    if (row.fileExists)
        createFile(QStringLiteral("a.txt"));
    const std::unique_ptr<TFileDialog> dialog = row.create(&owner);

    // A null QString stands for the cancel, as the helper expects, and not for an empty name.
    const bool confirmed = run(*dialog, row.typed ? path(QString::fromUtf8(row.typed)) : QString());

    EXPECT_EQ(visit.mode, row.mode);
    EXPECT_EQ(visit.field, QString()) << "nothing remembered before the first confirmation";
    EXPECT_FALSE(visit.questionAsked);
    EXPECT_EQ(confirmed, row.typed != nullptr);
    // Built from the file system's encoding of the folder, not from code page bytes. The
    // dereference tests for "", the row's sign that no name is expected.
    const std::string expected = *row.fileName ? QFile::encodeName(folder.path()).toStdString() + "/" + row.fileName : "";
    EXPECT_EQ(dialog->FileName(), expected);
    EXPECT_EQ(QFile::exists(path(QStringLiteral("a.txt"))), row.fileExists) << "a dialog touches no file";
}

INSTANTIATE_TEST_SUITE_P(
    Users, DialogRun,
    ::testing::Values(DialogCase{"OpenAnExistingFile", openDialog, QFileDialog::AcceptOpen, true, "a.txt", "a.txt"},
                      DialogCase{"OpenAMissingFile", openDialog, QFileDialog::AcceptOpen, false, "a.txt", "a.txt"},
                      DialogCase{"OpenCancelled", openDialog, QFileDialog::AcceptOpen, true, nullptr, ""},
                      DialogCase{"SaveANewFile", saveDialog, QFileDialog::AcceptSave, false, "a.txt", "a.txt"},
                      DialogCase{"SaveOverAFileAsksNothing", saveDialog, QFileDialog::AcceptSave, true, "a.txt", "a.txt"},
                      DialogCase{"SaveNameWithoutExtension", saveDialog, QFileDialog::AcceptSave, false, "result", "result"},
                      DialogCase{"SaveCancelled", saveDialog, QFileDialog::AcceptSave, false, nullptr, ""},
                      // Outside code page 936: the file system's UTF-8 bytes, not "x?y.txt".
                      DialogCase{"OpenANameOutsideTheCodePage", openDialog, QFileDialog::AcceptOpen, true, "x\uD55Cy.txt",
                                 "x\xED\x95\x9Cy.txt"},
                      DialogCase{"SaveANameOutsideTheCodePage", saveDialog, QFileDialog::AcceptSave, false, "x\uD55Cy.txt",
                                 "x\xED\x95\x9Cy.txt"}),
    [](const ::testing::TestParamInfo<DialogCase>& row) { return std::string(row.param.name); });

// The field seen in each run is what the dialog offered before the user typed. So the run that
// confirms third.txt still reports first.txt, while FileName already gives the new path.
TEST_F(Dialogs, EachDialogShowsTheNameLastConfirmedInItAndACancelKeepsIt)
{
    TOpenDialog open(&owner);
    TSaveDialog save(&owner);
    createFile(QStringLiteral("first.txt"));
    ASSERT_TRUE(run(open, path(QStringLiteral("first.txt"))));

    EXPECT_FALSE(run(open, QString()));
    EXPECT_EQ(visit.folder, folder.path());
    EXPECT_EQ(visit.field, QStringLiteral("first.txt"));
    EXPECT_EQ(open.FileName(), path(QStringLiteral("first.txt")).toStdString()) << "cancelled";

    EXPECT_TRUE(run(save, path(QStringLiteral("second.txt"))));
    EXPECT_EQ(visit.field, QString()) << "the save dialog remembers on its own";

    EXPECT_TRUE(run(open, path(QStringLiteral("third.txt"))));
    EXPECT_EQ(visit.field, QStringLiteral("first.txt"));
    EXPECT_EQ(open.FileName(), path(QStringLiteral("third.txt")).toStdString());
    EXPECT_EQ(save.FileName(), path(QStringLiteral("second.txt")).toStdString());
}

TEST_F(Dialogs, ANameOutsideTheCodePageIsShownAgainAsItWas)
{
    TSaveDialog save(&owner);
    ASSERT_TRUE(run(save, path(QStringLiteral("x\uD55Cy.txt"))));
    // Cancelled on purpose: this run just reads the name that the dialog offers again.
    EXPECT_FALSE(run(save, QString()));
    EXPECT_EQ(visit.field, QStringLiteral("x\uD55Cy.txt"));
}

TEST_F(Dialogs, ACharacterTheFileSystemCannotSpellBecomesAZeroByte)
{
    TOpenDialog open(&owner);
    QString name = path(QStringLiteral("a"));
    name += QChar(0xDC80); // a lone surrogate: no UTF-8 spells it
    name += QStringLiteral("b");
    ASSERT_TRUE(run(open, name));
    // Its UTF-8 replacement character would name another file, "a\uFFFDb".
    EXPECT_EQ(open.FileName(), QFile::encodeName(folder.path()).toStdString() + "/a"s + '\0' + "b");
}

// A file whose every open and read waits, as /proc/kmsg's read waits for root, until it has been
// held for two seconds: long enough to show in a dialog's answer, short enough that a dialog that
// reads it still ends. Holding needs the right to watch the file system (CAP_SYS_ADMIN).
class HeldFile {
public:
    // The file is created, written and closed before the watch is set, so these accesses are
    // neither held nor counted. The first failure is kept in why_, and the later steps then leave
    // it alone.
    explicit HeldFile(const QString& name)
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write("held\n") != 5)
            why_ = "cannot create " + name.toStdString();
        file.close();
        // FAN_CLASS_CONTENT allows permission events, which make the opener wait for an answer.
        // FAN_NONBLOCK lets the listener's read return when there is nothing to fetch.
        watch_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY);
        if (why_.empty() && (watch_ < 0 || ::fanotify_mark(watch_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ACCESS_PERM,
                                                           AT_FDCWD, QFile::encodeName(name).constData()) != 0))
            why_ = "no file can be held here ("s + std::strerror(errno) + ")";
        if (why_.empty())
            listener_ = std::thread([this] { hold(); });
    }
    ~HeldFile()
    {
        // The order matters: the thread sees stop_, answers what still waits and ends, and only
        // then is the descriptor it was using closed.
        stop_ = true;
        if (listener_.joinable())
            listener_.join();
        if (watch_ >= 0)
            ::close(watch_);
    }

    // Empty when the file is held, else why it cannot be.
    const std::string& whyNotHeld() const { return why_; }
    // Returns how many times the file was opened or read.
    int accesses() const { return accesses_; }

private:
    // Runs on a thread of its own, so that even a dialog blocking the window's thread on this file
    // gets its answer after two seconds.
    void hold()
    {
        using Clock = std::chrono::steady_clock;
        struct Waiting {
            int descriptor;
            Clock::time_point since;
        };
        std::vector<Waiting> waiting;
        // The kernel opened this descriptor for the listener, so it has to be closed here once the
        // waiting access is allowed.
        const auto answer = [this](int descriptor) {
            const fanotify_response allow{descriptor, FAN_ALLOW};
            (void)!::write(watch_, &allow, sizeof allow);
            ::close(descriptor);
        };
        while (!stop_) {
            // The 20 ms limit bounds how long a stop request goes unnoticed when no event comes.
            pollfd ready{watch_, POLLIN, 0};
            ::poll(&ready, 1, 20);
            // Aligned because the bytes are read in place as fanotify_event_metadata.
            alignas(fanotify_event_metadata) char events[4096];
            ssize_t got = ::read(watch_, events, sizeof events);
            // With nothing to fetch got is -1 and the loop is not entered. FAN_EVENT_NEXT takes
            // each event's length off got, so the walk ends with the last whole event.
            for (auto* event = reinterpret_cast<fanotify_event_metadata*>(events); got > 0 && FAN_EVENT_OK(event, got);
                 event = FAN_EVENT_NEXT(event, got)) {
                ++accesses_;
                waiting.push_back({event->fd, Clock::now()});
            }
            // Events are added in order of arrival, so the front one is the oldest and the loop
            // may stop at the first that is too young.
            while (!waiting.empty() && Clock::now() - waiting.front().since > std::chrono::seconds(2)) {
                answer(waiting.front().descriptor);
                waiting.erase(waiting.begin());
            }
        }
        // Whatever has not waited its two seconds is let go now, as nothing would answer it after
        // the thread ends.
        for (const Waiting& event : waiting)
            answer(event.descriptor);
    }

    std::string why_;
    int watch_ = -1;
    // Started in the constructor's body, once the members declared after it, which hold() uses,
    // are set.
    std::thread listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accesses_{0};
};

// Returns the names the dialog's list shows, in whichever view it shows them.
QStringList listedNames(QFileDialog* dialog)
{
    QStringList names;
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
        // The dialog has more than one view of the same folder and shows one at a time. The
        // sidebar is a view too, but lists places, not the folder's files.
        if (!view->isVisible() || !view->model() || view->objectName() == QLatin1String("sidebar"))
            continue;
        // Rows are counted under the view's root index, the folder being shown; column 0 holds the
        // name.
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    }
    return names;
}

// What a user saw who pasted a folder's path into a dialog's name field, pressed Enter, waited for
// the folder's listing to show name and then pressed Escape.
struct Browse {
    bool listed = false;
    qint64 milliseconds = -1; // from the Enter until the dialog had closed
};

Browse browseDuring(const std::function<void()>& action, const QString& folder, const QString& name)
{
    Browse browse;
    QElapsedTimer sinceEnter;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The timer being valid doubles as the sign that Enter was sent: the first ticks paste the
        // path, and later ones watch the listing.
        if (!sinceEnter.isValid()) {
            if (!QTest::qWaitForWindowActive(dialog))
                return;
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            field->setFocus();
            field->selectAll();
            QGuiApplication::clipboard()->setText(folder + QLatin1Char('/'));
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            // Started before the key, so time the dialog spends handling Enter counts as well.
            sinceEnter.start();
            QTest::keyClick(field, Qt::Key_Return);
            return;
        }
        if (listedNames(dialog).contains(name)) {
            browse.listed = true;
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (sinceEnter.elapsed() > 10000) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    poll.start();
    action();
    // Read after the action has returned, so closing the dialog is included. It stays -1 if the
    // Enter was never reached.
    browse.milliseconds = sinceEnter.isValid() ? sinceEnter.elapsed() : -1;
    return browse;
}

// A folder that holds a file whose read blocks, and the name the listing shows beside it.
struct BlockingFolderCase {
    const char* name;
    std::unique_ptr<TFileDialog> (*create)(QWidget*);
    bool heldFile; // a regular file whose open waits; otherwise a FIFO with no writer
};

class BlockingFolder : public Dialogs, public ::testing::WithParamInterface<BlockingFolderCase> {};

TEST_P(BlockingFolder, IsListedAndTheDialogAnswersWithinASecond)
{
    const BlockingFolderCase& row = GetParam();
    createFile(QStringLiteral("a.txt"));
    // Opening a FIFO for reading blocks until a writer appears, and none does here. It is made in
    // every case, beside the held file too.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0644), 0);
    std::unique_ptr<HeldFile> held;
    if (row.heldFile) {
        held = std::make_unique<HeldFile>(path(QStringLiteral("held")));
        // Without the right to hold files the case is skipped, not failed.
        if (!held->whyNotHeld().empty())
            GTEST_SKIP() << held->whyNotHeld();
    }
    const std::unique_ptr<TFileDialog> dialog = row.create(&owner);

    // The held file's own name is awaited when there is one, so being listed must not depend on
    // reading it.
    const Browse browse = browseDuring([&] { dialog->Execute(); }, folder.path(),
                                       row.heldFile ? QStringLiteral("held") : QStringLiteral("a.txt"));

    EXPECT_TRUE(browse.listed);
    EXPECT_GE(browse.milliseconds, 0);
    // Half of the two seconds HeldFile keeps an access waiting, so a dialog that waits for one
    // such access fails here.
    EXPECT_LT(browse.milliseconds, 1000);
    if (held) {
        // Also catches an access made on another thread, which the time limit would miss.
        EXPECT_EQ(held->accesses(), 0) << "the dialog opened or read the file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Users, BlockingFolder,
    ::testing::Values(BlockingFolderCase{"OpenBesideAFifo", openDialog, false},
                      BlockingFolderCase{"SaveBesideAFifo", saveDialog, false},
                      BlockingFolderCase{"OpenBesideAFileWhoseReadWaits", openDialog, true},
                      BlockingFolderCase{"SaveBesideAFileWhoseReadWaits", saveDialog, true}),
    [](const ::testing::TestParamInfo<BlockingFolderCase>& row) { return std::string(row.param.name); });

}
