// Times the open dialog listing a folder of many files, beside Qt's own dialog with the same
// settings (the file icon provider of Qt, which reads a file whose name does not say its type) and
// beside the floor, a QDir listing that reads every file's status. Two folders: names with an
// extension (.txt) and names without one. Times are the medians of several runs, of processor time
// (all threads) and of the wall clock, from the folder's path given to the dialog until its list
// shows every file.
//
//     dialog_bench [files [runs]]       (default: 10000 7; runs on the offscreen platform)
#include "vcl/Application.h"
#include "vcl/FileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Time {
    double processor = 0;
    double wall = 0;
};

// Returns how many files the dialog's list shows.
int listedCount(QFileDialog* dialog)
{
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
        if (view->isVisible() && view->model() && view->objectName() != QLatin1String("sidebar"))
            return view->model()->rowCount(view->rootIndex());
    }
    return 0;
}

// Runs a dialog, shows it the folder as a user who types its path does, and times until its list
// shows files names; then cancels it.
Time listing(const std::function<void()>& runDialog, const QString& folder, int files)
{
    Time time;
    double processorStart = 0;
    QElapsedTimer wall;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!wall.isValid()) {
            processorStart = processorSeconds();
            wall.start();
            dialog->setDirectory(folder);
        } else if (listedCount(dialog) >= files) {
            time = {processorSeconds() - processorStart, static_cast<double>(wall.nsecsElapsed()) / 1e9};
            dialog->reject();
        }
    });
    poll.start();
    runDialog();
    return time;
}

// The floor: every entry's status, as the dialog's file model reads it.
Time statusOfEvery(const QString& folder)
{
    const double processorStart = processorSeconds();
    QElapsedTimer wall;
    wall.start();
    qint64 bytes = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        bytes += info.size();
    if (bytes < 0)
        std::puts("");
    return {processorSeconds() - processorStart, static_cast<double>(wall.nsecsElapsed()) / 1e9};
}

Time median(std::vector<Time> runs)
{
    const auto middle = [&](auto field) {
        std::sort(runs.begin(), runs.end(), [&](const Time& a, const Time& b) { return a.*field < b.*field; });
        return runs[runs.size() / 2].*field;
    };
    return {middle(&Time::processor), middle(&Time::wall)};
}

void measure(const QString& folder, const char* kind, int files, int runs)
{
    QWidget owner;
    owner.show();
    TOpenDialog ours(&owner);
    const auto stock = [&] {
        QFileDialog dialog(&owner);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.exec();
    };
    std::vector<Time> oursRuns, stockRuns, floorRuns;
    for (int run = 0; run < runs; ++run) {
        oursRuns.push_back(listing([&] { ours.Execute(); }, folder, files));
        stockRuns.push_back(listing(stock, folder, files));
        floorRuns.push_back(statusOfEvery(folder));
    }
    const Time a = median(oursRuns), b = median(stockRuns), f = median(floorRuns);
    std::printf("%d files %-18s processor / wall s: open dialog %.3f / %.3f | Qt's provider %.3f / %.3f | "
                "status of every file %.3f / %.3f\n",
                files, kind, a.processor, a.wall, b.processor, b.wall, f.processor, f.wall);
    std::fflush(stdout);
}

void fill(const QString& folder, int files, const char* suffix)
{
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QStringLiteral("/file%1%2").arg(i, 5, 10, QLatin1Char('0')).arg(QLatin1String(suffix)));
        if (file.open(QIODevice::WriteOnly))
            file.write("a line of text\n");
    }
}

}

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The dialogs' remembered state goes to a folder of the run's own.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    TApplication application(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    QTemporaryDir folders;
    fill(folders.filePath(QStringLiteral("named")), files, ".txt");
    fill(folders.filePath(QStringLiteral("bare")), files, "");
    measure(folders.filePath(QStringLiteral("named")), "named *.txt:", files, runs);
    measure(folders.filePath(QStringLiteral("bare")), "without extension:", files, runs);
    return 0;
}
