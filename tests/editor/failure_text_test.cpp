// Failure texts and the reporter where no GUI is up (it writes to standard
// error then).
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "editor/failure.hpp"
#include "persistence/number_text.hpp"
#include "tests/locale_guard.hpp"

namespace raz {
namespace {

// message_failure keeps its text exactly as given, with no prefix or wrapping, whether it reads
// like a GUI startup failure or a parse failure.
TEST(FailureText, MessageIsShownUnchanged) {
  EXPECT_STREQ(message_failure("Cannot initialize GUI.").what(), "Cannot initialize GUI.");
  EXPECT_STREQ(message_failure("Prelude.read: no parse").what(), "Prelude.read: no parse");
}

// user_error wraps a description as "user error (d)". An empty description drops the parentheses
// too and leaves just "user error".
TEST(FailureText, UserErrorPutsTheDescriptionInParentheses) {
  EXPECT_STREQ(user_error("d").what(), "user error (d)");
  EXPECT_STREQ(
      user_error("glade.xmlGetWidget: no object named \"btn_apply\" in the glade file").what(),
      "user error (glade.xmlGetWidget: no object named \"btn_apply\" in the glade file)");
  EXPECT_STREQ(user_error("").what(), "user error");
}

// io_failure joins "file: operation: kind (description)" and leaves out each absent piece together
// with its separator. A nullopt file, an empty operation or an empty description each disappear,
// while the kind always stays. With no file, operation or description, only "end of file" is left.
TEST(FailureText, IoFailureJoinsThePartsThatArePresent) {
  struct Case {
    std::optional<std::string> file;
    std::string operation, kind, description, text;
  } cases[] = {
      {"net.txt", "openFile", "does not exist", "No such file or directory",
       "net.txt: openFile: does not exist (No such file or directory)"},
      {std::nullopt, "openFile", "does not exist", "No such file or directory",
       "openFile: does not exist (No such file or directory)"},
      {"net.txt", "", "permission denied", "Permission denied",
       "net.txt: permission denied (Permission denied)"},
      {"net.txt", "hPutStr", "resource exhausted", "", "net.txt: hPutStr: resource exhausted"},
      {std::nullopt, "", "end of file", "", "end of file"},
      // An empty file name is still a file name.
      {"", "openFile", "failed", "x", ": openFile: failed (x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(io_failure(c.file, c.operation, c.kind, c.description).what(), c.text);
  }
}

// io_kind maps an errno value to a kind word. Several values share one kind: EACCES, EPERM and
// EROFS all give "permission denied". Every value not listed, including EFAULT, 0, a negative and
// a huge number, falls back to "failed".
TEST(FailureText, ErrnoKinds) {
  struct Case {
    int err;
    const char* kind;
  } cases[] = {
      {ENOENT, "does not exist"},
      {EACCES, "permission denied"},
      {ENOSPC, "resource exhausted"},
      {EISDIR, "inappropriate type"},
      {ENOTDIR, "inappropriate type"},
      {EEXIST, "already exists"},
      {EBUSY, "resource busy"},
      {EPERM, "permission denied"},
      {EROFS, "permission denied"},
      {ENOMEM, "resource exhausted"},
      {EMFILE, "resource exhausted"},
      {EIO, "hardware fault"},
      {EINVAL, "invalid argument"},
      {EBADF, "invalid argument"},
      {ENAMETOOLONG, "invalid argument"},
      {ELOOP, "invalid argument"},
      {ENOSYS, "unsupported operation"},
      {EXDEV, "unsupported operation"},
      {ETIMEDOUT, "timeout"},
      {EPIPE, "resource vanished"},
      {EINTR, "interrupted"},
      {EPROTO, "protocol error"},
      {ENOTEMPTY, "unsatisified constraints"},
      {ENOTTY, "illegal operation"},
      {EFAULT, "failed"},
      {0, "failed"},
      {-1, "failed"},
      {100000, "failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(IntText(c.err));
    EXPECT_EQ(io_kind(c.err), c.kind);
  }
}

// io_failure_errno takes the kind from io_kind and the parenthesised description from the errno's
// system message, then joins the parts as io_failure does. An empty operation with no file leaves
// only the kind and the description.
TEST(FailureText, ErrnoFailureCarriesKindAndEnglishDescription) {
  EXPECT_STREQ(io_failure_errno("net.txt", "openFile", ENOENT).what(),
               "net.txt: openFile: does not exist (No such file or directory)");
  EXPECT_STREQ(io_failure_errno(std::nullopt, "", EACCES).what(),
               "permission denied (Permission denied)");
  EXPECT_STREQ(io_failure_errno("d", "openFile", EISDIR).what(),
               "d: openFile: inappropriate type (Is a directory)");
}

TEST(FailureText, DescriptionIsEnglishUnderARussianLocale) {
  // The guard wraps the locale switch below so that the Russian locale set here is confined to
  // this test.
  test::LocaleGuard guard;
  // scripts/install-deps makes the locale; without it this test proves nothing.
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is missing";
  // The expected texts are the same English ones as under the default locale, so the description
  // must not follow the process locale.
  EXPECT_STREQ(io_failure_errno("net.txt", "openFile", ENOSPC).what(),
               "net.txt: openFile: resource exhausted (No space left on device)");
  EXPECT_STREQ(io_failure_errno("net.txt", "openFile", ENOENT).what(),
               "net.txt: openFile: does not exist (No such file or directory)");
}

// Called without arguments, failed_match records the caller's own position. The expected text is
// "user error (Pattern match failure at failure_text_test.cpp:<line>:<column>)", with only the
// bare file name.
TEST(FailureText, FailedMatchNamesItsSourcePosition) {
  const Failure f = failed_match();
  // __LINE__ - 1 is the line of the failed_match call only because this line directly follows it;
  // putting a line between them breaks the test.
  const std::string line = IntText(__LINE__ - 1);
  const std::string text = f.what();
  const std::string head =
      "user error (Pattern match failure at failure_text_test.cpp:" + line + ":";
  ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
  EXPECT_EQ(text.back(), ')');
  // A column follows the line.
  const std::string column = text.substr(head.size(), text.size() - head.size() - 1);
  ASSERT_FALSE(column.empty());
  EXPECT_EQ(column.find_first_not_of("0123456789"), std::string::npos) << column;
}

TEST(FailureText, FailedMatchTakesAGivenPosition) {
  // Given an explicit source_location, the text must carry that location's line and column. No '/'
  // may appear, so any folder part of the file name is dropped.
  const std::source_location here = std::source_location::current();
  const std::string text = failed_match(here).what();
  EXPECT_NE(text.find(":" + IntText(static_cast<std::int32_t>(here.line())) + ":" +
                      IntText(static_cast<std::int32_t>(here.column()))),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find('/'), std::string::npos) << "the folder of the source file is left out";
}

// program_title keeps what follows the last separator, '/' or '\\', whichever comes later, so
// mixed separators work. Dots are kept, as in "raz.tar.gz". A trailing separator, an empty string
// and a null argv0 each give an empty title.
TEST(ProgramTitle, DropsEverythingUpToTheLastSlashOrBackslash) {
  struct Case {
    const char* argv0;
    const char* title;
  } cases[] = {
      {"razryadia", "razryadia"},
      {"/usr/local/bin/razryadia", "razryadia"},
      {"./build/razryadia", "razryadia"},
      {"C:\\bin\\razryadia.exe", "razryadia.exe"},
      {"razryadia.exe", "razryadia.exe"},
      {"C:\\prog/bin\\raz.tar.gz", "raz.tar.gz"},
      {"/opt\\odd/name", "name"},
      {"build/", ""},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0 ? c.argv0 : "(null)");
    EXPECT_EQ(program_title(c.argv0), c.title);
  }
}

// Without a GUI the reporter writes "<title>: <text>" and a line end to
// standard error, the whole text whatever its length, as the box shows it.
TEST(Reporter, WithoutGuiWritesTitleAndTextToStandardError) {
  FailureReporter r("razryadia");
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"Cannot initialize GUI.", "razryadia: Cannot initialize GUI.\n"},
      {std::string(511, 'x'), "razryadia: " + std::string(511, 'x') + "\n"},
      {std::string(512, 'x'), "razryadia: " + std::string(512, 'x') + "\n"},
      {std::string(4000, 'x'), "razryadia: " + std::string(4000, 'x') + "\n"},
      {"", "razryadia: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(IntText(static_cast<std::int32_t>(c.text.size())));
    // Capture starts before each show and is read right after it, so each case's output is
    // compared on its own.
    testing::internal::CaptureStderr();
    r.show(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
  }
  // show only reports. After every case ending() is still false.
  EXPECT_FALSE(r.ending()) << "show returns and ends nothing";
}

// EXPECT_EXIT runs fatal in a child process. The ^ and $ anchors require the output to be exactly
// the title, ": ", the text and one line end, and the child must exit with status 1.
TEST(ReporterDeathTest, FatalEndsWithStatusOne) {
  FailureReporter r("razryadia");
  EXPECT_EXIT(r.fatal("Cannot initialize GUI."), testing::ExitedWithCode(1),
              "^razryadia: Cannot initialize GUI\\.\n$");
}

TEST(ReporterDeathTest, FatalWritesALongOrEmptyTextWholeAndEndsWithStatusOne) {
  FailureReporter r("razryadia");
  EXPECT_EXIT(r.fatal(std::string(512, 'x')), testing::ExitedWithCode(1),
              "^razryadia: " + std::string(512, 'x') + "\n$");
  EXPECT_EXIT(r.fatal(std::string(5000, 'y')), testing::ExitedWithCode(1),
              "^razryadia: " + std::string(5000, 'y') + "\n$");
  EXPECT_EXIT(r.fatal(""), testing::ExitedWithCode(1), "^razryadia: \n$");
}

// fatal_current reports the exception being handled. A Failure and a standard exception give their
// what() text, and a thrown non-exception such as an int gives "unknown failure". Each call sits
// in a catch block so that there is a current exception to read.
TEST(ReporterDeathTest, FatalCurrentTakesTheTextOfEveryKindOfException) {
  FailureReporter r("t");
  EXPECT_EXIT(
      {
        try {
          throw user_error("d");
        } catch (...) {
          r.fatal_current();
        }
      },
      testing::ExitedWithCode(1), "^t: user error \\(d\\)\n$");
  EXPECT_EXIT(
      {
        try {
          throw std::out_of_range("Map.find: element not in the map");
        } catch (...) {
          r.fatal_current();
        }
      },
      testing::ExitedWithCode(1), "^t: Map\\.find: element not in the map\n$");
  EXPECT_EXIT(
      {
        try {
          throw 42;
        } catch (...) {
          r.fatal_current();
        }
      },
      testing::ExitedWithCode(1), "^t: unknown failure\n$");
}

}  // namespace
}  // namespace raz
