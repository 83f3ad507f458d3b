#pragma once

class TForm1;

// Builds the main window's components from its description: creates each one with its stored
// properties and binds each named event to the window method of that name.
void buildFromDescription(TForm1& form);
