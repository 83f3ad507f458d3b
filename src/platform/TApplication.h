#pragma once

#include "platform/Exception.h"

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <exception>
#include <memory>

namespace platform {

class TForm;

// NOLINTBEGIN(readability-identifier-naming): names of the application object.

// The application object: owns Qt's application, the main window and the one way failures reach
// the user. One instance per process, reachable as Application.
class TApplication {
public:
    // Only the program's name goes on to Qt, so no argument has any effect.
    explicit TApplication(const char* programPath);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The start-up sequence's initialisation step. It would run the platform's optional
    // initialisation hook; the program installs none, so it does nothing, and is kept because
    // the start-up sequence names it.
    void Initialize();

    // Builds a form owned by the application. The first one becomes the main window. A failure
    // while building ends the program with the start-up error box and exit code 1.
    template <class Form> void CreateForm(Form*& reference)
    {
        reference = nullptr;
        try {
            auto form = std::make_unique<Form>();
            reference = form.get();
            adoptForm(std::move(form));
        } catch (const std::exception& failure) {
            reference = nullptr;
            failStartup(failure);
        }
    }

    // Shows the main window maximised and runs the message loop; returns the exit code.
    int Run();

    // The error routine: shows a failure in the modal error box, then the program carries on.
    void HandleException(const std::exception& failure) noexcept;
    void ShowException(const std::exception& failure);

    // Asks the message loop to end.
    void Terminate();

    const QString& Title() const { return m_title; }

private:
    void adoptForm(std::unique_ptr<TForm> form);
    [[noreturn]] void failStartup(const std::exception& failure);
    void watchTerminationSignals();

    int m_argc = 1;
    std::string m_programPath;
    char* m_argv[2] = { nullptr, nullptr };
    std::unique_ptr<QApplication> m_qt;
    QString m_title;
    QTemporaryDir m_settings;
    std::unique_ptr<TForm> m_mainFormOwner;
    TForm* m_mainForm = nullptr;
};

extern TApplication* Application;

// NOLINTEND(readability-identifier-naming)

// The text of the error box for a failure before the message loop runs.
QString startupErrorText(
    const std::exception& failure, const QString& executablePath, quintptr address);

// The text of the error box for a failure of a command: the message and a full stop, always.
QString errorBoxText(const std::exception& failure);

} // namespace platform
