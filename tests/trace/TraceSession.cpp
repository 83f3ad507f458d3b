/*
 * Turns the words of a step into real window, mouse, key and clipboard events on the main window's
 * text area, and reads the state the area shows afterwards as name=value fields. A session must be
 * started before anything else, since its window and text area exist only from then on; after
 * that, play() carries out one step and record() reads the result. The generator chooses the next
 * step from the live session and the fields of the line before, so its choices follow focus,
 * selection and text length. The last part works out, from recorded lines alone, which fields a
 * deliberate difference makes incomparable and at which steps.
 */
#include "TraceSession.h"

#include "ControlProbe.h"
#include "MainWindow.h"
#include "app/Unit1.h"
#include "core/CodePage.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <stdexcept>

namespace trace {

// The second string of each entry is a name for startText(). That function has no case for
// "empty", which reaches its final return and gives a text of no bytes.
const std::vector<TracePlan> kTraces = {
    { "empty", "empty", 1201, 1500, 60, 96 },
    { "prose", "prose", 1202, 1500, 100, 96 },
    { "nul", "nul", 1203, 800, 80, 96 },
    { "bytes", "bytes", 1204, 800, 80, 96 },
    { "line64k", "line64k", 1205, 300, 50, 96 },
    { "line1m", "line1m", 1206, 40, 8, 96 },
    { "prose120", "prose", 1207, 600, 60, 120 },
    { "bytes120", "bytes", 1208, 300, 50, 120 },
};

namespace {

    // Texts longer than this are recorded as a length, a hash and the bytes around the caret.
    constexpr std::size_t kWholeTextLimit = 4096;
    // Bytes kept before the caret; the excerpt is twice as long, so at most 80 bytes.
    constexpr std::size_t kNearCaret = 40;

    // Hungarian sentences of our own, the stuff of the prose and the long lines.
    constexpr std::array kSentences = {
        "Az ősz hideg reggelén a falu fölött sűrű köd ült.",
        "Árvíztűrő tükörfúrógép.",
        "A kertben még virágzott a késői rózsa, de a levelek már sárgultak.",
        "Öreg szomszédunk minden nap kiült a padra, és figyelte az utcát.",
        "Ügyes gyerekek építettek várat a homokozóban.",
        "Ő nem szólt semmit, csak mosolygott.",
        "Űrhajósnak készült, végül tanár lett egy kis iskolában.",
        "A vonat késett, ezért az állomáson vártunk egy órát.",
        "Éjjel csillagos volt az ég, hajnalban dér lepte a füvet.",
        "Íme a levél, amelyet tegnap hozott a postás.",
        "Úgy döntöttünk, hogy hétvégén kirándulni megyünk a hegyekbe.",
        "„Jó reggelt!” – köszönt a pék, és átnyújtotta a friss kenyeret.",
        "A számla összege 1 234,50 Ft, a határidő 2026. 12. 31.",
        "Név:\tKovács Éva\tSzületett:\t1987-05-14",
        "Hosszúhajú-szőkeségű-félreérthetetlenségeskedéseitekért.",
    };

    // The view borrows the characters of chars without copying them, so it must not be kept beyond
    // this call. Both types are 16 bits wide, which is what lets the pointer be reinterpreted.
    std::string encode(const QString& chars)
    {
        return core::encodeText(
            std::u16string_view(reinterpret_cast<const char16_t*>(chars.utf16()),
                static_cast<std::size_t>(chars.size())));
    }

    // The index wraps around the table, so any random number will do. Adding, removing or moving a
    // sentence changes the texts that the same seeds produce.
    std::string sentence(std::size_t index)
    {
        return encode(QString::fromUtf8(kSentences[index % kSentences.size()]));
    }

    // Lines of prose: empty lines, single sentences and paragraphs long enough to wrap.
    std::string prose(unsigned seed, int lines)
    {
        // The standard fixes the output of this engine, and plain modulo keeps it so: a seed gives
        // the same text everywhere. One more or one fewer draw below would shift everything drawn
        // after it.
        std::mt19937 random(seed);
        std::string text;
        for (int line = 0; line < lines; ++line) {
            // Breaks stand between lines, not after them: 20 lines hold 19 breaks.
            if (line > 0)
                text += "\r\n";
            // Of the six kinds, 0 is an empty line, 1 to 3 a single sentence, 4 and 5 a paragraph
            // of 4 to 8 sentences. With kind 5 and a second draw of 13, 13 % 5 is 3 and the
            // paragraph has 7.
            const auto kind = static_cast<unsigned>(random() % 6);
            const unsigned count = kind == 0 ? 0
                : kind < 4                   ? 1
                                             : 4 + static_cast<unsigned>(random() % 5);
            for (unsigned i = 0; i < count; ++i) {
                if (i > 0)
                    text += ' ';
                text += sentence(random());
            }
        }
        return text;
    }

    // One line without a break, of exactly size bytes.
    std::string longLine(std::size_t size)
    {
        std::string text;
        // The step of 7 shares no factor with the 15 sentences, so all of them come before one
        // repeats: the indices run 3, 10, 17 (that is 2), 24 (that is 9) and so on.
        for (std::size_t i = 0; text.size() < size; ++i) {
            std::string words = sentence(i * 7 + 3);
            std::replace(words.begin(), words.end(), '\t', ' ');
            text += words + ' ';
        }
        // The loop stops at or beyond size, so this only ever cuts, perhaps inside a sentence, and
        // never pads with zero bytes.
        text.resize(size);
        return text;
    }

