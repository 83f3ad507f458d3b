/*
 * Runs the open and save dialogs for real and checks both what they show and what the components
 * keep afterwards. A dialog test first registers a callback with whenShown or answerWith, then
 * calls Execute, which stays in a modal loop until the callback has inspected the dialog and ended
 * it with cancel or confirm. The flag handed back at registration is read after Execute, because
 * checks in a callback that did not run would otherwise be missed in silence. Two table tests call
 * the filter and placement functions directly, with no dialog. The window, both components and the
 * folder are made anew for each test and each row.
 */
#include "FileDialogDriver.h"
#include "TestMain.h"
#include "platform/DialogPlacement.h"
#include "platform/TOpenDialog.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <memory>

using namespace filedialogdriver;
using platform::TOpenDialog;
using platform::TSaveDialog;

namespace {

// Descriptions and patterns alternate between the bars, so this makes two entries: *.txt at index
// 0 and *.* at index 1. chooseFilter takes these zero-based indexes, while the component's
// FilterIndex counts from one.
const QString kOpenFilter = QStringLiteral("Szövegfájl (*.txt)|*.txt|Minde fájl (*.*)|*.*");

// Makes an empty file, and empties one that is already there, since WriteOnly truncates. A failed
// QVERIFY returns from this helper only: the test is marked as failed, but the caller goes on.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The names the dialog's file list shows for its current folder, in order.
QStringList listedNames(FileDialogWindow& dialog)
{
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    // A marker instead of an empty list keeps a missing view from passing for an empty folder, and
    // it shows in the output of the failed comparison.
    if (view == nullptr || view->model() == nullptr)
        return { QStringLiteral("<no list>") };
    QStringList names;
    // The model is a tree of the file system, so rows are counted below the view's root index;
    // without it they would be those of the top level.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    // Makes the result independent of the view's own order. QString compares by character code, so
    // capitals come first: "README.TXT" stands before "a.txt" in the expected lists.
    names.sort();
    return names;
}

} // namespace

// The file dialogs, run for real and answered from inside their modal loops.
class FileDialogTest : public QObject {
    Q_OBJECT

private:
    // Owns both dialog components as their parent, so m_open and m_save are plain pointers that
    // must not be deleted on their own.
    std::unique_ptr<QWidget> m_window;
    // Deletes the folder and its content from the disk when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    TOpenDialog* m_open = nullptr;
    TSaveDialog* m_save = nullptr;

