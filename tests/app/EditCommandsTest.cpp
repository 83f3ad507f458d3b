/*
 * Drives the clipboard and font commands of the main window through their menu items and checks
 * what reaches the text area, the clipboard and the font kept by the font dialog. Each test starts
 * with a fresh window and a known clipboard text, and the clipboard tests first load bytes, select
 * a run and take the focus away. The font tests queue a callback with whenShown before they
 * trigger the command, since the checks after the trigger rely on the dialog having been answered.
 * The text area is compared as single-byte code page text, the clipboard as Unicode.
 */
#include "FontDialogDriver.h"
#include "MainWindow.h"
#include "TestMain.h"
#include "app/Unit1.h"
#include "core/CodePage.h"

#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace std::string_literals;
using namespace fontdialogdriver;
using platform::TFont;

namespace {

// Turns a point size into a TFont height, which is negative when it gives the pixel size of the
// characters: at 96 pixels per inch 18 points are 24 pixels, so the result is -24.
int heightOf(int points)
{
    return -platform::pixelsFromPoints(points, platform::screenPixelsPerInch());
}

} // namespace

// The commands of the "Szerkesztés" and "Nézet" menus, run from their menu items on a fresh window.
class EditCommandsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> m_form;

    platform::TMemo& memo() const { return *m_form->Memo1; }
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

    // Fills the text area and selects a run of its bytes, then takes the focus away from it.
    void prepare(const std::string& bytes, std::size_t start, std::size_t length)
    {
        // The text goes in first, because the selection is given as byte offsets into the new
        // text.
        memo().ReplaceText(bytes);
        memo().setSelection(start, start + length);
        // The commands must act on the text area and its selection even when it does not have the
        // focus.
        memo().clearFocus();
        QVERIFY(!memo().hasFocus());
    }

