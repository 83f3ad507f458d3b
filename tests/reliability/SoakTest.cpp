#include "FileDialogDriver.h"
#include "FontDialogDriver.h"
#include "MainWindow.h"
#include "TestMain.h"
#include "app/Unit1.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

// One window through a long random session of the eight commands, typing, selection and the
// clipboard, with every dialog answered as a user would. A model keeps what the text, the
// selection, the clipboard and the files must be, and every step is checked against it.
//   IRKA_SOAK_STEPS  the number of steps (5000 unless set)
//   IRKA_SOAK_SEED   the seed of the random sequence (printed, so a failure can be replayed)
namespace {

using platform::TMemo;

// A character a user can type or another program can put on the clipboard, and the byte the
// text holds for it ("?" where the code page has none).
struct Letter {
    char16_t ch;
    char byte;
};

constexpr Letter kLetters[] = {
    { u'a', 'a' }, { u'Z', 'Z' }, { u'7', '7' }, { u' ', ' ' }, { u'.', '.' },
    { u'\u00E1', '\xE1' }, // á
    { u'\u0151', '\xF5' }, // ő
    { u'\u0150', '\xD5' }, // Ő
    { u'\u0171', '\xFB' }, // ű
    { u'\u20AC', '\x80' }, // €
    { u'\u00A0', '\xA0' }, // no-break space
    { u'\u2713', '?' }, // not in the code page
    { u'\u4E2D', '?' }, { u'\u2028', '?' }, // a line separator is no line break
    { u'\u2400', '?' }, // the mark a NUL byte shows as cannot be typed
};

// The text as the model keeps it: one byte per character, each line break a single '\n', so
// that positions in it count a line break as one, as the user moves over the text.
std::string withCrLf(const std::string& model)
{
    std::string bytes;
    for (const char c : model) {
        if (c == '\n')
            bytes += "\r\n";
        else
            bytes += c;
    }
    return bytes;
}

// A position in the model's text as a byte offset into the text with CR LF breaks.
std::size_t bytePosition(const std::string& model, int position)
{
    const auto end = model.begin() + position;
    return static_cast<std::size_t>(position)
        + static_cast<std::size_t>(std::count(model.begin(), end, '\n'));
}

// A file's bytes as the text area must show them: CR LF, CR and LF each one line break.
std::string asLoaded(const std::string& file)
{
    std::string model;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r') {
            model += '\n';
            if (i + 1 < file.size() && file[i + 1] == '\n')
                ++i;
        } else {
            model += file[i];
        }
    }
    return model;
}

std::string readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll().toStdString();
}

QString descriptorList()
{
    QStringList targets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        targets << fd + QStringLiteral("=") + QFile::symLinkTarget(fds.filePath(fd));
    return targets.join(QLatin1Char(' '));
}

// The open descriptors other than event descriptors: each thread of Qt's thread pools has one,
// and those threads come and go with the pools' own timing.
int openDescriptors()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd :
        fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (!QFile::symLinkTarget(fds.filePath(fd)).endsWith(QStringLiteral("[eventfd]")))
            ++count;
    }
    return count;
}

unsigned long fromEnvironment(const char* name, unsigned long fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : fallback;
}

} // namespace

class SoakTest : public QObject {
    Q_OBJECT

private:
    // What the window and the disk must hold.
    struct Model {
        std::string text;
        int anchor = 0;
        int position = 0;
        // What a paste gives, in the model's form; none while the clipboard holds no text.
        std::optional<std::string> paste;
        std::map<QString, std::string> files; // by name inside the folder
        QFont font;
        platform::TFont dialogFont;
    };

    std::unique_ptr<TForm1> m_form;
    QTemporaryDir m_dir;
    Model m_model;
    std::mt19937 m_random;
    std::deque<QString> m_history;
    int m_descriptors = 0;
    qsizetype m_windows = 0;
    std::map<QString, unsigned long> m_counts; // steps by their first word

    TMemo& memo() { return *m_form->Memo1; }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    int below(std::ptrdiff_t n)
    {
        return std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(m_random);
    }
    bool chance(int percent) { return below(100) < percent; }

