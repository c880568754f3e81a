// Sifmark: a window for trying regular expressions on a text.
#include "Main.h"

#include "vcl/Application.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char* argv[])
{
    // A save that meets the file size limit (ulimit -f) must fail as a write does, not end the
    // program and the unsaved result with it.
    std::signal(SIGXFSZ, SIG_IGN);
    TApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(SIFMARK_VERSION);
    Application->SetHelpFile(SIFMARK_HELP_FILE);
    Application->SetTitle("Sifmark");
    Application->CreateForm(Form_Main);
    return Application->Run();
}