private slots:
    void init()
    {
        m_form = showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // A known text, so that a test can tell an untouched clipboard from one that was
        // overwritten.
        clipboard()->setText(QStringLiteral("előző"));
    }

    void cleanup()
    {
        // The global pointer is cleared before the window goes, so that it does not point at a
        // destroyed form between two tests.
        Form1 = nullptr;
        m_form.reset();
    }

    void cutMovesTheSelectionToTheClipboard()
    {
        // "alma " takes bytes 0 to 4, so start 5 and length 5 select exactly the second word; the
        // space before it must stay.
        prepare("alma k\xF6rte"s, 5, 5);
        m_form->Kivgs1->trigger();
        QCOMPARE(memo().ReadText(), "alma "s);
        QCOMPARE(clipboard()->text(), QStringLiteral("körte"));
    }

    void copyLeavesTheTextAndFillsTheClipboard()
    {
        // Eleven bytes are the whole text: four letters, CR LF and five letters.
        prepare("alma\r\nk\xF6rte"s, 0, 11);
        m_form->Msols1->trigger();
        QCOMPARE(memo().ReadText(), "alma\r\nk\xF6rte"s);
        QCOMPARE(memo().selectedText(), "alma\r\nk\xF6rte"s);
        // The line break leaves as a single LF and byte 0xF6 as the letter ö, although the text
        // area itself keeps CR LF and the byte.
        QCOMPARE(clipboard()->text(), QStringLiteral("alma\nkörte"));
        // Plain text is the one format offered, so no formatting travels to other programs.
        QCOMPARE(clipboard()->mimeData()->formats(), QStringList { QStringLiteral("text/plain") });
    }

    void pasteReplacesTheSelectionThroughTheCodePage()
    {
        // Only "alma" is selected, so the space and the word after it must follow the pasted text
        // unchanged.
        prepare("alma k\xF6rte"s, 0, 4);
        clipboard()->setText(QStringLiteral("szőlő 日\n"));
        m_form->Beilleszts1->trigger();
        // Each ő becomes byte 0xF5, the character the code page lacks becomes a question mark, and
        // the single LF becomes CR LF.
        QCOMPARE(memo().ReadText(), "sz\xF5l\xF5 ?\r\n k\xF6rte"s);
    }

    // The octal escape ends after three digits, whereas \xA0b would take the letter b as one more
    // hex digit.
    void noBreakSpaceSurvivesCopyAndPaste()
    {
        // Octal 240 is byte 0xA0, which Qt's own copy would turn into a plain space.
        prepare("a\240b"s, 0, 3);
        m_form->Msols1->trigger();
        // An empty selection at the end makes the paste append, so the three bytes become six
        // instead of replacing themselves.
        memo().setSelection(memo().TextLength(), memo().TextLength());
        m_form->Beilleszts1->trigger();
        QCOMPARE(memo().ReadText(), "a\240ba\240b"s);
    }

    void withNothingSelectedTheClipboardStays_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("Kivágás") << true;
        QTest::newRow("Másolás") << false;
    }

    void withNothingSelectedTheClipboardStays()
    {
        QFETCH(bool, cut);
        // Length 0 puts only a caret after the second letter.
        prepare("alma"s, 2, 0);
        (cut ? m_form->Kivgs1 : m_form->Msols1)->trigger();
        QCOMPARE(memo().ReadText(), "alma"s);
        QCOMPARE(clipboard()->text(), QStringLiteral("előző"));
    }

    void pasteOfAnImageChangesNothing()
    {
        // The whole text is selected, so a paste that wrongly inserted an empty string would show
        // up as deleted text.
        prepare("alma"s, 0, 4);
        // The clipboard takes ownership in setMimeData, so the test must not delete the object.
        auto* data = new QMimeData;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        data->setImageData(image);
        clipboard()->setMimeData(data);
        m_form->Beilleszts1->trigger();
        QCOMPARE(memo().ReadText(), "alma"s);
    }

    void fontDialogStartsFromTheDesignedFont()
    {
        const TFont designed { QStringLiteral("MS Sans Serif"), -11,
            platform::TFontPitch::fpDefault, {}, platform::clWindowText };
        // Unscaled at any density, while the text area shows the window's scaled font.
        QCOMPARE(m_form->FontDialog1->Font, designed);
        QCOMPARE(memo().font().pixelSize(), -m_form->Font().Height);
        whenShown([this, &designed](FontDialogWindow& dialog) {
            QCOMPARE(dialog.parentWidget(), m_form.get());
            // QFontInfo resolves both sides to the family really used, since the designed family
            // may be replaced by an installed one.
            QCOMPARE(
                dialog.chooser()->currentFont().family(), QFontInfo(designed.ToQFont()).family());
            // The dialog counts in whole points: at 96 pixels per inch 11 pixels are 8.25 points,
            // shown as 8.
            QCOMPARE(dialog.chooser()->currentFont().pointSize(),
                qRound(platform::pointsFromPixels(11, platform::screenPixelsPerInch())));
            QCOMPARE(dialog.colorBox()->currentData().toInt(), platform::clWindowText);
            cancel(dialog);
        });
        m_form->Karakter1->trigger();
    }

    void cancelledFontChangesNothing()
    {
        // The text area's font and colour and the dialog's stored font are noted apart, because a
        // cancelled choice could leak into one without the others.
        const QFont before = memo().font();
        const QColor textColor = memo().palette().color(QPalette::Text);
        const TFont dialogFont = m_form->FontDialog1->Font;
        whenShown([](FontDialogWindow& dialog) {
            choose(dialog, QStringLiteral("DejaVu Serif"), QStringLiteral("Bold"), 24);
            chooseColor(dialog, QStringLiteral("Piros"));
            cancel(dialog);
        });
        m_form->Karakter1->trigger();
        QCOMPARE(memo().font(), before);
        QCOMPARE(memo().palette().color(QPalette::Text), textColor);
        QCOMPARE(m_form->FontDialog1->Font, dialogFont);
    }

    void confirmedFontShowsTheWholeText_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("style");
        // TFont stores just a bold flag, so the weight picked in the dialog and the weight drawn
        // later can differ: 500 and 600 are both drawn as 700.
        QTest::addColumn<int>("chosenWeight");
        QTest::addColumn<int>("drawnWeight");
        QTest::addColumn<QString>("reopenedStyle");
        // Palatino's and Century Gothic's URW clones have a Medium and a Demi regular face.
        QTest::newRow("normal 400") << QStringLiteral("DejaVu Sans") << QStringLiteral("Book")
                                    << 400 << 400 << QStringLiteral("Book");
        QTest::newRow("medium 500") << QStringLiteral("P052") << QStringLiteral("Roman") << 500
                                    << 700 << QStringLiteral("Bold");
        QTest::newRow("semibold 600") << QStringLiteral("URW Gothic") << QStringLiteral("Demi")
                                      << 600 << 700 << QStringLiteral("Demi");
        QTest::newRow("bold 700") << QStringLiteral("DejaVu Serif") << QStringLiteral("Bold") << 700
                                  << 700 << QStringLiteral("Bold");
    }

    void confirmedFontShowsTheWholeText()
    {
        QFETCH(QString, family);
        QFETCH(QString, style);
        QFETCH(int, chosenWeight);
        QFETCH(int, drawnWeight);
        QFETCH(QString, reopenedStyle);
        // An empty family means that no installed one has this style at this weight, and the row
        // is skipped instead of failed.
        family = familyWith(family, style, chosenWeight);
        if (family.isEmpty())
            QSKIP("the face is not installed (fonts-urw-base35)");
        memo().ReplaceText("els\xF5 sor\r\nm\xE1sodik sor"s);
        whenShown([&](FontDialogWindow& dialog) {
            choose(dialog, family, style, 18);
            QCOMPARE(dialog.chooser()->currentFont().weight(), chosenWeight);
            chooseColor(dialog, QStringLiteral("Bordó"));
            confirm(dialog);
        });
        m_form->Karakter1->trigger();

        const TFont& confirmed = m_form->FontDialog1->Font;
        QCOMPARE(confirmed.Style.fsBold, drawnWeight == 700);
        QCOMPARE(memo().Font(), confirmed);
        // The whole text: the area's font is its document's, with no formatting of parts.
        const QFont drawn = memo().font();
        QCOMPARE(QFontInfo(drawn).family(), family);
        QCOMPARE(drawn.weight(), drawnWeight);
        QCOMPARE(drawn.pixelSize(), -heightOf(18));
        // Every character of both lines is as wide, and its row as high, as that font has them.
        const QFontMetricsF metrics(drawn);
        const std::string text = memo().ReadText();
        // A row holds the font's leading below its height, when the font has one.
        const qreal row = metrics.height() + std::max<qreal>(metrics.leading(), 0);
        // Offsets 0 to 2 are the first letters of line one. Line one has eight bytes and CR LF
        // takes 8 and 9, so 10 to 12 are the first letters of line two.
        for (const std::size_t at : { 0U, 1U, 2U, 10U, 11U, 12U }) {
            const QRect place = memo().characterRect(at);
            const qreal advance = metrics.horizontalAdvance(
                QString(QChar(core::decodeByte(static_cast<unsigned char>(text[at])))));
            // The place is a rectangle in whole pixels while the advance may be fractional, hence
            // the tolerance of 1.5.
            QVERIFY2(std::abs(place.width() - advance) < 1.5, text.substr(at, 1).c_str());
            QVERIFY(std::abs(place.height() - row) < 1.5);
        }
        // Both colour groups are checked, so the text keeps its colour when the window is not the
        // active one.
        QCOMPARE(memo().palette().color(QPalette::Active, QPalette::Text), QColor(0x80, 0, 0));
        QCOMPARE(memo().palette().color(QPalette::Inactive, QPalette::Text), QColor(0x80, 0, 0));
        QCOMPARE(memo().ReadText(), "els\xF5 sor\r\nm\xE1sodik sor"s);

        // The next run opens on the stored font: a weight above 400 comes back as bold.
        whenShown([&](FontDialogWindow& dialog) {
            const QFont current = dialog.chooser()->currentFont();
            QCOMPARE(QFontInfo(current).family(), family);
            QCOMPARE(current.styleName(), reopenedStyle);
            QCOMPARE(current.pointSize(), 18);
            QCOMPARE(dialog.colorBox()->currentText(), QStringLiteral("Bordó"));
            cancel(dialog);
        });
        m_form->Karakter1->trigger();
    }

    void theTextAreaKeepsItsOwnFontOnceChosen()
    {
        whenShown([](FontDialogWindow& dialog) {
            choose(dialog, QStringLiteral("DejaVu Serif"), QStringLiteral("Italic"), 15);
            confirm(dialog);
        });
        m_form->Karakter1->trigger();
        const QFont chosen = memo().font();
        QVERIFY(chosen.italic());
        // A font set on the form would reach a text area that still follows its parent; after the
        // user's choice it must no longer do so.
        TFont other;
        other.Name = QStringLiteral("DejaVu Sans Mono");
        other.Height = -20;
        m_form->SetFont(other);
        QCOMPARE(memo().font(), chosen);
        // The colour stays the window text colour, as the dialog handed it back.
        QCOMPARE(memo().Font().Color, platform::clWindowText);
        QCOMPARE(
            memo().palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
    }
};

IRKA_TEST_MAIN(EditCommandsTest)

#include "EditCommandsTest.moc"