    std::string withNuls()
    {
        // The lengths are given because a string built from the bare literal would end at its
        // first NUL. They must be counted again when a literal changes, and a digit right after \0
        // would be read as part of the octal escape.
        std::string text = std::string("Els\xF5\0sor", 8) + "\r\n";
        text += std::string("\0kezd\xF5 NUL", 10) + "\r\n";
        text += std::string("z\xE1r\xF3 NUL\0", 9) + "\r\n";
        text += std::string(3, '\0') + "\r\n\r\n";
        std::string paragraphs = prose(7, 12);
        // Bytes 5, 28, 51 and so on become NUL. Those that fall on a line break are left alone, so
        // that the number of lines stays as prose() made it.
        for (std::size_t at = 5; at < paragraphs.size(); at += 23) {
            if (paragraphs[at] != '\r' && paragraphs[at] != '\n')
                paragraphs[at] = '\0';
        }
        // The last line is a single NUL, so the text ends in one with no break after it.
        text += paragraphs + "\r\n" + std::string(1, '\0');
        return text;
    }

    // Every byte value in order, then again in rows of 16 and of 64, so that the text scrolls.
    std::string everyByte()
    {
        std::string text;
        // Byte 0 is a multiple of every row length, so each of the three passes begins with a
        // break; the rows number 1, 16 and 4. That makes 768 bytes and 21 breaks of two bytes,
        // less the leading one dropped at the end: 808 bytes. The values 13 and 10 are in there
        // too and break lines of their own.
        for (const int row : { 256, 16, 64 }) {
            for (int byte = 0; byte < 256; ++byte) {
                if (byte % row == 0)
                    text += "\r\n";
                text += static_cast<char>(byte);
            }
        }
        return text.substr(2);
    }

    // std::stoi throws for a word without a number or one too big for an int; play() turns that
    // into an error message.
    int toInt(const std::string& word) { return std::stoi(word); }

    // Sends an event as the window system would: spontaneous, through the application.
    void deliver(QWidget* target, QEvent& event)
    {
        // QCoreApplication::sendEvent() would clear the spontaneous flag again, so notify() is
        // called directly.
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(target, &event);
    }

    // The point is in the target's own coordinates. As Qt has it, button is the one that caused
    // the event and held are those down after it: left and left for a press, left and none for a
    // release, none and left for a move.
    void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
        Qt::MouseButtons held, Qt::KeyboardModifiers modifiers)
    {
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held,
            modifiers, QPointingDevice::primaryPointingDevice());
        deliver(target, event);
    }

    // The text a key of the X11 keyboard carries besides its code.
    QString keyText(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // Ctrl with a letter carries the control character of that letter: Ctrl+A gives 1, Ctrl+Z
        // gives 26. Further modifiers do not matter, so Ctrl+Shift+Z carries 26 as well.
        if ((modifiers & Qt::ControlModifier) != 0 && key >= Qt::Key_A && key <= Qt::Key_Z)
            return QString(QChar(key - Qt::Key_A + 1));
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("\r");
        case Qt::Key_Backspace:
            return QStringLiteral("\b");
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return QStringLiteral("\t");
        case Qt::Key_Delete:
            return QStringLiteral("\x7f");
        case Qt::Key_Escape:
            return QStringLiteral("\x1b");
        // Arrows, Home, Insert and the like carry no text; editingKey() then leaves the third word
        // out of the step.
        default:
            return {};
        }
    }

    std::string describeMenu(const QMenu& menu)
    {
        QStringList entries;
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                entries << QStringLiteral("-");
                continue;
            }
            // Each entry becomes its object name, 1 or 0 for enabled, and its text. The three
            // values go into one arg() call, which replaces in a single pass, so a "%1" inside a
            // name or a text is not taken for a place to fill.
            entries << QStringLiteral("%1 %2 %3")
                           .arg(action->objectName(),
                               action->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"),
                               action->text());
        }
        return quoteChars(entries.join(QLatin1Char('|')));
    }

} // namespace

// The same name must give the same bytes each time, since a load step names its text instead of
// holding it. A name without a case here gives an empty text.
std::string startText(const std::string& name)
{
    if (name == "prose")
        return prose(1250, 20);
    if (name == "nul")
        return withNuls();
    if (name == "bytes")
        return everyByte();
    if (name == "line64k")
        return longLine(std::size_t { 64 } * 1024);
    if (name == "line1m")
        return longLine(std::size_t { 1024 } * 1024);
    return {};
}

// ---- the session --------------------------------------------------------------------------

Session::Session() = default;

// The global is cleared only while it still points to this session's form, so a form that has
// since taken its place is left alone. This has to happen here, as the member is destroyed only
// after the body has run.
Session::~Session()
{
    if (Form1 == m_form.get())
        Form1 = nullptr;
}

// Valid only once start() has made the form, which is dereferenced without a check.
platform::TMemo& Session::memo() const { return *m_form->Memo1; }

// Returns false with the reason in m_error. The window has to be exposed before it is resized and
// activated, and the text goes in last, into an area that already has its size and the focus.
bool Session::start(const std::string& text)
{
    // A caret that blinks would make the pictures depend on the time; a long double-click
    // interval keeps a slow machine from splitting a triple click.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(5000);
    // Whatever the desktop held before would otherwise show in the clip field of the first lines.
    QApplication::clipboard()->clear();
    m_form = showMainWindow();
    if (!QTest::qWaitForWindowExposed(m_form.get())) {
        m_error = "the main window was never exposed";
        return false;
    }
    // The window at its designed size, where a few kilobytes of text already scroll.
    if (!resize(QSize(585, 429)) || !activate())
        return false;
    memo().setFocus(Qt::OtherFocusReason);
    memo().Lines().SetText(text);
    settle();
    return true;
}

