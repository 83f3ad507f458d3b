#pragma once

#include "app/Unit1.h"

#include <memory>

// The main window as the program shows it at start, registered as the program's Form1.
inline std::unique_ptr<TForm1> showMainWindow()
{
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->ShowFirstTime();
    return form;
}