    QString path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(500, 400);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_open = new TOpenDialog(m_window.get());
        m_open->setObjectName(QStringLiteral("OpenDialog1"));
        m_open->Filter = kOpenFilter;
        // Unlike the open dialog, this one is given no filter, so the tests that choose a filter
        // work with m_open.
        m_save = new TSaveDialog(m_window.get());
        m_save->setObjectName(QStringLiteral("SaveDialog1"));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        // Deletes the dialogs with their parent before the folder they may have listed goes away.
        // init sets m_open and m_save again before the next test.
        m_window.reset();
        m_dir.reset();
    }

    void filterBecomesQtNameFilters_data()
    {
        // The pattern *.* is expected to come out as *, because as a wildcard *.* takes only names
        // that hold a dot and would leave out a file such as "noext".
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        // The description stays whole; Qt reads the patterns from the last parentheses.
        QTest::newRow("the open filter")
            << kOpenFilter
            << QStringList { QStringLiteral("Szövegfájl (*.txt) (*.txt)"),
                   QStringLiteral("Minde fájl (*.*) (*)") };
        // The semicolon between patterns becomes a space, and the case of each pattern stays as
        // written.
        QTest::newRow("several patterns") << QStringLiteral("Képek|*.bmp;*.PNG")
                                          << QStringList { QStringLiteral("Képek (*.bmp *.PNG)") };
        QTest::newRow("no filter") << QString() << QStringList {};
        // Three parts make one full pair and a description left over. That last one still gets its
        // entry, with empty parentheses, so the entries keep their count and order.
        QTest::newRow("description without pattern")
            << QStringLiteral("Minden|*|Más")
            << QStringList { QStringLiteral("Minden (*)"), QStringLiteral("Más ()") };
    }

    void filterBecomesQtNameFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        QCOMPARE(platform::nameFiltersFromFilter(filter), nameFilters);
    }

    void placementCentresAcrossAndAThirdDown_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QPoint>("topLeft");
        // Half of the free width and a third of the free height: (1920 - 600) / 2 = 660 and (1080
        // - 420) / 3 = 220.
        QTest::newRow("full HD") << QSize(1920, 1080) << QSize(600, 420) << QPoint(660, 220);
        // The free width is 425, whose half, 212.5, becomes 212; the free height of 369 divides
        // evenly into 123.
        QTest::newRow("odd sizes truncate")
            << QSize(1025, 769) << QSize(600, 400) << QPoint(212, 123);
        QTest::newRow("exactly the screen") << QSize(800, 600) << QSize(800, 600) << QPoint(0, 0);
        // Free space is negative here: -201 / 2 gives -100 and -400 / 3 gives -133. Rounding down
        // would give -101 and -134, so the row tells integer division from a floor.
        QTest::newRow("larger than the screen truncates toward zero")
            << QSize(800, 600) << QSize(1001, 1000) << QPoint(-100, -133);
    }

    void placementCentresAcrossAndAThirdDown()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, dialog);
        QFETCH(QPoint, topLeft);
        QCOMPARE(platform::dialogTopLeft(screen, dialog), topLeft);
    }

    void dialogsAreQtsOwnModalAndPlaced_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }

    void dialogsAreQtsOwnModalAndPlaced()
    {
        QFETCH(bool, save);
        // A save dialog is also an open dialog, so one base pointer serves both rows and the same
        // checks run on each.
        TOpenDialog* component = save ? m_save : m_open;
        const auto ran = whenShown([&](FileDialogWindow& dialog) {
            // The tests reach for child widgets by type and object name, and only Qt's own dialog
            // has them; a native one would leave nothing to find.
            QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
            QVERIFY(dialog.isModal());
            QCOMPARE(dialog.parentWidget(), m_window.get());
            QCOMPARE(dialog.acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            // AnyFile lets the name of a missing file be accepted even for opening. Together with
            // DontConfirmOverwrite and the empty suffix below, it is what namesAreTakenAsTyped
            // relies on.
            QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
            QVERIFY(dialog.testOption(QFileDialog::DontConfirmOverwrite));
            QCOMPARE(dialog.defaultSuffix(), QString());
            QCOMPARE(dialog.readOnlyBox()->text(), QStringLiteral("Megnyitás csak olvasásra"));
            QVERIFY(dialog.readOnlyBox()->isVisible());
            // Under a window manager the frame is known only once the window is up.
            const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
            QTRY_COMPARE(dialog.frameGeometry().topLeft(),
                platform::dialogTopLeft(screen, dialog.frameGeometry().size()));
            cancel(dialog);
        });
        QVERIFY(!component->Execute());
        QVERIFY(*ran);
    }

    void filtersListMatchingFilesIgnoringCase()
    {
        // Each name has its part: README.TXT tests the case of the extension, b.doc must be hidden
        // by the first filter, and noext must appear under the second although it has no dot.
        for (const char* name : { "a.txt", "README.TXT", "noext", "b.doc" })
            touch(path(QString::fromLatin1(name)));
        // The folder of the preset name is where the dialog opens, so the list shows the files
        // made above.
        m_open->FileName = path(QStringLiteral("a.txt"));
        const auto ran = whenShown([&](FileDialogWindow& dialog) {
            QComboBox* filters = filterBox(dialog);
            QVERIFY(filters != nullptr);
            QCOMPARE(filters->count(), 2);
            // The name filter behind this entry is "Szövegfájl (*.txt) (*.txt)"; the box leaves
            // out the last parentheses, so the description appears as it was written.
            QCOMPARE(filters->itemText(0), QStringLiteral("Szövegfájl (*.txt)"));
            QCOMPARE(filters->itemText(1), QStringLiteral("Minde fájl (*.*)"));
            // The file system model fills in the background, so the comparison is repeated until
            // it holds or times out. The parentheses around the list keep its commas from being
            // read as macro arguments.
            QTRY_COMPARE(listedNames(dialog),
                (QStringList { QStringLiteral("README.TXT"), QStringLiteral("a.txt") }));
            chooseFilter(dialog, 1);
            QTRY_COMPARE(listedNames(dialog),
                (QStringList { QStringLiteral("README.TXT"), QStringLiteral("a.txt"),
                    QStringLiteral("b.doc"), QStringLiteral("noext") }));
            cancel(dialog);
        });
        QVERIFY(!m_open->Execute());
        QVERIFY(*ran);
    }

    // Four runs follow one another on the same two components, and each checks what the earlier
    // ones left behind, so their order matters.
    void eachDialogRemembersItsNameFilterAndReadOnlyBox()
    {
        const QString chosen = path(QStringLiteral("levél"));
        touch(chosen);
        auto ran = whenShown([&](FileDialogWindow& dialog) {
            QCOMPARE(nameEdit(dialog)->text(), QString());
            QCOMPARE(filterBox(dialog)->currentIndex(), 0);
            QVERIFY(!dialog.readOnlyBox()->isChecked());
            chooseFilter(dialog, 1);
            dialog.readOnlyBox()->setChecked(true);
            typeName(dialog, chosen);
            confirm(dialog);
        });
        QVERIFY(m_open->Execute());
        QVERIFY(*ran);
        QCOMPARE(m_open->FileName, chosen);
        // The entry chosen at index 1 is kept as 2.
        QCOMPARE(m_open->FilterIndex, 2);
        QVERIFY(m_open->Options.ofReadOnly);

        // The next run starts from them; a cancelled run changes nothing.
        ran = whenShown([&](FileDialogWindow& dialog) {
            QCOMPARE(nameEdit(dialog)->text(), QStringLiteral("levél"));
            // Canonical paths are compared because the temporary folder may be reached through a
            // symbolic link, and then the plain strings would differ for the same folder.
            QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(m_dir->path()).canonicalPath());
            QCOMPARE(filterBox(dialog)->currentIndex(), 1);
            QVERIFY(dialog.readOnlyBox()->isChecked());
            dialog.readOnlyBox()->setChecked(false);
            chooseFilter(dialog, 0);
            cancel(dialog);
        });
        QVERIFY(!m_open->Execute());
        QVERIFY(*ran);
        QCOMPARE(m_open->FileName, chosen);
        QCOMPARE(m_open->FilterIndex, 2);
        QVERIFY(m_open->Options.ofReadOnly);

        // The save dialog shares none of it.
        ran = whenShown([&](FileDialogWindow& dialog) {
            QCOMPARE(nameEdit(dialog)->text(), QString());
            QVERIFY(!dialog.readOnlyBox()->isChecked());
            cancel(dialog);
        });
        QVERIFY(!m_save->Execute());
        QVERIFY(*ran);
        QCOMPARE(m_save->FileName, QString());
        QVERIFY(!m_save->Options.ofReadOnly);

        // A confirmed run with the box cleared clears the option.
        ran = whenShown([&](FileDialogWindow& dialog) {
            dialog.readOnlyBox()->setChecked(false);
            // No name is typed in this run: the dialog starts with the one kept from the first
            // run, and that is what gets confirmed.
            confirm(dialog);
        });
        QVERIFY(m_open->Execute());
        QVERIFY(*ran);
        QVERIFY(!m_open->Options.ofReadOnly);
        QCOMPARE(m_open->FileName, chosen);
    }

    void namesAreTakenAsTyped_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("name");
        // Tells whether the file is there before the run and, since choosing a name must neither
        // create nor remove it, also afterwards.
        QTest::addColumn<bool>("exists");
        QTest::newRow("open a missing file") << false << QStringLiteral("nincs ilyen.txt") << false;
        QTest::newRow("open in a missing folder")
            << false << QStringLiteral("nincs/ilyen.txt") << false;
        QTest::newRow("save without extension") << true << QStringLiteral("jegyzet") << false;
        QTest::newRow("save over a file without asking")
            << true << QStringLiteral("van.txt") << true;
        // The 17 characters repeated five times and a slash make 86; three such folders make 258,
        // and the four of the file name bring it to 262, even before the temporary folder's own
        // path. In UTF-8 each folder name takes 95 bytes, below the usual Linux limit of 255 for
        // one name.
        QTest::newRow("path longer than 259 characters")
            << true
            << QString(QStringLiteral("hosszú-mappa-név-").repeated(5) + QLatin1Char('/'))
                    .repeated(3)
                + QStringLiteral("fájl")
            << false;
    }

    void namesAreTakenAsTyped()
    {
        QFETCH(bool, save);
        QFETCH(QString, name);
        QFETCH(bool, exists);
        const QString full = path(name);
        // Only the save rows get their folder. For opening, the folder "nincs" has to stay
        // missing, as that is what its row is about.
        if (save)
            QVERIFY(QDir().mkpath(QFileInfo(full).path()));
        if (exists)
            touch(full);
        TOpenDialog* component = save ? m_save : m_open;
        const auto ran = answerWith(full);
        QVERIFY(component->Execute());
        QVERIFY(*ran);
        QCOMPARE(component->FileName, full);
        // Holds at once for a short name; for the long one it demands that the component did not
        // cut the path below 260 characters.
        QVERIFY(full.size() < 260 || component->FileName.size() >= 260);
        QCOMPARE(QFileInfo::exists(full), exists);
    }

    // The places list names each folder by its path in a tooltip, which shows exactly the path's
    // characters however they look as markup. A user adds a place by dragging a folder there.
    void placesTooltipShowsThePathAsPlainText()
    {
        // Read as markup, this name would lose its tags and &amp; would turn into &, so either
        // change shows in the final comparison. It has no closing tag, because the slash in one
        // would split it into two folders.
        const QString folder = path(QStringLiteral("<b>otthon &amp; <i>más"));
        QVERIFY(QDir().mkpath(folder));
        QString shown;
        const auto ran = whenShown([&](FileDialogWindow& dialog) {
            // The places go on to the next dialog of the run; they are put back before the end.
            const QList<QUrl> placesBefore = dialog.sidebarUrls();
            dialog.setSidebarUrls({ QUrl::fromLocalFile(folder) });
            auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
            QVERIFY(places != nullptr);
            QModelIndex placeItem;
            for (int row = 0; row < places->model()->rowCount() && !placeItem.isValid(); ++row) {
                const QModelIndex item = places->model()->index(row, 0);
                // The place is recognised by its tooltip, which holds the whole path.
                if (item.data(Qt::ToolTipRole).toString() == folder)
                    placeItem = item;
            }
            QVERIFY2(placeItem.isValid(), "no place names the folder");
            const QPoint at = places->visualRect(placeItem).center();
            // The help event goes to the viewport, the widget that gets mouse events in an item
            // view. Sending it directly avoids moving the real pointer and waiting for the hover
            // delay.
            QHelpEvent hover(QEvent::ToolTip, at, places->viewport()->mapToGlobal(at));
            QApplication::sendEvent(places->viewport(), &hover);
            QTRY_VERIFY(QToolTip::isVisible());
            // Qt's tooltip is a top-level label with no public access, so it is found by its
            // object name. Its accessible name is read to get the text as displayed.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
                    shown = QAccessible::queryAccessibleInterface(top)->text(QAccessible::Name);
            }
            QToolTip::hideText();
            dialog.setSidebarUrls(placesBefore);
            cancel(dialog);
        });
        QVERIFY(!m_open->Execute());
        QVERIFY(*ran);
        QCOMPARE(shown, folder);
    }

    // Qt's own questions in the dialog name the file as it is: asked to delete "<i>dőlt.txt",
    // the box shows the tags as characters. Answered No, the file stays.
    void deleteQuestionShowsTheNameAsPlainText()
    {
        const QString name = QStringLiteral("<i>dőlt & <b>vastag.txt");
        touch(path(name));
        m_open->FileName = path(name);
        QString shown;
        QString asked;
        const auto ran = whenShown([&](FileDialogWindow& dialog) {
            auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(view != nullptr);
            // Once the file is the only entry listed, row 0 below is sure to be that file.
            QTRY_COMPARE(listedNames(dialog), QStringList { name });
            view->setCurrentIndex(view->model()->index(0, 0, view->rootIndex()));
            // Registered before the key press so that it is ready when the question opens on top
            // of the dialog, whose own modal loop is still running.
            const auto box = whenModal<QMessageBox>(
                [&](QMessageBox& question) {
                    asked = question.text();
                    auto* label = question.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                    QVERIFY(label != nullptr);
                    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
                    QVERIFY(read != nullptr);
                    shown = read->text(QAccessible::Name);
                    question.button(QMessageBox::No)->click();
                },
                "the question did not open");
            // A widget gets keyboard focus only in the active window, so the window is activated
            // and waited for before focus is set and Delete is sent.
            dialog.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            // The list or the details view, whichever the dialog shows; they share the selection.
            QAbstractItemView* shownView = view->isVisible()
                ? static_cast<QAbstractItemView*>(view)
                : dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
            shownView->setFocus();
            QTRY_VERIFY(shownView->hasFocus());
            QTest::keyClick(shownView, Qt::Key_Delete);
            QTRY_VERIFY(*box);
            cancel(dialog);
        });
        QVERIFY(!m_open->Execute());
        QVERIFY(*ran);
        QVERIFY2(asked.contains(name), qPrintable(asked));
        // asked is the text given to the box and shown is what its label presents. Had the label
        // taken the tags as markup, they would be gone from shown and the two would differ.
        QCOMPARE(shown, asked);
        QVERIFY(QFileInfo::exists(path(name)));
    }
};

IRKA_TEST_MAIN(FileDialogTest)

#include "FileDialogTest.moc"
