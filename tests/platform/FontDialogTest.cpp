/*
 * Drives the font dialog as a user would and checks what comes back in the component's font, then
 * checks the conversion functions behind it by direct calls. A window test stores a font in the
 * component, hands a callback to whenShown and then calls Execute, whose result tells whether the
 * dialog was confirmed. The callback has to be registered first, because it acts on the dialog
 * while Execute is still running and ends by closing it. Window tests compute expected sizes from
 * the screen density; the direct calls pass fixed densities, so their tables hold on any screen.
 */
#include "FontDialogDriver.h"
#include "TestMain.h"
#include "platform/DialogPlacement.h"
#include "platform/TFontDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <memory>

using namespace fontdialogdriver;
using platform::TColor;
using platform::TFont;
using platform::TFontPitch;
using platform::TFontStyles;

// The table of opensOnTheFontItIsGiven carries a TFont column, and addColumn and QFETCH need the
// type known to QVariant. The macro specialises a Qt template, so it stays at global scope, ahead
// of the first use.
Q_DECLARE_METATYPE(TFont)

namespace {

// The font the dialog component starts from in the window description.
TFont designedFont()
{
    // Minus 11 is 8 points at 96 pixels per inch: 8 * 96 / 72 = 10.67, rounded to 11. The negative
    // sign marks a character height in pixels, the same form that heightOf produces.
    return TFont { QStringLiteral("MS Sans Serif"), -11, TFontPitch::fpDefault, {},
        platform::clWindowText };
}

// Expected heights go through this value instead of literals, so the window tests also pass on a
// screen that is not at 96 pixels per inch.
int density() { return platform::screenPixelsPerInch(); }

// The negative pixel height a whole point size makes at the screen density.
int heightOf(int points) { return -platform::pixelsFromPoints(points, density()); }

} // namespace

// The font dialog component over a plain owner window, and the rules of what it carries.
class FontDialogTest : public QObject {
    Q_OBJECT

private:
    // Made anew for each test function and each table row, so a font confirmed in one case cannot
    // leak into the next.
    std::unique_ptr<QWidget> m_owner;
    platform::TFontDialog* m_dialog = nullptr;

private slots:
    // Qt Test runs this before each row too. A failed check here keeps the test function from
    // running, so the tests may rely on an owner that is already on the screen.
    void init()
    {
        m_owner = std::make_unique<QWidget>();
        m_owner->resize(640, 480);
        m_owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
        m_dialog = new platform::TFontDialog(m_owner.get());
        m_dialog->Font = designedFont();
    }

    // From here until the next init m_dialog must not be used, since the window it was built on is
    // gone.
    void cleanup() { m_owner.reset(); }

