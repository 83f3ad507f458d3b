/*
 * Runs the memo's line list against real files in a temporary folder and checks what a load or
 * save produces and what a failed one leaves untouched. init() gives each row a new window, memo
 * and folder, and cleanup() drops them and restores the umask. Case tables feed several tests by
 * row index, with lambdas that build the files. A failure attempt is folded into one string of
 * message, text area state and, for saves, folder state, so the answer can come from this process
 * or a child. A child runs the cases that mount, lower a limit or give up rights, since those
 * changes would otherwise stay with the test process.
 */
#include "FileTestSupport.h"
#include "MemoWindow.h"
#include "TableRows.h"
#include "TestMain.h"
#include "core/LineBreaks.h"
#include "core/TextStore.h"
#include "platform/Exception.h"
#include "platform/memo/TMemo.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::string_literals;
using filetest::Privilege;
using platform::TMemo;

namespace {

// System calls need the name in the file system's encoding. The returned array is a temporary, so
// its constData() may be used inside the calling expression but not kept after it.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Uses lstat, so a link is described itself and not its target. When the path does not exist the
// zeroed struct comes back, with inode 0, which then differs from the inode of a file made later.
struct stat statOf(const QString& path)
{
    struct stat info { };
    ::lstat(native(path).constData(), &info);
    return info;
}

// Sets the length with ftruncate and writes no data, so a file of more than 4 GiB takes almost no
// disk space and no time to make.
void makeSparse(const QString& path, std::int64_t size)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, size);
        ::close(fd);
    }
}

// bind() creates the entry in the folder, and the entry stays after the descriptor is closed. The
// zeroed address and the copy limit of one byte less than sun_path keep the name terminated.
void makeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = native(path);
    std::memcpy(address.sun_path, name.constData(),
        std::min(sizeof address.sun_path - 1, std::size_t(name.size())));
    // A socket is refused by its kind; a failed bind shows in the test as a missing file.
    [[maybe_unused]] const int bound
        = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
}

// The owner changes first and the mode second; root may still set the mode of a file it has given
// away. lchown acts on a link itself, while chmod follows it.
void own(const QString& path, unsigned uid, unsigned gid, mode_t mode)
{
    [[maybe_unused]] const int owned = ::lchown(native(path).constData(), uid, gid);
    ::chmod(native(path).constData(), mode);
}

// Lowers this process's address-space limit to what it uses now and a little more, so that a
// large allocation fails as it would on a machine without the memory.
std::string limitAddressSpace()
{
    // The first number in statm is the total program size in pages. With 50,000 pages of 4096
    // bytes the limit becomes 204,800,000 + 67,108,864 = 271,908,864 bytes, so 64 MiB can still be
    // mapped.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return "no /proc/self/statm";
    const auto pages = statm.readAll().split(' ').value(0).toLongLong();
    const auto limit = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + 64LL * 1024 * 1024);
    // Both the soft and the hard limit are lowered, so a process without privileges cannot raise
    // them again. Call this only in a child that ends after its attempt.
    const rlimit bounds { limit, limit };
    return ::setrlimit(RLIMIT_AS, &bounds) == 0 ? std::string() : "setrlimit failed";
}

#if defined(__SANITIZE_ADDRESS__)
// When true, no address-space limit is set and the two rows that need a failing allocation are
// skipped. The rows above the capacity still run, as their refusal does not depend on memory.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Each line-break case of a text file: the file's bytes and what the text area then holds,
// which is also what saving writes.
struct LineBreakCase {
    const char* name;
    std::string file;
    std::string text;
};

// Gives 255 bytes in rising order. The counter is an int because an eight-bit one would wrap from
// 0xFF to 0 and the loop would never end.
std::string everyByteFrom1()
{
    std::string bytes;
    for (int byte = 1; byte <= 0xFF; ++byte)
        bytes += static_cast<char>(byte);
    return bytes;
}

// The expected text for everyByteFrom1(). LF (0x0A) and CR (0x0D) have two other bytes between
// them there, so they never form a pair and each becomes CR LF: 255 bytes grow to 257.
std::string everyByteFrom1Normalised()
{
    std::string bytes;
    for (int byte = 1; byte <= 0xFF; ++byte) {
        if (byte == '\n' || byte == '\r')
            bytes += "\r\n";
        else
            bytes += static_cast<char>(byte);
    }
    return bytes;
}

const std::vector<LineBreakCase>& lineBreakCases()
{
    // Only CR followed by LF is one break, so "one\n\rtwo" holds two and grows from 8 bytes to 10.
    // The s suffix on the NUL row keeps the bytes after the first NUL, which a plain literal would
    // lose. The no-break space row splits its literals because "\xA0b" would be read as one
    // hexadecimal escape.
    static const std::vector<LineBreakCase> cases {
        { "LF", "one\ntwo\n", "one\r\ntwo\r\n" },
        { "CR", "one\rtwo\r", "one\r\ntwo\r\n" },
        { "CR LF", "one\r\ntwo\r\n", "one\r\ntwo\r\n" },
        { "LF CR is two breaks", "one\n\rtwo", "one\r\n\r\ntwo" },
        { "lone final CR", "one\r\ntwo\r", "one\r\ntwo\r\n" },
        { "no final break", "one\r\ntwo", "one\r\ntwo" },
        { "mixed", "a\nb\rc\r\nd\n\ne", "a\r\nb\r\nc\r\nd\r\n\r\ne" },
        { "empty file", "", "" },
        { "UTF-8 byte-order mark kept", "\xEF\xBB\xBFtext\n", "\xEF\xBB\xBFtext\r\n" },
        { "NUL kept", "a\0b\nc\0"s, "a\0b\r\nc\0"s },
        { "every byte 0x01-0xFF", everyByteFrom1(), everyByteFrom1Normalised() },
        { "no-break space 0xA0",
            "a\xA0"
            "b",
            "a\xA0"
            "b" },
        // "tűz ég" in Windows-1250, per iconv.
        { "Hungarian letters", "t\xFBz \xE9g\n", "t\xFBz \xE9g\r\n" },
    };
    return cases;
}

