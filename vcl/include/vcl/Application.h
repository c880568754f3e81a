#pragma once
// TApplication: the application object. It owns Qt's application and the main window, runs the
// event loop, and reports every exception that leaves an event handler in a modal message box
// titled with the application title, so that the window stays usable afterwards.
//
//     TApplication application(argc, argv);
//     Application->SetTitle("Sifmark");
//     Application->CreateForm(Form_Main);
//     return Application->Run();
//
// Handlers are bound with connectHandler, never with a bare connect: no exception may cross
// Qt's event loop.
#include "rtl/AnsiString.h"

#include <QApplication>
#include <QObject>
#include <QTranslator>

#include <functional>
#include <memory>

class TApplication {
public:
    // Starts Qt's application with Qt's own texts in the system's language; the object becomes
    // the global Application.
    TApplication(int& argc, char** argv);
    // Destroys the main window, then Qt's application.
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Sets the application title: the caption of every exception report.
    void SetTitle(const AnsiString& title);
    // Returns the application title.
    const AnsiString& Title() const noexcept { return title_; }
    // Sets the help file's path, kept for the platform's own help handling.
    void SetHelpFile(const AnsiString& path);
    // Returns the help file's path.
    const AnsiString& HelpFile() const noexcept { return helpFile_; }

    // Creates a window of type Form, stores it in reference and makes it the main window; the
    // application owns it from then on.
    template <typename Form>
    void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        mainForm_ = std::move(form);
    }

    // Shows the main window, runs the event loop until the last window closes and returns the
    // exit code.
    int Run();

    // Shows the report of the exception being handled (call inside a catch block): its message,
    // with "." added after a last character above "." ("Out of memory" for a failed allocation).
    void HandleException() noexcept;

private:
    void showReport(const AnsiString& message);

    QApplication qt_;
    QTranslator qtTexts_;
    AnsiString title_;
    AnsiString helpFile_;
    std::unique_ptr<QWidget> mainForm_;
};

// The one application object, set while a TApplication exists.
extern TApplication* Application;

namespace vcl {

// Returns the message of the exception being handled (call inside a catch block), as its report
// shows it before the added ".": "Out of memory" for a failed allocation.
AnsiString exceptionMessage() noexcept;

// Runs handler; an exception that leaves it goes to the application's exception report, except
// WorkCancelled (BackgroundWork.h), the end of a work the user stopped.
void runHandler(const std::function<void()>& handler) noexcept;

// Binds signal of sender to the handler method of form, run through runHandler with the sender.
template <typename Sender, typename Signal, typename Form, typename Handler>
void connectHandler(Sender* sender, Signal signal, Form* form, void (Handler::*handler)(QObject*))
{
    QObject::connect(sender, signal, form, [sender, form, handler] {
        runHandler([&] { (form->*handler)(sender); });
    });
}

}