    void outerFrameGoesCentredAcrossAndAThirdDown_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QPoint>("topLeft");
        // Across, (1280 - 822) / 2 = 229. Down, (1024 - 498) / 3 = 175.33, cut to 175.
        QTest::newRow("openbox frame on 1280x1024")
            << QSize(1280, 1024) << QSize(822, 498) << QPoint(229, 175);
        // 865 / 2 = 432.5 and 467 / 3 = 155.67. Both lose their fraction, where rounding would
        // give 433 and 156.
        QTest::newRow("odd remainders truncate")
            << QSize(1366, 768) << QSize(501, 301) << QPoint(432, 155);
        QTest::newRow("as large as the screen")
            << QSize(1024, 768) << QSize(1024, 768) << QPoint(0, 0);
        // The free space is negative here: -201 / 2 = -100.5 becomes -100 and -100 / 3 = -33.3
        // becomes -33. Rounding down instead would give -101 and -34, so the row pins the integer
        // division of C++.
        QTest::newRow("larger truncates toward zero")
            << QSize(800, 600) << QSize(1001, 700) << QPoint(-100, -33);
    }

    void outerFrameGoesCentredAcrossAndAThirdDown()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, outer);
        QFETCH(QPoint, topLeft);
        // Calls the rule by itself, with no window; opensModalOverTheOwnerWithHungarianLabels
        // checks that the real dialog follows it.
        QCOMPARE(platform::dialogTopLeft(screen, outer), topLeft);
    }

    void opensModalOverTheOwnerWithHungarianLabels()
    {
        whenShown([this](FontDialogWindow& dialog) {
            QCOMPARE(dialog.parentWidget(), m_owner.get());
            QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Betűtípus"));
            QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
            QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Mégse"));
            QVERIFY(dialog.okButton()->isDefault());
            // Under a window manager the frame is known only once the window is framed; until
            // then the unframed window already sits where the rule puts a window of its size, so
            // the frame is waited for first and the placement of the framed window checked then.
            if (QGuiApplication::platformName() == QLatin1String("xcb"))
                QTRY_VERIFY(dialog.frameGeometry() != dialog.geometry());
            // The whole screen counts, not the area a desktop leaves free of panels, and the size
            // is that of the outer frame. The comparison is retried because a window manager may
            // move the window after it is shown.
            const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
            QTRY_COMPARE(dialog.frameGeometry().topLeft(),
                platform::dialogTopLeft(screen, dialog.frameGeometry().size()));
            // Qt's chooser is a part of the window and shows no buttons of its own.
            QVERIFY(!dialog.chooser()->isWindow());
            QVERIFY(dialog.chooser()->isVisible());
            // OK and Mégse belong to the surrounding window, so a visible button of the chooser
            // would give the user a second way to close it. The chooser's check boxes, by
            // contrast, have to stay usable.
            for (const QPushButton* button : dialog.chooser()->findChildren<QPushButton*>())
                QVERIFY(!button->isVisible());
            for (const QCheckBox* box : dialog.chooser()->findChildren<QCheckBox*>())
                QVERIFY(box->isVisible());
            // One sample, ours, which shows the colour.
            QVERIFY(dialog.sample()->isVisible());
            // The line edit is found by the object name Qt's own font dialog gives it, so this
            // check is tied to that name.
            QVERIFY(!dialog.chooser()
                         ->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"))
                         ->isVisible());
            cancel(dialog);
        });
        QVERIFY(!m_dialog->Execute());
    }

    void colourListHoldsTheSixteenAndTheCurrentColour_data()
    {
        QTest::addColumn<TColor>("current");
        QTest::addColumn<QString>("shownAs");
        QTest::addColumn<int>("count");
        // A current colour outside the sixteen gets an entry of its own, which makes 17. One that
        // is already among them adds nothing and the count stays 16.
        QTest::newRow("window text, a system colour")
            << platform::clWindowText << QStringLiteral("Ablakszöveg") << 17;
        // The bytes run blue, green, red from the high end: 0x808000 is blue 0x80, green 0x80 and
        // red 0.
        QTest::newRow("a standard colour")
            << TColor { 0x808000 } << QStringLiteral("Pávakék") << 16;
        QTest::newRow("another colour") << TColor { 0x123456 } << QStringLiteral("Egyéni") << 17;
    }

    void colourListHoldsTheSixteenAndTheCurrentColour()
    {
        QFETCH(TColor, current);
        QFETCH(QString, shownAs);
        QFETCH(int, count);
        m_dialog->Font.Color = current;
        whenShown([&](FontDialogWindow& dialog) {
            const QComboBox* colors = dialog.colorBox();
            QCOMPARE(colors->count(), count);
            QCOMPARE(colors->currentText(), shownAs);
            QCOMPARE(static_cast<TColor>(colors->currentData().toInt()), current);
            // The extra entry, when there is one, stands in front. Starting at count - 16 skips
            // it: index 1 of 17, or index 0 of 16.
            QStringList standard;
            for (int i = count - 16; i < count; ++i)
                standard << colors->itemText(i);
            QCOMPARE(standard,
                QStringList({ "Fekete", "Bordó", "Zöld", "Olívazöld", "Sötétkék", "Lila", "Pávakék",
                    "Szürke", "Ezüst", "Piros", "Világoszöld", "Sárga", "Kék", "Fukszia", "Ciánkék",
                    "Fehér" }));
            // Red is 0x0000FF and blue 0xFF0000. The pair fixes the byte order, which a swapped
            // conversion would get wrong without changing a single name.
            QCOMPARE(static_cast<TColor>(colors->itemData(colors->findText("Piros")).toInt()),
                TColor { 0x0000FF });
            QCOMPARE(static_cast<TColor>(colors->itemData(colors->findText("Kék")).toInt()),
                TColor { 0xFF0000 });
            confirm(dialog);
        });
        QVERIFY(m_dialog->Execute());
        // Left untouched, the colour comes back exactly as stored, a system colour as itself.
        QCOMPARE(m_dialog->Font.Color, current);
    }

    void opensOnTheFontItIsGiven_data()
    {
        QTest::addColumn<TFont>("font");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("strikeOut");
        // The expected style names are those of the DejaVu font files, where the plain face is
        // "Book" and the slanted sans face "Oblique". These rows therefore need the DejaVu fonts
        // installed.
        const TFont designed = designedFont();
        QTest::newRow("designed font, drawn with its stand-in")
            << designed << QStringLiteral("DejaVu Sans") << QStringLiteral("Book") << 400 << false
            << false;
        TFont boldItalic { QStringLiteral("DejaVu Serif"), -16, TFontPitch::fpDefault,
            { true, true, false, false }, 0 };
        QTest::newRow("bold italic") << boldItalic << QStringLiteral("DejaVu Serif")
                                     << QStringLiteral("Bold Italic") << 700 << false << false;
        // The four flags are bold, italic, underline and strike-out, in that order. With bold off
        // and the rest on, the weight is 400 while the other three show up in the chooser's font.
        TFont effects { QStringLiteral("DejaVu Sans"), -13, TFontPitch::fpDefault,
            { false, true, true, true }, 0 };
        QTest::newRow("oblique with effects") << effects << QStringLiteral("DejaVu Sans")
                                              << QStringLiteral("Oblique") << 400 << true << true;
    }

    void opensOnTheFontItIsGiven()
    {
        QFETCH(TFont, font);
        QFETCH(QString, family);
        QFETCH(QString, style);
        QFETCH(int, weight);
        QFETCH(bool, underline);
        QFETCH(bool, strikeOut);
        m_dialog->Font = font;
        whenShown([&](FontDialogWindow& dialog) {
            const QFont current = dialog.chooser()->currentFont();
            QCOMPARE(current.family(), family);
            QCOMPARE(current.styleName(), style);
            QCOMPARE(current.weight(), weight);
            QCOMPARE(current.italic(), font.Style.fsItalic);
            QCOMPARE(current.underline(), underline);
            QCOMPARE(current.strikeOut(), strikeOut);
            // The pixel height is offered as the nearest whole point size at the screen density.
            QCOMPARE(
                current.pointSize(), qRound(platform::pointsFromPixels(-font.Height, density())));
            cancel(dialog);
        });
        QVERIFY(!m_dialog->Execute());
    }

    void cancelLeavesTheFontAsItWas_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Mégse") << false;
        QTest::newRow("Escape") << true;
    }

    void cancelLeavesTheFontAsItWas()
    {
        QFETCH(bool, byKey);
        whenShown([byKey](FontDialogWindow& dialog) {
            // Face, style, size and colour are changed before leaving, so that a dialog which
            // wrote its choice back on cancel would be noticed.
            choose(dialog, QStringLiteral("DejaVu Serif"), QStringLiteral("Bold"), 20);
            chooseColor(dialog, QStringLiteral("Piros"));
            if (byKey)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                cancel(dialog);
        });
        QVERIFY(!m_dialog->Execute());
        QCOMPARE(m_dialog->Font, designedFont());
    }

    void opensWithTheFocusOnTheFaceList()
    {
        whenShown([](FontDialogWindow& dialog) {
            // Focus arrives with the activation of the window, possibly after the callback starts,
            // so it is waited for.
            QTRY_VERIFY(QApplication::focusWidget() != nullptr);
            const auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
            QVERIFY(list != nullptr);
            QVERIFY(dialog.chooser()->isAncestorOf(list));
            // The focused list is identified by its content: its current row has to be the family
            // the chooser has selected, which a size or style list would not show.
            QCOMPARE(
                list->currentIndex().data().toString(), dialog.chooser()->currentFont().family());
            cancel(dialog);
        });
        QVERIFY(!m_dialog->Execute());
    }

    void enterConfirmsAndEscapeCancelsFromAnyBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("confirmed");
        // Three boxes by two keys give six rows. Each box can take Enter or Escape for itself,
        // which is why each is tried.
        for (const char* box : { "face list", "size box", "colour list" }) {
            QTest::addRow("Enter in the %s", box)
                << QString::fromLatin1(box) << int { Qt::Key_Return } << true;
            QTest::addRow("Escape in the %s", box)
                << QString::fromLatin1(box) << int { Qt::Key_Escape } << false;
        }
    }

    void enterConfirmsAndEscapeCancelsFromAnyBox()
    {
        QFETCH(QString, box);
        QFETCH(int, key);
        QFETCH(bool, confirmed);
        whenShown([&](FontDialogWindow& dialog) {
            choose(dialog, QStringLiteral("DejaVu Serif"), QStringLiteral("Bold"), 20);
            // "colour list" keeps this default; the other two names replace it below.
            QWidget* target = dialog.colorBox();
            if (box == QLatin1String("face list"))
                target = dialog.chooser()->findChild<QAbstractItemView*>();
            else if (box == QLatin1String("size box"))
                target = sizeBox(dialog);
            QVERIFY(target != nullptr);
            target->setFocus();
            // The key alone has to close the dialog. There is no confirm or cancel call in this
            // callback, and the check after it requires the window to be gone at once.
            QTest::keyClick(target, static_cast<Qt::Key>(key));
            QVERIFY(!dialog.isVisible());
        });
        QCOMPARE(m_dialog->Execute(), confirmed);
        QCOMPARE(m_dialog->Font.Name,
            confirmed ? QStringLiteral("DejaVu Serif") : QStringLiteral("MS Sans Serif"));
    }

    void confirmTakesFaceSizeStyleAndColour()
    {
        // Pitch is set beforehand and not touched in the dialog, so finding fpVariable in the
        // result shows it is carried over from the old font.
        m_dialog->Font.Pitch = TFontPitch::fpVariable;
        whenShown([](FontDialogWindow& dialog) {
            choose(dialog, QStringLiteral("DejaVu Serif"), QStringLiteral("Bold Italic"), 14);
            // Both boxes are clicked, which turns on underline and strike-out together; their
            // order does not matter here, unlike in reopensOnTheLastConfirmedFont.
            dialog.chooser()->findChildren<QCheckBox*>().at(0)->click();
            dialog.chooser()->findChildren<QCheckBox*>().at(1)->click();
            chooseColor(dialog, QStringLiteral("Zöld"));
            confirm(dialog);
        });
        QVERIFY(m_dialog->Execute());
        const TFont expected { QStringLiteral("DejaVu Serif"), heightOf(14), TFontPitch::fpVariable,
            { true, true, true, true }, 0x008000 };
        QCOMPARE(m_dialog->Font, expected);
    }

    void sizeTypedIntoTheChooserGivesThePixelHeight_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("height");
        QTest::newRow("13 points") << QStringLiteral("13") << heightOf(13);
        QTest::newRow("72 points") << QStringLiteral("72") << heightOf(72);
        // With the box left empty there is no size to convert, and confirming still succeeds with
        // the designed height of -11.
        QTest::newRow("no size keeps the old height") << QString() << -11;
    }

    void sizeTypedIntoTheChooserGivesThePixelHeight()
    {
        QFETCH(QString, typed);
        QFETCH(int, height);
        whenShown([&typed](FontDialogWindow& dialog) {
            QLineEdit* sizeEdit = sizeBox(dialog);
            QVERIFY(sizeEdit != nullptr && sizeEdit->isVisible());
            // The box opens with the current size in it. Without clearing it first, the typed
            // digits would be added to the old ones.
            sizeEdit->selectAll();
            QTest::keyClick(sizeEdit, Qt::Key_Backspace);
            QTest::keyClicks(sizeEdit, typed);
            confirm(dialog);
        });
        QVERIFY(m_dialog->Execute());
        QCOMPARE(m_dialog->Font.Height, height);
    }

    void untouchedConfirmKeepsNameStyleAndColour()
    {
        m_dialog->Font.Style = { true, false, true, false };
        whenShown([](FontDialogWindow& dialog) { confirm(dialog); });
        QVERIFY(m_dialog->Execute());
        // The chooser shows the face the name is drawn with; taking it back keeps the name.
        QCOMPARE(m_dialog->Font.Name, QStringLiteral("MS Sans Serif"));
        QCOMPARE(m_dialog->Font.Style, (TFontStyles { true, false, true, false }));
        QCOMPARE(m_dialog->Font.Color, platform::clWindowText);
        // The height may change even when nothing is touched, because it passes through whole
        // points. At 96 pixels per inch 11 pixels are 8.25 points, taken as 8, and give 11 again;
        // at 120 they are 6.6 points, taken as 7, and give 12.
        QCOMPARE(
            m_dialog->Font.Height, heightOf(qRound(platform::pointsFromPixels(11, density()))));
    }

    void reopensOnTheLastConfirmedFont()
    {
        whenShown([](FontDialogWindow& dialog) {
            choose(dialog, QStringLiteral("DejaVu Serif"), QStringLiteral("Bold"), 16);
            // The second check box is underline; the reopened dialog is expected to show underline
            // without strike-out.
            dialog.chooser()->findChildren<QCheckBox*>().at(1)->click();
            chooseColor(dialog, QStringLiteral("Kék"));
            confirm(dialog);
        });
        QVERIFY(m_dialog->Execute());
        whenShown([](FontDialogWindow& dialog) {
            const QFont current = dialog.chooser()->currentFont();
            QCOMPARE(current.family(), QStringLiteral("DejaVu Serif"));
            QCOMPARE(current.styleName(), QStringLiteral("Bold"));
            QCOMPARE(current.pointSize(), 16);
            QVERIFY(current.underline());
            QVERIFY(!current.strikeOut());
            QCOMPARE(dialog.colorBox()->currentText(), QStringLiteral("Kék"));
            // Blue is one of the sixteen, so the additional entry that window text had at the
            // first opening is gone.
            QCOMPARE(dialog.colorBox()->count(), 16);
            cancel(dialog);
        });
        QVERIFY(!m_dialog->Execute());
    }

    void sampleShowsTheChoiceInItsColour()
    {
        whenShown([](FontDialogWindow& dialog) {
            choose(dialog, QStringLiteral("DejaVu Serif"), QStringLiteral("Bold"), 20);
            chooseColor(dialog, QStringLiteral("Piros"));
            const QLabel* sample = dialog.sample();
            QCOMPARE(sample->font().family(), QStringLiteral("DejaVu Serif"));
            QCOMPARE(sample->font().weight(), 700);
            // The sample is sized in pixels by the same conversion as the result: 20 points at 96
            // pixels per inch are 26.67, so 27.
            QCOMPARE(sample->font().pixelSize(), platform::pixelsFromPoints(20, density()));
            QCOMPARE(sample->palette().color(QPalette::WindowText), QColor(255, 0, 0));
            cancel(dialog);
        });
        QVERIFY(!m_dialog->Execute());
    }

    void weightAboveNormalIsBoldDrawnAt700_data()
    {
        QTest::addColumn<int>("chosenWeight");
        QTest::addColumn<bool>("bold");
        QTest::newRow("light 300") << 300 << false;
        QTest::newRow("normal 400") << 400 << false;
        // The border lies just above 400. TFont has one bold flag and no weight, so 500, 600 and
        // 900 come back as 700, and 300 comes back as 400.
        QTest::newRow("medium 500") << 500 << true;
        QTest::newRow("semibold 600") << 600 << true;
        QTest::newRow("bold 700") << 700 << true;
        QTest::newRow("black 900") << 900 << true;
    }

    void weightAboveNormalIsBoldDrawnAt700()
    {
        QFETCH(int, chosenWeight);
        QFETCH(bool, bold);
        QFont chosen(QStringLiteral("DejaVu Sans"), 10);
        chosen.setWeight(static_cast<QFont::Weight>(chosenWeight));
        const TFont font = platform::confirmedFont(
            designedFont(), chosen, QString(), platform::clWindowText, 96);
        QCOMPARE(font.Style.fsBold, bold);
        QCOMPARE(font.ToQFont().weight(), bold ? 700 : 400);
        QCOMPARE(platform::chooserFont(font, 96).weight(), bold ? 700 : 400);
    }

    void faceNameIsCutTo31Characters_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("name");
        // The name has 39 characters; its first 31 end in "01".
        const QString longName = QStringLiteral("Abcdefghij Klmnopqrst Uvwxyz 0123456789");
        QTest::newRow("long name") << longName << QString() << longName.left(31);
        QTest::newRow("exactly 31") << longName.left(31) << QString() << longName.left(31);
        QTest::newRow("short name")
            << QStringLiteral("DejaVu Serif") << QString() << QStringLiteral("DejaVu Serif");
        QTest::newRow("empty keeps the old")
            << QString() << QString() << QStringLiteral("MS Sans Serif");
        QTest::newRow("the face shown for the old name")
            << QStringLiteral("DejaVu Sans") << QStringLiteral("DejaVu Sans")
            << QStringLiteral("MS Sans Serif");
    }

    void faceNameIsCutTo31Characters()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        QFETCH(QString, name);
        QFont font;
        font.setFamily(chosen);
        font.setPointSize(8);
        QCOMPARE(
            platform::confirmedFont(designedFont(), font, shown, platform::clWindowText, 96).Name,
            name);
    }

    void heightIsThePixelSizeOfTheChosenPoints_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("pixelsPerInch");
        QTest::addColumn<int>("height");
        QTest::newRow("8 pt at 96") << 8 << -1 << 96 << -11;
        QTest::newRow("12 pt at 96") << 12 << -1 << 96 << -16;
        // 7 * 120 / 72 = 11.67 gives 12 and 10 * 120 / 72 = 16.67 gives 17, so the result is
        // rounded, not cut.
        QTest::newRow("7 pt at 120") << 7 << -1 << 120 << -12;
        QTest::newRow("10 pt at 120") << 10 << -1 << 120 << -17;
        // A QFont sized in pixels reports -1 as its point size. Its 20 pixels are taken over
        // directly, without the density.
        QTest::newRow("a pixel-sized face") << -1 << 20 << 96 << -20;
    }

    void heightIsThePixelSizeOfTheChosenPoints()
    {
        QFETCH(int, pointSize);
        QFETCH(int, pixelSize);
        QFETCH(int, pixelsPerInch);
        QFETCH(int, height);
        QFont chosen(QStringLiteral("DejaVu Sans"));
        if (pointSize > 0)
            chosen.setPointSize(pointSize);
        else
            chosen.setPixelSize(pixelSize);
        // The old font supplies the pitch and the argument the colour; both differ from the
        // designed font, so a mix-up of the sources would show.
        TFont old = designedFont();
        old.Pitch = TFontPitch::fpFixed;
        const TFont font = platform::confirmedFont(old, chosen, QString(), 0x00FF00, pixelsPerInch);
        QCOMPARE(font.Height, height);
        QCOMPARE(font.Pitch, TFontPitch::fpFixed);
        QCOMPARE(font.Color, TColor { 0x00FF00 });
    }
};

IRKA_TEST_MAIN(FontDialogTest)

#include "FontDialogTest.moc"
