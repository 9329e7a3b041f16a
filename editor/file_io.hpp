// Whole-file reading and writing for Save and Load, and the network file on
// top of them.  No GTK: GLib only, for the shown form of file names.
//
// Writing keeps the file what it was.  A new name is created with the mode
// open(O_CREAT, 0666) gives under the umask; a regular file with one link in
// a folder the process may write is replaced by a temporary file of the same
// folder renamed over it, with the old mode and, where the process may set
// them, the old owner and group; symbolic links stay and the file they end
// at is written by these same rules (a dangling link creates the file it
// names); a file with more hard links, one whose folder lets the process
// write it but not replace it (no write permission on the folder, a sticky
// folder, a file mounted on its own), a FIFO or a device is written in
// place.  A file the process may not open for writing is refused untouched,
// and so is a FIFO that nobody reads; a reader that goes away is a write
// failure.
//
// Reading takes regular files only, each with one allocation of its size; a
// FIFO, socket or device is refused at once as "inappropriate type", as a
// folder is.
//
// Every failure is a Failure reading "<file>: <operation>: <kind>
// (<description>)", <file> being the name as given, the operations
// openFile, writeFile, syncFile, closeFile and rename when writing, openFile
// and readFile when reading.  A failed write leaves no temporary file.
#pragma once

#include <string>
#include <string_view>

#include "model/simulator.hpp"

namespace raz {

// Makes text the whole content of path, by the rules above.  Throws Failure.
// After one, a file to be replaced by renaming is as it was; a file written
// in place is as it was if the failure came before the first write (the
// space for the text is reserved first where the file system can), else it
// may hold part of the text.
void write_whole_file(const std::string& path, std::string_view text);
// The whole content of path.  Throws Failure, "resource exhausted" when the
// file does not fit in memory.
std::string read_whole_file(const std::string& path);

// The network file: write_net_text of the frozen network, no line end.
void save_net_file(const std::string& path, const NeuralNet& net);
// The network the whole file describes, with fresh cells.  Throws Failure:
// "Prelude.read: no parse" for a text that does not parse, "resource
// exhausted" when reading, parsing or thawing runs out of memory.
NeuralNet load_net_file(const std::string& path);

}  // namespace raz
