// The Save and Load commands of the File menu (the file I/O under them is
// editor/file_io.hpp).
//
// Each command makes a new file chooser transient for window1, runs it
// modally and destroys it once the command is over.  Save writes the network
// as it is at the moment the chooser is accepted; Load parses the whole file
// before any cell is made, thaws it and stores it in netRef.  A failure (no
// file name, an I/O failure, a text that does not parse) is shown with
// reporter.show and the program goes on with netRef as it was.
//
// I/O failures read "<file>: <operation>: <kind> (<description>)"; running
// out of memory while loading is one of them, "resource exhausted".
#pragma once

#include <gtk/gtk.h>

#include "editor/editor.hpp"

namespace raz {

inline constexpr const char* kSaveTitle = "Сохранение нейросети";
inline constexpr const char* kLoadTitle = "Загрузка нейросети";

void openSaveFileDialog(FailureReporter& reporter, GtkWidget* window1,
                        const CBRef<NeuralNet>& netRef);
void openOpenFileDialog(FailureReporter& reporter, GtkWidget* window1,
                        const CBRef<NeuralNet>& netRef);

}  // namespace raz