// Goes through the test table as an int and is cast back in loadFailuresKeepTheText(), whose
// switch builds the file for each kind.
enum class LoadCase {
    Missing,
    Folder,
    Fifo,
    Device,
    Socket,
    Unreadable,
    ReadError,
    ReadErrorAtStart,
    AboveCapacity,
    AtCapacity,
    AboveFourGiB,
    OutOfMemory
};

// One save that must fail. The last two members have defaults, so a row names them only when it
// needs the fault.
struct SaveFailure {
    const char* name;
    Privilege privilege;
    // Must be true for a row that gives up rights, mounts a file system or sets the file size
    // limit.
    bool inChild;
    // Options of a private tmpfs mounted on the folder first; none when empty.
    std::string tmpfsOptions;
    // Makes the folder's content and returns the name to save as.
    std::function<QString(const QString& box)> prepare;
    // Chooses the expected message: true for "Stream write error", false for "Cannot create file"
    // followed by the name. It therefore tells whether the save should be stopped before or after
    // it starts writing.
    bool writeError;
    bool fileSizeLimit = false;
    // Installs an FsyncFault for the attempt, so the data can be written but the flush reports
    // failure.
    bool failFlush = false;
};

// Old content of a file that a failed save must leave as it was.
const std::string kOldBytes = "old\r\ncontent\r\n";

// The file target.txt with the old content, given to uid (and its group) with mode.
QString existing(const QString& box, unsigned uid, mode_t mode)
{
    // Returns the full path, so a prepare lambda can hand it straight back as the name to save as.
    QString path = box + QStringLiteral("/target.txt");
    filetest::writeBytes(path, kOldBytes);
    // Files for the nobody user get that user's group too. Other owners get the group this process
    // runs with.
    own(path, uid, uid == filetest::kNobody ? filetest::kNobody : ::getegid(), mode);
    return path;
}

// Call it after the folder's content is made, since nothing can be created there afterwards. It
// works on the tmpfs the child has mounted on the folder, not on the file system below.
void remountReadOnly(const QString& box)
{
    ::mount(nullptr, native(box).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
}

// The two rows with a file the user may not write sit in a folder with mode 0777. There a save
// could put a new file in its place by renaming, so these rows demand that the file's own
// permission is respected.
const std::vector<SaveFailure>& saveFailures()
{
    static const std::vector<SaveFailure> cases {
        { "missing folder", Privilege::Same, false, {},
            [](const QString& box) { return box + QStringLiteral("/no such folder/target.txt"); },
            false },
        { "name is a folder", Privilege::Same, false, {},
            [](const QString& box) {
                // The folder already exists under the name to be saved, so the save has to refuse
                // it and leave it there.
                QDir(box).mkdir(QStringLiteral("folder"));
                return box + QStringLiteral("/folder");
            },
            false },
        { "name is a FIFO", Privilege::Same, false, {},
            [](const QString& box) {
                ::mkfifo(native(box + QStringLiteral("/fifo")).constData(), 0666);
                // Opening a FIFO for writing can block until a reader comes, and none does here. A
                // save that did not refuse it by kind could hang the test.
                return box + QStringLiteral("/fifo");
            },
            false },
        { "link to a device", Privilege::Same, false, {},
            [](const QString& box) {
                // Writes to /dev/full fail for lack of space. The row expects "Cannot create file"
                // and not a write error, so the device behind the link must be recognised before
                // the first write.
                QFile::link(QStringLiteral("/dev/full"), box + QStringLiteral("/full"));
                return box + QStringLiteral("/full");
            },
            false },
        { "a device", Privilege::Same, false, {},
            [](const QString&) { return QStringLiteral("/dev/null"); }, false },
        { "a socket", Privilege::Same, false, {},
            [](const QString& box) {
                makeSocket(box + QStringLiteral("/socket"));
                return box + QStringLiteral("/socket");
            },
            false },
        { "a loop of links", Privilege::Same, false, {},
            [](const QString& box) {
                // a points to b and b points to a, so following either never reaches a file and
                // the system gives up with an error.
                QFile::link(box + QStringLiteral("/b"), box + QStringLiteral("/a"));
                QFile::link(box + QStringLiteral("/a"), box + QStringLiteral("/b"));
                return box + QStringLiteral("/a");
            },
            false },
        { "file not writable", Privilege::Nobody, true, {},
            [](const QString& box) { return existing(box, filetest::kNobody, 0444); }, false },
        { "file of another user", Privilege::Nobody, true, {},
            [](const QString& box) { return existing(box, 0, 0644); }, false },
        { "folder not writable, new file", Privilege::Nobody, true, {},
            [](const QString& box) {
                ::chmod(native(box).constData(), 0555);
                // The folder has lost its write permission by now, so the nobody user can neither
                // create this file nor a temporary one beside it.
                return box + QStringLiteral("/new.txt");
            },
            false },
        { "read-only file system, existing file", Privilege::Same, true, "size=1m",
            [](const QString& box) {
                // The old file has to exist before the remount, because the read-only file system
                // would refuse to make it.
                QString path = existing(box, 0, 0644);
                remountReadOnly(box);
                return path;
            },
            false },
        { "read-only file system, new file", Privilege::Same, true, "size=1m",
            [](const QString& box) {
                remountReadOnly(box);
                return box + QStringLiteral("/new.txt");
            },
            false },
        { "disk full", Privilege::Same, true, "size=64k",
            [](const QString& box) { return existing(box, 0, 0644); }, true },
        { "file size limit", Privilege::Same, true, {},
            [](const QString& box) { return existing(box, 0, 0644); }, true, true },
        { "failed flush", Privilege::Same, false, {},
            [](const QString& box) { return existing(box, 0, 0644); }, true, false, true },
    };
    return cases;
}

// A successful save and what it must keep: whether the file is written in place (same inode),
// and the mode and owner the written file ends with.
struct SaveKeeps {
    // Used as the row name in the test's output.
    const char* name;
    Privilege privilege;
    // Makes the folder's content; returns the name to save as and the file that gets the text.
    std::function<std::pair<QString, QString>(const QString& box)> prepare;
    // True when the inode must be the same before and after the save; false when a new file must
    // have taken the old one's place or none existed.
    bool inPlace;
    mode_t mode;
    unsigned owner;
    unsigned group;
    // Names in the folder afterwards.
    QStringList names;
};

} // namespace

