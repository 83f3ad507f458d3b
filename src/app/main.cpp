#include "app/Unit1.h"
#include "platform/ProcessSignals.h"
#include "platform/TApplication.h"

int main(int, char** argv)
{
    // First of all, before any of Qt's code runs: a write that fails must never end the
    // program while it holds the user's text. The application object does the same for the
    // test programs that make one without this main.
    platform::ignoreWriteFailureSignals();
    platform::TApplication application(argv[0]);
    platform::Application->Initialize();
    platform::Application->CreateForm(Form1);
    return platform::Application->Run();
}