// Handling one event can post another or start a zero timer. The further rounds let such
// follow-ups run before the state is read.
void Session::settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Besides bad numbers this catches a step without words, where at(0) throws: std::invalid_argument
// and std::out_of_range both derive from std::logic_error. After a throw the step may be half
// played, and settle() has not run.
bool Session::play(const std::vector<std::string>& step)
{
    // A number in a step that is not one is a broken trace, reported as such.
    try {
        return playStep(step);
    } catch (const std::logic_error& failure) {
        m_error = std::string("a malformed step: ") + failure.what();
        return false;
    }
}

bool Session::playStep(const std::vector<std::string>& step)
{
    // Both belong to one step only. A menu text left from the step before would be recorded again,
    // since record() writes the field whenever it is not empty.
    m_menuSeen.clear();
    m_error.clear();
    const std::string& kind = step.at(0);
    bool played = false;
    // Nothing to do: start() has already set up the window and the text, and this line only
    // carries the state they begin with.
    if (kind == "start") {
        played = true;
    } else if (kind == "key" || kind == "type" || kind == "altgr") {
        played = key(step);
    } else if (kind == "click" || kind == "shift-click" || kind == "dclick" || kind == "tclick"
        || kind == "drag" || kind == "word-drag" || kind == "wheel") {
        played = mouse(step);
    } else if (kind == "resize" && step.size() == 3) {
        played = resize(QSize(toInt(step[1]), toInt(step[2])));
    } else if (kind == "focus" && step.size() == 2) {
        // "off" takes the focus from the area while its window stays active, "away" gives the
        // activation to another window, and any other word brings back both.
        if (step[1] == "off") {
            memo().clearFocus();
            played = true;
        } else if (step[1] == "away") {
            played = activateOther();
        } else {
            played = activate();
            memo().setFocus(Qt::OtherFocusReason);
        }
    } else if (kind == "clip") {
        played = clipboard(step);
    } else if (kind == "context" && step.size() == 4) {
        played = contextMenu(step);
    } else if (kind == "menu" && step.size() == 2) {
        played = menuCommand(step[1]);
    } else if (kind == "load" && step.size() == 2) {
        // As an open of the file would: the whole text replaced through the line list.
        memo().Lines().SetText(startText(step[1]));
        played = true;
    }
    // The methods called above may have given a reason of their own, which is kept. This one
    // covers unknown kinds, wrong numbers of words and whatever was refused without a message.
    if (!played && m_error.empty())
        m_error = "not a step";
    settle();
    return played;
}

// Takes "key" with a key name and perhaps the text it carries, or "type" and "altgr" with the
// character alone, from which the key is derived.
bool Session::key(const std::vector<std::string>& step)
{
    Qt::Key code = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    QString text;
    if (step[0] == "key" && (step.size() == 2 || step.size() == 3)) {
        const QKeySequence sequence
            = QKeySequence::fromString(QString::fromStdString(step[1]), QKeySequence::PortableText);
        // QKeySequence also reads looser spellings, "ctrl+z" for one. Writing the key out again
        // and comparing lets only the spelling "Ctrl+Z" pass. dependsOnTop() and pinsTop() rely on
        // this, as they look for names such as "PgUp" and "Ctrl+Home" in the words themselves.
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown
            || sequence.toString(QKeySequence::PortableText).toStdString() != step[1]) {
            m_error = "not a key: " + step[1];
            return false;
        }
        code = sequence[0].key();
        modifiers = sequence[0].keyboardModifiers();
        text = step.size() == 3 ? unquoteChars(step[2]) : QString();
    } else if (step.size() == 2) {
        // A typed character: its key is its capital, pressed with Shift when it is one.
        text = unquoteChars(step[1]);
        if (text.isEmpty())
            return false;
        const QChar ch = text.at(0);
        // Qt's codes for letters are those of the Latin-1 capitals: "a" gives Key_A without a
        // modifier, "A" gives Key_A with Shift. An altgr step takes the same way, so "@" arrives
        // as its own code with no modifier, and the text tells what is typed.
        code = static_cast<Qt::Key>(ch.toUpper().unicode());
        modifiers = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
    } else {
        return false;
    }
    // To whatever has the keyboard focus, as a user's key; with none, to the active window.
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr)
        target = QApplication::activeWindow();
    if (target == nullptr)
        target = m_form.get();
    // The release goes to the widget that got the press, even if the press has moved the focus, as
    // Tab may do.
    QTest::sendKeyEvent(QTest::Press, target, code, text, modifiers);
    QTest::sendKeyEvent(QTest::Release, target, code, text, modifiers);
    return true;
}

// The events are handed straight to a widget, so the one under the pointer has to be found here,
// as the window system would find it. The point is in the area's coordinates; where no child lies,
// or outside the area, the area itself is the target.
QWidget* Session::widgetAt(QPoint point) const
{
    QWidget* child = memo().childAt(point);
    return child != nullptr ? child : &memo();
}

