/*
 * Declares the main window, whose commands are thin: each handler passes its work to the text
 * area, a dialog or the window itself. The constructor hands the window to buildFromDescription,
 * which creates the components and binds events to the handlers by method name, so a handler
 * renamed here must be renamed in the description too.
 */
#pragma once

#include "platform/Events.h"
#include "platform/TFontDialog.h"
#include "platform/TForm.h"
#include "platform/TMenu.h"
#include "platform/TOpenDialog.h"
#include "platform/TPanel.h"
#include "platform/TSpeedButton.h"
#include "platform/memo/TMemo.h"

using platform::TObject;

// NOLINTBEGIN(readability-identifier-naming): names of the window description.

// The main window: a toolbar strip, the text area and the menu bar, and the eight commands.
class TForm1 : public platform::TForm {
    Q_OBJECT
public:
    // The null initialisers below run before the constructor's body, so they cannot overwrite what
    // the description builder stores.
    TForm1();

    platform::TMainMenu* MainMenu1 = nullptr;
    platform::TMenuItem* Fjl1 = nullptr;
    platform::TMenuItem* j1 = nullptr;
    platform::TMenuItem* Megnyits1 = nullptr;
    platform::TMenuItem* Ments1 = nullptr;
    platform::TMenuItem* N1 = nullptr;
    platform::TMenuItem* Kilps1 = nullptr;
    platform::TMenuItem* Szerkeszts1 = nullptr;
    platform::TMenuItem* Kivgs1 = nullptr;
    platform::TMenuItem* Msols1 = nullptr;
    platform::TMenuItem* Beilleszts1 = nullptr;
    platform::TPanel* Panel1 = nullptr;
    platform::TSpeedButton* SpeedButton1 = nullptr;
    platform::TSpeedButton* SpeedButton2 = nullptr;
    platform::TSpeedButton* SpeedButton3 = nullptr;
    platform::TSpeedButton* SpeedButton4 = nullptr;
    // Seven of the eight handlers use this without a null check, so it must be set before any
    // event arrives.
    platform::TMemo* Memo1 = nullptr;
    platform::TOpenDialog* OpenDialog1 = nullptr;
    platform::TSaveDialog* SaveDialog1 = nullptr;
    platform::TFontDialog* FontDialog1 = nullptr;
    platform::TMenuItem* Formtum1 = nullptr;
    platform::TMenuItem* Karakter1 = nullptr;

    // The handlers ignore Sender, so any component can share one.
    void Kilps1Click(TObject* Sender);
    void Megnyits1Click(TObject* Sender);
    void Ments1Click(TObject* Sender);
    void Karakter1Click(TObject* Sender);
    void Kivgs1Click(TObject* Sender);
    void Beilleszts1Click(TObject* Sender);
    void Msols1Click(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
};

// Null until main passes it to CreateForm, ahead of Run.
extern TForm1* Form1;

// NOLINTEND(readability-identifier-naming)