// Loading and saving text files through the text area's line list, with the faults the system
// can produce.
class FileStreamTest : public QObject {
    Q_OBJECT

private:
    // showMemoWindow() creates the window and also sets m_memo, which is a plain pointer and is
    // not deleted here. It must not be used between cleanup() and the next init().
    std::unique_ptr<QWidget> m_window;
    TMemo* m_memo = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The umask found by init(), put back by cleanup() because it belongs to the whole process.
    mode_t m_umask = 022;

    std::string text() const { return m_memo->Lines().Text(); }
    QString path(const char* name) const { return m_dir->filePath(QString::fromUtf8(name)); }

    // The state of the text area after a failure: whether it kept its text and redraws again.
    std::string textAreaState(const std::string& before) const
    {
        // Both signs must agree: a zero update count and enabled widget updates. An exception that
        // skipped either of the steps that restore them shows up as "redrawing suspended".
        return std::string(text() == before ? "text kept" : "text changed")
            + (m_memo->Lines().UpdateCount() == 0 && m_memo->updatesEnabled()
                    ? ", redrawing"
                    : ", redrawing suspended");
    }

    // Gives for example "Stream read error | text kept, redrawing". After a success it reads "no
    // failure | text changed, redrawing", provided the loaded text differs from the old one.
    // Exceptions other than platform::Exception pass through.
    std::string attemptLoad(const QString& name)
    {
        const std::string before = text();
        std::string message = "no failure";
        try {
            m_memo->Lines().LoadFromFile(name);
        } catch (const platform::Exception& failure) {
            message = failure.what();
        }
        return message + " | " + textAreaState(before);
    }

    // Like attemptLoad(), with a snapshot of the folder taken before and after. A temporary file
    // left behind or a damaged old file changes the snapshot, and both listings are then put in
    // the answer so the test output shows the difference.
    std::string attemptSave(const QString& name, const QString& box)
    {
        const std::string before = text();
        const std::string listing = filetest::snapshot(box);
        std::string message = "no failure";
        try {
            m_memo->Lines().SaveToFile(name);
        } catch (const platform::Exception& failure) {
            message = failure.what();
        }
        const std::string after = filetest::snapshot(box);
        return message + " | " + textAreaState(before) + " | "
            + (after == listing ? "folder unchanged"
                                : "folder changed:\n" + listing + "->\n" + after);
    }

    void setText(const std::string& bytes) { m_memo->Lines().SetText(bytes); }

private slots:
    // Runs before each row, so a test may change the memo's text and capacity or the folder
    // without affecting the next.
    void init()
    {
        m_window = showMemoWindow(m_memo);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Permission cases run as another user, who must reach the folder.
        ::chmod(native(m_dir->path()).constData(), 0777);
        // A fixed mask makes the mode of new files predictable: 0666 without the bits of 022 is
        // 0644, which several tests expect.
        m_umask = ::umask(022);
    }

    void cleanup()
    {
        ::umask(m_umask);
        m_window.reset();
        // m_dir is still null when init() stopped at its window check. Some cases leave box with
        // mode 0555, in which a user without root rights could not delete the content; for tests
        // that made no box the call fails without effect.
        if (m_dir != nullptr)
            ::chmod(native(m_dir->filePath(QStringLiteral("box"))).constData(), 0777);
        m_dir.reset();
    }

    void loadsAndSavesEachLineBreakCase_data()
    {
        addTableRows(lineBreakCases(), &LineBreakCase::name);
    }

