#include "TestMain.h"
#include "core/CodePage.h"
#include "core/Editor.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using core::Editor;
using core::Motion;

// The standard control itself is the oracle here: a QPlainTextEdit holding the text as the text
// area held it before it was drawn by us (decoded through the code page, one block per line),
// driven by the same keys and QTextCursor moves as its own key and mouse handlers use. Every
// answer of core::Editor must be the control's, with byte positions mapped to the control's
// character positions (a CR LF is one character, the block break).
namespace {

// Random texts of the shapes that decide word stops: Hungarian prose and its punctuation, runs
// of separators, white space of every kind (space, tab, vertical tab, form feed, no-break space),
// NUL bytes, the code page's other bytes (unassigned ones, the ellipsis 0x85, the soft hyphen),
// empty lines and line breaks at either end.
std::string randomText(std::mt19937& random)
{
    static const std::vector<std::string> pieces
        = { "\xE1rv\xEDzt\xFBr\xF5", "t\xFCk\xF6r", "f\xFAr\xF3g\xE9p", "\xD5sz", "\xC9J", "Wagner",
              "a", "12", "x_y", "back\\slash", std::string("\0", 1), std::string("n\0l", 3), " ",
              " ", "  ", "\t", "\x0B", "\x0C", "\xA0", " \xA0 ", ".", ",", "...", "?!", "-", "(",
              ")", "\"", "'", "@#$%", "&^*+=/", "<>[]{}", "`~|", ":;", "\x85", "\xAD",
              "\x81\x83\x88\x90\x98", "\x96\x97", "\xA7\xB0", "\r\n", "\r\n", "\r\n\r\n" };
    std::string text;
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 40)(random);
    for (std::size_t i = 0; i < count; ++i) {
        if (random() % 8 == 0) {
            // Any byte of the code page but the halves of a line break.
            auto byte = static_cast<char>(random() % 256);
            if (byte == '\r' || byte == '\n')
                byte = ' ';
            text += byte;
        } else {
            text += pieces[random() % pieces.size()];
        }
    }
    return text;
}

// Every byte of the code page doubled between two letters, sixteen such groups a line, so that
// each byte's class shows in every move and click; then a text from the random ones.
std::string oracleText(unsigned seed, std::mt19937& random)
{
    if (seed != 0)
        return randomText(random);
    std::string text;
    for (int b = 0; b < 256; ++b) {
        if (b == '\r' || b == '\n')
            continue;
        text += 'a';
        text += std::string(2, static_cast<char>(b));
        text += "a ";
        if (b % 16 == 15)
            text += "\r\n";
    }
    return text;
}

QString decoded(const std::string& bytes)
{
    std::u16string chars(core::decodedLength(bytes), u'\0');
    chars.resize(core::decodeText(bytes, chars.data()));
    return QString::fromUtf16(chars.data(), static_cast<qsizetype>(chars.size()));
}

std::string encoded(const QString& raw)
{
    return core::encodeText(std::u16string_view(
        reinterpret_cast<const char16_t*>(raw.utf16()), static_cast<std::size_t>(raw.size())));
}

// The text area before ours: the control and the editor over a copy of the same bytes.
class Pair {
public:
    Pair(QPlainTextEdit& control, const std::string& bytes)
        : m_control(control)
        , m_editor(m_store)
    {
        m_store.assign(bytes);
        m_editor.textReset();
        // As the text area put a text in: decoded, through one cursor, with nothing to undo.
        QTextDocument* doc = m_control.document();
        doc->setUndoRedoEnabled(false);
        doc->clear();
        QTextCursor(doc).insertText(decoded(bytes));
        doc->setUndoRedoEnabled(true);
        m_control.setTextCursor(QTextCursor(doc));
    }

    Editor& editor() { return m_editor; }
    QTextDocument& doc() { return *m_control.document(); }
    QPlainTextEdit& control() { return m_control; }

