/*
 * Holds the main window's layout as constant tables and turns them into live components. The rows
 * carry pointers to members of TForm1, which tell the builders where to store each new component
 * and which handler a click runs. buildFromDescription sets the form's own properties first, then
 * builds menu, toolbar, text area and dialogs, and calls Loaded last.
 */
#include "app/WindowDescription.h"

#include "app/Unit1.h"

#include <array>

using namespace platform;

namespace {

using Handler = void (TForm1::*)(TObject*);

// The form itself.
struct FormDescription {
    const char* caption;
    QRect bounds;
    TWindowState windowState;
    TFont font;
    int pixelsPerInch;
    int textHeight;
};

const FormDescription kForm {
    "Form1",
    QRect(200, 113, 585, 429),
    TWindowState::wsMaximized,
    TFont { QStringLiteral("MS Sans Serif"), -11, TFontPitch::fpDefault, {}, clWindowText },
    96,
    13,
};

// The menu bar, in order: level 0 is a menu, level 1 an item of the last menu.
struct MenuRow {
    // A level 1 row needs a level 0 row somewhere before it, because buildMenu adds it to the
    // current menu without a null check.
    int level;
    // Read as Latin-1, so it must stay plain ASCII; the caption is read as UTF-8 and may hold
    // accents.
    const char* name;
    const char* caption;
    TMenuItem* TForm1::*field;
    // Null for a row that runs no command, such as a menu heading or the "-" row.
    Handler onClick;
};

// The array's size follows from its rows: here twelve, making three menus of five, three and one
// items.
const std::array kMenu {
    MenuRow { 0, "Fjl1", "Fájl", &TForm1::Fjl1, nullptr },
    MenuRow { 1, "j1", "Új", &TForm1::j1, &TForm1::SpeedButton1Click },
    MenuRow { 1, "Megnyits1", "Megnyitás", &TForm1::Megnyits1, &TForm1::Megnyits1Click },
    MenuRow { 1, "Ments1", "Mentés", &TForm1::Ments1, &TForm1::Ments1Click },
    MenuRow { 1, "N1", "-", &TForm1::N1, nullptr },
    MenuRow { 1, "Kilps1", "Kilépés", &TForm1::Kilps1, &TForm1::Kilps1Click },
    MenuRow { 0, "Szerkeszts1", "Szerkesztés", &TForm1::Szerkeszts1, nullptr },
    MenuRow { 1, "Kivgs1", "Kivágás", &TForm1::Kivgs1, &TForm1::Kivgs1Click },
    MenuRow { 1, "Msols1", "Másolás", &TForm1::Msols1, &TForm1::Msols1Click },
    MenuRow { 1, "Beilleszts1", "Beillesztés", &TForm1::Beilleszts1, &TForm1::Beilleszts1Click },
    MenuRow { 0, "Formtum1", "Nézet", &TForm1::Formtum1, nullptr },
    MenuRow { 1, "Karakter1", "Karakter", &TForm1::Karakter1, &TForm1::Karakter1Click },
};

// The toolbar strip's buttons, positions relative to the strip.
struct ButtonRow {
    const char* name;
    QRect bounds;
    // When null, SetGlyph is not called and numGlyphs has no effect.
    const char* glyph;
    int numGlyphs;
    TSpeedButton* TForm1::*field;
    Handler onClick;
    // What a screen reader calls an image button; nothing on screen shows it.
    const char* accessibleName;
};

const std::array kButtons {
    ButtonRow { "SpeedButton1", QRect(8, 8, 25, 25), ":/irka/new.bmp", 2, &TForm1::SpeedButton1,
        &TForm1::SpeedButton1Click, "Új" },
    ButtonRow { "SpeedButton2", QRect(32, 8, 25, 25), ":/irka/open.bmp", 2, &TForm1::SpeedButton2,
        &TForm1::Megnyits1Click, "Megnyitás" },
    ButtonRow {
        "SpeedButton3", QRect(64, 8, 25, 25), nullptr, 1, &TForm1::SpeedButton3, nullptr, nullptr },
    ButtonRow {
        "SpeedButton4", QRect(88, 8, 25, 25), nullptr, 1, &TForm1::SpeedButton4, nullptr, nullptr },
};

struct ControlRow {
    const char* name;
    QRect bounds;
    TAlign align;
};

const ControlRow kPanel1 { "Panel1", QRect(0, 0, 577, 41), TAlign::alTop };
// The top, 41, is the height of Panel1, so the area starts right below the strip.
const ControlRow kMemo1 { "Memo1", QRect(0, 41, 577, 337), TAlign::alClient };

// Turns a member pointer into an event, or gives an empty event for a null handler. The result
// refers to the form rather than copying it, so the form must outlive every component that holds
// the event.
TNotifyEvent bind(TForm1& form, Handler handler)
{
    if (handler == nullptr)
        return {};
    return [&form, handler](TObject* sender) { (form.*handler)(sender); };
}

// Creates a control of the type asked for and applies the name, alignment and bounds that all
// placed controls share. The caller gets the exact type back and can set the rest.
template <class Control> Control* place(QWidget* parent, const ControlRow& row)
{
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(row.name));
    control->Align = row.align;
    // Passes width and height, not the right and bottom edges: QRect(8, 8, 25, 25) has width 25
    // but right() 32.
    control->SetBounds(
        row.bounds.left(), row.bounds.top(), row.bounds.width(), row.bounds.height());
    return control;
}