    void loadsAndSavesEachLineBreakCase()
    {
        QFETCH(int, row);
        // The row number indexes the same static table that named the rows, so the reference stays
        // valid for the whole test.
        const LineBreakCase& sample = lineBreakCases()[static_cast<std::size_t>(row)];
        filetest::writeBytes(path("in.txt"), sample.file);
        // Text is present beforehand, so a load that added to it or left it in place would not
        // match the expected text.
        setText("text typed before");

        m_memo->Lines().LoadFromFile(path("in.txt"));
        // The expected text has its breaks normalised: "one\ntwo\n" is 8 bytes in the file and 10
        // in the memo. The save below must write those 10 and not the original 8.
        QCOMPARE(text(), sample.text);
        QCOMPARE(m_memo->Lines().UpdateCount(), 0);
        QVERIFY(m_memo->updatesEnabled());

        m_memo->Lines().SaveToFile(path("out.txt"));
        QCOMPARE(filetest::readBytes(path("out.txt")), sample.text);
        // Saving over the file it came from writes the same bytes.
        m_memo->Lines().SaveToFile(path("in.txt"));
        QCOMPARE(filetest::readBytes(path("in.txt")), sample.text);
    }

    void loadGathersAFileThatComesInPieces()
    {
        // The lines make 80 + 810 + 9000 = 9890 bytes. At 7 bytes a read that takes at least 1413
        // reads, which the last check confirms loosely with its bound of 1000.
        std::string bytes;
        for (int line = 0; line < 1000; ++line)
            bytes += "line " + std::to_string(line) + "\r\n";
        filetest::writeBytes(path("pieces.txt"), bytes);
        const filetest::ReadFault pieces(path("pieces.txt"), 7, -1);
        m_memo->Lines().LoadFromFile(path("pieces.txt"));
        QCOMPARE(text(), bytes);
        QVERIFY(pieces.reads() > 1000);
    }

    // A file of many load pieces, read while helper threads fault in and index the pieces: the
    // text is the file's bytes exactly, with pairs and lone breaks on every piece boundary, and
    // a read that fails in any piece keeps the old text.
    void loadOfManyPiecesTakesTheFileOrKeepsTheText_data()
    {
        QTest::addColumn<qint64>("failAfter");
        const auto piece = static_cast<qint64>(core::TextStore::kLoadPieceSize);
        QTest::newRow("read whole") << qint64 { -1 };
        QTest::newRow("read error in the first piece") << qint64 { 4096 };
        // One and a half pieces lies in the middle of the second piece. Three pieces is the start
        // of the fourth and last, as the file is at least 100 bytes longer than that; -1 means no
        // failure.
        QTest::newRow("read error in a middle piece") << piece * 3 / 2;
        QTest::newRow("read error in the last piece") << piece * 3;
    }

    void loadOfManyPiecesTakesTheFileOrKeepsTheText()
    {
        QFETCH(qint64, failAfter);
        constexpr std::size_t kPiece = core::TextStore::kLoadPieceSize;
        std::string bytes;
        // Every third line ends in a lone LF and the rest in CR LF, so both kinds occur throughout
        // the pieces.
        for (int line = 0; bytes.size() < 3 * kPiece + 100; ++line)
            bytes += "line " + std::to_string(line) + (line % 3 == 0 ? "\n" : "\r\n");
        // A pair and a lone LF cut by the piece boundaries.
        bytes.replace(kPiece - 1, 2, "\r\n");
        // The first replacement puts CR at the end of piece one and LF at the start of piece two,
        // a pair that must stay one break. This one ends piece two with a letter, so the LF that
        // opens piece three is alone and must gain a CR. Both keep the length.
        bytes.replace(2 * kPiece - 1, 2, "a\n");
        filetest::writeBytes(path("many.txt"), bytes);
        setText("kept\r\ntext");
        const filetest::ReadFault fault(path("many.txt"), std::size_t { 1 } << 20U, failAfter);
        if (failAfter < 0) {
            m_memo->Lines().LoadFromFile(path("many.txt"));
            // The expected text comes from normalising the whole string in one go, so any
            // difference is due to loading in pieces. The length is compared first, and the text
            // with QVERIFY, which does not print its megabytes on a mismatch.
            core::normalizeLineBreaks(bytes);
            QCOMPARE(m_memo->TextLength(), bytes.size());
            QVERIFY(text() == bytes);
            return;
        }
        QVERIFY_THROWS_EXCEPTION(
            platform::Exception, m_memo->Lines().LoadFromFile(path("many.txt")));
        // The exception alone is not enough: pieces read before the failure must not have reached
        // the memo.
        QCOMPARE(text(), "kept\r\ntext"s);
    }

