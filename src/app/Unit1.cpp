#include "app/Unit1.h"

#include "app/WindowDescription.h"

// NOLINTBEGIN(readability-identifier-naming): names of the window description.

TForm1* Form1 = nullptr;

TForm1::TForm1() { buildFromDescription(*this); }

// Starts a new text: empties the text area at once, asking nothing.
void TForm1::SpeedButton1Click(TObject*) { Memo1->Clear(); }

// Runs the open dialog and, when a name is confirmed, loads that file into the text area.
void TForm1::Megnyits1Click(TObject*)
{
    if (OpenDialog1->Execute())
        Memo1->Lines().LoadFromFile(OpenDialog1->FileName);
}

// Runs the save dialog and, when a name is confirmed, saves the text area into that file.
void TForm1::Ments1Click(TObject*)
{
    if (SaveDialog1->Execute())
        Memo1->Lines().SaveToFile(SaveDialog1->FileName);
}

// Closes the main window, which ends the program.
void TForm1::Kilps1Click(TObject*) { Close(); }

// Cuts the text area's selection to the clipboard, whether or not the area has the focus.
void TForm1::Kivgs1Click(TObject*) { Memo1->CutToClipboard(); }

// Copies the text area's selection to the clipboard; the text stays as it is.
void TForm1::Msols1Click(TObject*) { Memo1->CopyToClipboard(); }

// Pastes the clipboard's text over the text area's selection.
void TForm1::Beilleszts1Click(TObject*) { Memo1->PasteFromClipboard(); }

// Runs the font dialog and, when a font is confirmed, shows the whole text in it.
void TForm1::Karakter1Click(TObject*)
{
    if (FontDialog1->Execute())
        Memo1->SetFont(FontDialog1->Font);
}

// NOLINTEND(readability-identifier-naming)