bool Session::mouse(const std::vector<std::string>& step)
{
    const std::string& kind = step[0];
    const bool twoPoints = kind == "drag" || kind == "word-drag";
    if (step.size() < (twoPoints ? 5U : 3U))
        return false;
    // A click into an inactive window activates it first, as the window manager does.
    if (QApplication::activeWindow() != m_form.get() && !activate())
        return false;
    const QPoint from(toInt(step[1]), toInt(step[2]));
    // Chosen once, at the first point, and kept for the whole gesture: a pressed button holds the
    // mouse for its widget, so a drag that leaves it still reports there, with coordinates beyond
    // its edges.
    QWidget* target = widgetAt(from);
    const auto local = [&](QPoint p) { return target->mapFrom(&memo(), p); };
    const QPoint at = local(from);
    const Qt::MouseButton left = Qt::LeftButton;
    if (kind == "wheel") {
        const bool ctrl = step.size() > 4 && step[4] == "ctrl";
        // The amount is an angle in Qt's units, 120 for one notch of a common wheel and positive
        // for turning it away from the user. The pixel distance is left null.
        QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(),
            QPoint(0, toInt(step[3])), Qt::NoButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
            Qt::NoScrollPhase, false);
        deliver(target, event);
        return true;
    }
    const Qt::KeyboardModifiers modifiers
        = kind == "shift-click" ? Qt::ShiftModifier : Qt::NoModifier;
    // With the button held: through the middle to the step's second point, and let go there.
    const auto dragToEnd = [&] {
        const QPoint to = local(QPoint(toInt(step[3]), toInt(step[4])));
        // Two moves, so that the area sees the pointer travel and not just arrive: from (10, 10)
        // to (50, 30) it passes (30, 20).
        sendMouse(target, QEvent::MouseMove, (at + to) / 2, Qt::NoButton, left, modifiers);
        sendMouse(target, QEvent::MouseMove, to, Qt::NoButton, left, modifiers);
        sendMouse(target, QEvent::MouseButtonRelease, to, left, Qt::NoButton, modifiers);
    };
    sendMouse(target, QEvent::MouseButtonPress, at, left, left, modifiers);
    if (kind == "drag") {
        dragToEnd();
        return true;
    }
    // A drag has returned before this with its button let go at the far end. All other kinds
    // release where they pressed.
    sendMouse(target, QEvent::MouseButtonRelease, at, left, Qt::NoButton, modifiers);
    if (kind == "click" || kind == "shift-click")
        return true;
    // Qt reports the second press of a double click as this event in place of a plain press. For a
    // word-drag the button then stays down while the pointer moves.
    sendMouse(target, QEvent::MouseButtonDblClick, at, left, left, modifiers);
    if (kind == "word-drag") {
        dragToEnd();
        return true;
    }
    sendMouse(target, QEvent::MouseButtonRelease, at, left, Qt::NoButton, modifiers);
    // The third press is a plain one. It counts as the third of a triple click by its nearness in
    // time and place, for which start() has set the long interval.
    if (kind == "tclick") {
        sendMouse(target, QEvent::MouseButtonPress, at, left, left, modifiers);
        sendMouse(target, QEvent::MouseButtonRelease, at, left, Qt::NoButton, modifiers);
    }
    return true;
}

// Activation is granted by the window system some time after it is asked for, so events are
// processed until it has come, for five seconds at most.
bool Session::activate()
{
    m_form->activateWindow();
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == m_form.get(); }, 5000)) {
        m_error = "the window did not become active";
        return false;
    }
    return true;
}

// Another program's window comes to the front and takes the activation.
bool Session::activateOther()
{
    // Made at the first use and kept as a member, since a window destroyed here would hand the
    // activation on at once. It is shown and activated anew each time.
    if (!m_other) {
        m_other = std::make_unique<QWidget>();
        m_other->setGeometry(20, 20, 120, 80);
    }
    m_other->show();
    m_other->activateWindow();
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == m_other.get(); }, 5000)) {
        m_error = "the other window did not become active";
        return false;
    }
    return true;
}

// Waits for exactly the size asked for. A window manager that grants another one makes the step
// fail, so that later fields are not recorded at a wrong size.
bool Session::resize(QSize size)
{
    m_form->resize(size);
    if (!QTest::qWaitFor([&] { return m_form->size() == size; }, 5000)) {
        m_error = "the window did not take the new size";
        return false;
    }
    return true;
}

namespace {

    // The standard control took a character beyond the first 65536, a pair of surrogates, as two
    // characters the code page lacks, where the text area takes it as one: the replay hands the
    // area each such character as two characters the code page lacks, so that it writes the "??"
    // the standard control wrote and the session goes on as recorded
    // (one-question-mark-per-character).
    QString asTheStandardControlCountedIt(const QString& text)
    {
        QString handed = text;
        for (qsizetype i = 0; i + 1 < handed.size(); ++i) {
            if (handed[i].isHighSurrogate() && handed[i + 1].isLowSurrogate()) {
                // U+FFFD is not in the code page either, so the length in UTF-16 units stays the
                // same: the pair D83D DE00 becomes FFFD FFFD. The extra increment skips the second
                // half; a surrogate without its partner stays as it is.
                handed[i] = QChar(0xFFFD);
                handed[i + 1] = QChar(0xFFFD);
                ++i;
            }
        }
        return handed;
    }

} // namespace

bool Session::clipboard(const std::vector<std::string>& step)
{
    QClipboard& clipboard = *QApplication::clipboard();
    if (step.size() == 2 && step[1] == "image") {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        clipboard.setImage(image);
        return true;
    }
    if (step.size() == 2 && step[1] == "clear") {
        clipboard.clear();
        return true;
    }
    if (step.size() != 3)
        return false;
    // Both forms are kept: the area is given the second, and record() uses the pair to write the
    // first one back into the trace.
    m_clipGiven = unquoteChars(step[2]);
    m_clipHanded = asTheStandardControlCountedIt(m_clipGiven);
    const QString& text = m_clipHanded;
    if (step[1] == "text") {
        clipboard.setText(text);
        return true;
    }
    if (step[1] == "html") {
        auto mime = std::make_unique<QMimeData>();
        // Escaped, so that < and & in the step's text stay characters and do not become markup.
        mime->setHtml(QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()));
        mime->setText(text);
        // The clipboard takes ownership of the data, hence the release().
        clipboard.setMimeData(mime.release());
        return true;
    }
    return false;
}

