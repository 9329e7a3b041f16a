// Whole-file reading and writing for Save and Load, and the network file on
// top of them.  No GTK: GLib only, for the shown form of file names.
//
// Writing keeps the file what it was, its rights included.  A new name is
// created with the mode open(O_CREAT, 0666) gives under the umask.  A
// regular file with one link is replaced by a temporary file of its folder
// (private, 0600, until it is complete) renamed over it, but only where that
// file can be given the old owner, group, access-control list, extended
// attributes and mode (set-user-ID, set-group-ID and sticky bits included),
// and the folder lets the process add and replace a file; otherwise, and
// for a file with more hard links, a FIFO or a character device, the file
// is written in place.  Writing a regular file in place keeps its old bytes
// aside first and writes them back after any failure; where even that
// fails, they are kept in a new file beside it, which the failure names.
// Symbolic links stay and the file they end at is written by these same
// rules (a dangling link creates the file it names).  A block device is
// refused untouched, and so are a file the process may not open for writing
// and a FIFO that nobody reads; a reader that goes away is a write failure.
// A file replaced or removed by another program while it is saved makes the
// save start over on the file then at the name, a few times at most.  After
// a rename the folder is synced.
//
// Reading takes regular files only, each with one allocation of its size; a
// FIFO, socket or device is refused at once as "inappropriate type", as a
// folder is.
//
// Every failure is a Failure reading "<file>: <operation>: <kind>
// (<description>)", <file> being the name as given, the operations
// openFile, readFile (the old bytes), writeFile, syncFile, closeFile and
// rename when writing, openFile and readFile when reading.  A failed write
// leaves no temporary file.
#pragma once

#include <string>
#include <string_view>

#include "model/simulator.hpp"

namespace raz {

// Makes text the whole content of path, by the rules above.  Throws Failure;
// after one the file holds its old bytes (or, after a failure to sync the
// folder of a rename that went through, the new ones), never a mix; only
// where writing the old bytes back failed too are they in the file beside
// that the failure names.  The
// process should ignore SIGXFSZ, so that a file-size limit is a failure
// (EFBIG) instead of the end.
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