    // The byte position of a character position of the control, and back.
    std::size_t bytePos(int charPos) const
    {
        return static_cast<std::size_t>(
            charPos + m_control.document()->findBlock(charPos).blockNumber());
    }
    int charPos(std::size_t bytePos) const
    {
        return static_cast<int>(bytePos - m_store.lineOf(bytePos));
    }
    // A random position of the text that is not inside a CR LF.
    std::size_t randomPos(std::mt19937& random) const
    {
        std::size_t pos = random() % (m_store.size() + 1);
        if (pos > 0 && pos < m_store.size() && m_store.at(pos - 1) == '\r')
            --pos;
        return pos;
    }

    // Selects in both, anchor and caret in bytes.
    void select(std::size_t anchor, std::size_t caret)
    {
        m_editor.select(anchor, caret);
        QTextCursor cursor(m_control.document());
        cursor.setPosition(charPos(anchor));
        cursor.setPosition(charPos(caret), QTextCursor::KeepAnchor);
        m_control.setTextCursor(cursor);
    }

    std::string controlText() const { return encoded(m_control.document()->toRawText()); }
    std::size_t controlCaret() const { return bytePos(m_control.textCursor().position()); }
    std::size_t controlAnchor() const { return bytePos(m_control.textCursor().anchor()); }

    // Where text, caret or anchor differ; empty where they agree.
    QByteArray mismatch() const
    {
        if (controlText() != m_store.text())
            return "the text differs";
        if (controlCaret() != m_editor.caret() || controlAnchor() != m_editor.anchor()) {
            return "control caret " + QByteArray::number(qulonglong(controlCaret())) + " anchor "
                + QByteArray::number(qulonglong(controlAnchor())) + ", editor caret "
                + QByteArray::number(qulonglong(m_editor.caret())) + " anchor "
                + QByteArray::number(qulonglong(m_editor.anchor()));
        }
        return {};
    }

private:
    QPlainTextEdit& m_control;
    core::TextStore m_store { 16 };
    Editor m_editor;
};

QByteArray describe(const std::string& text, unsigned seed, std::size_t anchor, std::size_t caret)
{
    return "seed " + QByteArray::number(seed) + " text \""
        + QByteArray::fromStdString(text).toHex(' ') + "\" anchor "
        + QByteArray::number(qulonglong(anchor)) + " caret "
        + QByteArray::number(qulonglong(caret));
}

struct MoveKey {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    Motion motion;
};

// The keys of the moves the editor makes on the text alone, without and with Shift.
const std::vector<MoveKey> kMoveKeys = {
    { Qt::Key_Left, Qt::NoModifier, Motion::PreviousChar },
    { Qt::Key_Right, Qt::NoModifier, Motion::NextChar },
    { Qt::Key_Left, Qt::ControlModifier, Motion::PreviousWord },
    { Qt::Key_Right, Qt::ControlModifier, Motion::NextWord },
    { Qt::Key_Home, Qt::ControlModifier, Motion::Start },
    { Qt::Key_End, Qt::ControlModifier, Motion::End },
};

constexpr unsigned kTexts = 60;

// The control as the text area had it: a paste puts the clipboard's text in through the cursor,
// as one insertion, rather than as a document fragment.
class PlainControl : public QPlainTextEdit {
protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        if (source != nullptr && source->hasText())
            textCursor().insertText(source->text());
    }
};

// One key for the control, sent with its text as a keyboard delivers it.
void sendKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(widget, &release);
}

} // namespace

class EditorOracleTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_control = std::make_unique<PlainControl>();
        m_control->resize(400, 300);
        m_control->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_control.get()));
        m_control->setFocus();
    }
    void cleanup() { m_control.reset(); }

    void movesMatchTheControlsKeys()
    {
        for (unsigned seed = 0; seed <= kTexts; ++seed) {
            std::mt19937 random(seed);
            const std::string text = oracleText(seed, random);
            Pair pair(*m_control, text);
            for (int sample = 0; sample < (seed == 0 ? 100 : 6); ++sample) {
                const std::size_t caret = pair.randomPos(random);
                const std::size_t anchor = random() % 2 == 0 ? caret : pair.randomPos(random);
                for (const MoveKey& key : kMoveKeys) {
                    for (const bool shift : { false, true }) {
                        const Qt::KeyboardModifiers mods
                            = key.mods | (shift ? Qt::ShiftModifier : Qt::NoModifier);
                        pair.select(anchor, caret);
                        QTest::keyClick(m_control.get(), key.key, mods);
                        pair.editor().move(key.motion, shift);
                        if (const QByteArray problem = pair.mismatch(); !problem.isEmpty()) {
                            QFAIL((describe(text, seed, anchor, caret) + " key "
                                + QKeySequence(QKeyCombination(mods, key.key)).toString().toLatin1()
                                + ": " + problem)
                                      .constData());
                        }
                    }
                }
            }
        }
    }

    void lineMovesMatchTheControlsBlockMoves()
    {
        // The line's own start and end (the view maps Home and End to rows; these are the
        // moves by lines between breaks), from every position.
        for (unsigned seed = 0; seed <= kTexts; ++seed) {
            std::mt19937 random(seed);
            const std::string text = oracleText(seed, random);
            Pair pair(*m_control, text);
            for (int c = 0; c < pair.doc().characterCount(); ++c) {
                const std::size_t from = pair.bytePos(c);
                QTextCursor cursor(&pair.doc());
                for (const auto& [op, motion] :
                    { std::pair { QTextCursor::StartOfBlock, Motion::StartOfLine },
                        std::pair { QTextCursor::EndOfBlock, Motion::EndOfLine } }) {
                    cursor.setPosition(c);
                    cursor.movePosition(op);
                    QCOMPARE(
                        pair.editor().motionFrom(from, motion), pair.bytePos(cursor.position()));
                }
            }
        }
    }

    void wordsAndLinesMatchTheControlsClicks()
    {
        for (unsigned seed = 0; seed <= kTexts; ++seed) {
            std::mt19937 random(seed);
            const std::string text = oracleText(seed, random);
            Pair pair(*m_control, text);
            for (int c = 0; c < pair.doc().characterCount(); ++c) {
                const std::size_t pos = pair.bytePos(c);
                const auto where = [&] { return describe(text, seed, pos, pos); };
                // A double click selects the word under the cursor where the row has text.
                QTextCursor cursor(&pair.doc());
                cursor.setPosition(c);
                if (cursor.block().length() > 1)
                    cursor.select(QTextCursor::WordUnderCursor);
                const core::TextRange word = pair.editor().wordAt(pos);
                QVERIFY2(pair.bytePos(cursor.anchor()) == word.pos
                        && pair.bytePos(cursor.position()) == word.pos + word.len,
                    where() + " double click");

                // A drag by words takes the start-of-word and end-of-word moves from where the
                // pointer is, and nothing where either does not move; but on a line's first
                // letter, where the start-of-word move does not move, ours deliberately reaches
                // the line's first word (see Editor::dragWordAt).
                cursor.setPosition(c);
                std::optional<core::TextRange> reached;
                if (cursor.atBlockStart() && word.len > 0) {
                    reached = word;
                } else if (cursor.movePosition(QTextCursor::StartOfWord)) {
                    const int start = cursor.position();
                    if (cursor.movePosition(QTextCursor::EndOfWord)) {
                        reached = core::TextRange { pair.bytePos(start),
                            pair.bytePos(cursor.position()) - pair.bytePos(start) };
                    }
                }
                const std::optional<core::TextRange> drag = pair.editor().dragWordAt(pos);
                QVERIFY2(drag.has_value() == reached.has_value(), where() + " drag by words");
                if (drag)
                    QVERIFY2(drag->pos == reached->pos && drag->len == reached->len,
                        where() + " drag by words");

                // A triple click selects the block and the break after it.
                cursor.setPosition(c);
                cursor.movePosition(QTextCursor::StartOfBlock);
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                const core::TextRange line = pair.editor().lineAt(pos);
                QVERIFY2(pair.bytePos(cursor.anchor()) == line.pos
                        && pair.bytePos(cursor.position()) == line.pos + line.len,
                    where() + " triple click");
            }
        }
    }

    void deletionsAndTheirUndoMatchTheControl()
    {
        struct DeleteKey {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            void (Editor::*edit)();
        };
        const std::vector<DeleteKey> keys = {
            { Qt::Key_Backspace, Qt::NoModifier, &Editor::deleteBack },
            { Qt::Key_Delete, Qt::NoModifier, &Editor::deleteForward },
            { Qt::Key_Backspace, Qt::ControlModifier, &Editor::deleteWordBack },
            { Qt::Key_Delete, Qt::ControlModifier, &Editor::deleteWordForward },
            { Qt::Key_K, Qt::ControlModifier, &Editor::deleteToEndOfLine },
        };
        const bool hasCtrlK = QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine)
                                  .contains(QKeySequence(Qt::ControlModifier | Qt::Key_K));
        for (unsigned seed = 0; seed <= kTexts; ++seed) {
            std::mt19937 random(seed);
            const std::string text = oracleText(seed, random);
            Pair pair(*m_control, text);
            for (int sample = 0; sample < (seed == 0 ? 50 : 5); ++sample) {
                const std::size_t caret = pair.randomPos(random);
                const std::size_t anchor = random() % 3 == 0 ? pair.randomPos(random) : caret;
                for (const DeleteKey& key : keys) {
                    pair.select(anchor, caret);
                    const auto where = [&] {
                        return describe(text, seed, anchor, caret) + " key "
                            + QKeySequence(QKeyCombination(key.mods, key.key))
                                  .toString()
                                  .toLatin1();
                    };
                    if (key.key == Qt::Key_K && !hasCtrlK) {
                        // This key scheme lacks Ctrl+K: what the control's handler does for it
                        // on X11, through the cursor it uses.
                        QTextCursor cursor = m_control->textCursor();
                        const QTextBlock block = cursor.block();
                        if (cursor.position() == block.position() + block.length() - 2)
                            cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
                        else
                            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                        cursor.removeSelectedText();
                        m_control->setTextCursor(cursor);
                    } else {
                        QTest::keyClick(m_control.get(), key.key, key.mods);
                    }
                    (pair.editor().*key.edit)();
                    if (const QByteArray problem = pair.mismatch(); !problem.isEmpty())
                        QFAIL((where() + ": " + problem).constData());
                    QCOMPARE(pair.editor().canUndo(), pair.doc().isUndoAvailable());
                    if (!pair.editor().canUndo())
                        continue;
                    QTest::keySequence(m_control.get(), QKeySequence::Undo);
                    QVERIFY(pair.editor().undo());
                    if (const QByteArray problem = pair.mismatch(); !problem.isEmpty())
                        QFAIL((where() + " then undo: " + problem).constData());
                    QCOMPARE(pair.editor().canUndo(), pair.doc().isUndoAvailable());
                }
            }
        }
    }

    void randomSessionsMatchTheControl()
    {
        // Typing, pasting, cutting, deleting, moving, dropping text from elsewhere and undoing at
        // random in both: after every step the text, the caret, the anchor and what undo and redo
        // can do must agree, so the kinds and selections the editor records group its undo steps
        // as the control's. (A drop that moves text needs a real drag, which the offscreen
        // platform ends at once; the core tests and the undo grouping test cover it.)
        const bool hasCtrlK = QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine)
                                  .contains(QKeySequence(Qt::ControlModifier | Qt::Key_K));
        const std::vector<QString> typed = { "a", "b", " ", QString(QChar(0x151)), ",", "." };
        const std::vector<QString> pasted
            = { "x", "yz", "p\nq", "\n", "r\n", QString(QChar(0x171)) + " \u00E1" };
        for (unsigned seed = 1; seed <= 8; ++seed) {
            std::mt19937 random(seed);
            const std::string start = randomText(random);
            Pair pair(*m_control, start);
            Editor& editor = pair.editor();
            // Keys come in bursts of the same key, so that runs of typing and of deletions that
            // join into one undo step are common, and undo follows them often.
            std::size_t choice = 0;
            std::size_t burst = 0;
            for (int step = 0; step < 500; ++step) {
                QByteArray where;
                if (burst == 0) {
                    choice = random() % 21;
                    burst = choice < 13 ? 1 + random() % 4 : 1;
                }
                --burst;
                if (choice < 6) {
                    const QString& chars = typed[random() % typed.size()];
                    where += "type";
                    sendKey(m_control.get(), Qt::Key_unknown, Qt::NoModifier, chars);
                    editor.insert(encoded(chars), core::EditKind::Typing);
                } else if (choice == 6) {
                    where += "enter";
                    sendKey(m_control.get(), Qt::Key_Return, Qt::NoModifier, "\r");
                    editor.insertLineBreak();
                } else if (choice == 7) {
                    const QString& chars = pasted[random() % pasted.size()];
                    where += "paste";
                    QGuiApplication::clipboard()->setText(chars);
                    QTest::keySequence(m_control.get(), QKeySequence::Paste);
                    editor.insert(encoded(chars), core::EditKind::Paste);
                } else if (choice == 8) {
                    where += "cut";
                    QTest::keySequence(m_control.get(), QKeySequence::Cut);
                    editor.removeSelection(core::EditKind::Cut);
                } else if (choice < 13) {
                    const std::vector<std::pair<Qt::KeyboardModifiers, void (Editor::*)()>> keys
                        = { { Qt::NoModifier, &Editor::deleteBack },
                              { Qt::NoModifier, &Editor::deleteForward },
                              { Qt::ControlModifier, &Editor::deleteWordBack },
                              { Qt::ControlModifier, &Editor::deleteWordForward } };
                    const std::size_t k = choice - 9;
                    where += "delete " + QByteArray::number(qulonglong(k));
                    sendKey(m_control.get(), k % 2 == 0 ? Qt::Key_Backspace : Qt::Key_Delete,
                        keys[k].first);
                    (editor.*keys[k].second)();
                } else if (choice == 13 && hasCtrlK) {
                    where += "ctrl k";
                    sendKey(m_control.get(), Qt::Key_K, Qt::ControlModifier, "\x0b");
                    editor.deleteToEndOfLine();
                } else if (choice < 16) {
                    const MoveKey& key = kMoveKeys[random() % kMoveKeys.size()];
                    const bool shift = random() % 2 == 0;
                    where += "move";
                    sendKey(m_control.get(), key.key,
                        key.mods | (shift ? Qt::ShiftModifier : Qt::NoModifier));
                    editor.move(key.motion, shift);
                } else if (choice == 16) {
                    const std::size_t anchor = pair.randomPos(random);
                    const std::size_t caret = pair.randomPos(random);
                    where += "select";
                    pair.select(anchor, caret);
                } else if (choice == 20) {
                    // Text from elsewhere dropped where the pointer puts the caret: one undo
                    // step, whose undo leaves the caret at the drop place.
                    QTextCursor at(&pair.doc());
                    at.setPosition(pair.charPos(pair.randomPos(random)));
                    const QPoint point = m_control->cursorRect(at).center();
                    const std::size_t pos
                        = pair.bytePos(m_control->cursorForPosition(point).position());
                    const QString& chars = pasted[random() % pasted.size()];
                    where += "drop";
                    QMimeData mime;
                    mime.setText(chars);
                    QDragEnterEvent enter(
                        point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(m_control->viewport(), &enter);
                    QDragMoveEvent move(
                        point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(m_control->viewport(), &move);
                    QDropEvent drop(
                        QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(m_control->viewport(), &drop);
                    editor.drop(pos, encoded(chars), false);
                } else {
                    const bool isUndo = choice < 19;
                    where += isUndo ? "undo" : "redo";
                    QTest::keySequence(
                        m_control.get(), isUndo ? QKeySequence::Undo : QKeySequence::Redo);
                    if (isUndo)
                        editor.undo();
                    else
                        editor.redo();
                }
                QByteArray problem = pair.mismatch();
                if (problem.isEmpty()
                    && (editor.canUndo() != pair.doc().isUndoAvailable()
                        || editor.canRedo() != pair.doc().isRedoAvailable()))
                    problem = "undo and redo availability";
                if (!problem.isEmpty()) {
                    QFAIL(("seed " + QByteArray::number(seed) + " step " + QByteArray::number(step)
                        + " start \"" + QByteArray::fromStdString(start).toHex(' ') + "\" " + where
                        + ": " + problem)
                              .constData());
                }
            }
        }
    }

private:
    std::unique_ptr<QPlainTextEdit> m_control;
};

IRKA_TEST_MAIN(EditorOracleTest)
#include "EditorOracleTest.moc"