    void loadFailuresKeepTheText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // The data function runs before init(), when there is no folder yet, so the name is left
        // as %1 and filled in by the test.
        const QString cannotOpen = QStringLiteral("Cannot open file %1");
        const QString capacity = QStringLiteral("Text exceeds memo capacity");
        QTest::newRow("missing file") << int(LoadCase::Missing) << cannotOpen;
        QTest::newRow("folder") << int(LoadCase::Folder) << cannotOpen;
        QTest::newRow("FIFO") << int(LoadCase::Fifo) << cannotOpen;
        QTest::newRow("device") << int(LoadCase::Device) << cannotOpen;
        QTest::newRow("socket") << int(LoadCase::Socket) << cannotOpen;
        QTest::newRow("file not readable") << int(LoadCase::Unreadable) << cannotOpen;
        QTest::newRow("read error midway")
            << int(LoadCase::ReadError) << QStringLiteral("Stream read error");
        QTest::newRow("read error at start")
            << int(LoadCase::ReadErrorAtStart) << QStringLiteral("Stream read error");
        QTest::newRow("one byte above capacity") << int(LoadCase::AboveCapacity) << capacity;
        // Within the capacity: only the memory the child has left refuses it.
        QTest::newRow("exactly the capacity, too little memory")
            << int(LoadCase::AtCapacity) << QStringLiteral("Out of memory");
        QTest::newRow("above 4 GiB") << int(LoadCase::AboveFourGiB) << capacity;
        QTest::newRow("out of memory")
            << int(LoadCase::OutOfMemory) << QStringLiteral("Out of memory");
    }

    void loadFailuresKeepTheText()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const auto load = static_cast<LoadCase>(kind);
        QString name = path("file.txt");
        // Held outside the switch so that the fault is still installed when the load runs.
        std::unique_ptr<filetest::ReadFault> fault;
        bool limitMemory = false;
        Privilege privilege = Privilege::Same;
        switch (load) {
        case LoadCase::Missing:
            name = path("no such file.txt");
            break;
        case LoadCase::Folder:
            name = m_dir->path();
            break;
        case LoadCase::Fifo:
            ::mkfifo(native(name).constData(), 0666);
            break;
        case LoadCase::Device:
            // Reading /dev/zero never comes to an end, so a load that did not refuse devices by
            // kind would go on until the capacity or memory ran out.
            name = QStringLiteral("/dev/zero");
            break;
        case LoadCase::Socket:
            makeSocket(name);
            break;
        case LoadCase::Unreadable:
            filetest::writeBytes(name, "secret");
            // Owned by root with mode 0600, so the nobody user in the child may not open it.
            own(name, 0, 0, 0600);
            privilege = Privilege::Nobody;
            break;
        case LoadCase::ReadError:
        case LoadCase::ReadErrorAtStart:
            filetest::writeBytes(name, std::string(100000, 'x'));
            // Midway, two reads of 4096 bytes deliver 8192 and the next one fails, with most of
            // the 100,000 bytes still unread. With 0 the very first read fails.
            fault = std::make_unique<filetest::ReadFault>(
                name, 4096, load == LoadCase::ReadError ? 8192 : 0);
            break;
        case LoadCase::AboveCapacity:
            makeSparse(name, static_cast<std::int64_t>(TMemo::kCapacity) + 1);
            limitMemory = true;
            break;
        case LoadCase::AtCapacity:
            // Without a limit that can make the allocation fail, this row would load the file and
            // miss its expected message.
            if (kAddressSanitizer)
                QSKIP("the address sanitizer does not let an allocation fail");
            makeSparse(name, static_cast<std::int64_t>(TMemo::kCapacity));
            limitMemory = true;
            break;
        case LoadCase::AboveFourGiB:
            // The size is 4,294,967,306 bytes. Cut to 32 bits it would be 10, so a capacity check
            // in a narrower type would take this for a tiny file.
            makeSparse(name, std::int64_t { 4 } * 1024 * 1024 * 1024 + 10);
            limitMemory = true;
            break;
        case LoadCase::OutOfMemory:
            if (kAddressSanitizer)
                QSKIP("the address sanitizer does not let an allocation fail");
            // 256 MiB against the 64 MiB that the limit leaves, so the text cannot be allocated
            // although its size is within the capacity.
            makeSparse(name, std::int64_t { 256 } * 1024 * 1024);
            limitMemory = true;
            break;
        }
        setText("kept\r\ntext");

        // Under the limit an allocation of the file's size would fail, so the capacity rows also
        // show that nothing was allocated for them.
        std::string answer;
        // Rows that need neither other rights nor a memory limit run directly in this process.
        if (privilege == Privilege::Same && !limitMemory) {
            answer = attemptLoad(name);
        } else {
            answer = filetest::inChild(privilege, [&] {
                if (limitMemory && !kAddressSanitizer) {
                    // The limit is set last, after the window, text and file exist, so it bears on
                    // the load alone. A failure to set it returns a text that matches no expected
                    // answer, and the comparison then shows the reason.
                    const std::string why = limitAddressSpace();
                    if (!why.empty())
                        return "child: " + why;
                }
                return attemptLoad(name);
            });
        }
        // Only the "Cannot open file" rows have a place for the name; calling arg() on the others
        // would bring a warning from Qt.
        if (message.contains(QLatin1String("%1")))
            message = message.arg(name);
        QCOMPARE(
            QString::fromStdString(answer), message + QStringLiteral(" | text kept, redrawing"));
        // For rows run in this process this checks the memo again. A child has its own copy, whose
        // state is already part of the answer.
        QCOMPARE(text(), "kept\r\ntext"s);
    }

    // The capacity against a load, at a small capacity: a file of exactly the capacity is taken,
    // a byte more is refused by its size before a byte is read (the read would fail), and a file
    // within it whose lone CRs and LFs become CR LF is measured as the text it makes.
    void loadTakesTheCapacityAndNoMore_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("message");
        const QString capacity = QStringLiteral("Text exceeds memo capacity");
        const QString loaded = QStringLiteral("no failure");
        // In this encoding the accented letter is one byte, so the file has 4 + 2 + 5 = 11 bytes
        // and just fits. The next row's extra letter makes 12.
        QTest::newRow("exactly the capacity") << QByteArray("alma\r\nk\xF6rte") << 11 << loaded;
        QTest::newRow("one byte above it") << QByteArray("alma\r\nk\xF6rtes") << 11 << capacity;
        // 10 bytes in the file, but the LF becomes CR LF and the text has 11. With one more letter
        // the file itself has 11, which passes a check of its size, and the text has 12, which
        // must still be refused.
        QTest::newRow("an LF grows it to the capacity")
            << QByteArray("alma\nk\xF6rte") << 11 << loaded;
        QTest::newRow("an LF grows it past") << QByteArray("alma\nk\xF6rtes") << 11 << capacity;
        QTest::newRow("a CR grows it past") << QByteArray("alma\rk\xF6rtes") << 11 << capacity;
        // Six bytes become twelve, the largest growth possible, since each break gains one byte.
        QTest::newRow("LFs only, twice the size") << QByteArray(6, '\n') << 11 << capacity;
    }

    void loadTakesTheCapacityAndNoMore()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, capacity);
        QFETCH(QString, message);
        const QString name = path("file.txt");
        filetest::writeBytes(name, file.toStdString());
        setText("kept\r\ntext");
        // Set after the old text, whose 10 bytes fit in it. A failed load must leave that text
        // even under the smaller capacity.
        m_memo->setCapacity(static_cast<std::size_t>(capacity));
        QCOMPARE(m_memo->capacity(), static_cast<std::size_t>(capacity));
        std::string answer;
        if (file.size() > capacity) {
            // The fault would turn any read into a read error, and the zero count shows that the
            // file was refused on its size alone. Files that only grow past the capacity are read
            // normally.
            const filetest::ReadFault fault(name, 4096, 0);
            answer = attemptLoad(name);
            QCOMPARE(fault.reads(), 0);
        } else {
            answer = attemptLoad(name);
        }
        if (message == QLatin1String("no failure")) {
            QCOMPARE(QString::fromStdString(answer),
                message + QStringLiteral(" | text changed, redrawing"));
            std::string expected = file.toStdString();
            core::normalizeLineBreaks(expected);
            QCOMPARE(text(), expected);
            // Both rows that load end at exactly 11 bytes, so the length can be compared with the
            // capacity itself.
            QCOMPARE(m_memo->TextLength(), static_cast<std::size_t>(capacity));
        } else {
            QCOMPARE(QString::fromStdString(answer),
                message + QStringLiteral(" | text kept, redrawing"));
            QCOMPARE(text(), "kept\r\ntext"s);
        }
    }

    void saveFailuresLeaveEverythingAsItWas_data()
    {
        addTableRows(saveFailures(), &SaveFailure::name);
    }

    void saveFailuresLeaveEverythingAsItWas()
    {
        QFETCH(int, row);
        const SaveFailure& sample = saveFailures()[static_cast<std::size_t>(row)];
        const QString box = path("box");
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("box")));
        ::chmod(native(box).constData(), 0777);
        // A hundred kilobytes: more than the small file system and the file size limit take.
        std::string newText;
        // 10,000 lines of 10 bytes make 100,000, above both the 65,536 bytes of the small tmpfs
        // and the 4096 of the file size limit.
        for (int line = 0; line < 10000; ++line)
            newText += "new text\r\n";
        setText(newText);

        // Files on a private file system are made in the child that mounts it; all others here,
        // as root, before the child gives up its rights.
        if (sample.privilege == Privilege::Nobody && ::geteuid() != 0)
            QSKIP("making files of other users needs root");
        QString name;
        // A name prepared here exists before the child starts, so a child that gives up its rights
        // finds files it could not have made.
        if (sample.tmpfsOptions.empty())
            name = sample.prepare(box);
        // Runs either in this process or in the child. In the child, its assignment to name
        // changes only the child's copy.
        const auto attempt = [&] {
            // On a tmpfs the content must be made after the mount, which hides whatever the folder
            // held before.
            if (!sample.tmpfsOptions.empty())
                name = sample.prepare(box);
            if (sample.fileSizeLimit) {
                // SIGXFSZ stays as the application object left it, ignored.
                const rlimit bounds { 4096, 4096 };
                ::setrlimit(RLIMIT_FSIZE, &bounds);
            }
            // Lives until the lambda returns, so the fault covers the save and is gone before the
            // next row.
            std::unique_ptr<filetest::FsyncFault> flush;
            if (sample.failFlush)
                flush = std::make_unique<filetest::FsyncFault>(true);
            return attemptSave(name, box);
        };
        std::string answer;
        if (!sample.inChild) {
            answer = attempt();
        } else {
            // The order inside matters: mount first, then prepare, then limits and faults, then
            // the save. A mount that is not permitted skips the row instead of failing it.
            answer = filetest::inChild(sample.privilege, [&] {
                if (!sample.tmpfsOptions.empty()) {
                    const std::string why = filetest::mountPrivateTmpfs(box, sample.tmpfsOptions);
                    if (!why.empty())
                        return "skip: " + why;
                }
                // The name is made in the child; it goes back with the answer.
                std::string result = attempt();
                // The child sends for example ".../box/target.txt", a newline and "Stream write
                // error | ...". The first newline divides them, as the answer itself may hold more
                // when the folder changed.
                return name.toStdString() + '\n' + result;
            });
            if (answer.rfind("skip: ", 0) == 0)
                QSKIP(answer.c_str());
            const auto newline = answer.find('\n');
            QVERIFY2(newline != std::string::npos, answer.c_str());
            name = QString::fromStdString(answer.substr(0, newline));
            answer.erase(0, newline + 1);
        }
        const std::string message = sample.writeError ? "Stream write error"s
                                                      : "Cannot create file " + name.toStdString();
        // One comparison covers the message, the memo's text, its redrawing and the folder's
        // content.
        QCOMPARE(answer, message + " | text kept, redrawing | folder unchanged");
        // A second check on this process's memo; for a child's attempt the answer above already
        // tells about the memo that was used.
        QCOMPARE(text(), newText);
    }

    void saveKeepsWhatOtherUsersRelyOn_data() { addTableRows(saveKeeps(), &SaveKeeps::name); }

    void saveKeepsWhatOtherUsersRelyOn()
    {
        QFETCH(int, row);
        const SaveKeeps& sample = saveKeeps()[static_cast<std::size_t>(row)];
        if (::geteuid() != 0)
            QSKIP("making files of other users needs root");
        const QString box = path("box");
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("box")));
        ::chmod(native(box).constData(), 0777);
        // name is what the user saves as and file is what should receive the text. They differ for
        // links.
        const auto [name, file] = sample.prepare(box);
        // Taken before the save for the inode comparison. For a link to a missing file the struct
        // is zero, so the later inode is bound to differ.
        const struct stat before = statOf(file);
        const std::string newText = "new\r\ntext";
        setText(newText);

        // The copy name = name is needed because a lambda cannot capture a structured binding
        // before C++20.
        const std::string answer = filetest::inChild(sample.privilege, [&, name = name] {
            try {
                m_memo->Lines().SaveToFile(name);
            } catch (const platform::Exception& failure) {
                return std::string(failure.what());
            }
            return "saved"s;
        });
        QCOMPARE(answer, "saved"s);
        const struct stat after = statOf(file);
        QCOMPARE(filetest::readBytes(file), newText);
        // A replaced file is a new one with another inode, and an in-place write keeps the inode
        // and with it any other hard links.
        QCOMPARE(after.st_ino == before.st_ino, sample.inPlace);
        // The mask drops the file type bits and leaves the permissions with the set-id and sticky
        // bits.
        QCOMPARE(after.st_mode & 07777, sample.mode);
        QCOMPARE(after.st_uid, sample.owner);
        QCOMPARE(after.st_gid, sample.group);
        // The full list of names, sorted, shows that no temporary file was left. QDir::System is
        // needed for entries such as a dangling link.
        QCOMPARE(
            QDir(box).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
            sample.names);
    }

    void failedWriteInPlaceIsReportedAndTheTextStays()
    {
        // A file with a second link is written in place; on a full disk that write fails, the
        // old bytes are gone, and the user still has the text to save elsewhere.
        const QString box = path("box");
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("box")));
        // 100,000 bytes do not fit the 64 KiB tmpfs, so the write must run out of space.
        const std::string newText(100000, 'x');
        setText(newText);
        const std::string answer = filetest::inChild(Privilege::Same, [&] {
            const std::string why = filetest::mountPrivateTmpfs(box, "size=64k");
            if (!why.empty())
                return "skip: " + why;
            const QString file = existing(box, 0, 0644);
            ::link(native(file).constData(), native(box + QStringLiteral("/second")).constData());
            std::string message = "no failure";
            try {
                m_memo->Lines().SaveToFile(file);
            } catch (const platform::Exception& failure) {
                message = failure.what();
            }
            // The link count is read in the child because the private mount is visible only there.
            // A count of 2 shows that the file was not replaced, which would have left each name
            // with its own file.
            return message + " | " + textAreaState(newText) + " | links "
                + std::to_string(statOf(file).st_nlink);
        });
        if (answer.rfind("skip: ", 0) == 0)
            QSKIP(answer.c_str());
        QCOMPARE(answer, "Stream write error | text kept, redrawing | links 2"s);
    }

    void saveOfANewNameMakesAFileForEveryone()
    {
        setText("text");
        m_memo->Lines().SaveToFile(path("new"));
        QCOMPARE(filetest::readBytes(path("new")), "text"s);
        // 0666 less the umask of 022 set in init(). A temporary file's usual private mode of 0600
        // would keep other users out.
        QCOMPARE(statOf(path("new")).st_mode & 07777, mode_t { 0644 });
        QCOMPARE(
            QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("new") });
    }

    void emptyTextGivesAnEmptyFile()
    {
        filetest::writeBytes(path("old.txt"), kOldBytes);
        // An empty text must still shorten the old file to nothing and create the new one, so a
        // save may not return early for lack of data.
        setText("");
        m_memo->Lines().SaveToFile(path("old.txt"));
        m_memo->Lines().SaveToFile(path("new.txt"));
        QCOMPARE(filetest::readBytes(path("old.txt")), ""s);
        QCOMPARE(filetest::readBytes(path("new.txt")), ""s);
    }

    void pointerShowsBusyWhileLoadingAndSaving()
    {
        filetest::writeBytes(path("busy.txt"), "text");
        {
            const filetest::ReadFault watch(path("busy.txt"), 0, -1);
            m_memo->Lines().LoadFromFile(path("busy.txt"));
            // Without this check the next one could pass as 0 == 0 if the load had read nothing
            // through the watched calls. The same holds for the syncs below.
            QVERIFY(watch.reads() > 0);
            QCOMPARE(watch.busyReads(), watch.reads());
        }
        // The busy pointer is an override cursor and must be taken off again after a load, a save
        // and, at the end, a failed load.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        {
            const filetest::FsyncFault watch(false);
            m_memo->Lines().SaveToFile(path("busy.txt"));
            QVERIFY(watch.syncs() > 0);
            QCOMPARE(watch.busySyncs(), watch.syncs());
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY_THROWS_EXCEPTION(
            platform::Exception, m_memo->Lines().LoadFromFile(path("missing")));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void noHandleOutlivesALoadOrASave()
    {
        // Listing the folder opens a handle of its own, which is counted both times and so cancels
        // out.
        const auto openHandles = [] {
            return QDir(QStringLiteral("/proc/self/fd"))
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                .size();
        };
        filetest::writeBytes(path("a.txt"), "text\n");
        ::mkfifo(native(path("fifo")).constData(), 0666);
        const auto before = openHandles();
        // Failures are expected for several names and are dropped, as only the handles they might
        // leave open matter here.
        const auto attempt = [](const std::function<void()>& step) {
            try {
                step();
            } catch (const platform::Exception&) {
            }
        };
        // Each name is loaded and then saved. Loading "missing" fails, but the save after it
        // creates the file, which is why the list at the end contains it.
        for (const QString& name :
            { path("a.txt"), path("missing"), path("fifo"), m_dir->path() }) {
            attempt([&] { m_memo->Lines().LoadFromFile(name); });
            attempt([&] { m_memo->Lines().SaveToFile(name); });
        }
        {
            // The first read fails, after the file has been opened, so the handle has to be closed
            // on the way out of the exception.
            const filetest::ReadFault fault(path("a.txt"), 0, 0);
            attempt([&] { m_memo->Lines().LoadFromFile(path("a.txt")); });
        }
        {
            // Failing the flush leaves the save with a file already written and open; both the
            // handle and any temporary file must go.
            const filetest::FsyncFault fault(true);
            attempt([&] { m_memo->Lines().SaveToFile(path("a.txt")); });
        }
        // The count is taken once both faults are out of scope, so nothing they hold can disturb
        // it.
        QCOMPARE(openHandles(), before);
        QCOMPARE(
            QDir(m_dir->path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList {
                QStringLiteral("a.txt"), QStringLiteral("fifo"), QStringLiteral("missing") }));
    }

private:
    static const std::vector<SaveKeeps>& saveKeeps();
};

