#include "app/Unit1.h"

#include "app/WindowDescription.h"

// NOLINTBEGIN(readability-identifier-naming): names of the window description.

TForm1* Form1 = nullptr;

TForm1::TForm1() { buildFromDescription(*this); }

void TForm1::SpeedButton1Click(TObject*) { }

void TForm1::Megnyits1Click(TObject*) { }

void TForm1::Ments1Click(TObject*) { }

void TForm1::Kilps1Click(TObject*) { }

void TForm1::Kivgs1Click(TObject*) { }

void TForm1::Msols1Click(TObject*) { }

void TForm1::Beilleszts1Click(TObject*) { }

void TForm1::Karakter1Click(TObject*) { }

// NOLINTEND(readability-identifier-naming)
