/*
 * Checks the main window as it stands after start-up: its menus, named components, captions, pixel
 * layout, focus and toolbar buttons. It also checks how an exception thrown by a command turns
 * into one error box and how a start-up failure is worded. Each test works on a window of its own,
 * with sizes taken from a table that depends on the screen density. A timer-driven helper answers
 * modal windows, so it has to be created before the step that may open one.
 */
#include "MainWindow.h"
#include "TestMain.h"
#include "app/Unit1.h"
#include "core/Title.h"
#include "platform/Exception.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace std::string_literals;

namespace {

// Expected sizes for one screen density. Of the panel only the height counts, since its width
// follows the client area.
struct Geometry {
    QRect panel;
    QRect buttons[4];
    int fontHeight;
};

// The designed layout at 96 pixels per inch, and at 120, where the font height -11 becomes -14
// and "0" measures 16 pixels instead of 13, so every edge scales by 16/13.
Geometry expectedGeometry(int pixelsPerInch)
{
    // Edges are rounded to the nearest pixel: 32 * 16 / 13 is 39.4 and gives 39, 64 gives 78.8 and
    // so 79, and the panel's 41 gives 50.5 and so 50. The font height is -11 * 120 / 96 = -13.75,
    // rounded to -14.
    if (pixelsPerInch == 120)
        return { QRect(0, 0, 0, 50),
            { QRect(10, 10, 31, 31), QRect(39, 10, 31, 31), QRect(79, 10, 31, 31),
                QRect(108, 10, 31, 31) },
            -14 };
    // A density other than 120 gets the values for 96.
    return { QRect(0, 0, 0, 41),
        { QRect(8, 8, 25, 25), QRect(32, 8, 25, 25), QRect(64, 8, 25, 25), QRect(88, 8, 25, 25) },
        -11 };
}

// Answers the next modal widget that appears while it lives: hands it to a check, then closes it.
class ModalAnswer {
public:
    // The timer keeps firing inside the modal window's own event loop, which is how the answer
    // gets in while the code that opened it is still waiting. The check runs before the window is
    // closed, so it can read everything in it.
    explicit ModalAnswer(std::function<void(QWidget*)> check)
        : m_check(std::move(check))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr)
                return;
            // Stopped before the check, so that one object answers one window and is not entered
            // again if the check lets events run.
            m_timer.stop();
            m_check(modal);
            // A message box is ended through its OK button, other windows by closing them. This
            // happens even after a failed check, because a failing QVERIFY leaves only the
            // callback.
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->button(QMessageBox::Ok)->click();
            else
                modal->close();
        });
        m_timer.start(5);
    }

private:
    std::function<void(QWidget*)> m_check;
    QTimer m_timer;
};

} // namespace

// One fresh, shown window per test; the tests may move, resize or rebind it freely, since the next
// one does not see the changes.
class WindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> m_form;

