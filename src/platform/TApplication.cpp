#include "platform/TApplication.h"

#include "core/Title.h"
#include "platform/Events.h"
#include "platform/ProcessSignals.h"
#include "platform/RunModal.h"
#include "platform/TForm.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSessionManager>
#include <QSettings>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <typeinfo>
#include <unistd.h>

namespace platform {

TApplication* Application = nullptr;

namespace {

    int g_signalPipe[2] = { -1, -1 };

    void onTerminationSignal(int)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    }

    // Qt's catalogue, with the file type names ("Folder", ...) that Qt 6 asks for under a
    // context the catalogue does not know yet looked up where it keeps them, under the file
    // dialog's context.
    class QtCatalogue : public QTranslator {
    public:
        QString translate(const char* context, const char* source, const char* disambiguation,
            int n) const override
        {
            QString text = QTranslator::translate(context, source, disambiguation, n);
            if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0)
                text = QTranslator::translate("QFileDialog", source, nullptr, n);
            return text;
        }
    };

    // Makes Qt's own texts (dialog labels and buttons, the text area's context menu) Hungarian
    // like the captions, whatever the user's locale; without the catalogue they stay English.
    void installHungarianTranslation(QCoreApplication& qt)
    {
        QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
        const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        auto translator = std::make_unique<QtCatalogue>();
        if (!translator->load(QStringLiteral("qtbase_hu"), directory)
            && !translator->load(QStringLiteral("qt_hu"), directory))
            return;
        translator->setParent(&qt);
        QCoreApplication::installTranslator(translator.release());
    }

} // namespace

TApplication::TApplication(const char* programPath)
    : m_programPath(programPath != nullptr ? programPath : "irka")
{
    // Before Qt starts, so that no write of Qt's or of a library's can end the process either.
    ignoreWriteFailureSignals();
    // The window works in physical pixels and does its own scaling by the screen density.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    m_argv[0] = m_programPath.data();
    m_qt = std::make_unique<QApplication>(m_argc, m_argv);
    Application = this;
    setFailureHandler([this](const std::exception& failure) { HandleException(failure); });
    installHungarianTranslation(*m_qt);
    // Irka keeps no state between runs. Qt's file dialog stores its history and last folder in
    // the user's settings; those go to a folder that lives only as long as the process.
    if (m_settings.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }

    m_title = QString::fromStdString(
        core::applicationTitle(QCoreApplication::applicationFilePath().toStdString()));
    QCoreApplication::setApplicationName(m_title);
    QGuiApplication::setDesktopFileName(QStringLiteral("irka"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/irka/irka.png")));
    // "MS Sans Serif" is the window's designed face; DejaVu Sans has its metrics at 11 pixels.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    watchTerminationSignals();
}

TApplication::~TApplication()
{
    setFailureHandler({});
    m_mainFormOwner.reset();
    m_qt.reset();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() { }

void TApplication::adoptForm(std::unique_ptr<TForm> form)
{
    // The program builds one form, and the first form is the main window.
    m_mainForm = form.get();
    m_mainFormOwner = std::move(form);
}

int TApplication::Run()
{
    if (m_mainForm != nullptr) {
        // The application's title names the program where the desktop shows an application.
        m_mainForm->setWindowIconText(m_title);
        m_mainForm->ShowFirstTime();
    }
    QApplication::exec();
    return 0;
}

void TApplication::Terminate() { QCoreApplication::quit(); }

QString errorBoxText(const std::exception& failure)
{
    return QString::fromUtf8(failure.what()) + QLatin1Char('.');
}

void TApplication::HandleException(const std::exception& failure) noexcept
{
    try {
        ShowException(failure);
    } catch (...) {
        // Nothing is left to report with; the message loop carries on.
    }
}

void TApplication::ShowException(const std::exception& failure)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QMessageBox box(
        QMessageBox::Critical, m_title, errorBoxText(failure), QMessageBox::Ok, m_mainForm);
    // A message carries file names, which are data: Qt would take "<b>" in one for markup.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setWindowModality(Qt::ApplicationModal);
    runModal(box);
}

QString startupErrorText(
    const std::exception& failure, const QString& executablePath, quintptr address)
{
    const auto* ours = dynamic_cast<const Exception*>(&failure);
    const QString kind
        = ours != nullptr ? QString::fromLatin1(ours->kindName()) : QStringLiteral("Exception");
    const QString module = QFileInfo(executablePath).fileName().left(63);
    QString message = QString::fromUtf8(failure.what());
    const QString stop = !message.isEmpty() && !message.endsWith(QLatin1Char('.'))
        ? QStringLiteral(".")
        : QString();
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4%5")
        .arg(kind, module,
            QStringLiteral("%1")
                .arg(static_cast<quint32>(address), 8, 16, QLatin1Char('0'))
                .toUpper(),
            message, stop);
}

void TApplication::failStartup(const std::exception& failure)
{
    // The address names the failure object; this system has no code address to give.
    const auto address = reinterpret_cast<quintptr>(&failure);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
        startupErrorText(failure, QCoreApplication::applicationFilePath(), address),
        QMessageBox::Ok);
    // The message and the module's name are data, never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    m_mainFormOwner.reset();
    m_qt.reset();
    std::exit(1);
}

void TApplication::watchTerminationSignals()
{
    // A termination request or the end of the session ends the program as a close would.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, m_qt.get());
    QObject::connect(notifier, &QSocketNotifier::activated, m_qt.get(), [] {
        char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) > 0) { }
        QCoreApplication::quit();
    });
    struct sigaction action { };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    QObject::connect(m_qt.get(), &QGuiApplication::commitDataRequest, m_qt.get(),
        [](QSessionManager&) { QCoreApplication::quit(); });
}

} // namespace platform
