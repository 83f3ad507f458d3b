/*
 * Runs the menu built by platform::createMemoContextMenu on a TMemo against the menu of a Qt
 * plain-text control that is brought into the same state. Both controls sit in one window, get the
 * same text, typing and selection, and share the application's one clipboard. The menus are then
 * compared entry by entry as strings, or an entry is chosen in each and the resulting states are
 * compared as Outcome values. Positions are written in characters and turned into the memo's byte
 * offsets, where a line break counts as two. The clipboard has to be filled before a menu is
 * created and filled again before the second control's turn.
 */
#include "platform/memo/MemoContextMenu.h"
#include "TestMain.h"
#include "core/CodePage.h"
#include "platform/memo/TMemo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>

using platform::TMemo;

namespace {

// The standard control the text area's menu was taken from, as the text area used it before it
// drew itself: a plain-text control whose paste takes any clipboard text, even an empty one,
// in place of the selection. It is the oracle of this test, and the test's texts all lie inside
// the code page, so that it needs none of the text area's filtering.
class StandardControl : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // Asking only whether a text format is present, not whether it has content, is what lets an
    // empty text count as pasteable.
    bool canInsertFromMimeData(const QMimeData* source) const override { return source->hasText(); }
    void insertFromMimeData(const QMimeData* source) override
    {
        // insertText deletes the selection before it inserts, so an empty text still removes what
        // was selected. textCursor() returns a copy, but the edit goes to the shared document and
        // the control's own cursor moves along with it.
        textCursor().insertText(source->text());
        ensureCursorVisible();
    }
};

// TypedAndUndone ends with the same text as None but with a step left to redo, so a row can tell
// the redo state apart from the content.
enum class History { None, Typed, TypedAndUndone };
// EmptyText puts a text of length zero on the clipboard, while Nothing leaves no data there at
// all.
enum class Clipboard { Text, EmptyText, Html, Image, Files, Nothing };

// The text's bytes with its line breaks as CR LF; the texts are inside the code page.
std::string bytesOf(const QString& text)
{
    // Works on a copy, which must also outlive the encodeText call because the view passed to it
    // points into this buffer.
    QString withBreaks = text;
    withBreaks.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return core::encodeText(
        std::u16string_view(reinterpret_cast<const char16_t*>(withBreaks.utf16()),
            static_cast<std::size_t>(withBreaks.size())));
}

// The byte offset of a character position of a text whose line breaks are one character.
std::size_t byteOffset(const QString& text, int position)
{
    // Adds one for each line break before the position, as the break takes two bytes and every
    // other character one. In "szép\nnap" position 5, the start of "nap", gives 5 + 1 = 6. A
    // position right before a break is not moved by that break.
    return static_cast<std::size_t>(position + text.left(position).count(QLatin1Char('\n')));
}

// Replaces the whole clipboard content, so nothing from an earlier kind remains beside the new
// one.
void setClipboard(Clipboard kind)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto data = std::make_unique<QMimeData>();
    switch (kind) {
    case Clipboard::Text:
        // The line break makes a paste show whether it reaches the memo as CR LF and whether the
        // caret is counted past both bytes.
        data->setText(QStringLiteral("szó\nvég"));
        break;
    case Clipboard::EmptyText:
        data->setText(QString());
        break;
    case Clipboard::Html:
        // Carries both formats, so a plain-text paste should yield the word without its markup.
        data->setHtml(QStringLiteral("<b>kövér</b>"));
        data->setText(QStringLiteral("kövér"));
        break;
    case Clipboard::Image: {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        data->setImageData(image);
        break;
    }
    case Clipboard::Files:
        data->setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")) });
        break;
    case Clipboard::Nothing:
        // Returns before setMimeData; the unused data object is freed by its unique_ptr.
        clipboard->clear();
        return;
    }
    // The clipboard takes ownership of the data, hence release().
    clipboard->setMimeData(data.release());
}

