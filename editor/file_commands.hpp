// The Save and Load commands of the File menu, and the whole-file I/O under
// them.
//
// Each command makes a new file chooser transient for window1, runs it
// modally and destroys it once the command is over.  Save writes the network
// as it is at the moment the chooser is accepted; Load parses the whole file
// before any cell is made, thaws it and stores it in netRef.  A failure (no
// file name, an I/O failure, a text that does not parse) is shown with
// reporter.show and the program goes on with netRef as it was.
//
// I/O failures read "<file>: <operation>: <kind> (<description>)", the
// operations being openFile, writeFile, syncFile, closeFile and rename when
// writing, openFile and readFile when reading.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "editor/editor.hpp"

namespace raz {

inline constexpr const char* kSaveTitle = "Сохранение нейросети";
inline constexpr const char* kLoadTitle = "Загрузка нейросети";

void openSaveFileDialog(FailureReporter& reporter, GtkWidget* window1,
                        const CBRef<NeuralNet>& netRef);
void openOpenFileDialog(FailureReporter& reporter, GtkWidget* window1,
                        const CBRef<NeuralNet>& netRef);

// Makes text the whole content of path, creating it or replacing it: the
// text goes into a new temporary file in path's folder, which is then
// renamed over path.  Throws Failure; after a failure path is as it was and
// no temporary file is left.
void write_whole_file(const std::string& path, std::string_view text);
// The whole content of path.  Throws Failure.
std::string read_whole_file(const std::string& path);

// The network file: write_net_text of the frozen network, no line end.
void save_net_file(const std::string& path, const NeuralNet& net);
// The network the whole file describes, with fresh cells.  Throws Failure,
// "Prelude.read: no parse" for a text that does not parse.
NeuralNet load_net_file(const std::string& path);

}  // namespace raz