void buildMenu(TForm1& form)
{
    form.MainMenu1 = new TMainMenu(&form);
    form.MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    TMenuItem* menu = nullptr;
    for (const MenuRow& row : kMenu) {
        auto* item = new TMenuItem(&form);
        item->setObjectName(QString::fromLatin1(row.name));
        item->SetCaption(QString::fromUtf8(row.caption));
        item->OnClick = bind(form, row.onClick);
        // The member access row.field binds first, so this assigns to the form's field that the
        // row points to.
        form.*row.field = item;
        if (row.level == 0) {
            // A new level 0 row closes the menu before it, which joins the bar only now, with its
            // items already in. The first row has none to close.
            if (menu != nullptr)
                form.MainMenu1->Add(menu);
            menu = item;
        } else {
            menu->Add(item);
        }
    }
    // No further level 0 row closes the last menu, so without this call Formtum1 would never reach
    // the bar.
    form.MainMenu1->Add(menu);
    form.SetMenu(form.MainMenu1);
}

void buildToolbar(TForm1& form)
{
    // Comes before the loop because the panel is the parent of every button.
    form.Panel1 = place<TPanel>(form.ClientArea(), kPanel1);
    for (const ButtonRow& row : kButtons) {
        auto* button = place<TSpeedButton>(form.Panel1, { row.name, row.bounds, TAlign::alNone });
        if (row.glyph != nullptr)
            button->SetGlyph(QString::fromLatin1(row.glyph), row.numGlyphs);
        if (row.accessibleName != nullptr)
            button->setAccessibleName(QString::fromUtf8(row.accessibleName));
        button->OnClick = bind(form, row.onClick);
        form.*row.field = button;
    }
}

void buildDialogs(TForm1& form)
{
    form.OpenDialog1 = new TOpenDialog(&form);
    form.OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    form.OpenDialog1->Filter = QStringLiteral("Szövegfájl (*.txt)|*.txt|Minde fájl (*.*)|*.*");
    form.SaveDialog1 = new TSaveDialog(&form);
    form.SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    form.FontDialog1 = new TFontDialog(&form);
    form.FontDialog1->setObjectName(QStringLiteral("FontDialog1"));
    // The same font the form receives, so the dialog starts from the window's initial font.
    form.FontDialog1->Font = kForm.font;
}

} // namespace

// Meant to run once per form: a second call would create a second set of components and overwrite
// the pointers to the first.
void buildFromDescription(TForm1& form)
{
    form.setObjectName(QStringLiteral("Form1"));
    form.SetCaption(QString::fromUtf8(kForm.caption));
    form.SetDesignedBounds(kForm.bounds);
    form.WindowState = kForm.windowState;
    form.PixelsPerInch = kForm.pixelsPerInch;
    form.TextHeight = kForm.textHeight;
    form.SetFont(kForm.font);
    buildMenu(form);
    buildToolbar(form);
    form.Memo1 = place<TMemo>(form.ClientArea(), kMemo1);
    buildDialogs(form);
    // Stays last, so that the form has its properties and all its components when Loaded receives
    // the screen's pixels per inch.
    form.Loaded(screenPixelsPerInch());
}
