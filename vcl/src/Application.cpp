#include "vcl/Application.h"

#include "DisplayText.h"

#include "vcl/BackgroundWork.h"

#include "codepage/cp936.h"
#include "rtl/Exception.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QWidget>

#include <exception>
#include <new>

TApplication* Application = nullptr;

namespace {

// Returns the first byte of the last character of a non-empty message, characters stepped as
// the code page steps them, so that a double-byte character counts by its lead byte.
unsigned char firstByteOfLastCharacter(const AnsiString& message)
{
    std::size_t last = 0;
    for (std::size_t offset = 0; offset < message.size(); offset = codepage::nextCharacter(message, offset))
        last = offset;
    return static_cast<unsigned char>(message[last]);
}

// Returns the message as the report shows it: with "." added after a last character above ".".
AnsiString reportText(AnsiString message)
{
    if (!message.empty() && firstByteOfLastCharacter(message) > '.')
        message += '.';
    return message;
}

}

TApplication::TApplication(int& argc, char** argv) : qt_(argc, argv)
{
    Application = this;
    // Qt's own texts (the file dialogs, the edits' context menus, the message box buttons) in the
    // system's language, where Qt's translations are installed; English otherwise.
    if (qtTexts_.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts_);
}

TApplication::~TApplication()
{
    mainForm_.reset();
    Application = nullptr;
}

void TApplication::SetTitle(const AnsiString& title)
{
    title_ = title;
    QGuiApplication::setApplicationName(vcl::displayText(title));
}

void TApplication::SetHelpFile(const AnsiString& path)
{
    helpFile_ = path;
}

int TApplication::Run()
{
    if (mainForm_)
        mainForm_->show();
    return QApplication::exec();
}

void TApplication::HandleException() noexcept
{
    showReport(vcl::exceptionMessage());
}

void TApplication::showReport(const AnsiString& message)
{
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : mainForm_.get();
    QMessageBox report(QMessageBox::Critical, vcl::displayText(title_), vcl::displayText(reportText(message)),
                       QMessageBox::Ok, parent);
    report.setTextFormat(Qt::PlainText);
    report.exec();
}

namespace vcl {

AnsiString exceptionMessage() noexcept
{
    try {
        throw;
    } catch (const Exception& error) {
        return error.Message();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return AnsiString();
    }
}

void runHandler(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const WorkCancelled&) {
        // The user stopped the work: no error to report.
    } catch (...) {
        Application->HandleException();
    }
}

}