// Opens the menu at a point of the area, notes its entries for record() and picks the one whose
// object name is the step's last word.
bool Session::contextMenu(const std::vector<std::string>& step)
{
    if (QApplication::activeWindow() != m_form.get() && !activate())
        return false;
    const QPoint from(toInt(step[1]), toInt(step[2]));
    QWidget* target = widgetAt(from);
    const QPoint at = target->mapFrom(&memo(), from);
    const QString wanted = QString::fromStdString(step[3]);
    // The menu runs its own loop: it is read and answered from inside that loop, as a user would
    // answer it, with the entry chosen and Return pressed (Escape when it is not there or off).
    std::string seen = "none";
    QTimer answer;
    answer.setSingleShot(true);
    // The two locals are captured by reference, which holds because the timer dies with this
    // function and cannot fire later.
    QObject::connect(&answer, &QTimer::timeout, [&seen, &wanted] {
        // When no menu has opened, the timer fires in settle() at the latest, finds no popup and
        // leaves "none" as what was seen.
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu.isNull())
            return;
        seen = describeMenu(*menu);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            // A disabled entry is passed over like a missing one, so the menu is closed with
            // Escape and nothing runs.
            if (!action->isSeparator() && action->isEnabled() && action->objectName() == wanted)
                chosen = action;
        }
        if (chosen != nullptr)
            menu->setActiveAction(chosen);
        QTest::keyClick(menu, chosen != nullptr ? Qt::Key_Return : Qt::Key_Escape);
    });
    // Started before the event is delivered, because that call does not return until the menu has
    // closed; the timer then fires in the menu's own loop.
    answer.start(0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    deliver(target, event);
    settle();
    m_menuSeen = seen;
    // The window system gives the activation back to the window once its popup has closed.
    return activate();
}

// The names are the words of a menu step. pinsTop() takes any that begins with "new" as putting
// the top back, so a name added here must keep to that.
bool Session::menuCommand(const std::string& name)
{
    if (name == "cut")
        m_form->Kivgs1->trigger();
    else if (name == "copy")
        m_form->Msols1->trigger();
    else if (name == "paste")
        m_form->Beilleszts1->trigger();
    else if (name == "new")
        m_form->j1->trigger();
    else if (name == "new-button")
        m_form->SpeedButton1->click();
    else
        return false;
    return true;
}

std::vector<std::pair<std::string, std::string>> Session::record()
{
    std::vector<std::pair<std::string, std::string>> fields;
    const std::string text = memo().Lines().Text();
    const ControlState state = probeControl(memo());
    // A text of exactly 4096 bytes is still written whole.
    if (text.size() <= kWholeTextLimit) {
        fields.emplace_back("text", quoteBytes(text));
    } else {
        fields.emplace_back(
            "text", "len:" + std::to_string(text.size()) + ",hash:" + hashBytes(text));
        // The test keeps the unsigned difference from wrapping near the start. A caret at 1000
        // gives the bytes 960 to 1039, one at 10 the bytes 0 to 79; at the end of the text the
        // excerpt is just shorter. The offset before the colon tells where it begins.
        const std::size_t from = state.caret > kNearCaret ? state.caret - kNearCaret : 0;
        fields.emplace_back("near",
            std::to_string(from) + ":"
                + quoteBytes(std::string_view(text).substr(from, 2 * kNearCaret)));
    }
    fields.emplace_back("caret", std::to_string(state.caret));
    fields.emplace_back("anchor", std::to_string(state.anchor));
    fields.emplace_back("undo", state.undoAvailable ? "1" : "0");
    fields.emplace_back("redo", state.redoAvailable ? "1" : "0");
    fields.emplace_back("top", std::to_string(state.firstVisible));
    fields.emplace_back("focus", memo().hasFocus() ? "1" : "0");
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    std::string clip = "none";
    if (mime != nullptr && mime->hasText()) {
        // The clipboard as the other program set it, not as the replay handed it over.
        const QString chars = mime->text() == m_clipHanded ? m_clipGiven : mime->text();
        // The length counts UTF-16 units, while the hash is taken over the UTF-8 form.
        clip = chars.size() <= 200 ? quoteChars(chars)
                                   : "len:" + std::to_string(chars.size())
                + ",hash:" + hashBytes(chars.toUtf8().toStdString());
    } else if (mime != nullptr && mime->hasImage()) {
        clip = "image";
    }
    fields.emplace_back("clip", clip);
    fields.emplace_back(
        "area", std::to_string(memo().width()) + "x" + std::to_string(memo().height()));
    // Present only after a context step, as playStep() empties it before every other one.
    if (!m_menuSeen.empty())
        fields.emplace_back("menu", m_menuSeen);
    return fields;
}

