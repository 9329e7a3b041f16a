// Failures and the one reporter where every failure that nothing handles ends.
//
// A Failure carries its text already in the form the reporter shows:
// a message as it stands; a user error as "user error (<description>)"; an
// I/O failure as "<file>: <operation>: <kind> (<description>)", each part
// present only when it is not empty.
#pragma once

#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace raz {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Failure message_failure(const std::string& text);
Failure user_error(const std::string& description);
Failure io_failure(const std::optional<std::string>& file, const std::string& operation,
                   const std::string& kind, const std::string& description);
// An I/O failure from an errno value: its kind from the reporter's list and
// the system's English description, whatever the locale.
Failure io_failure_errno(const std::optional<std::string>& file, const std::string& operation,
                         int err);
// The kind of I/O failure for an errno value ("does not exist", ...).
std::string io_kind(int err);

// A user error whose description names the place in the program where a
// step's result did not have the expected form.
Failure failed_match(std::source_location where = std::source_location::current());

// The program's name as started, without directories ("razryadia").
std::string program_title(const char* argv0);

// Shows failures and ends the program.  Made once by main; every guarded
// callback holds it.
class FailureReporter {
 public:
  explicit FailureReporter(std::string title) : title_(std::move(title)) {}

  // GTK is up: failures are shown in a message box from now on.
  void set_gui_ready() { gui_ready_ = true; }

  // Shows the text as show does and ends the program with exit status 1.
  [[noreturn]] void fatal(const std::string& text);
  // Shows the whole text, of any length, empty included, and returns (for
  // the commands that go on after failing).
  void show(const std::string& text);
  // The failure being handled (inside a catch block) ends the program.
  [[noreturn]] void fatal_current();

  // While a fatal failure is being shown, guarded callbacks do nothing.
  bool ending() const { return ending_; }
  const std::string& title() const { return title_; }

 private:
  std::string title_;
  bool gui_ready_ = false;
  bool ending_ = false;
};

}  // namespace raz
