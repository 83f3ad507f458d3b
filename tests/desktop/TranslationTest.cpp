/*
 * Checks that the texts Qt supplies for the file dialogs, the font dialog and the text area's
 * context menu appear in Hungarian. Each test arms a poller through whenShown and only then opens
 * its dialog or menu, because the poller has to read and close the widget from the event loop that
 * runs while it is up. The texts are copied into a local of the test, so the assertions run after
 * the widget has been closed. The program runs no test when the catalogue is not installed.
 */
#include "app/Unit1.h"
#include "platform/TApplication.h"
#include "platform/TFontDialog.h"
#include "platform/TOpenDialog.h"
#include "platform/memo/TMemo.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Qt's own texts as Debian 12's qtbase_hu catalogue gives them, accelerator marks removed.
const QString kCatalogue = QStringLiteral("qtbase_hu.qm");

QString plain(QString text)
{
    // Every ampersand goes, so "&Mégse" becomes "Mégse".
    text.remove(QLatin1Char('&'));
    // A menu item may carry its shortcut after a tab: "Másolás\tCtrl+C" gives "Másolás". Text
    // without a tab comes back whole.
    return text.section(QLatin1Char('\t'), 0, 0);
}

// Everything a running dialog shows as text: labels, button captions, group titles, tool tips
// of its tool buttons, the column headers of its views, a folder's type and its title.
QStringList visibleTexts(const QWidget& dialog)
{
    QStringList texts { dialog.windowTitle() };
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << plain(label->text());
    // Both texts are taken, since a button that shows only an icon can be recognised by its tool
    // tip alone.
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        texts << plain(button->text()) << button->toolTip();
    for (const QGroupBox* group : dialog.findChildren<QGroupBox*>())
        texts << plain(group->title());
    // The type column names a folder through the model's icon provider.
    for (const QFileSystemModel* model : dialog.findChildren<QFileSystemModel*>())
        texts << model->iconProvider()->type(QFileInfo(QDir::tempPath()));
    for (const QHeaderView* header : dialog.findChildren<QHeaderView*>()) {
        const QAbstractItemModel* model = header->model();
        // A header may have no model yet; the null check in the loop condition then skips it.
        for (int section = 0; model != nullptr && section < header->count(); ++section)
            texts << model->headerData(section, header->orientation()).toString();
    }
    // Drops the empty entries left by widgets without text. The tests take an empty list to mean
    // that no dialog came up.
    texts.removeAll(QString());
    return texts;
}

// Polls until a widget that `found` accepts is up, hands it to `inspect`, then lets `close` end it.
void whenShown(const std::function<QWidget*()>& found, const std::function<void(QWidget&)>& inspect,
    const std::function<void(QWidget&)>& close)
{
    // Owned by the application and deleted by its own callback, so the timer outlives this call,
    // which returns before the first tick.
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(10000);
    // Captures copies, as the parameters are gone when the timer fires. Whatever the callers' own
    // lambdas hold by reference must still live until the widget is found or the ten seconds are
    // over.
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* widget = found();
        if (widget == nullptr && !deadline.hasExpired())
            return;
        // Deletion is deferred because this lambda belongs to the timer's connection and is still
        // running. Both outcomes, found and timed out, pass here.
        poll->deleteLater();
        if (widget == nullptr)
            return;
        // Reading comes first: closing ends the widget's run, and its texts need not survive that.
        inspect(*widget);
        close(*widget);
    });
    poll->start(10);
}

// Null when nothing is modal or the modal widget is no QDialog, which keeps the poll going.
QWidget* modalDialog() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

// The cast relies on modalDialog having let only a QDialog through. Rejecting makes Execute return
// false, as the tests expect.
void rejectDialog(QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); }

} // namespace

class TranslationTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row, so no row sees a form that
    // an earlier one has used.
    void init()
    {
        m_form = std::make_unique<TForm1>();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    void cleanup() { m_form.reset(); }

    void fileDialogsShowQtsHungarianTexts_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("expected");
        // Texts both dialogs must show. The open row adds one to these twelve, the save row two.
        const QStringList common { QStringLiteral("Keresés itt:"), QStringLiteral("Fájl neve:"),
            QStringLiteral("Fájlok típusa:"), QStringLiteral("Mégse"), QStringLiteral("Vissza"),
            QStringLiteral("Új mappa létrehozása"), QStringLiteral("Részletes nézet"),
            QStringLiteral("Listanézet"), QStringLiteral("Név"), QStringLiteral("Méret"),
            QStringLiteral("Módosítás dátuma"), QStringLiteral("Mappa") };
        QTest::newRow("open") << false << (QStringList(common) << QStringLiteral("Megnyitás"));
        QTest::newRow("save") << true
                              << (QStringList(common) << QStringLiteral("Mentés")
                                                      << QStringLiteral("Mentés másként"));
    }

    // The file dialogs are Qt's widget dialogs, so their labels come from Qt's catalogue.
    void fileDialogsShowQtsHungarianTexts()
    {
        QFETCH(bool, save);
        QFETCH(QStringList, expected);
        QStringList shown;
        // Must precede Execute, which does not return until the dialog is closed.
        whenShown(
            modalDialog, [&](QWidget& dialog) { shown = visibleTexts(dialog); }, rejectDialog);
        platform::TOpenDialog* dialog = save ? m_form->SaveDialog1 : m_form->OpenDialog1;
        QVERIFY(!dialog->Execute());
        QVERIFY2(!shown.isEmpty(), "the file dialog did not come up");
        // Matches whole entries, not parts of them, so the colon in "Fájl neve:" counts.
        for (const QString& text : expected)
            QVERIFY2(shown.contains(text),
                qPrintable(text + QStringLiteral(" not in: ") + shown.join(QLatin1Char('|'))));
        // Catches a text left untranslated beside its Hungarian counterpart, for instance on a
        // second button.
        for (const char* english :
            { "Look in:", "File name:", "Files of type:", "Cancel", "Open", "Save", "Folder" })
            QVERIFY2(!shown.contains(QLatin1String(english)), english);
    }

    void fontDialogShowsQtsHungarianTexts()
    {
        QStringList shown;
        // The same arrangement as for the file dialogs: poller first, then the call that blocks.
        whenShown(
            modalDialog, [&](QWidget& dialog) { shown = visibleTexts(dialog); }, rejectDialog);
        QVERIFY(!m_form->FontDialog1->Execute());
        QVERIFY2(!shown.isEmpty(), "the font dialog did not come up");
        for (const char* hungarian : { "Betűkészlet", "Betűkészlet stílusa", "Méret", "Hatások",
                 "Áthúzott", "Aláhúzott", "Minta", "Mégse" })
            QVERIFY2(shown.contains(QString::fromUtf8(hungarian)),
                qPrintable(QString::fromUtf8(hungarian) + QStringLiteral(" not in: ")
                    + shown.join(QLatin1Char('|'))));
        for (const char* english : { "Font", "Font style", "Size", "Effects", "Sample", "Cancel" })
            QVERIFY2(!shown.contains(QLatin1String(english)), english);
    }

    void contextMenuOfTheTextAreaIsHungarian_data()
    {
        // The action's object name, which identifies the menu item independently of the language.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("undo") << "edit-undo"
                              << "Visszavonás";
        QTest::newRow("redo") << "edit-redo"
                              << "Újra";
        QTest::newRow("cut") << "edit-cut"
                             << "Kivágás";
        QTest::newRow("copy") << "edit-copy"
                              << "Másolás";
        QTest::newRow("paste") << "edit-paste"
                               << "Beillesztés";
        QTest::newRow("delete") << "edit-delete"
                                << "Törlés";
        QTest::newRow("select all") << "select-all"
                                    << "Összes kijelölése";
    }

    // The menu a right click on the text area pops up, read while it is up.
    void contextMenuOfTheTextAreaIsHungarian()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        QMap<QString, QString> items;
        // A menu is a popup and not a modal widget, hence a different finder from the dialogs'
        // one.
        whenShown([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
            [&](QWidget& menu) {
                for (const QAction* item : menu.actions())
                    items.insert(item->objectName(), plain(item->text()));
            },
            [](QWidget& menu) { menu.close(); });
        QWidget* viewport = m_form->Memo1->viewport();
        const QPoint position(10, 10);
        // Sent straight to the viewport, with the same point in local and global coordinates, so
        // the real mouse pointer plays no part.
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, position, viewport->mapToGlobal(position));
        QApplication::sendEvent(viewport, &event);
        // Keeps the event loop turning until the poller has filled the map, in case the menu is
        // still up when sendEvent returns.
        QTRY_VERIFY2_WITH_TIMEOUT(!items.isEmpty(), "the context menu did not come up", 10000);
        // An action missing from the menu yields an empty string, which fails here because every
        // expected text is non-empty.
        QCOMPARE(items.value(action), expected);
    }

private:
    std::unique_ptr<TForm1> m_form;
};

int main(int argc, char** argv)
{
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Without the catalogue the dialogs could not be Hungarian, so the run counts as skipped, not
    // failed.
    if (!QFile::exists(directory + QLatin1Char('/') + kCatalogue)) {
        std::printf("SKIP: %s is not in %s (Debian package qt6-translations-l10n)\n",
            qPrintable(kCatalogue), qPrintable(directory));
        // The exit status by which test harnesses such as Automake's recognise a skipped test.
        return 77;
    }
    // Has to exist before any widget; init creates the form only once qExec is running.
    platform::TApplication application(argv[0]);
    TranslationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TranslationTest.moc"