// One fixed pixel format without alpha, since QImage counts two pictures of different formats as
// unequal.
QImage Session::picture() const
{
    return memo().grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Session::freshPicture() const { return freshAreaPicture(memo()); }

// ---- the generator ------------------------------------------------------------------------

Generator::Generator(unsigned seed, std::string start)
    : m_random(seed)
    , m_start(std::move(start))
{
}

// Plain modulo of the engine's output, which the standard fixes, so that a seed gives the same
// steps with any standard library.
int Generator::below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

// x runs from -15 to 14 beyond the width, y from -20 to 19 beyond the height, so some drags end
// outside the area. Braces evaluate from left to right, which fixes that x is drawn first.
QPoint Generator::pointIn(QSize area)
{
    return { below(area.width() + 30) - 15, below(area.height() + 40) - 20 };
}

// A point to press at, away from the last double click: a press near it within the
// double-click interval would be taken for the third click of a triple click, and whether it
// comes within the interval would depend on the machine's speed.
QPoint Generator::pressPoint(QSize area)
{
    for (;;) {
        // Keeps at least 4 pixels from the edges. The max() keeps below() from dividing by zero
        // when the area is 8 pixels or less.
        const QPoint p(
            4 + below(std::max(1, area.width() - 8)), 4 + below(std::max(1, area.height() - 8)));
        // After a double click at (100, 100) the point (115, 115), 30 away, is refused and (116,
        // 115) is taken. The loop ends only in an area large enough to hold such a point.
        if ((p - m_lastDoubleClick).manhattanLength() > 30)
            return p;
    }
}

std::vector<std::string> Generator::typing()
{
    static const QString ascii = QStringLiteral(
        " abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .;:!?-'()/*=_%#");
    static const QString accented = QStringLiteral("áéíóöőúüűÁÉÍÓÖŐÚÜŰ");
    // What the third level of a Hungarian keyboard gives; the last one the code page lacks.
    static const QString altGr = QStringLiteral("\\|Ä€÷×äđĐ[]łŁ$ß<>#&@{};*¤ŧ");
    // Out of a hundred: 60 plain characters, 25 accented, 10 from the third level and 5 Alt with a
    // letter.
    const int roll = below(100);
    if (roll < 60)
        return { "type", quoteChars(ascii.at(below(static_cast<int>(ascii.size())))) };
    if (roll < 85)
        return { "type", quoteChars(accented.at(below(static_cast<int>(accented.size())))) };
    if (roll < 95)
        return { "altgr", quoteChars(altGr.at(below(static_cast<int>(altGr.size())))) };
    const char letter = static_cast<char>('A' + below(26));
    // The key is named by its capital, but the text it carries is the small letter, as Shift is
    // not held.
    return { "key", std::string("Alt+") + letter, quoteChars(QString(QChar(letter).toLower())) };
}

std::vector<std::string> Generator::editingKey(bool anyTop)
{
    static const std::array kCombos = { "Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z", "Ctrl+A", "Ctrl+X",
        "Ctrl+C", "Ctrl+V", "Shift+Del", "Ctrl+Ins", "Shift+Ins", "Ctrl+Backspace", "Ctrl+Del",
        "Ctrl+K", "Ctrl+U", "Shift+Return", "Shift+Backtab", "Ctrl+Tab", "Ctrl+Home",
        "Ctrl+Shift+Home", "Ctrl+End", "Ctrl+Shift+End" };
    // Arrows, Backspace and Delete stand here twice, which doubles their chance: 2 in 21 each.
    static const std::array kKeys
        = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right,
              Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown,
              Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return,
              Qt::Key_Enter, Qt::Key_Insert, Qt::Key_Escape, Qt::Key_Tab };
    Qt::Key code = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    // A paging key moves by what the view shows, so while the top is open it is drawn again until
    // another key comes.
    do {
        if (chance(35)) {
            const QKeySequence sequence(
                QString::fromLatin1(
                    kCombos[static_cast<std::size_t>(below(static_cast<int>(kCombos.size())))]),
                QKeySequence::PortableText);
            code = sequence[0].key();
            modifiers = sequence[0].keyboardModifiers();
        } else {
            code = kKeys[static_cast<std::size_t>(below(static_cast<int>(kKeys.size())))];
            const int roll = below(100);
            modifiers = roll < 45 ? Qt::NoModifier
                : roll < 65       ? Qt::ShiftModifier
                : roll < 85       ? Qt::ControlModifier
                                  : Qt::ControlModifier | Qt::ShiftModifier;
        }
    } while (!anyTop && (code == Qt::Key_PageUp || code == Qt::Key_PageDown));
    // PortableText is the spelling that Session::key() demands when it plays the step.
    std::vector<std::string> step { "key",
        QKeySequence(QKeyCombination(modifiers, code))
            .toString(QKeySequence::PortableText)
            .toStdString() };
    const QString text = keyText(code, modifiers);
    if (!text.isEmpty())
        step.push_back(quoteChars(text));
    return step;
}

std::vector<std::string> Generator::mouseStep(QSize area, bool selected)
{
    // Out of a hundred: 12 double clicks, 8 triple, 18 with Shift, 24 drags, 8 word-drags and 30
    // clicks. While something is selected the 32 drags become clicks too.
    const int roll = below(100);
    const QPoint p = pressPoint(area);
    const auto words = [](const char* kind, QPoint at) {
        return std::vector<std::string> { kind, std::to_string(at.x()), std::to_string(at.y()) };
    };
    if (roll < 12) {
        // Remembered for pressPoint(), which keeps the following presses away from here.
        m_lastDoubleClick = p;
        return words("dclick", p);
    }
    if (roll < 20) {
        m_lastDoubleClick = p;
        return words("tclick", p);
    }
    if (roll < 38)
        return words("shift-click", p);
    // A press inside the selection followed by a move would start a drag of the selected text,
    // whose loop waits for the real mouse; drags start only where nothing is selected.
    if (roll < 62 && !selected) {
        const QPoint to = pointIn(area);
        auto step = words("drag", p);
        step.push_back(std::to_string(to.x()));
        step.push_back(std::to_string(to.y()));
        return step;
    }
    if (roll < 70 && !selected) {
        m_lastDoubleClick = p;
        const QPoint to = pointIn(area);
        auto step = words("word-drag", p);
        step.push_back(std::to_string(to.x()));
        step.push_back(std::to_string(to.y()));
        return step;
    }
    return words("click", p);
}