const std::vector<SaveKeeps>& FileStreamTest::saveKeeps()
{
    using Names = QStringList;
    // Built on the first call, when the rows are named. The lambdas run later, in the test, after
    // it has checked that it runs as root.
    static const std::vector<SaveKeeps> cases {
        { "replaced file keeps its mode", Privilege::Same,
            [](const QString& box) {
                // Mode 0640 differs from the 0644 a new file would get, so a save that forgot to
                // carry the mode over would be noticed.
                const QString file = existing(box, ::geteuid(), 0640);
                return std::pair { file, file };
            },
            false, 0640, ::geteuid(), ::getegid(), Names { QStringLiteral("target.txt") } },
        { "replaced file keeps owner and group", Privilege::Same,
            [](const QString& box) {
                // Saved by root, whose new file would belong to root unless the owner and group
                // were passed on.
                const QString file = existing(box, filetest::kNobody, 0604);
                return std::pair { file, file };
            },
            false, 0604, filetest::kNobody, filetest::kNobody,
            Names { QStringLiteral("target.txt") } },
        { "link stays a link", Privilege::Same,
            [](const QString& box) {
                const QString file = existing(box, ::geteuid(), 0644);
                // The target is relative and is looked up from the folder of the link. The text
                // must reach target.txt, and both names must remain.
                QFile::link(QStringLiteral("target.txt"), box + QStringLiteral("/link"));
                return std::pair { box + QStringLiteral("/link"), file };
            },
            false, 0644, ::geteuid(), ::getegid(),
            Names { QStringLiteral("link"), QStringLiteral("target.txt") } },
        { "link to a missing file makes it", Privilege::Same,
            [](const QString& box) {
                // The link leads to a name that does not exist yet. The save must create made.txt
                // through it and not put a file where the link is.
                QFile::link(QStringLiteral("made.txt"), box + QStringLiteral("/link"));
                return std::pair { box + QStringLiteral("/link"),
                    box + QStringLiteral("/made.txt") };
            },
            false, 0644, ::geteuid(), ::getegid(),
            Names { QStringLiteral("link"), QStringLiteral("made.txt") } },
        { "hard links are written in place", Privilege::Same,
            [](const QString& box) {
                const QString file = existing(box, ::geteuid(), 0644);
                ::link(
                    native(file).constData(), native(box + QStringLiteral("/second")).constData());
                // Saved under one name and checked through the other: replacing "second" would
                // have left target.txt with its old bytes.
                return std::pair { box + QStringLiteral("/second"), file };
            },
            true, 0644, ::geteuid(), ::getegid(),
            Names { QStringLiteral("second"), QStringLiteral("target.txt") } },
        { "folder takes no new files", Privilege::Nobody,
            [](const QString& box) {
                const QString file = existing(box, filetest::kNobody, 0644);
                ::chmod(native(box).constData(), 0555);
                // The user owns the file but can no longer create one beside it, so writing in
                // place is the only way for the save to succeed.
                return std::pair { file, file };
            },
            true, 0644, filetest::kNobody, filetest::kNobody,
            Names { QStringLiteral("target.txt") } },
        { "group a user may not give", Privilege::Nobody,
            [](const QString& box) {
                const QString file = box + QStringLiteral("/target.txt");
                filetest::writeBytes(file, kOldBytes);
                // The nobody user owns the file, whose group is 0. An ordinary user may not give a
                // new file a group he is not in, so only a write in place can keep it.
                own(file, filetest::kNobody, 0, 0664);
                return std::pair { file, file };
            },
            true, 0664, filetest::kNobody, 0, Names { QStringLiteral("target.txt") } },
    };
    return cases;
}

// The class is defined in a .cpp with Q_OBJECT, so its moc file has to be included after it, as on
// the last line.
IRKA_TEST_MAIN(FileStreamTest)

#include "FileStreamTest.moc"
