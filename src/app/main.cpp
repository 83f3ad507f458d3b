#include "app/Unit1.h"
#include "platform/TApplication.h"

int main(int, char** argv)
{
    platform::TApplication application(argv[0]);
    platform::Application->Initialize();
    platform::Application->CreateForm(Form1);
    return platform::Application->Run();
}