std::vector<std::string> Generator::clipboardStep()
{
    static const std::array kPieces = { "alma", " ", "körte", "ŐŰ", "\r\n", "\n", "\r", "\t",
        "\u00A0", "€", "✓", "中", "\u2028", "␀", "😀", "Hosszú szó", "x" };
    const int roll = below(100);
    if (roll < 12)
        return { "clip", "image" };
    if (roll < 16)
        return { "clip", "clear" };
    QString text;
    // From none to 11 pieces, so an empty text is among those put on the clipboard.
    const int pieces = below(12);
    for (int i = 0; i < pieces; ++i) {
        // A NUL cannot be one of the pieces above, as a C string ends at it.
        if (chance(5))
            text += QChar(u'\0');
        else
            text += QString::fromUtf8(
                kPieces[static_cast<std::size_t>(below(static_cast<int>(kPieces.size())))]);
    }
    // The same roll decides again: 16 to 29 give html, 30 to 99 plain text.
    return { "clip", roll < 30 ? "html" : "text", quoteChars(text) };
}

// Expects the line recorded just before, with the fields of record(); a line numbered 0 marks the
// beginning of a trace. The counter m_untilAnchor is negative while the top is known, positive for
// the steps still allowed after a resize, and 0 when the top must now be pinned.
std::vector<std::string> Generator::next(const Session& session, const Line& previous)
{
    const bool focused = previous.field("focus") != nullptr && *previous.field("focus") == "1";
    // After a resize the top the view shows is one of the deliberate differences: until it is
    // pinned again by Ctrl+Home, only steps whose outcome does not depend on it.
    if (m_untilAnchor == 0) {
        // Ctrl+Home works only when the area has the focus. The counter stays 0 here, so the next
        // call comes back to this point and sends the key.
        if (!focused)
            return { "focus", "on" };
        m_untilAnchor = -1;
        return { "key", "Ctrl+Home" };
    }
    const bool anyTop = m_untilAnchor < 0;
    if (!anyTop)
        --m_untilAnchor;
    const QSize area = session.memo().size();
    const std::size_t length = session.memo().Lines().Text().size();
    if (previous.number == 0)
        m_startLength = length;
    // A small text is kept small, so that it is recorded whole; a big one is never thrown away.
    const bool big = m_startLength > std::size_t { 16 } * 1024;
    // The "bytes" text starts with 808 bytes and is given up once it has more than 3808, below the
    // limit up to which record() writes a text whole.
    if (!big && length > m_startLength + 3000)
        return { "menu", "new" };
    // Typing over a wide selection soon wears a text down; it is then opened again.
    if (length < m_startLength / 2 && chance(25))
        return { "load", m_start };
    // Both fields are read without a check; record() writes them for every line.
    const bool selected = *previous.field("caret") != *previous.field("anchor");
    // Not always put right at once: in the other cases the step below is played without the focus
    // in the area.
    if (!focused && chance(40))
        return anyTop && chance(50) ? mouseStep(area, selected)
                                    : std::vector<std::string> { "focus", "on" };
    const int roll = below(1000);
    if (roll < 300)
        return typing();
    // While the top is open, the rolls from 600 to 799, otherwise mouse, wheel and resize, become
    // keys as well.
    if (roll < 600 || (!anyTop && roll < 800))
        return editingKey(anyTop);
    if (roll < 740)
        return mouseStep(area, selected);
    if (roll < 770) {
        const std::array deltas = { -360, -240, -120, 120, 240, 360 };
        const QPoint p = pressPoint(area);
        std::vector<std::string> step { "wheel", std::to_string(p.x()), std::to_string(p.y()),
            std::to_string(deltas[static_cast<std::size_t>(below(6))]) };
        // With Ctrl the wheel of an editable area scrolls by pages.
        if (chance(10))
            step.emplace_back("ctrl");
        return step;
    }
    if (roll < 790 && anyTop) {
        // Lets 0 to 3 steps pass before the pin. With 2, two steps follow that do not depend on
        // the top, then the focus if it is gone, then Ctrl+Home.
        m_untilAnchor = below(4);
        return { "resize", std::to_string(250 + below(650)), std::to_string(180 + below(520)) };
    }
    if (roll < 810)
        return { "focus", !focused ? "on" : chance(50) ? "off" : "away" };
    if (roll < 850)
        return clipboardStep();
    // While the top is open these rolls go on to the menu commands below. The entry "none" matches
    // nothing in the menu and so closes it with Escape.
    if (roll < 890 && anyTop) {
        static const std::array kEntries = { "edit-undo", "edit-redo", "edit-cut", "edit-copy",
            "edit-paste", "edit-delete", "select-all", "none" };
        const QPoint p = pressPoint(area);
        return { "context", std::to_string(p.x()), std::to_string(p.y()),
            kEntries[static_cast<std::size_t>(below(static_cast<int>(kEntries.size())))] };
    }
    // A big text draws below 95 only, which leaves out "new" and "new-button", the two that would
    // throw it away.
    const int which = below(big ? 95 : 100);
    return { "menu",
        which < 30       ? "cut"
            : which < 60 ? "copy"
            : which < 95 ? "paste"
            : which < 98 ? "new"
                         : "new-button" };
}

// ---- the deliberate differences -----------------------------------------------------------

bool dependsOnTop(const std::vector<std::string>& step)
{
    static const std::set<std::string> kMouse
        = { "click", "shift-click", "dclick", "tclick", "drag", "word-drag", "wheel", "context" };
    // Pointer steps name a place in the view, and what text lies there is decided by the top.
    if (kMouse.count(step.at(0)) != 0)
        return true;
    // Searched for inside the name, so that "Shift+PgUp" and "Ctrl+Shift+PgDown" are found too.
    return step.at(0) == "key" && step.size() > 1
        && (step[1].find("PgUp") != std::string::npos
            || step[1].find("PgDown") != std::string::npos);
}