// Every entry of a menu as one line: object name, enabled, text with its shortcut, whether it
// has an icon; a separator as "-".
QStringList describe(const QMenu& menu)
{
    QStringList entries;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            entries << QStringLiteral("-");
            continue;
        }
        // The four-argument arg() fills all places in one pass, so a percent sign inside a menu
        // text could not be taken for a place marker. The tab between text and shortcut stays in
        // the line, as in "edit-undo 1 &Visszavonás\tCtrl+Z icon:0".
        entries << QStringLiteral("%1 %2 %3 icon:%4")
                       .arg(action->objectName(),
                           action->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"),
                           action->text(),
                           action->icon().isNull() ? QStringLiteral("0") : QStringLiteral("1"));
    }
    return entries;
}

// Finds disabled entries too, so callers check isEnabled() themselves; nullptr means that no entry
// has the name.
QAction* entry(const QMenu& menu, const QString& name)
{
    for (QAction* action : menu.actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// What an entry leaves behind, in the text area's terms: bytes, caret, anchor, history and the
// clipboard's text.
struct Outcome {
    // Encoded bytes with CR LF breaks; caret and anchor are offsets into them. An anchor greater
    // than the caret means a selection made backwards.
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;
    bool undo = false;
    bool redo = false;
    QString clipboard;

    // Compares all fields, so a field added here takes part at once, but toString has to be
    // extended by hand to show it in a failure.
    bool operator==(const Outcome&) const = default;
};

// QCOMPARE finds this overload through the argument's namespace and prints both sides with it when
// they differ. Latin-1 turns each byte into exactly one character, so an accented letter may print
// as another one while offsets can still be counted off.
char* toString(const Outcome& outcome)
{
    return QTest::toString(
        QStringLiteral("text \"%1\" caret %2 anchor %3 undo %4 redo %5 clip \"%6\"")
            .arg(QString::fromLatin1(outcome.text))
            .arg(outcome.caret)
            .arg(outcome.anchor)
            .arg(outcome.undo)
            .arg(outcome.redo)
            .arg(outcome.clipboard));
}

// toPlainText gives each break as a single '\n', so cursor positions index straight into that
// text. The clipboard is read at the time of the call, which therefore has to come before the next
// setClipboard.
Outcome outcomeOf(const StandardControl& control)
{
    const QString text = control.toPlainText();
    const QTextCursor cursor = control.textCursor();
    return { bytesOf(text), byteOffset(text, cursor.position()), byteOffset(text, cursor.anchor()),
        control.document()->isUndoAvailable(), control.document()->isRedoAvailable(),
        QGuiApplication::clipboard()->text() };
}

// The memo already reports bytes and byte offsets, so nothing is converted here; a conversion
// would hide a difference.
Outcome outcomeOf(const TMemo& memo)
{
    return { memo.ReadText(), memo.caretPosition(), memo.anchorPosition(), memo.isUndoAvailable(),
        memo.isRedoAvailable(), QGuiApplication::clipboard()->text() };
}

} // namespace

// The macro has to stand outside any namespace, so it follows the anonymous one. It lets the enums
// serve as test data columns.
Q_DECLARE_METATYPE(History)
Q_DECLARE_METATYPE(Clipboard)

// The text area's context menu against the standard control's, in the same state side by side in
// one window: the entries, their texts from Qt's Hungarian catalogue, shortcuts, icons and
// enabled states, and what each entry does when chosen.
class MemoContextMenuTest : public QObject {
    Q_OBJECT

private:
    // Owns both controls as child widgets; the two raw pointers below are valid only from init()
    // to cleanup().
    std::unique_ptr<QWidget> m_window;
    TMemo* m_memo = nullptr;
    StandardControl* m_control = nullptr;

    // Both controls hold text, typed "xy" at its end when the history asks for it (undone again
    // for the redo), then select from anchor to caret, in characters of the final text.
    void prepare(const QString& text, History history, int anchor, int caret)
    {
        // Setting the whole text also clears the standard control's undo history, so what can be
        // undone afterwards comes only from the typing below.
        m_control->setPlainText(text);
        m_memo->ReplaceText(bytesOf(text));
        QString final = text;
        if (history != History::None) {
            m_control->moveCursor(QTextCursor::End);
            // Relies on an offset of kCapacity ending up at the end of the text, to match
            // moveCursor(End); otherwise "xy" would land in different places.
            m_memo->setSelection(TMemo::kCapacity, TMemo::kCapacity);
            QTest::keyClicks(m_control, QStringLiteral("xy"));
            QTest::keyClicks(m_memo, QStringLiteral("xy"));
            final += QStringLiteral("xy");
        }
        // One undo has to take back both letters, since the text is expected to be the original
        // again.
        if (history == History::TypedAndUndone) {
            m_control->undo();
            m_memo->undo();
            final = text;
        }
        // Selecting comes last because typing and undoing move the caret. The first setPosition
        // places the anchor, the second moves only the caret, so a caret before the anchor gives a
        // backward selection.
        QTextCursor cursor = m_control->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        m_control->setTextCursor(cursor);
        // Offsets are counted in the final text, because the typed letters can lie before a
        // requested position.
        m_memo->setSelection(byteOffset(final, anchor), byteOffset(final, caret));
    }

    // Opens the menu of a control through a context menu event, as a right click does, and
    // chooses the named entry with Return; Escape when it is off.
    static void chooseFromPopup(QWidget& control, const QString& name)
    {
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, QPoint(10, 10), control.mapToGlobal(QPoint(10, 10)));
        // The call must return with the menu still open, so the control has to show it without
        // blocking.
        QApplication::sendEvent(&control, &event);
        // QPointer turns null when the menu is destroyed, which the last check of this method
        // waits for.
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(!menu.isNull());
        QAction* chosen = entry(*menu, name);
        // A missing entry is treated like a disabled one: the menu is closed with Escape and
        // nothing is triggered.
        const bool on = chosen != nullptr && chosen->isEnabled();
        if (on)
            menu->setActiveAction(chosen);
        QTest::keyClick(menu, on ? Qt::Key_Return : Qt::Key_Escape);
        // Deletion may be deferred to the event loop, so the check is repeated while events are
        // processed.
        QTRY_VERIFY(menu.isNull());
    }

private slots:
    // Runs before every data row, so no row sees the text, history or clipboard of another.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(820, 300);
        m_memo = new TMemo(m_window.get());
        m_memo->setGeometry(0, 0, 400, 300);
        m_control = new StandardControl(m_window.get());
        m_control->setGeometry(420, 0, 400, 300);
        m_window->show();
        // The simulated typing needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        setClipboard(Clipboard::Nothing);
    }

    void cleanup()
    {
        // Destroys the controls and also a QShortcut that a test gave the window as parent.
        m_window.reset();
        QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus, false);
    }

    // The other tests only compare two menus, and would still pass if both fell back to
    // untranslated texts; this one pins the wording itself. The undo entry is present although the
    // fresh memo has nothing to undo.
    void theMenuTextsComeFromQtsHungarianCatalogue()
    {
        const auto menu = platform::createMemoContextMenu(*m_memo);
        QAction* undo = entry(*menu, QStringLiteral("edit-undo"));
        QVERIFY(undo != nullptr);
        QCOMPARE(undo->text(), QStringLiteral("&Visszavonás\tCtrl+Z"));
    }

    void theMenuIsTheStandardControlsInEveryState_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<History>("history");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<Clipboard>("clipboard");
        const QString prose = QStringLiteral("Árvíztűrő\ntükörfúrógép");
        QTest::newRow("empty text") << QString() << History::None << 0 << 0 << Clipboard::Text;
        QTest::newRow("text without selection")
            << prose << History::None << 4 << 4 << Clipboard::Nothing;
        QTest::newRow("selection") << prose << History::None << 2 << 6 << Clipboard::Text;
        // The break is at index 9, so anchor 14 becomes byte 15 while caret 3 stays 3.
        QTest::newRow("selection backwards across the line break")
            << prose << History::None << 14 << 3 << Clipboard::Text;
        QTest::newRow("undo available") << prose << History::Typed << 0 << 0 << Clipboard::Text;
        QTest::newRow("redo available")
            << prose << History::TypedAndUndone << 1 << 2 << Clipboard::Text;
        // Separates the redo state from the content: there is no text to select, yet redo must be
        // enabled.
        QTest::newRow("redo available, the text empty again")
            << QString() << History::TypedAndUndone << 0 << 0 << Clipboard::Text;
        QTest::newRow("clipboard with an empty text")
            << prose << History::None << 0 << 0 << Clipboard::EmptyText;
        QTest::newRow("clipboard with formatted text")
            << prose << History::None << 0 << 0 << Clipboard::Html;
        QTest::newRow("clipboard with an image only")
            << prose << History::None << 0 << 0 << Clipboard::Image;
        QTest::newRow("clipboard with files")
            << prose << History::None << 0 << 0 << Clipboard::Files;
        QTest::newRow("clipboard empty") << prose << History::None << 0 << 0 << Clipboard::Nothing;
    }

    void theMenuIsTheStandardControlsInEveryState()
    {
        QFETCH(QString, text);
        QFETCH(History, history);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(Clipboard, clipboard);
        prepare(text, history, anchor, caret);
        setClipboard(clipboard);
        // The caller owns the menu. Its enabled states are fixed when it is created, so text,
        // selection and clipboard must be in place before this line.
        const std::unique_ptr<QMenu> standard(m_control->createStandardContextMenu());
        const auto ours = platform::createMemoContextMenu(*m_memo);
        QCOMPARE(describe(*ours), describe(*standard));
    }

    void theShortcutsShownFollowTheApplication_data()
    {
        QTest::addColumn<bool>("hiddenByAttribute");
        QTest::addColumn<bool>("windowShortcut");
        QTest::addColumn<bool>("shortcutEnabled");
        // shortcutEnabled has no effect here, as it is read only when windowShortcut is set.
        QTest::newRow("hidden by the application's attribute") << true << false << true;
        QTest::newRow("a shortcut of the window takes the undo key") << false << true << true;
        QTest::newRow("a disabled shortcut takes nothing") << false << true << false;
    }

    void theShortcutsShownFollowTheApplication()
    {
        QFETCH(bool, hiddenByAttribute);
        QFETCH(bool, windowShortcut);
        QFETCH(bool, shortcutEnabled);
        // The attribute applies to the whole application and must be set before the menus are
        // built; cleanup() turns it off again.
        QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus, hiddenByAttribute);
        if (windowShortcut) {
            auto* shortcut = new QShortcut(QKeySequence::Undo, m_window.get());
            shortcut->setEnabled(shortcutEnabled);
        }
        prepare(QStringLiteral("alma"), History::Typed, 1, 3);
        const std::unique_ptr<QMenu> standard(m_control->createStandardContextMenu());
        const auto ours = platform::createMemoContextMenu(*m_memo);
        QCOMPARE(describe(*ours), describe(*standard));
    }

    void eachEntryDoesWhatTheStandardControlsDoes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<History>("history");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<Clipboard>("clipboard");
        const QString prose = QStringLiteral("első sor\nmásodik sor\nharmadik");
        QTest::newRow("undo of typing")
            << "edit-undo" << prose << History::Typed << 3 << 3 << Clipboard::Text;
        QTest::newRow("redo of typing")
            << "edit-redo" << prose << History::TypedAndUndone << 3 << 3 << Clipboard::Text;
        // Characters 5 to 12 are "sor\nmás"; in the memo that is bytes 5 to 13.
        QTest::newRow("cut across a line break")
            << "edit-cut" << prose << History::None << 5 << 12 << Clipboard::Nothing;
        QTest::newRow("copy of a backward selection")
            << "edit-copy" << prose << History::None << 20 << 9 << Clipboard::Text;
        QTest::newRow("paste over a selection")
            << "edit-paste" << prose << History::None << 0 << 4 << Clipboard::Text;
        QTest::newRow("paste at the caret")
            << "edit-paste" << prose << History::None << 9 << 9 << Clipboard::Html;
        QTest::newRow("paste of an empty text removes the selection")
            << "edit-paste" << prose << History::None << 2 << 7 << Clipboard::EmptyText;
        // Both breaks lie before position 27, so the anchor is byte 29; the caret at 4 has none
        // before it.
        QTest::newRow("delete of a selection across both line breaks")
            << "edit-delete" << prose << History::None << 27 << 4 << Clipboard::Text;
        // The history is Typed so that the undo after the entry has something to take back:
        // selecting is no undo step, and "xy" should go.
        QTest::newRow("select all")
            << "select-all" << prose << History::Typed << 7 << 7 << Clipboard::Text;
        QTest::newRow("select all with a selection")
            << "select-all" << prose << History::None << 12 << 3 << Clipboard::Text;
    }

    void eachEntryDoesWhatTheStandardControlsDoes()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(History, history);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(Clipboard, clipboard);
        prepare(text, history, anchor, caret);

        // One clipboard serves both, so each starts from the same one.
        setClipboard(clipboard);
        const std::unique_ptr<QMenu> standard(m_control->createStandardContextMenu());
        QAction* standardEntry = entry(*standard, name);
        // Triggering a disabled action does nothing, so without this check two untouched controls
        // could compare as equal.
        QVERIFY(standardEntry != nullptr && standardEntry->isEnabled());
        standardEntry->trigger();
        const Outcome expected = outcomeOf(*m_control);
        // Undoing once more shows whether the entry left a single undo step, such as a paste that
        // removes a selection and inserts text together.
        m_control->undo();
        const Outcome expectedAfterUndo = outcomeOf(*m_control);

        // Cut and copy in the standard control have changed the clipboard by now, so it is filled
        // again before the memo's menu is created.
        setClipboard(clipboard);
        const auto ours = platform::createMemoContextMenu(*m_memo);
        QAction* ourEntry = entry(*ours, name);
        QVERIFY(ourEntry != nullptr && ourEntry->isEnabled());
        ourEntry->trigger();
        QCOMPARE(outcomeOf(*m_memo), expected);
        m_memo->undo();
        QCOMPARE(outcomeOf(*m_memo), expectedAfterUndo);
    }

    void aRightClickOpensTheMenuAndReturnChoosesAnEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::newRow("delete") << "edit-delete" << 1 << 5;
        QTest::newRow("select all") << "select-all" << 3 << 3;
        // Without a selection cut is off, so the helper takes its Escape path and both controls
        // must stay as they were.
        QTest::newRow("a disabled entry closes the menu") << "edit-cut" << 3 << 3;
    }

    void aRightClickOpensTheMenuAndReturnChoosesAnEntry()
    {
        QFETCH(QString, name);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        prepare(QStringLiteral("szép\nnap"), History::None, anchor, caret);
        // Goes to the viewport, the child widget a real click would hit, so the way from there to
        // the control is covered too. The entries chosen here leave the clipboard alone, so both
        // outcomes can be read at the end.
        chooseFromPopup(*m_control->viewport(), name);
        chooseFromPopup(*m_memo->viewport(), name);
        QCOMPARE(outcomeOf(*m_memo), outcomeOf(*m_control));
    }
};

IRKA_TEST_MAIN(MemoContextMenuTest)

#include "MemoContextMenuTest.moc"