    int selStart() const { return std::min(m_model.anchor, m_model.position); }
    int selEnd() const { return std::max(m_model.anchor, m_model.position); }

    void collapseTo(int position) { m_model.anchor = m_model.position = position; }

    // Replaces the model's selection with bytes, the caret after them.
    void replaceSelection(const std::string& bytes)
    {
        const int start = selStart();
        m_model.text.replace(
            static_cast<std::size_t>(start), static_cast<std::size_t>(selEnd() - start), bytes);
        collapseTo(start + static_cast<int>(bytes.size()));
    }

    std::string selection() const
    {
        return m_model.text.substr(
            static_cast<std::size_t>(selStart()), static_cast<std::size_t>(selEnd() - selStart()));
    }

    void newForm()
    {
        m_form = showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_model.text.clear();
        collapseTo(0);
        m_model.font = memo().font();
        m_model.dialogFont = m_form->FontDialog1->Font;
    }

    void note(const QString& step)
    {
        ++m_counts[step.section(QLatin1Char(' '), 0, 0)];
        m_history.push_back(step);
        if (m_history.size() > 25)
            m_history.pop_front();
    }

    // ---- the steps ------------------------------------------------------------------------

    void typeLetter()
    {
        const Letter& letter = kLetters[below(std::ssize(kLetters))];
        note(QStringLiteral("type U+%1").arg(static_cast<int>(letter.ch), 4, 16, QLatin1Char('0')));
        const QString text(QChar(letter.ch));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(&memo(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(&memo(), &release);
        replaceSelection(std::string(1, letter.byte));
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers, const char* name)
    {
        note(QString::fromLatin1(name));
        QTest::keyClick(&memo(), key, modifiers);
    }

    void editKey()
    {
        const int size = static_cast<int>(m_model.text.size());
        switch (below(3)) {
        case 0:
            key(Qt::Key_Return, Qt::NoModifier, "Enter");
            replaceSelection("\n");
            break;
        case 1:
            key(Qt::Key_Backspace, Qt::NoModifier, "Backspace");
            if (selStart() == selEnd() && m_model.position > 0)
                m_model.anchor = m_model.position - 1;
            replaceSelection("");
            break;
        default:
            key(Qt::Key_Delete, Qt::NoModifier, "Delete");
            if (selStart() == selEnd() && m_model.position < size)
                m_model.anchor = m_model.position + 1;
            replaceSelection("");
            break;
        }
    }

    void moveKey()
    {
        const int size = static_cast<int>(m_model.text.size());
        const bool shift = chance(50);
        const Qt::KeyboardModifiers mod = shift ? Qt::ShiftModifier : Qt::NoModifier;
        int target = 0;
        switch (below(5)) {
        case 0:
            key(Qt::Key_Left, mod, shift ? "Shift+Left" : "Left");
            // Without Shift a selection collapses to its start.
            target
                = !shift && selStart() != selEnd() ? selStart() : std::max(0, m_model.position - 1);
            break;
        case 1:
            key(Qt::Key_Right, mod, shift ? "Shift+Right" : "Right");
            target = !shift && selStart() != selEnd() ? selEnd()
                                                      : std::min(size, m_model.position + 1);
            break;
        case 2:
            key(Qt::Key_Home, mod | Qt::ControlModifier, shift ? "Ctrl+Shift+Home" : "Ctrl+Home");
            target = 0;
            break;
        case 3:
            key(Qt::Key_End, mod | Qt::ControlModifier, shift ? "Ctrl+Shift+End" : "Ctrl+End");
            target = size;
            break;
        default:
            key(Qt::Key_A, Qt::ControlModifier, "Ctrl+A");
            m_model.anchor = 0;
            m_model.position = size;
            return;
        }
        m_model.position = target;
        if (!shift)
            m_model.anchor = target;
    }

    // A selection made with the mouse, from anywhere to anywhere.
    void selectRange()
    {
        const int size = static_cast<int>(m_model.text.size());
        m_model.anchor = below(size + 1);
        m_model.position = below(size + 1);
        note(QStringLiteral("select %1..%2").arg(m_model.anchor).arg(m_model.position));
        memo().setSelection(bytePosition(m_model.text, m_model.anchor),
            bytePosition(m_model.text, m_model.position));
    }

    // Cut, copy or paste, from the menu or with the text area's own keys.
    void clipboardCommand()
    {
        const bool fromMenu = chance(60);
        const int which = below(3);
        const char* names[] = { "cut", "copy", "paste" };
        note(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(names[which]),
            fromMenu ? QStringLiteral("menu") : QStringLiteral("keys")));
        const Qt::Key keys[] = { Qt::Key_X, Qt::Key_C, Qt::Key_V };
        platform::TMenuItem* items[] = { m_form->Kivgs1, m_form->Msols1, m_form->Beilleszts1 };
        if (fromMenu)
            items[which]->trigger();
        else
            QTest::keyClick(&memo(), keys[which], Qt::ControlModifier);

        if (which < 2 && selStart() != selEnd()) {
            // Pasted back, a NUL of the text comes in as "?": its mark is not a character of the
            // code page.
            std::string pasted = selection();
            std::replace(pasted.begin(), pasted.end(), '\0', '?');
            m_model.paste = pasted;
            if (which == 0)
                replaceSelection("");
        } else if (which == 2 && m_model.paste) {
            replaceSelection(*m_model.paste);
        }
    }

    // Another program puts text, or only an image, on the clipboard.
    void foreignClipboard()
    {
        if (chance(15)) {
            note(QStringLiteral("foreign image"));
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            QApplication::clipboard()->setImage(image);
            m_model.paste.reset();
            return;
        }
        QString text;
        std::string bytes;
        bool ended = false;
        const int length = 1 + below(40);
        for (int i = 0; i < length; ++i) {
            const int kind = below(20);
            if (kind == 0) {
                // An LF right after a lone CR would join it into one CR LF.
                const char* breaks[] = { "\r\n", "\r", "\n" };
                const bool afterCr = text.endsWith(QLatin1Char('\r'));
                text += QString::fromLatin1(breaks[below(afterCr ? 2 : 3)]);
                if (!ended)
                    bytes += '\n';
            } else if (kind == 1 && chance(20)) {
                text += QChar(u'\0');
                ended = true;
            } else if (kind == 2) {
                text += QLatin1Char('\t');
                if (!ended)
                    bytes += '\t';
            } else {
                const Letter& letter = kLetters[below(std::ssize(kLetters))];
                text += QChar(letter.ch);
                if (!ended)
                    bytes += letter.byte;
            }
        }
        note(QStringLiteral("foreign text of %1 characters").arg(text.size()));
        QApplication::clipboard()->setText(text);
        m_model.paste = bytes;
    }

    void newCommand()
    {
        const bool fromMenu = chance(50);
        note(fromMenu ? QStringLiteral("New (menu)") : QStringLiteral("New (toolbar)"));
        if (fromMenu)
            m_form->j1->trigger();
        else
            m_form->SpeedButton1->click();
        m_model.text.clear();
        collapseTo(0);
    }

    QString anyFile()
    {
        auto it = m_model.files.begin();
        std::advance(it, below(static_cast<int>(m_model.files.size())));
        return it->first;
    }

    void openCommand()
    {
        using namespace filedialogdriver;
        const bool fromMenu = chance(50);
        if (chance(10)) {
            note(QStringLiteral("Open, cancelled"));
            const auto ran = whenShown([](FileDialogWindow& dialog) { cancel(dialog); });
            m_form->Megnyits1->trigger();
            QVERIFY(*ran);
            return;
        }
        const QString name = anyFile();
        note(QStringLiteral("Open %1").arg(name));
        const auto ran = answerWith(path(name));
        if (fromMenu)
            m_form->Megnyits1->trigger();
        else
            m_form->SpeedButton2->click();
        QVERIFY(*ran);
        const std::string loaded = asLoaded(m_model.files[name]);
        // Text that is already there stays, and so do the caret and the selection.
        if (loaded != m_model.text) {
            m_model.text = loaded;
            collapseTo(0);
        }
    }

    void saveCommand()
    {
        using namespace filedialogdriver;
        if (chance(10)) {
            note(QStringLiteral("Save, cancelled"));
            const auto ran = whenShown([](FileDialogWindow& dialog) { cancel(dialog); });
            m_form->Ments1->trigger();
            QVERIFY(*ran);
            return;
        }
        const QString names[] = { QStringLiteral("a.txt"), QStringLiteral("két szó.txt"),
            QStringLiteral("sub/\u0151.txt"), QStringLiteral("every byte.bin") };
        const QString name = names[below(std::ssize(names))];
        note(QStringLiteral("Save %1").arg(name));
        const auto ran = answerWith(path(name));
        m_form->Ments1->trigger();
        QVERIFY(*ran);
        m_model.files[name] = withCrLf(m_model.text);
    }

    void fontCommand()
    {
        using namespace fontdialogdriver;
        if (chance(30)) {
            note(QStringLiteral("Font, cancelled"));
            whenShown([](FontDialogWindow& dialog) { cancel(dialog); });
            m_form->Karakter1->trigger();
            return;
        }
        const QString families[] = { QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"),
            QStringLiteral("DejaVu Sans Mono") };
        const QString family = families[below(std::ssize(families))];
        const QStringList styles = QFontDatabase::styles(family);
        QVERIFY(!styles.isEmpty());
        const QString& style = styles[below(static_cast<int>(styles.size()))];
        const int points = 6 + below(30);
        note(QStringLiteral("Font %1 %2 %3").arg(family, style).arg(points));
        bool confirmed = false;
        whenShown([&](FontDialogWindow& dialog) {
            choose(dialog, family, style, points);
            dialog.colorBox()->setCurrentIndex(below(static_cast<int>(dialog.colorBox()->count())));
            confirm(dialog);
            confirmed = true;
        });
        m_form->Karakter1->trigger();
        QVERIFY(confirmed);
        QCOMPARE(memo().Font(), m_form->FontDialog1->Font);
        QCOMPARE(QFontInfo(memo().font()).family(), family);
        m_model.font = memo().font();
        m_model.dialogFont = m_form->FontDialog1->Font;
    }

    void exitCommand()
    {
        note(QStringLiteral("Exit"));
        m_form->Kilps1->trigger();
        QVERIFY(!m_form->isVisible());
        Form1 = nullptr;
        m_form.reset();
        newForm();
    }

    void step()
    {
        if (m_model.text.size() > 3000) {
            newCommand();
            return;
        }
        const int roll = below(1000);
        if (roll < 300)
            typeLetter();
        else if (roll < 420)
            editKey();
        else if (roll < 600)
            moveKey();
        else if (roll < 680)
            selectRange();
        else if (roll < 830)
            clipboardCommand();
        else if (roll < 880)
            foreignClipboard();
        else if (roll < 895)
            newCommand();
        else if (roll < 935)
            openCommand();
        else if (roll < 975)
            saveCommand();
        else if (roll < 997)
            fontCommand();
        else
            exitCommand();
    }

    // ---- the checks -----------------------------------------------------------------------

    void checkWindow()
    {
        QCOMPARE(memo().Lines().Text(), withCrLf(m_model.text));
        QCOMPARE(memo().anchorPosition(), bytePosition(m_model.text, m_model.anchor));
        QCOMPARE(memo().caretPosition(), bytePosition(m_model.text, m_model.position));
        QCOMPARE(memo().font(), m_model.font);
        QCOMPARE(m_form->FontDialog1->Font, m_model.dialogFont);
        // Only the main window is on the screen: every dialog and box is closed.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != m_form.get())
                QVERIFY2(!window->isVisible(), qPrintable(window->metaObject()->className()));
        }
    }

