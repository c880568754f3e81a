#include "FileDialogUser.h"

#include "vcl/FileDialog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::string_literals;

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
        visit = fileDialogDuring([&] { confirmed = dialog.Execute(); }, name);
        EXPECT_TRUE(visit.shown);
        return confirmed;
    }

    QWidget owner;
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

    const bool confirmed = run(*dialog, row.typed ? path(QString::fromUtf8(row.typed)) : QString());

    EXPECT_EQ(visit.mode, row.mode);
    EXPECT_EQ(visit.field, QString()) << "nothing remembered before the first confirmation";
    EXPECT_FALSE(visit.questionAsked);
    EXPECT_EQ(confirmed, row.typed != nullptr);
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

}
