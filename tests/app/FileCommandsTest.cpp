/*
 * Runs New, Open, Save and Exit from their menu items or toolbar buttons and checks the text area,
 * the files on disk, the names kept by the dialogs and the error boxes. Each test gets a fresh
 * window and its own temporary folder. Answers to dialogs and boxes are queued before the command
 * runs, and the flag each one returns is checked afterwards, so a dialog that did not open cannot
 * pass unnoticed. The save tests compare the folder as well as the file, so that leftovers and
 * damaged old files are found.
 */
#include "FileDialogDriver.h"
#include "MainWindow.h"
#include "TestMain.h"
#include "app/Unit1.h"
#include "platform/FileTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace std::string_literals;
using namespace filedialogdriver;

namespace {

// Closes every message box that shows up while it lives and keeps their texts, so that a
// question nobody expects fails the test instead of hanging it.
class UnexpectedBoxes {
public:
    // A modal box runs its own event loop inside the command under test, and timers still fire
    // there, so looking for a box every 5 milliseconds works while the test itself is waiting. The
    // object must therefore exist before the command runs.
    UnexpectedBoxes()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_texts << box->text();
                // Ends the box as if Cancel had been chosen, so the command gets its least
                // far-reaching answer and returns.
                box->done(QMessageBox::Cancel);
            }
        });
        m_timer.start(5);
    }
    const QStringList& texts() const { return m_texts; }

private:
    QTimer m_timer;
    QStringList m_texts;
};

// Lowers the file size limit for as long as it lives. SIGXFSZ is left as the application
// object set it: writing past the limit must fail instead of ending the process.
class FileSizeLimit {
public:
    // Reads the present limits first, because the destructor puts them back and the new setting
    // reuses the hard limit.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Only the soft limit changes. A lowered hard limit could not be raised again by an
        // ordinary process, and the rest of the run would stay limited.
        const rlimit bounds { bytes, m_old.rlim_max };
        ::setrlimit(RLIMIT_FSIZE, &bounds);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    // A copy would put the old limit back a second time, possibly while the original is still
    // meant to hold.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old {};
};

} // namespace

// New, Open, Save and Exit, run from the menu and the toolbar through the real dialogs.
class FileCommandsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::string text() const { return m_form->Memo1->Lines().Text(); }

    // Runs the command from the menu item or the toolbar button.
    void run(const QString& source)
    {
        // The source is an object name. Menu items are searched before buttons, and a name that
        // fits neither fails the test instead of passing silently.
        if (auto* item = m_form->findChild<platform::TMenuItem*>(source))
            item->trigger();
        else if (auto* button = m_form->findChild<platform::TSpeedButton*>(source))
            button->click();
        else
            QFAIL(qPrintable(QStringLiteral("no command source ") + source));
    }

