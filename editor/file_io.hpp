// Whole-file reading and writing for Save and Load, and the network file on
// top of them.  No GTK: GLib only, for the shown form of file names.
//
// Failures read "<file>: <operation>: <kind> (<description>)", the
// operations being openFile, writeFile, syncFile, closeFile and rename when
// writing, openFile and readFile when reading.
#pragma once

#include <string>
#include <string_view>

#include "model/simulator.hpp"

namespace raz {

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
