/*
 * Builds Failure exceptions whose text is already in the form the reporter shows, maps errno
 * values to a short kind of failure, and reports failures through FailureReporter. io_failure
 * assembles the text; user_error, io_failure_errno and failed_match all pass through it. fatal
 * marks the reporter as ending, shows the text, then exits with status 1. fatal_current must run
 * inside a catch block, because it rethrows the exception being handled.
 */
#include "editor/failure.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "editor/message_box.hpp"
#include "persistence/number_text.hpp"

namespace raz {

Failure message_failure(const std::string& text) { return Failure(text); }

Failure io_failure(const std::optional<std::string>& file, const std::string& operation,
                   const std::string& kind, const std::string& description) {
  // Each part is added only when present. For example, file "a.net", operation "openFile", kind
  // "does not exist" and description "No such file or directory" give "a.net: openFile: does not
  // exist (No such file or directory)".
  std::string text;
  if (file) text += *file + ": ";
  if (!operation.empty()) text += operation + ": ";
  text += kind;
  if (!description.empty()) text += " (" + description + ")";
  return Failure(text);
}

Failure user_error(const std::string& description) {
  // With no file and an empty operation, the text is "user error (<description>)", or just "user
  // error" when the description is empty.
  return io_failure(std::nullopt, "", "user error", description);
}

// Many errno values share one kind. Any value not listed, zero included, gives "failed".
std::string io_kind(int err) {
  switch (err) {
    case EEXIST:
    case EALREADY:
    case EINPROGRESS:
    case EISCONN:
      return "already exists";
    case ENOENT:
    case ECHILD:
    case ECONNREFUSED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENODATA:
    case ENOMSG:
    case ENXIO:
    case ESRCH:
      return "does not exist";
    case EBUSY:
    case EADDRINUSE:
    case EDEADLK:
    case ETXTBSY:
      return "resource busy";
    case ENOSPC:
    case E2BIG:
    case EAGAIN:
    case EMFILE:
    case EMLINK:
    case EMSGSIZE:
    case ENFILE:
    case ENOBUFS:
    case ENOLCK:
    case ENOMEM:
    case ENOSR:
    case ETOOMANYREFS:
    case EUSERS:
      return "resource exhausted";
    case EACCES:
    case EPERM:
    case EROFS:
    case EDQUOT:
    case EFBIG:
      return "permission denied";
    case ENOTTY:
    case EREMOTE:
    case ESHUTDOWN:
      return "illegal operation";
    case ENOTEMPTY:
    case ESRMNT:
      return "unsatisified constraints";
    case EPROTO:
    case EPROTONOSUPPORT:
    case EPROTOTYPE:
      return "protocol error";
    case EINVAL:
    case EBADF:
    case EDESTADDRREQ:
    case EDOM:
    case EILSEQ:
    case ELOOP:
    case ENAMETOOLONG:
    case ENOEXEC:
    case ENOSTR:
    case ENOTBLK:
    case ENOTCONN:
    case ENOTSOCK:
      return "invalid argument";
    case EISDIR:
    case ENOTDIR:
      return "inappropriate type";
    case EIO:
      return "hardware fault";
    case ENOSYS:
    case ENODEV:
    case EOPNOTSUPP:
    case ENOPROTOOPT:
    case EPFNOSUPPORT:
    case ERANGE:
    case ESOCKTNOSUPPORT:
    case ESPIPE:
    case EXDEV:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT:
      return "unsupported operation";
    case ETIMEDOUT:
    case ETIME:
      return "timeout";
    case ECONNRESET:
    case EIDRM:
    case ENETDOWN:
    case ENETRESET:
    case ENOLINK:
    case EPIPE:
    case EREMCHG:
    case ESTALE:
      return "resource vanished";
    case EINTR:
      return "interrupted";
    default:
      return "failed";
  }
}

Failure io_failure_errno(const std::optional<std::string>& file, const std::string& operation,
                         int err) {
  // strerrordesc_np gives the English text whatever the locale.
  const char* desc = strerrordesc_np(err);
  // strerrordesc_np gives null for an unknown value; the description is then empty, so no
  // parentheses are added.
  return io_failure(file, operation, io_kind(err), desc ? desc : "");
}

Failure failed_match(std::source_location where) {
  std::string file = where.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string::npos) file.erase(0, slash + 1);
  return user_error("Pattern match failure at " + file + ":" +
                    IntText(static_cast<std::int32_t>(where.line())) + ":" +
                    IntText(static_cast<std::int32_t>(where.column())));
}

std::string program_title(const char* argv0) {
  std::string name = argv0 ? argv0 : "";
  // Cuts at the last '/' or '\\', so "/usr/bin/razryadia" gives "razryadia". A null argv0 gives an
  // empty title.
  if (auto cut = name.find_last_of("/\\"); cut != std::string::npos) name.erase(0, cut + 1);
  return name;
}

void FailureReporter::show(const std::string& text) {
  // Pending standard output is written out before the box appears.
  std::fflush(stdout);
  // Every text is shown whole, whatever its length.  Even an empty one (an
  // exception without a message): the box is then the only sign that
  // something failed.
  show_error_box(title_, text, gui_ready_);
}

void FailureReporter::fatal(const std::string& text) {
  // Set before the box appears, so guarded callbacks that run while it is up see ending() and do
  // nothing.
  ending_ = true;
  show(text);
  std::exit(1);
}

void FailureReporter::fatal_current() {
  try {
    // Rethrows the exception being handled. Outside a catch block this calls std::terminate.
    // Failure is caught before std::exception, and anything else gets a fixed text.
    throw;
  } catch (const Failure& f) {
    fatal(f.what());
  } catch (const std::exception& e) {
    fatal(e.what());
  } catch (...) {
    fatal("unknown failure");
  }
}

}  // namespace raz