private slots:
    void init()
    {
        m_form = showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // A folder of its own for each test, which lets tests compare the complete folder
        // contents.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        Form1 = nullptr;
        m_form.reset();
        // Destroying the object deletes the folder with all the files that the test made.
        m_dir.reset();
    }

    void newEmptiesTheTextWithoutAQuestion_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("menu") << QStringLiteral("j1");
        QTest::newRow("toolbar") << QStringLiteral("SpeedButton1");
    }

    void newEmptiesTheTextWithoutAQuestion()
    {
        QFETCH(QString, source);
        // The text has never been saved, which is where a question would be expected if the
        // program asked one.
        m_form->Memo1->Lines().SetText("typed\r\ntext");
        // New must leave the name remembered by the open dialog alone.
        m_form->OpenDialog1->FileName = path(QStringLiteral("kept.txt"));
        const UnexpectedBoxes boxes;
        run(source);
        QCOMPARE(text(), ""s);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(m_form->OpenDialog1->FileName, path(QStringLiteral("kept.txt")));
        QCOMPARE(boxes.texts(), QStringList {});
    }

    void openLoadsTheChosenFile_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("menu") << QStringLiteral("Megnyits1");
        QTest::newRow("toolbar") << QStringLiteral("SpeedButton2");
    }

    void openLoadsTheChosenFile()
    {
        QFETCH(QString, source);
        // "árvíztűrő tükörfúrógép" with LF breaks, in Windows-1250, per iconv.
        const std::string file = "\xE1rv\xEDzt\xFBr\xF5\nt\xFCk\xF6rf\xFAr\xF3g\xE9p\n";
        filetest::writeBytes(path(QStringLiteral("mese.txt")), file);
        m_form->Memo1->Lines().SetText("typed before");
        // The callback runs once the dialog is up, inside the command, and sets the flag that is
        // checked after the run.
        const auto ran = whenShown([&](FileDialogWindow& dialog) {
            QCOMPARE(dialog.objectName(), QStringLiteral("OpenDialog1Window"));
            QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
            typeName(dialog, path(QStringLiteral("mese.txt")));
            confirm(dialog);
        });
        run(source);
        QVERIFY(*ran);
        // Both LF breaks of the file arrive as CR LF, the last one included, and the other bytes
        // stay as they are.
        QCOMPARE(text(), "\xE1rv\xEDzt\xFBr\xF5\r\nt\xFCk\xF6rf\xFAr\xF3g\xE9p\r\n"s);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Form1"));
    }

    void openFailureShowsTheErrorBoxAndKeepsTheText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fifo");
        QTest::newRow("missing file") << QStringLiteral("nincs ilyen.txt") << false;
        QTest::newRow("FIFO") << QStringLiteral("cső") << true;
    }

    void openFailureShowsTheErrorBoxAndKeepsTheText()
    {
        QFETCH(QString, name);
        QFETCH(bool, fifo);
        const QString full = path(name);
        // A plain open of a FIFO for reading waits until somebody writes to it; here the command
        // has to report an error instead.
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(full).constData(), 0666), 0);
        m_form->Memo1->Lines().SetText("kept text");
        QString message;
        // Both helpers are armed before the command: one answers the dialog with the path, the
        // other waits for the error box that follows.
        const auto box = readErrorBox(message);
        const auto ran = answerWith(full);
        run(QStringLiteral("Megnyits1"));
        QVERIFY(*ran);
        QTRY_VERIFY(*box);
        QCOMPARE(message, QStringLiteral("Cannot open file ") + full + QLatin1Char('.'));
        QCOMPARE(text(), "kept text"s);
        // The dialog keeps the confirmed name even though the file could not be loaded.
        QCOMPARE(m_form->OpenDialog1->FileName, full);
    }

    // A file name is data: the error box shows exactly its characters, markup, entities and
    // line breaks included, and a long one wraps inside the screen. What is shown is read back
    // as a screen reader reads the box's label.
    void errorBoxShowsTheFileNameAsGiven_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("bold tags and an entity") << QStringLiteral("<b>félkövér</b> &amp; x.txt");
        QTest::newRow("less-than and greater-than") << QStringLiteral("a < b > c.txt");
        QTest::newRow("tag at the start") << QStringLiteral("<i>dőlt.txt");
        QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry.txt");
        QTest::newRow("entity alone") << QStringLiteral("&lt;nem tag&gt; &amp; &#65;.txt");
        QTest::newRow("image tag") << QStringLiteral("<img src=kep.png> kép.txt");
        QTest::newRow("line break") << QStringLiteral("első sor\n<u>második</u>.txt");
        QString longName;
        // Each piece has 12 characters with a one-digit number and 13 with two digits, so the loop
        // stops after 32 pieces at 406 characters.
        for (int word = 0; longName.size() < 400; ++word)
            longName += QStringLiteral("<s>szó%1</s> ").arg(word);
        QTest::newRow("long enough to wrap") << longName + QStringLiteral("vége.txt");
        QTest::newRow("long path without spaces, broken after its slashes")
            << QStringLiteral("mappa_hosszu_nevvel/").repeated(20) + QStringLiteral("x.txt");
    }

    void errorBoxShowsTheFileNameAsGiven()
    {
        QFETCH(QString, name);
        // No such file exists in the new folder, so the load fails for each row and its name ends
        // up in the box.
        const QString full = path(name);
        m_form->Memo1->Lines().SetText("kept text");
        // The command loads the name as Open does once the dialog has given it: a dialog's name
        // field takes no line break.
        m_form->SpeedButton3->OnClick
            = [this, full](TObject*) { m_form->Memo1->Lines().LoadFromFile(full); };
        QString message;
        QString shown;
        QRect frame;
        const auto box = whenModal<QMessageBox>(
            [&](QMessageBox& errorBox) {
                message = errorBox.text();
                // Qt gives this object name to the label that holds a message box's text.
                auto* label = errorBox.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                QVERIFY(label != nullptr);
                // The accessible name is what the label presents after its text format has been
                // applied. If the label took the name for markup, "<b>félkövér</b>" would be read
                // without its tags and differ from the expected text.
                QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
                QVERIFY(read != nullptr);
                shown = read->text(QAccessible::Name);
                frame = errorBox.frameGeometry();
                errorBox.button(QMessageBox::Ok)->click();
            },
            "the error box did not open");
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
        QTRY_VERIFY(*box);
        const QString expected = QStringLiteral("Cannot open file ") + full + QLatin1Char('.');
        QCOMPARE(message, expected);
        QCOMPARE(shown, expected);
        // The whole frame has to fit into the usable screen area; when it does not, the failure
        // message gives its position and size.
        QVERIFY2(m_form->screen()->availableGeometry().contains(frame),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(frame.width())
                           .arg(frame.height())));
        QCOMPARE(text(), "kept text"s);
    }

    void saveWritesTheTextByteForByte_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file without extension") << false;
        QTest::newRow("existing file, replaced without a question") << true;
    }

    void saveWritesTheTextByteForByte()
    {
        QFETCH(bool, existing);
        // No extension is typed, and none may be added to the file name.
        const QString full = path(QStringLiteral("jegyzet"));
        // The old content has 26 bytes and the new text 20, so a file that was overwritten without
        // being cut to length would keep six old bytes.
        if (existing)
            filetest::writeBytes(full, "an older and longer text\r\n");
        // The text ends in a no-break space without a line break: nothing may be appended and byte
        // 0xA0 must not turn into a plain space.
        const std::string typed = "els\xF5 sor\r\nm\xE1sodik\r\n\xA0";
        m_form->Memo1->Lines().SetText(typed);
        const UnexpectedBoxes boxes;
        const auto ran = whenShown([&](FileDialogWindow& dialog) {
            QCOMPARE(dialog.objectName(), QStringLiteral("SaveDialog1Window"));
            QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
            typeName(dialog, full);
            confirm(dialog);
        });
        run(QStringLiteral("Ments1"));
        QVERIFY(*ran);
        QCOMPARE(boxes.texts(), QStringList {});
        QCOMPARE(filetest::readBytes(full), typed);
        // Hidden entries are listed too, so a temporary file left beside the saved one would be
        // noticed.
        QCOMPARE(
            QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("jegyzet") });
        QCOMPARE(m_form->SaveDialog1->FileName, full);
    }

    void saveFailureShowsTheErrorBoxAndLosesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder")
            << QStringLiteral("nincs/jegyzet.txt") << QStringLiteral("Cannot create file %1.");
        QTest::newRow("FIFO") << QStringLiteral("cső") << QStringLiteral("Cannot create file %1.");
        // On Linux /dev/full can be opened but each write to it fails for lack of space. The
        // expected message shows that the save must already be refused when the file is created.
        QTest::newRow("link to a device")
            << QStringLiteral("teli") << QStringLiteral("Cannot create file %1.");
        // Here the file can be created and it is the writing that fails, hence the other message.
        QTest::newRow("file size limit")
            << QStringLiteral("jegyzet.txt") << QStringLiteral("Stream write error.");
    }

    void saveFailureShowsTheErrorBoxAndLosesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString full = path(name);
        if (name == QStringLiteral("cső"))
            QCOMPARE(::mkfifo(QFile::encodeName(full).constData(), 0666), 0);
        if (name == QStringLiteral("teli"))
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), full));
        // The old content gives the failed save something to lose; the snapshot taken below must
        // still match afterwards.
        if (name == QStringLiteral("jegyzet.txt"))
            filetest::writeBytes(full, "old\r\n");
        // 2000 lines of five bytes make 10000 bytes, well above the limit of 1000 set for the last
        // row.
        std::string typed;
        for (int line = 0; line < 2000; ++line)
            typed += "sor\r\n";
        m_form->Memo1->Lines().SetText(typed);
        const std::string before = filetest::snapshot(m_dir->path());

        QString shown;
        const auto box = readErrorBox(shown);
        const auto ran = answerWith(full);
        {
            // The inner block keeps the limit to the command alone, so that the test's own writing
            // and output are not cut off. The other rows ask for no limit.
            const FileSizeLimit limit(name == QStringLiteral("jegyzet.txt") ? 1000 : RLIM_INFINITY);
            run(QStringLiteral("Ments1"));
        }
        QVERIFY(*ran);
        QTRY_VERIFY(*box);
        // Only messages with a place marker take the path; the stream error names no file.
        QCOMPARE(shown, message.contains(QLatin1String("%1")) ? message.arg(full) : message);
        QCOMPARE(text(), typed);
        QCOMPARE(filetest::snapshot(m_dir->path()), before);
    }

    void firstSaveAfterAnOpenOffersAnEmptyName()
    {
        filetest::writeBytes(path(QStringLiteral("a.txt")), "a");
        auto ran = whenShown([&](FileDialogWindow& dialog) {
            // Picks the second filter, counted from 0, so that the reopened dialog can be told
            // from one in its initial state.
            chooseFilter(dialog, 1);
            typeName(dialog, path(QStringLiteral("a.txt")));
            confirm(dialog);
        });
        run(QStringLiteral("Megnyits1"));
        QVERIFY(*ran);

        ran = whenShown([&](FileDialogWindow& dialog) {
            // The two dialogs keep separate names, so the file just opened is not proposed for
            // saving.
            QCOMPARE(nameEdit(dialog)->text(), QString());
            cancel(dialog);
        });
        run(QStringLiteral("Ments1"));
        QVERIFY(*ran);

        // The open dialog comes back with its own name and filter.
        ran = whenShown([&](FileDialogWindow& dialog) {
            // The stored name is a full path, but the field shows only the part after the folder.
            QCOMPARE(nameEdit(dialog)->text(), QStringLiteral("a.txt"));
            QCOMPARE(filterBox(dialog)->currentIndex(), 1);
            cancel(dialog);
        });
        run(QStringLiteral("SpeedButton2"));
        QVERIFY(*ran);
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("open") << QStringLiteral("Megnyits1");
        QTest::newRow("save") << QStringLiteral("Ments1");
    }

    void cancelChangesNothing()
    {
        QFETCH(QString, source);
        filetest::writeBytes(path(QStringLiteral("a.txt")), "file");
        m_form->Memo1->Lines().SetText("typed");
        // Both dialogs start with a known name, so that the typed "other.txt" would be seen if a
        // cancelled dialog stored it.
        m_form->OpenDialog1->FileName = path(QStringLiteral("a.txt"));
        m_form->SaveDialog1->FileName = path(QStringLiteral("a.txt"));
        const std::string before = filetest::snapshot(m_dir->path());
        const auto ran = whenShown([&](FileDialogWindow& dialog) {
            typeName(dialog, path(QStringLiteral("other.txt")));
            cancel(dialog);
        });
        run(source);
        QVERIFY(*ran);
        QCOMPARE(text(), "typed"s);
        QCOMPARE(filetest::snapshot(m_dir->path()), before);
        QCOMPARE(m_form->OpenDialog1->FileName, path(QStringLiteral("a.txt")));
        QCOMPARE(m_form->SaveDialog1->FileName, path(QStringLiteral("a.txt")));
    }

    void exitClosesTheWindowAtOnce()
    {
        m_form->Memo1->Lines().SetText("unsaved text");
        const UnexpectedBoxes boxes;
        run(QStringLiteral("Kilps1"));
        // The window is closed but still owned by m_form, so it can be asked here and is destroyed
        // in cleanup.
        QVERIFY(!m_form->isVisible());
        QCOMPARE(boxes.texts(), QStringList {});
    }
};

IRKA_TEST_MAIN(FileCommandsTest)

#include "FileCommandsTest.moc"