private slots:
    void init()
    {
        m_form = showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    void cleanup()
    {
        // Cleared first, so that the global does not refer to a form that is already gone.
        Form1 = nullptr;
        m_form.reset();
    }

    void menuBarHasTheDesignedItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("menu"); // The name of the menu that holds the item.
        // Whether the item has a handler: the three menu titles and the separator have none.
        QTest::addColumn<bool>("bound");
        QTest::newRow("Fjl1") << "Fjl1"
                              << "Fájl"
                              << "" << false;
        QTest::newRow("j1") << "j1"
                            << "Új"
                            << "Fjl1" << true;
        QTest::newRow("Megnyits1") << "Megnyits1"
                                   << "Megnyitás"
                                   << "Fjl1" << true;
        QTest::newRow("Ments1") << "Ments1"
                                << "Mentés"
                                << "Fjl1" << true;
        // The separator is a menu item too, with a name but an empty caption.
        QTest::newRow("N1") << "N1"
                            << ""
                            << "Fjl1" << false;
        QTest::newRow("Kilps1") << "Kilps1"
                                << "Kilépés"
                                << "Fjl1" << true;
        QTest::newRow("Szerkeszts1") << "Szerkeszts1"
                                     << "Szerkesztés"
                                     << "" << false;
        QTest::newRow("Kivgs1") << "Kivgs1"
                                << "Kivágás"
                                << "Szerkeszts1" << true;
        QTest::newRow("Msols1") << "Msols1"
                                << "Másolás"
                                << "Szerkeszts1" << true;
        QTest::newRow("Beilleszts1") << "Beilleszts1"
                                     << "Beillesztés"
                                     << "Szerkeszts1" << true;
        QTest::newRow("Formtum1") << "Formtum1"
                                  << "Nézet"
                                  << "" << false;
        QTest::newRow("Karakter1") << "Karakter1"
                                   << "Karakter"
                                   << "Formtum1" << true;
    }

    void menuBarHasTheDesignedItems()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, menu);
        QFETCH(bool, bound);
        auto* item = m_form->findChild<platform::TMenuItem*>(name);
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->isSeparator(), name == QLatin1String("N1"));
        // The menus show no key shortcuts, and the test on keys below relies on the same rule from
        // the other side.
        QVERIFY(item->shortcut().isEmpty());
        QVERIFY(item->isEnabled() && item->isVisible() && !item->isCheckable());
        // OnClick converts to true only when a handler is set.
        QCOMPARE(static_cast<bool>(item->OnClick), bound);
        // A top-level item is found in the menu bar through the action of its own submenu, an
        // inner item directly among the actions of its parent's menu.
        if (menu.isEmpty()) {
            QVERIFY(item->SubMenu() != nullptr);
            QVERIFY(m_form->MainMenu1->actions().contains(item->SubMenu()->menuAction()));
        } else {
            const auto* title = m_form->findChild<platform::TMenuItem*>(menu);
            QVERIFY(title->SubMenu()->actions().contains(item));
        }
    }

    // The test above only asks whether an item is contained somewhere; this one fixes the number
    // and order of the menus.
    void menuBarShowsThreeMenusInOrder()
    {
        QStringList titles;
        for (const QAction* action : m_form->MainMenu1->actions())
            titles << action->text();
        QCOMPARE(titles, (QStringList { "Fájl", "Szerkesztés", "Nézet" }));
    }

    void fieldsPointAtTheirNamedComponents()
    {
        const std::pair<QObject*, const char*> fields[] = {
            { m_form->MainMenu1, "MainMenu1" },
            { m_form->Panel1, "Panel1" },
            { m_form->SpeedButton1, "SpeedButton1" },
            { m_form->SpeedButton2, "SpeedButton2" },
            { m_form->SpeedButton3, "SpeedButton3" },
            { m_form->SpeedButton4, "SpeedButton4" },
            { m_form->Memo1, "Memo1" },
            { m_form->OpenDialog1, "OpenDialog1" },
            { m_form->SaveDialog1, "SaveDialog1" },
            { m_form->FontDialog1, "FontDialog1" },
        };
        for (const auto& [object, name] : fields) {
            // The name is passed along so that a failure tells which field is null.
            QVERIFY2(object != nullptr, name);
            QCOMPARE(object->objectName(), QString::fromLatin1(name));
            QCOMPARE(object->parent() != nullptr, true);
        }
        // Descriptions and patterns alternate between the bars, so this string holds two filters.
        QCOMPARE(m_form->OpenDialog1->Filter,
            QStringLiteral("Szövegfájl (*.txt)|*.txt|Minde fájl (*.*)|*.*"));
        // Counted from 1, so this is the text file filter, unlike the index of the dialog's filter
        // box.
        QCOMPARE(m_form->OpenDialog1->FilterIndex, 1);
        QVERIFY(m_form->SaveDialog1->Filter.isEmpty());
    }

    void windowIsMaximisedCaptionedForm1AndTheTextAreaHasTheFocus()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Form1"));
        QVERIFY(m_form->windowState() & Qt::WindowMaximized);
        // The designed bounds are kept although the window is shown maximised.
        QCOMPARE(m_form->DesignedBounds(), QRect(200, 113, 585, 429));
        // Waits, because the focus arrives only when the window system has activated the window.
        QTRY_VERIFY(m_form->Memo1->hasFocus());
    }

    void applicationTitleFollowsTheExecutableName()
    {
        // The expected title is worked out from the path of the running test program, so it does
        // not depend on what that is called.
        const QString expected = QString::fromStdString(
            core::applicationTitle(QCoreApplication::applicationFilePath().toStdString()));
        QCOMPARE(platform::Application->Title(), expected);
        QCOMPARE(QCoreApplication::applicationName(), expected);
        // The window keeps its designed caption and does not take over the application title.
        QVERIFY(m_form->windowTitle() != expected);
    }

    void toolbarAndTextAreaSitAtTheirPixels()
    {
        const int dpi = platform::screenPixelsPerInch();
        const Geometry expected = expectedGeometry(dpi);
        QCOMPARE(m_form->Font().Height, expected.fontHeight);
        const QRect client = m_form->ClientArea()->rect();
        // The panel starts at the top left and spans the client area, whatever the width of the
        // screen.
        QCOMPARE(m_form->Panel1->geometry(), QRect(0, 0, client.width(), expected.panel.height()));
        const platform::TSpeedButton* buttons[] = { m_form->SpeedButton1, m_form->SpeedButton2,
            m_form->SpeedButton3, m_form->SpeedButton4 };
        for (int i = 0; i < 4; ++i)
            QCOMPARE(buttons[i]->geometry(), expected.buttons[i]);
        // The text area takes all that the panel leaves: it begins where the panel ends and
        // reaches the bottom edge.
        QCOMPARE(m_form->Memo1->geometry(),
            QRect(0, expected.panel.height(), client.width(),
                client.height() - expected.panel.height()));
        // The font dialog starts from the designed font, unscaled.
        QCOMPARE(m_form->FontDialog1->Font.Height, -11);
    }

    // Neighbouring buttons overlap: at 96 pixels per inch the first covers columns 8 to 32 and the
    // second starts at 32. A click in column 32 must go to the second, one in column 31 to the
    // first; the third and fourth meet the same way at 88.
    void laterButtonTakesTheSharedColumn()
    {
        const QRect second = m_form->SpeedButton2->geometry();
        const QRect fourth = m_form->SpeedButton4->geometry();
        QCOMPARE(m_form->Panel1->childAt(second.left(), second.center().y()), m_form->SpeedButton2);
        QCOMPARE(m_form->Panel1->childAt(fourth.left(), fourth.center().y()), m_form->SpeedButton4);
        QCOMPARE(
            m_form->Panel1->childAt(second.left() - 1, second.center().y()), m_form->SpeedButton1);
    }

    void textAreaFollowsAResize()
    {
        // The window starts maximised and has to be restored before it can take a size of its own.
        m_form->showNormal();
        m_form->resize(700, 500);
        // The new layout arrives with later events, so the first comparison waits; the others then
        // read settled values.
        QTRY_COMPARE(m_form->Memo1->width(), m_form->ClientArea()->width());
        QCOMPARE(m_form->Panel1->width(), m_form->ClientArea()->width());
        QCOMPARE(m_form->Memo1->geometry().bottom(), m_form->ClientArea()->rect().bottom());
    }

    void speedButtonActsOnLeftReleaseOverItOnly()
    {
        int clicks = 0;
        m_form->SpeedButton3->OnClick = [&clicks](TObject*) { ++clicks; };
        QTest::mouseClick(m_form->SpeedButton3, Qt::RightButton);
        QCOMPARE(clicks, 0);
        QTest::mousePress(m_form->SpeedButton3, Qt::LeftButton);
        QVERIFY(m_form->SpeedButton3->isDown());
        // The release lands 20 pixels outside the top left corner, which takes back the press
        // without a click.
        QTest::mouseRelease(m_form->SpeedButton3, Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(clicks, 0);
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(!m_form->SpeedButton3->isDown());
        // A button without focus leaves the caret and selection in the text area when it is
        // clicked.
        QCOMPARE(m_form->SpeedButton3->focusPolicy(), Qt::NoFocus);
    }

    void emptyButtonsDoNothing()
    {
        m_form->Memo1->Lines().SetText("typed");
        // The handlers are left as the form set them, unlike in tests that bind this button to a
        // function of their own.
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
        QTest::mouseClick(m_form->SpeedButton4, Qt::LeftButton);
        QCOMPARE(m_form->Memo1->Lines().Text(), "typed"s);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void noKeyOpensADialog_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Ctrl+O") << int(Qt::Key_O);
        QTest::newRow("Ctrl+S") << int(Qt::Key_S);
        QTest::newRow("Ctrl+N") << int(Qt::Key_N);
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q);
    }

    void noKeyOpensADialog()
    {
        QFETCH(int, key);
        bool opened = false;
        // Records a modal window and closes it, so that an unwanted dialog fails the test instead
        // of blocking it.
        ModalAnswer answer([&opened](QWidget*) { opened = true; });
        // The key goes to the text area, which has the focus in normal use.
        QTest::keyClick(m_form->Memo1, static_cast<Qt::Key>(key), Qt::ControlModifier);
        // Gives anything the key has only queued a chance to run before the check.
        QCoreApplication::processEvents();
        QVERIFY(!opened);
        QVERIFY(m_form->isVisible());
    }

    void failureInACommandShowsOneErrorBoxWithAFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Cannot open file /x"
                               << "Cannot open file /x.";
        // The box adds its full stop without looking at the end of the message, so a text that has
        // one already ends in two.
        QTest::newRow("ends in a stop") << "Done."
                                        << "Done..";
    }

    void failureInACommandShowsOneErrorBoxWithAFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        int boxes = 0;
        // The counter shows that the check really ran, since its comparisons would otherwise be
        // skipped without a trace.
        ModalAnswer answer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            ++boxes;
            QCOMPARE(box->windowTitle(), platform::Application->Title());
            QCOMPARE(box->text(), shown);
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->buttons().size(), 1);
            QVERIFY(!m_form->isEnabled() || box->isModal());
        });
        // The exception is thrown inside the click handler and has to become a box there; it must
        // not come back out of the simulated click.
        m_form->SpeedButton3->OnClick
            = [&message](TObject*) { throw platform::Exception(message.toStdString()); };
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
        QCOMPARE(boxes, 1);
        // The window works as before.
        m_form->Memo1->setFocus();
        // Typing still reaches the text area, so the error left the window enabled and usable.
        QTest::keyClicks(m_form->Memo1, QStringLiteral("ok"));
        QCOMPARE(m_form->Memo1->Lines().Text(), "ok"s);
    }

    void qtsOwnDialogSettingsStayOutOfTheUsersHome()
    {
        // Qt keeps its file dialog settings under this organisation name; the path shows where
        // they would be written.
        const QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        QVERIFY2(!settings.fileName().startsWith(QDir::homePath() + QLatin1Char('/')),
            qPrintable(settings.fileName()));
    }

    void startupFailureTextNamesKindModuleAndAddress()
    {
        const platform::EFileError failure("Cannot open file x");
        // The program's path is cut to its file name, the address is written as eight upper-case
        // hex digits, so 0x4A2F10 becomes 004A2F10, and the missing full stop is added.
        QCOMPARE(platform::startupErrorText(failure, "/usr/bin/irka", 0x4A2F10),
            QStringLiteral(
                "Exception EFileError in module irka at 004A2F10.\nCannot open file x."));
        // Here the message keeps its single full stop, unlike in the error box of a command, and
        // an address of zero is still written with eight digits.
        const platform::Exception stopped("Ends.");
        QCOMPARE(platform::startupErrorText(stopped, "/usr/bin/irka", 0),
            QStringLiteral("Exception Exception in module irka at 00000000.\nEnds."));
    }
};

IRKA_TEST_MAIN(WindowTest)
#include "WindowTest.moc"
