// Sifmark: a window for trying regular expressions on a text.
#include "Main.h"

#include "vcl/Application.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(SIFMARK_VERSION);
    Application->SetHelpFile(SIFMARK_HELP_FILE);
    Application->SetTitle("Sifmark");
    Application->CreateForm(Form_Main);
    return Application->Run();
}
