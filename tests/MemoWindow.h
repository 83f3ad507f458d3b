#pragma once

#include "platform/memo/TMemo.h"

#include <QWidget>
#include <memory>

// A window of 400 × 300 pixels that one text area fills, shown; memo is set to the area.
inline std::unique_ptr<QWidget> showMemoWindow(platform::TMemo*& memo)
{
    auto window = std::make_unique<QWidget>();
    window->resize(400, 300);
    memo = new platform::TMemo(window.get());
    memo->setGeometry(0, 0, 400, 300);
    window->show();
    return window;
}
