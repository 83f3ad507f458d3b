#include "FaultScene.h"
#include "FileDialogDriver.h"
#include "TableRows.h"
#include "app/Unit1.h"
#include "platform/Exception.h"
#include "platform/TApplication.h"
#include "platform/TForm.h"
#include "platform/memo/TMemo.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using faultscene::Listing;

namespace {

// Two lines in Windows-1250 with a break at the end: "első sor", "második: tűz ő" (ő = F5,
// á = E1, ű = FB, per iconv).
const std::string kText = "els\xF5 sor\r\nm\xE1sodik: t\xFB"
                          "z \xF5\r\n";
const std::string kOld = "the old content\r\n";

QString nameOf(const QByteArray& path) { return QFile::decodeName(path); }
QByteArray bytes(const std::string& text) { return QByteArray::fromStdString(text); }

// The message a failure shows for a path: "create", "open" and "write" name the failures.
QString expectedMessage(const QString& kind, const QByteArray& path)
{
    if (kind == QLatin1String("create"))
        return QStringLiteral("Cannot create file ") + nameOf(path);
    if (kind == QLatin1String("open"))
        return QStringLiteral("Cannot open file ") + nameOf(path);
    if (kind == QLatin1String("write"))
        return QStringLiteral("Stream write error");
    return kind;
}

// The outcome of one load or save: empty on success, otherwise the failure's message.
QString outcome(const std::function<void()>& operation)
{
    try {
        operation();
        return {};
    } catch (const platform::Exception& failure) {
        return QString::fromStdString(failure.what());
    }
}

// A normal text of the given length: lines of 62 letters, each ended by CR LF.
std::string normalText(std::size_t length)
{
    std::string text;
    text.reserve(length);
    while (text.size() < length) {
        const std::size_t column = text.size() % 64;
        text.push_back(column == 62 ? '\r'
                : column == 63      ? '\n'
                                    : static_cast<char>('a' + column % 26));
    }
    return text;
}

// How a child copy of this program runs one load or save.
struct ChildSetup {
    bool asNobody = false;
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

struct ChildResult {
    bool finished = false;
    QString message;
    QByteArray text;
};

// Runs a load or a save of path in a fresh window of a child copy of this program, its text
// area first holding text; the child may run as the unprivileged user or under a file size
// limit. A child that has not finished after 20 s counts as hung and is killed.
ChildResult runInChild(const char* operation, const QByteArray& path, const std::string& text,
    const ChildSetup& setup, const QByteArray& home)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({ QStringLiteral("--child"), QString::fromLatin1(operation),
        QString::fromLatin1(path.toHex()) });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(home));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromLocal8Bit(home + "/run"));
    child.setProcessEnvironment(environment);
    child.setChildProcessModifier([setup] {
        // Between fork and exec: only calls that are safe there.
        // The signal as a user's process has it: whatever keeps the child alive is the
        // program's own doing.
        ::signal(SIGXFSZ, SIG_DFL);
        if (setup.fileSizeLimit != RLIM_INFINITY) {
            const rlimit limit { setup.fileSizeLimit, setup.fileSizeLimit };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(126);
        }
        if (setup.asNobody
            && (::setgroups(0, nullptr) != 0 || ::setgid(faultscene::kNobody) != 0
                || ::setuid(faultscene::kNobody) != 0))
            ::_exit(126);
    });
    child.start();
    child.write(text.data(), static_cast<qint64>(text.size()));
    child.closeWriteChannel();
    ChildResult result;
    result.finished = child.waitForFinished(20000);
    if (!result.finished) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || lines.size() < 2) {
        result.message = QStringLiteral("child failed: ")
            + QString::fromLocal8Bit(child.readAllStandardError());
        return result;
    }
    result.message = QString::fromUtf8(QByteArray::fromHex(lines[0]));
    result.text = QByteArray::fromHex(lines[1]);
    return result;
}

// The child's side: takes the text from standard input, runs the operation, and prints the
// message (hex, empty on success) and the text area's text afterwards (hex).
int childMain(char** argv)
{
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    TForm1 form;
    platform::TStrings& lines = form.Memo1->Lines();
    lines.SetText(text);
    const QString path = QFile::decodeName(QByteArray::fromHex(argv[3]));
    const bool save = std::strcmp(argv[2], "save") == 0;
    const QString message = outcome([&] {
        if (save)
            lines.SaveToFile(path);
        else
            lines.LoadFromFile(path);
    });
    std::printf(
        "%s\n%s\n", message.toUtf8().toHex().constData(), bytes(lines.Text()).toHex().constData());
    return 0;
}

// How a child copy of this program runs the Save command of its shown window.
struct CommandSetup {
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // The child's error output is a pipe whose reading end is already closed.
    bool errorOutputClosed = false;
};

// What the parent saw of such a child.
struct CommandResult {
    bool reported = false;
    // Still running once it had reported, until the parent let it go.
    bool aliveAfterReport = false;
    bool exitedCleanly = false;
    QString box;
    QByteArray text;
    QString why;
};