    void checkDisk()
    {
        std::map<QString, std::string> found;
        QDirIterator it(
            m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            found[QDir(m_dir.path()).relativeFilePath(file)] = readFile(file);
        }
        QVERIFY(found == m_model.files);
    }

    void checkLeaks()
    {
        QVERIFY2(openDescriptors() <= m_descriptors,
            qPrintable(QStringLiteral("%1 descriptors open, %2 at the start")
                           .arg(openDescriptors())
                           .arg(m_descriptors)
                + descriptorList()));
        QVERIFY2(QApplication::topLevelWidgets().size() <= m_windows,
            qPrintable(QStringLiteral("%1 windows, %2 at the start")
                           .arg(QApplication::topLevelWidgets().size())
                           .arg(m_windows)));
    }

    // Every dialog once, so that what they keep for the next run exists before the counts.
    void warmUp()
    {
        using namespace filedialogdriver;
        for (platform::TMenuItem* item : { m_form->Megnyits1, m_form->Ments1 }) {
            const auto ran = whenShown([](FileDialogWindow& dialog) { cancel(dialog); });
            item->trigger();
            QVERIFY(*ran);
        }
        fontdialogdriver::whenShown(
            [](fontdialogdriver::FontDialogWindow& dialog) { fontdialogdriver::cancel(dialog); });
        m_form->Karakter1->trigger();
    }

private slots:
    void randomSessionKeepsTextFilesAndClipboardAsTheModelSays()
    {
        QVERIFY(m_dir.isValid());
        const unsigned long steps = fromEnvironment("IRKA_SOAK_STEPS", 5000);
        const auto seed
            = static_cast<std::mt19937::result_type>(fromEnvironment("IRKA_SOAK_SEED", 20261222));
        m_random.seed(seed);
        qInfo("soak: %lu steps, seed %u", steps, static_cast<unsigned>(seed));

        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("sub")));
        std::string everyByte;
        for (int b = 0; b < 256; ++b)
            everyByte += static_cast<char>(b);
        std::string mixed = "first\rsecond\nthird\r\nfourth\n\rfifth\r";
        for (int i = 0; i < 300; ++i)
            mixed += static_cast<char>(below(256));
        m_model.files = { { QStringLiteral("every byte.bin"), everyByte },
            { QStringLiteral("mixed.txt"), mixed } };
        for (const auto& [name, bytes] : m_model.files) {
            QFile file(path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
                static_cast<qint64>(bytes.size()));
        }
        QApplication::clipboard()->setText(QStringLiteral("kezdet"));
        m_model.paste = "kezdet";

        newForm();
        warmUp();
        // The file dialogs start their helper threads, each with a descriptor, as they first
        // visit folders; the counts are taken once that is over, and may not grow after it.
        constexpr unsigned long kSettled = 300;
        for (unsigned long i = 0; i < steps; ++i) {
            if (i == std::min(kSettled, steps / 2)) {
                m_descriptors = openDescriptors();
                m_windows = QApplication::topLevelWidgets().size();
            }
            step();
            if (!QTest::currentTestFailed())
                checkWindow();
            if (!QTest::currentTestFailed())
                checkDisk();
            if (!QTest::currentTestFailed() && m_descriptors > 0 && i % 50 == 0)
                checkLeaks();
            if (QTest::currentTestFailed()) {
                // Straight to stderr: Qt Test stops printing warnings after a few thousand.
                std::fprintf(stderr, "soak: failed at step %lu of %lu (seed %u); the last steps:\n",
                    i + 1, steps, static_cast<unsigned>(seed));
                for (const QString& done : m_history)
                    std::fprintf(stderr, "  %s\n", qPrintable(done));
                return;
            }
        }
        checkLeaks();
        QStringList counts;
        for (const auto& [kind, count] : m_counts)
            counts << QStringLiteral("%1 %2").arg(kind).arg(count);
        std::fprintf(stderr, "soak: %lu steps done: %s\n", steps,
            qPrintable(counts.join(QStringLiteral(", "))));
        Form1 = nullptr;
        m_form.reset();
    }
};

IRKA_TEST_MAIN(SoakTest)

#include "SoakTest.moc"