// Judges by the words alone. Whether the key reached the area, or the load changed anything, is
// for resizeUntilPinned() to check with the recorded fields.
bool pinsTop(const std::vector<std::string>& step)
{
    if (step.at(0) == "start" || step.at(0) == "load"
        || (step.at(0) == "menu" && step.size() > 1 && step[1].rfind("new", 0) == 0))
        return true;
    return step.at(0) == "key" && step.size() > 1
        && (step[1] == "Ctrl+Home" || step[1] == "Ctrl+Shift+Home");
}

namespace {

    // From each resize up to the step that pins the top again, which itself is compared.
    bool resizeUntilPinned(
        const std::vector<Line>& lines, std::vector<Stretch>& stretches, std::string& error)
    {
        bool masking = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string>& step = lines[i].step;
            // Ctrl+Home pins the top only when it reaches the text area, and a load of the text
            // already there changes nothing, the top included.
            const bool focused = i > 0 && lines[i - 1].field("focus") != nullptr
                && *lines[i - 1].field("focus") == "1";
            // For a long text the field holds its length and hash, which serve this comparison as
            // well.
            const bool sameText = step[0] == "load" && i > 0
                && lines[i - 1].field("text") != nullptr && lines[i].field("text") != nullptr
                && *lines[i - 1].field("text") == *lines[i].field("text");
            if (masking && pinsTop(step) && (step[0] != "key" || focused) && !sameText) {
                stretches.back().end = i;
                masking = false;
            }
            if (!masking && step[0] == "resize") {
                masking = true;
                // Open to the end of the trace until a pin shortens it. Another resize before that
                // falls into the same stretch and starts none of its own.
                stretches.push_back({ i, lines.size() });
                continue;
            }
            // Such a step may act on different text in the two controls, after which more than the
            // top would differ; no mask could cover that, so the whole trace is refused.
            if (masking && dependsOnTop(step)) {
                error = "step " + std::to_string(lines[i].number) + " (" + lines[i].stepText()
                    + ") depends on the top, which a resize before it leaves open";
                return false;
            }
        }
        return true;
    }

    // The clipboard steps whose text holds a character beyond the first 65536; they mask nothing:
    // the replay hands such a character over as the standard control counted it.
    bool pairsOnTheClipboard(
        const std::vector<Line>& lines, std::vector<Stretch>& stretches, std::string& /*error*/)
    {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string>& step = lines[i].step;
            if (step.at(0) != "clip" || step.size() != 3)
                continue;
            const QString text = unquoteChars(step[2]);
            // The replacement touches surrogate pairs only, so a changed text means that it held
            // at least one.
            if (asTheStandardControlCountedIt(text) != text)
                stretches.push_back({ i, i + 1 });
        }
        return true;
    }

} // namespace

// The first braces of an entry name the fields left out of the comparison, the second what is
// checked against a fresh area instead, and the function finds the stretches. With both braces
// empty, as in the second entry, a difference is only noted.
const std::vector<DeliberateDifference> kDeliberateDifferences = {
    { "top-kept-after-resize",
        "after a change of the window's size the new view keeps the text it showed at its top, "
        "where the standard control keeps the number of the top row within its line, at most "
        "its greatest top, so that other text comes to the top",
        { "top" }, { "shot" }, &resizeUntilPinned },
    { "one-question-mark-per-character",
        "a character beyond the first 65536 that the code page lacks is one \"?\", where the "
        "standard control wrote two, one for each of its surrogates; the replay hands it over as "
        "two characters the code page lacks",
        {}, {}, &pairsOnTheClipboard },
};

bool computeMasks(const std::vector<Line>& lines, Masks& masks, std::string& error)
{
    // One set for each line, at the same index as the line. The old content goes, so the same
    // masks can be filled again; after a false return they are incomplete.
    masks.fields.assign(lines.size(), {});
    masks.fresh.assign(lines.size(), {});
    masks.notes.clear();
    for (const DeliberateDifference& difference : kDeliberateDifferences) {
        std::vector<Stretch> stretches;
        if (!difference.stretches(lines, stretches, error)) {
            // Puts the name of the difference before the reason its function gave.
            error.insert(0, std::string(difference.name).append(": "));
            return false;
        }
        if (stretches.empty())
            continue;
        std::string note = std::string(difference.name) + " (" + difference.why + ")";
        note += difference.fields.empty() ? " applies" : " masks";
        for (const std::string& field : difference.fields)
            note += ' ' + field;
        if (!difference.fresh.empty()) {
            note += ", checks";
            for (const std::string& field : difference.fresh)
                note += ' ' + field;
            note += " against a fresh area";
        }
        note += " at steps";
        for (const Stretch& stretch : stretches) {
            // A line may lie in the stretches of several differences; the sets then hold the
            // fields of them all.
            for (std::size_t i = stretch.begin; i < stretch.end; ++i) {
                masks.fields[i].insert(difference.fields.begin(), difference.fields.end());
                masks.fresh[i].insert(difference.fresh.begin(), difference.fresh.end());
            }
            // Written with the step numbers of the lines, not their indices, and with the last
            // step included: a stretch from index 10 to 14 names the lines at 10 and 13. This
            // needs stretches of at least one line, which both functions give.
            note += ' ' + std::to_string(lines[stretch.begin].number) + "-"
                + std::to_string(lines[stretch.end - 1].number);
        }
        masks.notes.push_back(note);
    }
    return true;
}

} // namespace trace