// Runs the Save command through the dialog onto path in the shown window of a child copy of
// this program, its text area first holding text, with SIGXFSZ and SIGPIPE at their defaults.
// The child reports what the error box said and what the text area holds, then waits for the
// parent, so that the parent sees it still alive.
CommandResult runSaveCommandInChild(const QByteArray& path, const std::string& text,
    const CommandSetup& setup, const QByteArray& home)
{
    const QByteArray textFile = home + "/typed.bin";
    faultscene::writeFile(textFile, text, 0644, ::geteuid());
    CommandResult result;
    int brokenPipe[2] = { -1, -1 };
    if (setup.errorOutputClosed) {
        if (::pipe2(brokenPipe, O_CLOEXEC) != 0) {
            result.why = QStringLiteral("no pipe");
            return result;
        }
        ::close(brokenPipe[0]);
    }
    const faultscene::FileHandle pipeEnd(brokenPipe[1]);
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({ QStringLiteral("--child-command"), QString::fromLatin1(path.toHex()),
        QString::fromLatin1(textFile.toHex()) });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(home));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromLocal8Bit(home + "/run"));
    child.setProcessEnvironment(environment);
    const int errorOutput = pipeEnd.get();
    child.setChildProcessModifier([setup, errorOutput] {
        // Between fork and exec: only calls that are safe there. Both signals as a user's
        // process has them, whatever the test runner left.
        ::signal(SIGXFSZ, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        if (errorOutput >= 0 && ::dup2(errorOutput, STDERR_FILENO) < 0)
            ::_exit(126);
        if (setup.fileSizeLimit != RLIM_INFINITY) {
            const rlimit limit { setup.fileSizeLimit, setup.fileSizeLimit };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(126);
        }
    });
    child.start();
    if (!child.waitForStarted(20000)) {
        result.why = QStringLiteral("the child did not start");
        return result;
    }
    QByteArray report;
    const QDeadlineTimer deadline(30000);
    while (report.count('\n') < 2 && child.state() == QProcess::Running && !deadline.hasExpired()) {
        child.waitForReadyRead(100);
        report += child.readAllStandardOutput();
    }
    result.aliveAfterReport = child.state() == QProcess::Running;
    child.closeWriteChannel();
    if (!child.waitForFinished(20000)) {
        child.kill();
        child.waitForFinished();
    }
    report += child.readAllStandardOutput();
    const QList<QByteArray> lines = report.split('\n');
    result.reported = lines.size() >= 3;
    result.exitedCleanly = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!result.reported || !result.exitedCleanly) {
        result.why = QStringLiteral("child %1 with %2: %3")
                         .arg(child.exitStatus() == QProcess::CrashExit
                                 ? QStringLiteral("ended by a signal")
                                 : QStringLiteral("exited"))
                         .arg(child.exitCode())
                         .arg(QString::fromLocal8Bit(child.readAllStandardError()));
        return result;
    }
    result.box = QString::fromUtf8(QByteArray::fromHex(lines[0]));
    result.text = QByteArray::fromHex(lines[1]);
    return result;
}

// The child's side: shows the window with the text, warns once on its error output, runs the
// Save command with the name typed into the dialog, and prints the error box's text (hex, empty
// when none opened) and the text area's text (hex); then waits until its input ends.
int childCommandMain(char** argv)
{
    const std::string text = faultscene::readFile(QByteArray::fromHex(argv[3])).toStdString();
    TForm1 form;
    Form1 = &form;
    form.ShowFirstTime();
    if (!QTest::qWaitForWindowExposed(&form))
        return 2;
    platform::TStrings& lines = form.Memo1->Lines();
    lines.SetText(text);
    // What Qt and the libraries below it do now and then; nobody may be reading.
    qWarning("a warning on the error output");

    QString shown;
    QTimer errorBox;
    QObject::connect(&errorBox, &QTimer::timeout, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->objectName() == QLatin1String("ErrorBox")) {
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    errorBox.start(5);
    const auto answered
        = filedialogdriver::answerWith(QFile::decodeName(QByteArray::fromHex(argv[2])));
    form.Ments1->trigger();
    errorBox.stop();
    if (!*answered)
        return 3;
    std::printf(
        "%s\n%s\n", shown.toUtf8().toHex().constData(), bytes(lines.Text()).toHex().constData());
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
    Form1 = nullptr;
    return 0;
}

// A form whose building fails, with markup in the failure's message.
class FailingForm : public platform::TForm {
public:
    FailingForm() { throw platform::EFileError("Cannot open file <b>x</b>"); }
};

// The child's side of a start-up failure: prints what the start-up error box shows (hex), as a
// screen reader reads its label, and closes the box; the program then ends by itself.
int childStartupMain()
{
    QTimer errorBox;
    QObject::connect(&errorBox, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const QString shown = label != nullptr
            ? QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name)
            : QString();
        std::printf("%s\n", shown.toUtf8().toHex().constData());
        std::fflush(stdout);
        box->button(QMessageBox::Ok)->click();
    });
    errorBox.start(5);
    FailingForm* form = nullptr;
    platform::Application->CreateForm(form);
    return 0;
}

// A tmpfs mounted over a folder for the life of the owner; mounting needs root.
class TmpfsMount {
public:
    TmpfsMount(QByteArray folder, const char* options)
        : m_folder(std::move(folder))
    {
        m_mounted
            = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
        m_error = errno;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return m_mounted; }
    QByteArray why() const
    {
        return QByteArray("cannot mount a tmpfs here: ") + std::strerror(m_error);
    }
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_folder.constData(), nullptr,
                   MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
            == 0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    int m_error = 0;
};

// Writes filler into a folder until its file system is full.
void fillUp(const QByteArray& folder)
{
    const faultscene::FileHandle filler(
        ::open((folder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const std::string block(1024, 'f');
    while (::write(filler.get(), block.data(), block.size()) > 0) { }
    while (::write(filler.get(), block.data(), 1) > 0) { }
}

// Binds a Unix socket at path and closes it; the socket's name stays in the folder.
void makeSocket(const QByteArray& path)
{
    const faultscene::FileHandle sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    QVERIFY(::bind(sock.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
}

// One scene that a load or a save must refuse.
struct RefusalRow {
    const char* tag;
    // Builds the scene in the folder and returns the name to use.
    std::function<QByteArray(const QByteArray& folder)> build;
    const char* expected;
};

const std::vector<RefusalRow>& saveRefusals()
{
    static const std::vector<RefusalRow> rows {
        { "missing folder", [](const QByteArray& f) { return f + "/missing/letter.txt"; },
            "create" },
        { "a file where a folder should be",
            [](const QByteArray& f) {
                faultscene::writeFile(f + "/plain", kOld, 0644, 0);
                return f + "/plain/letter.txt";
            },
            "create" },
        { "name is a folder",
            [](const QByteArray& f) {
                faultscene::makeFolder(f + "/sub", 0755, 0);
                faultscene::writeFile(f + "/sub/inside.txt", kOld, 0644, 0);
                return f + "/sub";
            },
            "create" },
        { "name ends in a slash", [](const QByteArray& f) { return f + "/"; }, "create" },
        { "empty name", [](const QByteArray&) { return QByteArray(); }, "create" },
        { "private null device",
            [](const QByteArray& f) {
                ::mknod((f + "/null").constData(), S_IFCHR | 0666, makedev(1, 3));
                return f + "/null";
            },
            "create" },
        { "link to a private device",
            [](const QByteArray& f) {
                ::mknod((f + "/null").constData(), S_IFCHR | 0666, makedev(1, 3));
                ::symlink("null", (f + "/link").constData());
                return f + "/link";
            },
            "create" },
        { "link to /dev/null",
            [](const QByteArray& f) {
                ::symlink("/dev/null", (f + "/link").constData());
                return f + "/link";
            },
            "create" },
        { "link to a folder",
            [](const QByteArray& f) {
                faultscene::makeFolder(f + "/sub", 0755, 0);
                ::symlink("sub", (f + "/link").constData());
                return f + "/link";
            },
            "create" },
        { "link loop",
            [](const QByteArray& f) {
                ::symlink("b", (f + "/a").constData());
                ::symlink("a", (f + "/b").constData());
                return f + "/a";
            },
            "create" },
        { "FIFO behind a link",
            [](const QByteArray& f) {
                ::mkfifo((f + "/pipe").constData(), 0666);
                ::symlink("pipe", (f + "/link").constData());
                return f + "/link";
            },
            "create" },
        { "socket",
            [](const QByteArray& f) {
                makeSocket(f + "/socket");
                return f + "/socket";
            },
            "create" },
    };
    return rows;
}

const std::vector<RefusalRow>& loadRefusals()
{
    static const std::vector<RefusalRow> rows {
        { "missing file", [](const QByteArray& f) { return f + "/missing.txt"; }, "open" },
        { "missing folder", [](const QByteArray& f) { return f + "/missing/letter.txt"; }, "open" },
        { "empty name", [](const QByteArray&) { return QByteArray(); }, "open" },
        { "folder",
            [](const QByteArray& f) {
                faultscene::makeFolder(f + "/sub", 0755, 0);
                return f + "/sub";
            },
            "open" },
        { "link to a folder",
            [](const QByteArray& f) {
                faultscene::makeFolder(f + "/sub", 0755, 0);
                ::symlink("sub", (f + "/link").constData());
                return f + "/link";
            },
            "open" },
        { "dangling link",
            [](const QByteArray& f) {
                ::symlink("nowhere.txt", (f + "/link").constData());
                return f + "/link";
            },
            "open" },
        { "/dev/null", [](const QByteArray&) { return QByteArray("/dev/null"); }, "open" },
        { "/dev/zero (endless)", [](const QByteArray&) { return QByteArray("/dev/zero"); },
            "open" },
        { "/dev/urandom (endless)", [](const QByteArray&) { return QByteArray("/dev/urandom"); },
            "open" },
        { "socket",
            [](const QByteArray& f) {
                makeSocket(f + "/socket");
                return f + "/socket";
            },
            "open" },
    };
    return rows;
}

// One save that must succeed and keep what the file's other users rely on.
struct KeepRow {
    const char* tag;
    std::function<QByteArray(const QByteArray& folder)> build;
    // Turns the folder's listing before the save into the one expected after it.
    std::function<void(Listing&)> expect;
};

const std::vector<KeepRow>& keepRows()
{
    static const std::vector<KeepRow> rows {
        { "link to a file: the link stays, its file gets the text",
            [](const QByteArray& f) {
                faultscene::writeFile(f + "/real.txt", kOld, 0640, 0);
                ::symlink("real.txt", (f + "/link.txt").constData());
                return f + "/link.txt";
            },
            [](Listing& l) { l["real.txt"].content = bytes(kText); } },
        { "chain of links across folders",
            [](const QByteArray& f) {
                faultscene::makeFolder(f + "/deep", 0755, 0);
                faultscene::writeFile(f + "/deep/real.txt", kOld, 0644, 0);
                ::symlink("deep/real.txt", (f + "/one").constData());
                ::symlink((f + "/one").constData(), (f + "/two").constData());
                return f + "/two";
            },
            [](Listing& l) { l["deep/real.txt"].content = bytes(kText); } },
        { "dangling link: the link stays, the file it names is made",
            [](const QByteArray& f) {
                ::symlink("made.txt", (f + "/link.txt").constData());
                return f + "/link.txt";
            },
            [](Listing& l) {
                faultscene::Entry made;
                made.kind = 'f';
                made.mode = 0666 & ~faultscene::currentUmask();
                made.uid = ::geteuid();
                made.gid = ::getegid();
                made.links = 1;
                made.content = bytes(kText);
                l["made.txt"] = made;
            } },
        { "hard-linked file: every name sees the text",
            [](const QByteArray& f) {
                faultscene::writeFile(f + "/first.txt", kOld, 0644, 0);
                ::link((f + "/first.txt").constData(), (f + "/second.txt").constData());
                return f + "/second.txt";
            },
            [](Listing& l) {
                l["first.txt"].content = bytes(kText);
                l["second.txt"].content = bytes(kText);
            } },
        { "another user's file with mode 0604: owner, group and mode stay",
            [](const QByteArray& f) {
                faultscene::writeFile(f + "/theirs.txt", kOld, 0604, faultscene::kNobody);
                return f + "/theirs.txt";
            },
            [](Listing& l) { l["theirs.txt"].content = bytes(kText); } },
        { "longer old text is cut to the new one",
            [](const QByteArray& f) {
                faultscene::writeFile(f + "/long.txt", normalText(100000), 0644, 0);
                return f + "/long.txt";
            },
            [](Listing& l) { l["long.txt"].content = bytes(kText); } },
        { "name of 255 bytes",
            [](const QByteArray& f) {
                faultscene::writeFile(f + '/' + QByteArray(251, 'n') + ".txt", kOld, 0644, 0);
                return f + '/' + QByteArray(251, 'n') + ".txt";
            },
            [](Listing& l) { l[QByteArray(251, 'n') + ".txt"].content = bytes(kText); } },
    };
    return rows;
}

} // namespace

// Real faults of the system met by a load or a save. Each row builds its scene on disk, runs
// the operation through the text area's line list, and checks the message, every byte on disk
// afterwards, and the text area's text.
class FaultMatrixTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TForm1> m_form;
    QByteArray m_scene;
    QByteArray m_home;

    platform::TStrings& lines() { return m_form->Memo1->Lines(); }
    QByteArray text() { return bytes(lines().Text()); }
    QString save(const QByteArray& path)
    {
        return outcome([&] { lines().SaveToFile(nameOf(path)); });
    }
    QString load(const QByteArray& path)
    {
        return outcome([&] { lines().LoadFromFile(nameOf(path)); });
    }

    static bool isRoot() { return ::geteuid() == 0; }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        const QByteArray root = QFile::encodeName(m_root->path());
        QCOMPARE(::chmod(root.constData(), 0755), 0);
        m_scene = root + "/scene";
        m_home = root + "/home";
        faultscene::makeFolder(m_scene, 0755, ::geteuid());
        faultscene::makeFolder(m_home, 0755, isRoot() ? faultscene::kNobody : ::geteuid());
        faultscene::makeFolder(m_home + "/run", 0700, isRoot() ? faultscene::kNobody : ::geteuid());
        m_form = std::make_unique<TForm1>();
        lines().SetText(kText);
    }

    void cleanup()
    {
        Form1 = nullptr;
        m_form.reset();
        // Removed by bytes, since a name that is not UTF-8 is out of QTemporaryDir's reach.
        faultscene::removeAll(m_scene);
        m_root.reset();
    }

    // A name that is not a regular file, or cannot be made, is refused before anything is
    // created or cut, and whatever was there stays exactly as it was.
    void saveRefusesWhatItCannotCreate_data() { addTableRows(saveRefusals(), &RefusalRow::tag); }
    void saveRefusesWhatItCannotCreate()
    {
        QFETCH(int, row);
        const RefusalRow& scene = saveRefusals()[static_cast<std::size_t>(row)];
        if (!isRoot())
            QSKIP("the scenes make device nodes and foreign files, which needs root");
        const QByteArray path = scene.build(m_scene);
        const QByteArray before = faultscene::snapshot(m_scene);

        QCOMPARE(save(path), expectedMessage(QString::fromLatin1(scene.expected), path));
        QCOMPARE(faultscene::snapshot(m_scene), before);
        QCOMPARE(text(), bytes(kText));
    }

    // The system's own device nodes are never replaced, whoever saves.
    void saveNeverReplacesASystemDevice_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::newRow("/dev/null") << QByteArray("/dev/null");
        QTest::newRow("/dev/full") << QByteArray("/dev/full");
        QTest::newRow("/dev/zero") << QByteArray("/dev/zero");
    }
    void saveNeverReplacesASystemDevice()
    {
        QFETCH(QByteArray, device);
        const faultscene::Entry before = faultscene::entry(device);
        QCOMPARE(before.kind, 'c');
        struct stat info { };
        QCOMPARE(::stat(device.constData(), &info), 0);
        const ino_t inode = info.st_ino;

        // As the unprivileged user where possible, so that a broken save could not harm the
        // system's own nodes.
        const ChildResult result = runInChild("save", device, kText, { isRoot() }, m_home);
        QVERIFY(result.finished);
        QCOMPARE(result.message, expectedMessage(QStringLiteral("create"), device));
        QCOMPARE(result.text, bytes(kText));
        QCOMPARE(::stat(device.constData(), &info), 0);
        QCOMPARE(info.st_ino, inode);
        QCOMPARE(faultscene::entry(device).content, before.content);
    }

    // A FIFO as the target: refused at once, never waited on, and still a FIFO.
    void saveDoesNotWaitOnAFifo()
    {
        const QByteArray fifo = m_scene + "/pipe";
        QCOMPARE(::mkfifo(fifo.constData(), 0666), 0);
        const QByteArray before = faultscene::snapshot(m_scene);

        const ChildResult result = runInChild("save", fifo, kText, {}, m_home);
        QVERIFY2(result.finished, "the save waits on the FIFO");
        QCOMPARE(result.message, expectedMessage(QStringLiteral("create"), fifo));
        QCOMPARE(result.text, bytes(kText));
        QCOMPARE(faultscene::snapshot(m_scene), before);
    }

    // Permissions as a user meets them: a file that may not be written is never replaced, and a
    // folder that takes no new files still lets a writable file be written in place.
    void saveAsAUserMeetsPermissions_data()
    {
        QTest::addColumn<bool>("ownFolder");
        QTest::addColumn<int>("fileMode"); // 0: no file there
        QTest::addColumn<bool>("ownFile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("read-only file in own folder") << true << 0444 << true << "create";
        QTest::newRow("another user's file in own folder") << true << 0644 << false << "create";
        QTest::newRow("new file in a folder not writable") << false << 0 << true << "create";
        QTest::newRow("read-only file in a folder not writable")
            << false << 0444 << true << "create";
        QTest::newRow("writable file in a folder not writable") << false << 0644 << true << "";
        QTest::newRow("writable file with mode 0640 in own folder") << true << 0640 << true << "";
    }
    void saveAsAUserMeetsPermissions()
    {
        QFETCH(bool, ownFolder);
        QFETCH(int, fileMode);
        QFETCH(bool, ownFile);
        QFETCH(QString, expected);
        if (!isRoot())
            QSKIP("dropping to the unprivileged user needs root");
        const QByteArray folder = m_scene + "/folder";
        faultscene::makeFolder(folder, 0755, ownFolder ? faultscene::kNobody : 0);
        const QByteArray path = folder + "/letter.txt";
        if (fileMode != 0)
            faultscene::writeFile(
                path, kOld, static_cast<mode_t>(fileMode), ownFile ? faultscene::kNobody : 0);
        Listing listing = faultscene::list(folder);

        const ChildResult result = runInChild("save", path, kText, { true }, m_home);
        QVERIFY(result.finished);
        QCOMPARE(result.message, expectedMessage(expected, path));
        QCOMPARE(result.text, bytes(kText));
        if (expected.isEmpty())
            listing["letter.txt"].content = bytes(kText);
        QCOMPARE(faultscene::snapshot(folder), faultscene::render(listing));
    }

    // A full disk: the save reports it, the old file keeps every byte, and no temporary file is
    // left. A file written in place (it has a second link) cannot keep its old bytes; the
    // failure is still reported and the text area keeps the text.
    void saveOnAFullDisk_data()
    {
        QTest::addColumn<int>("oldSize"); // -1: no file there
        QTest::addColumn<int>("newSize");
        QTest::addColumn<bool>("fillFirst");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new file larger than the disk")
            << -1 << 128 * 1024 << false << false << "write";
        QTest::newRow("old file, new text larger than the disk")
            << 4096 << 128 * 1024 << false << false << "write";
        QTest::newRow("fits in place but not beside the old file")
            << 36 * 1024 << 36 * 1024 << false << false << "write";
        QTest::newRow("full disk, new file") << -1 << 100 << true << false << "write";
        QTest::newRow("full disk, old file") << 4096 << 100 << true << false << "write";
        QTest::newRow("full disk, empty text over an old file") << 4096 << 0 << true << false << "";
        QTest::newRow("full disk, hard-linked file written in place")
            << 4096 << 128 * 1024 << false << true << "write";
    }
    void saveOnAFullDisk()
    {
        QFETCH(int, oldSize);
        QFETCH(int, newSize);
        QFETCH(bool, fillFirst);
        QFETCH(bool, linked);
        QFETCH(QString, expected);
        const QByteArray disk = m_scene + "/disk";
        faultscene::makeFolder(disk, 0755, ::geteuid());
        TmpfsMount mount(disk, "size=64k,mode=0755");
        if (!mount.mounted())
            QSKIP(mount.why().constData());
        const QByteArray path = disk + "/letter.txt";
        if (oldSize >= 0)
            faultscene::writeFile(
                path, normalText(static_cast<std::size_t>(oldSize)), 0644, ::geteuid());
        if (linked)
            QCOMPARE(::link(path.constData(), (disk + "/second-name.txt").constData()), 0);
        if (fillFirst)
            fillUp(disk);
        const std::string newText = normalText(static_cast<std::size_t>(newSize));
        lines().SetText(newText);
        Listing listing = faultscene::list(disk);

        QCOMPARE(save(path), expectedMessage(expected, path));
        QCOMPARE(text(), bytes(newText));
        if (linked) {
            // Written in place: both names still share the one file, whatever it holds now.
            const Listing after = faultscene::list(disk);
            QCOMPARE(after.size(), listing.size());
            QCOMPARE(after.at("letter.txt").links, 2ul);
            QCOMPARE(faultscene::readFile(disk + "/second-name.txt"), faultscene::readFile(path));
            QVERIFY(bytes(newText).startsWith(faultscene::readFile(path)));
            return;
        }
        if (expected.isEmpty())
            listing["letter.txt"].content = bytes(newText);
        QCOMPARE(faultscene::snapshot(disk), faultscene::render(listing));
    }

    // A read-only file system: nothing can be created, the old file stays.
    void saveOnAReadOnlyFileSystem()
    {
        const QByteArray disk = m_scene + "/disk";
        faultscene::makeFolder(disk, 0755, ::geteuid());
        TmpfsMount mount(disk, "size=64k,mode=0755");
        if (!mount.mounted())
            QSKIP(mount.why().constData());
        const QByteArray old = disk + "/old.txt";
        faultscene::writeFile(old, kOld, 0644, ::geteuid());
        QVERIFY(mount.makeReadOnly());
        const QByteArray before = faultscene::snapshot(disk);

        QCOMPARE(save(old), expectedMessage(QStringLiteral("create"), old));
        QCOMPARE(
            save(disk + "/new.txt"), expectedMessage(QStringLiteral("create"), disk + "/new.txt"));
        QCOMPARE(faultscene::snapshot(disk), before);
        QCOMPARE(text(), bytes(kText));
    }

    // A file size limit, SIGXFSZ left at its default for the child, which ignores it itself: a
    // write comes back short and the next fails, the save reports it and the old file keeps
    // every byte. A text exactly at the limit saves.
    void saveUnderAFileSizeLimit_data()
    {
        QTest::addColumn<int>("oldSize"); // -1: no file there
        QTest::addColumn<int>("newSize");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new file over the limit") << -1 << 10000 << false << "write";
        QTest::newRow("old file, new text over the limit") << 1000 << 10000 << false << "write";
        QTest::newRow("one byte over the limit") << 1000 << 4097 << false << "write";
        QTest::newRow("exactly at the limit") << 1000 << 4096 << false << "";
        QTest::newRow("hard-linked file written in place over the limit")
            << 1000 << 10000 << true << "write";
    }
    void saveUnderAFileSizeLimit()
    {
        QFETCH(int, oldSize);
        QFETCH(int, newSize);
        QFETCH(bool, linked);
        QFETCH(QString, expected);
        const QByteArray path = m_scene + "/letter.txt";
        if (oldSize >= 0)
            faultscene::writeFile(
                path, normalText(static_cast<std::size_t>(oldSize)), 0644, ::geteuid());
        if (linked)
            QCOMPARE(::link(path.constData(), (m_scene + "/second-name.txt").constData()), 0);
        Listing listing = faultscene::list(m_scene);
        const std::string newText = normalText(static_cast<std::size_t>(newSize));

        ChildSetup setup;
        setup.fileSizeLimit = 4096;
        const ChildResult result = runInChild("save", path, newText, setup, m_home);
        QVERIFY(result.finished);
        QCOMPARE(result.message, expectedMessage(expected, path));
        QCOMPARE(result.text, bytes(newText));
        if (linked) {
            QCOMPARE(faultscene::list(m_scene).size(), listing.size());
            QCOMPARE(
                faultscene::readFile(m_scene + "/second-name.txt"), faultscene::readFile(path));
            QCOMPARE(faultscene::readFile(path), bytes(newText.substr(0, 4096)));
            return;
        }
        if (expected.isEmpty())
            listing["letter.txt"].content = bytes(newText);
        QCOMPARE(faultscene::snapshot(m_scene), faultscene::render(listing));
    }

    // The Save command as a user meets a file size limit and an error output nobody reads, in
    // a child whose signals are at their defaults: the child lives on, the limit is reported in
    // the error box, the old file keeps every byte, nothing is left beside it and the text
    // stays in the window.
    void saveCommandSurvivesWhatWouldEndTheProcess_data()
    {
        QTest::addColumn<int>("fileSizeLimit"); // 0: none
        QTest::addColumn<bool>("errorOutputClosed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file size limit below the text") << 8192 << false << "Stream write error.";
        QTest::newRow("error output is a closed pipe") << 0 << true << "";
    }
    void saveCommandSurvivesWhatWouldEndTheProcess()
    {
        QFETCH(int, fileSizeLimit);
        QFETCH(bool, errorOutputClosed);
        QFETCH(QString, expected);
        const QByteArray path = m_scene + "/letter.txt";
        faultscene::writeFile(path, kOld, 0644, ::geteuid());
        Listing listing = faultscene::list(m_scene);
        const std::string typed = normalText(std::size_t { 64 } * 1024);
        CommandSetup setup;
        if (fileSizeLimit > 0)
            setup.fileSizeLimit = static_cast<rlim_t>(fileSizeLimit);
        setup.errorOutputClosed = errorOutputClosed;

        const CommandResult result = runSaveCommandInChild(path, typed, setup, m_home);
        QVERIFY2(result.reported, qPrintable(result.why));
        QVERIFY(result.aliveAfterReport);
        QVERIFY2(result.exitedCleanly, qPrintable(result.why));
        QCOMPARE(result.box, expected);
        QCOMPARE(result.text, bytes(typed));
        if (expected.isEmpty())
            listing["letter.txt"].content = bytes(typed);
        QCOMPARE(faultscene::snapshot(m_scene), faultscene::render(listing));
    }

    // A failure while the window is built shows the program file's name and the message as
    // they are, in a program whose name looks like markup, and ends the program with code 1.
    void startupErrorBoxShowsNamesAsPlainText()
    {
        const QString program = QFile::decodeName(m_scene + "/<i>irka");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        QProcess child;
        child.setProgram(program);
        child.setArguments({ QStringLiteral("--child-startup") });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start();
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        const QString shown
            = QString::fromUtf8(QByteArray::fromHex(child.readAllStandardOutput().trimmed()));
        QVERIFY2(shown.startsWith(QStringLiteral("Exception EFileError in module <i>irka at ")),
            qPrintable(shown));
        QVERIFY2(
            shown.endsWith(QStringLiteral(".\nCannot open file <b>x</b>.")), qPrintable(shown));
    }

    // What the file's other users rely on survives a save: links stay links, hard links share
    // the new text, owner, group and mode stay, and nothing is left beside the file.
    void saveKeepsWhatOthersRelyOn_data() { addTableRows(keepRows(), &KeepRow::tag); }
    void saveKeepsWhatOthersRelyOn()
    {
        QFETCH(int, row);
        const KeepRow& scene = keepRows()[static_cast<std::size_t>(row)];
        if (!isRoot())
            QSKIP("the scenes make files of another owner, which needs root");
        const QByteArray path = scene.build(m_scene);
        Listing listing = faultscene::list(m_scene);
        scene.expect(listing);

        QCOMPARE(save(path), QString());
        QCOMPARE(text(), bytes(kText));
        QCOMPARE(faultscene::snapshot(m_scene), faultscene::render(listing));
    }

    // Saves in a row, the second with another text and the third with the same: each leaves
    // exactly its text and nothing beside it.
    void savesInARow()
    {
        const QByteArray path = m_scene + "/letter.txt";
        QCOMPARE(save(path), QString());
        QCOMPARE(faultscene::readFile(path), bytes(kText));
        lines().SetText("second\r\n");
        QCOMPARE(save(path), QString());
        QCOMPARE(faultscene::readFile(path), QByteArray("second\r\n"));
        QCOMPARE(save(path), QString());
        QCOMPARE(faultscene::readFile(path), QByteArray("second\r\n"));
        QCOMPARE(faultscene::names(m_scene), QList<QByteArray> { "letter.txt" });
    }

    // Another process holding the file open does not stop the save; it goes on reading the old
    // bytes through its descriptor, while the name gives the new text.
    void saveWhileAnotherProcessHoldsTheFile()
    {
        const QByteArray path = m_scene + "/letter.txt";
        faultscene::writeFile(path, kOld, 0644, ::geteuid());
        QProcess holder;
        holder.setStandardInputFile(nameOf(path));
        holder.start(QStringLiteral("sleep"), { QStringLiteral("600") });
        QVERIFY(holder.waitForStarted());
        const QByteArray held = "/proc/" + QByteArray::number(holder.processId()) + "/fd/0";
        QTRY_COMPARE(faultscene::readFile(held), bytes(kOld));

        QCOMPARE(save(path), QString());
        QCOMPARE(faultscene::readFile(path), bytes(kText));
        QCOMPARE(faultscene::readFile(held), bytes(kOld));
        QCOMPARE(faultscene::names(m_scene), QList<QByteArray> { "letter.txt" });
        holder.kill();
        holder.waitForFinished();
    }

    // Loading what is not a regular file, or is not there, is refused and the text stays.
    void loadRefusesWhatIsNoTextFile_data() { addTableRows(loadRefusals(), &RefusalRow::tag); }
    void loadRefusesWhatIsNoTextFile()
    {
        QFETCH(int, row);
        const RefusalRow& scene = loadRefusals()[static_cast<std::size_t>(row)];
        const QByteArray path = scene.build(m_scene);
        const QByteArray before = faultscene::snapshot(m_scene);

        QCOMPARE(load(path), expectedMessage(QString::fromLatin1(scene.expected), path));
        QCOMPARE(text(), bytes(kText));
        QCOMPARE(faultscene::snapshot(m_scene), before);
    }

    // A FIFO, with or without a writer, and a file the user may not read: refused at once, in a
    // child, so that a load that waits shows as a failure instead of a hung test.
    void loadRefusesInAChild_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("FIFO without a writer") << QByteArray("fifo");
        QTest::newRow("FIFO with a writer") << QByteArray("fifo-writer");
        QTest::newRow("file the user may not read") << QByteArray("unreadable");
    }
    void loadRefusesInAChild()
    {
        QFETCH(QByteArray, kind);
        const QByteArray path = m_scene + "/source";
        ChildSetup setup;
        std::optional<faultscene::FileHandle> writer;
        if (kind == "unreadable") {
            if (!isRoot())
                QSKIP("dropping to the unprivileged user needs root");
            faultscene::writeFile(path, kOld, 0600, 0);
            setup.asNobody = true;
        } else {
            QCOMPARE(::mkfifo(path.constData(), 0666), 0);
        }
        if (kind == "fifo-writer") {
            // Opened for reading and writing, which does not wait: a writer with bytes waiting.
            writer.emplace(::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
            QVERIFY(writer->get() >= 0);
            QCOMPARE(::write(writer->get(), kOld.data(), kOld.size()),
                static_cast<ssize_t>(kOld.size()));
        }

        const ChildResult result = runInChild("load", path, kText, setup, m_home);
        QVERIFY2(result.finished, "the load waits on the file");
        QCOMPARE(result.message, expectedMessage(QStringLiteral("open"), path));
        QCOMPARE(result.text, bytes(kText));
    }

    // A file larger than the text area takes is refused by its size, whatever the size (sparse
    // files: nothing is written), and the file is left as it was.
    void loadRefusesAFileBeyondTheCapacity_data()
    {
        QTest::addColumn<qint64>("size");
        const auto capacity = static_cast<qint64>(platform::TMemo::kCapacity);
        QTest::newRow("capacity + 1") << capacity + 1;
        QTest::newRow("4 GiB (0 in 32 bits)") << qint64 { 0x100000000 };
        QTest::newRow("4 GiB + 5 (5 in 32 bits)") << qint64 { 0x100000005 };
        QTest::newRow("1 TiB") << (qint64 { 1 } << 40);
    }
    void loadRefusesAFileBeyondTheCapacity()
    {
        QFETCH(qint64, size);
        const QByteArray path = m_scene + "/huge.txt";
        faultscene::makeSparse(path, size);
        struct stat before { };
        QCOMPARE(::stat(path.constData(), &before), 0);

        QCOMPARE(load(path), QStringLiteral("Text exceeds memo capacity"));
        QCOMPARE(text(), bytes(kText));
        struct stat after { };
        QCOMPARE(::stat(path.constData(), &after), 0);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_blocks, before.st_blocks);
    }

    // One line of 64 MiB and a byte, NUL bytes all (a sparse file), beyond the longest line the
    // standard control drew: read whole, as one line.
    void loadTakesALineOfAnyLength()
    {
        const QByteArray path = m_scene + "/one-line.txt";
        constexpr qint64 kSize = qint64 { 64 } * 1024 * 1024 + 1;
        faultscene::makeSparse(path, kSize);
        QCOMPARE(load(path), QString());
        QCOMPARE(static_cast<qint64>(m_form->Memo1->TextLength()), kSize);
        QCOMPARE(m_form->Memo1->lineCount(), std::size_t { 1 });
    }

    // Every byte value, NUL included, loads as itself with only its line breaks made CR LF,
    // and saves back as loaded; a second load and save changes nothing.
    void loadAndSaveKeepEveryByte_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray every;
        for (int pass = 0; pass < 2; ++pass) {
            for (int byte = 0; byte < 256; ++byte)
                every.append(static_cast<char>(byte));
        }
        QTest::newRow("every byte value, twice") << every;
        QByteArray random(65536, '\0');
        std::uint32_t state = 20261222;
        for (char& byte : random) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<char>(state >> 24);
        }
        QTest::newRow("64 KiB of seeded random bytes") << random;
        QTest::newRow("64 KiB of seeded random bytes, normal")
            << bytes(faultscene::normalized(random.toStdString()));
        QTest::newRow("byte-order mark, NUL, no-break space") << QByteArray("\xEF\xBB\xBF"
                                                                            "a\0b\xA0\r\n",
            9);
        QTest::newRow("empty file") << QByteArray();
    }
    void loadAndSaveKeepEveryByte()
    {
        QFETCH(QByteArray, content);
        const QByteArray source = m_scene + "/source.bin";
        const QByteArray copy = m_scene + "/copy.bin";
        faultscene::writeFile(source, content.toStdString(), 0644, ::geteuid());
        const QByteArray normal = bytes(faultscene::normalized(content.toStdString()));

        QCOMPARE(load(source), QString());
        QCOMPARE(text(), normal);
        QCOMPARE(save(copy), QString());
        QCOMPARE(faultscene::readFile(copy), normal);
        lines().SetText("other");
        QCOMPARE(load(copy), QString());
        QCOMPARE(text(), normal);
        QCOMPARE(save(copy), QString());
        QCOMPARE(faultscene::readFile(copy), normal);
        QCOMPARE(faultscene::readFile(source), content);
    }

    // A file that grows and shrinks while it is loaded: each load takes a prefix of what the
    // file held, never bytes that were not in it. The writer keeps the file a prefix of an
    // endless "0123456789..." at every moment.
    void loadOfAFileThatChangesGivesAPrefix()
    {
        const QByteArray path = m_scene + "/changing.txt";
        faultscene::writeFile(path, "0123456789", 0644, ::geteuid());
        std::atomic<bool> stop = false;
        std::atomic<int> changes = 0;
        std::thread writer([&] {
            const faultscene::FileHandle file(
                ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC));
            const std::string chunk(
                std::string("0123456789").append("0123456789").append("0123456789"));
            off_t size = 10;
            while (!stop) {
                if (size > off_t { 256 } * 1024) {
                    size = size / 30 * 10;
                    if (::ftruncate(file.get(), size) != 0)
                        return;
                } else if (::write(file.get(), chunk.data(), chunk.size())
                    == static_cast<ssize_t>(chunk.size())) {
                    size += static_cast<off_t>(chunk.size());
                }
                ++changes;
            }
        });
        int loads = 0;
        QString failure;
        const QDeadlineTimer deadline(60000);
        while ((loads < 40 || changes < 1000) && failure.isEmpty() && !deadline.hasExpired()) {
            const QString message = load(path);
            const std::string loaded = lines().Text();
            ++loads;
            if (!message.isEmpty())
                failure = message;
            for (std::size_t i = 0; i < loaded.size() && failure.isEmpty(); ++i) {
                if (loaded[i] != static_cast<char>('0' + i % 10))
                    failure = QStringLiteral("byte %1 of a load of %2 bytes was never in the file")
                                  .arg(i)
                                  .arg(loaded.size());
            }
        }
        stop = true;
        writer.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(loads >= 40);
    }

    // A file whose size says 0 while it has content (the system's process files): the load
    // takes what the size says, an empty text.
    void loadTakesWhatTheSizeSays()
    {
        struct stat info { };
        QCOMPARE(::stat("/proc/self/status", &info), 0);
        QCOMPARE(info.st_size, off_t { 0 });
        QCOMPARE(load("/proc/self/status"), QString());
        QCOMPARE(text(), QByteArray());
    }

    // Names with spaces, line breaks, non-ASCII letters, a leading dash, shell characters and
    // a path longer than 259: each saves to exactly that name and loads back from it, and while
    // missing it is reported with the name unchanged.
    void namesPassUnchanged_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("spaces") << QByteArray("two  words .txt");
        QTest::newRow("line break") << QByteArray("first\nsecond.txt");
        QTest::newRow("carriage return and tab") << QByteArray("a\rb\tc.txt");
        QTest::newRow("UTF-8 letters") << QByteArray("t\xC5\xB1z \xC5\x91.txt");
        QTest::newRow("leading dash, shell characters") << QByteArray("-n *?|<>$(x).txt");
        QTest::newRow("leading dot, no extension") << QByteArray(".hidden");
        QTest::newRow("path of 300 characters")
            << QByteArray(100, 'a') + '/' + QByteArray(100, 'b') + '/' + QByteArray(90, 'c');
    }
    void namesPassUnchanged()
    {
        QFETCH(QByteArray, name);
        const QByteArray path = m_scene + '/' + name;
        const auto slash = path.lastIndexOf('/');
        const QByteArray folder = path.left(slash);
        if (folder != m_scene) {
            faultscene::makeFolder(m_scene + '/' + QByteArray(100, 'a'), 0755, ::geteuid());
            faultscene::makeFolder(
                m_scene + '/' + QByteArray(100, 'a') + '/' + QByteArray(100, 'b'), 0755,
                ::geteuid());
        }
        QCOMPARE(load(path), expectedMessage(QStringLiteral("open"), path));

        QCOMPARE(save(path), QString());
        QCOMPARE(faultscene::readFile(path), bytes(kText));
        lines().SetText("other\r\n");
        QCOMPARE(load(path), QString());
        QCOMPARE(text(), bytes(kText));
        QCOMPARE(faultscene::names(folder), QList<QByteArray> { path.mid(slash + 1) });
    }

    // A name whose bytes are not UTF-8 (Windows-1250 "ő.txt"): Qt's file names are Unicode, and
    // such a name does not survive the way from bytes to Unicode and back.
    void aNameThatIsNotUtf8CannotBeReached()
    {
        const QByteArray path = m_scene + "/\xF5.txt";
        faultscene::writeFile(path, kOld, 0644, ::geteuid());
        QEXPECT_FAIL("", "Qt cannot carry a file name that is not UTF-8", Continue);
        QCOMPARE(QFile::encodeName(nameOf(path)), path);
        QCOMPARE(load(path), expectedMessage(QStringLiteral("open"), path));
        QCOMPARE(text(), bytes(kText));
        QCOMPARE(faultscene::readFile(path), bytes(kOld));
    }

    // Through the commands, the dialogs and the error box: a Save onto a full disk and an Open
    // of a file beyond the capacity. The user reads the message with its full stop, in a box
    // with the program's title, and nothing is lost.
    void commandsShowTheFaultInTheErrorBox_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("Save onto a full disk") << true;
        QTest::newRow("Open of a file beyond the capacity") << false;
    }
    void commandsShowTheFaultInTheErrorBox()
    {
        QFETCH(bool, saving);
        const QByteArray disk = m_scene + "/disk";
        faultscene::makeFolder(disk, 0755, ::geteuid());
        std::optional<TmpfsMount> mount;
        if (saving) {
            mount.emplace(disk, "size=64k,mode=0755");
            if (!mount->mounted())
                QSKIP(mount->why().constData());
        }
        const QByteArray path = disk + "/letter.txt";
        if (saving)
            faultscene::writeFile(path, kOld, 0644, ::geteuid());
        else
            faultscene::makeSparse(path, qint64 { 3 } << 30);
        const std::string typed = normalText(std::size_t { 200 } * 1024);
        lines().SetText(typed);
        const QByteArray before = faultscene::snapshot(disk);
        Form1 = m_form.get();
        m_form->ShowFirstTime();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

        QString shown;
        QString caption;
        const auto box = filedialogdriver::whenModal<QMessageBox>(
            [&](QMessageBox& errorBox) {
                shown = errorBox.text();
                caption = errorBox.windowTitle();
                errorBox.button(QMessageBox::Ok)->click();
            },
            "the error box did not open");
        const auto answered = filedialogdriver::answerWith(nameOf(path));
        if (saving)
            m_form->Ments1->trigger();
        else
            m_form->Megnyits1->trigger();
        QVERIFY(*answered);
        QTRY_VERIFY(*box);
        QCOMPARE(shown,
            saving ? QStringLiteral("Stream write error.")
                   : QStringLiteral("Text exceeds memo capacity."));
        QCOMPARE(caption, platform::Application->Title());
        QCOMPARE(text(), bytes(typed));
        QCOMPARE(faultscene::snapshot(disk), before);
    }
};

int main(int argc, char** argv)
{
    platform::TApplication application(argv[0]);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return childMain(argv);
    if (argc == 4 && std::strcmp(argv[1], "--child-command") == 0)
        return childCommandMain(argv);
    if (argc == 2 && std::strcmp(argv[1], "--child-startup") == 0)
        return childStartupMain();
    FaultMatrixTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FaultMatrixTest.moc"
