// The adapter between C++ handlers and GTK's signals and timers: what it
// hands a handler, how long it keeps it, and that every failure behind it
// reaches the reporter.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "editor/cbref.hpp"
#include "editor/glib_handles.hpp"
#include "editor/gtk_glue.hpp"
#include "error_box_probe.hpp"
#include "gui_support.hpp"
#include "persistence/number_text.hpp"

namespace raz {
namespace {

using test::ErrorBoxAnswerer;

TEST(Glue, HandlerGetsTheSignalArgumentsAndItsResultGoesBack) {
  const ObjectRef<GtkWidget> area = ref_sink(gtk_drawing_area_new());
  // The handler writes into state shared through a shared_ptr, because the lambda is copied into
  // the connection and the test reads the results after connect_signal has returned.
  auto seen = std::make_shared<std::pair<GtkWidget*, guint>>(nullptr, 0);
  connect_signal(test::reporter(), area.get(), "button-press-event",
                 [seen](GtkWidget* w, GdkEventButton* ev) -> gboolean {
                   *seen = {w, ev->button};
                   return TRUE;
                 });
  GdkEventButton ev{};
  ev.type = GDK_BUTTON_PRESS;
  ev.button = 3;
  gboolean handled = FALSE;
  // The event is built by hand and emitted directly, without the X server. handled starts as
  // FALSE, so TRUE can only come from the handler's result.
  g_signal_emit_by_name(area.get(), "button-press-event", &ev, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(seen->first, area.get());
  EXPECT_EQ(seen->second, 3u);
  gtk_widget_destroy(area.get());
}

TEST(Glue, HandlerOfASignalWithAnIntResultGivesItBack) {
  const ObjectRef<GtkWidget> spin = ref_sink(gtk_spin_button_new_with_range(-15.0, 15.0, 0.5));
  // "input" answers TRUE with a value of its own, or FALSE for GTK's parse.
  connect_signal(test::reporter(), spin.get(), "input", [](GtkSpinButton*, gdouble* value) -> gint {
    *value = 7.0;
    return TRUE;
  });
  // Setting the text "2" and updating makes GTK emit "input". The handler's 7.0 with TRUE
  // overrides GTK's parse, so the value read back is 7.0 rather than 2.0, which shows that the
  // gint result reached GTK.
  gtk_entry_set_text(GTK_ENTRY(spin.get()), "2");
  gtk_spin_button_update(GTK_SPIN_BUTTON(spin.get()));
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin.get())), 7.0);
  gtk_widget_destroy(spin.get());
}

TEST(Glue, HandlerLivesAsLongAsItsInstance) {
  ObjectRef<GtkWidget> button = ref_sink(gtk_button_new());
  auto token = std::make_shared<int>(0);
  connect_signal(test::reporter(), button.get(), "clicked", [token](GtkButton*) { ++*token; });
  gtk_button_clicked(GTK_BUTTON(button.get()));
  gtk_button_clicked(GTK_BUTTON(button.get()));
  EXPECT_EQ(*token, 2);
  // A count of 2 means the test's token plus the copy captured in the connected handler.
  EXPECT_EQ(token.use_count(), 2) << "the connection holds the handler";
  gtk_widget_destroy(button.get());
  // The count is checked only after both the destroy and the release of the test's reference, so
  // the check holds whichever of the two frees the handler.
  button.reset();
  EXPECT_EQ(token.use_count(), 1) << "destroying the instance releases the handler";
}

TEST(Glue, TimerRepeats) {
  // The timer is never removed; it holds only what it counts.
  auto ticks = std::make_shared<int>(0);
  // The interval is 5 ms. The lambda captures only ticks, so the timer left attached after the
  // test touches nothing the test frees.
  add_timeout(test::reporter(), 5, [ticks] { ++*ticks; });
  // Three ticks take at least about 15 ms; pump_until allows its default of 3 s.
  EXPECT_TRUE(test::pump_until([&] { return *ticks >= 3; }));
}

TEST(Glue, HandlerOfAnotherShapeThanItsSignalIsRefusedAtConnect) {
  struct Case {
    const char* what;
    std::function<void(GtkWidget*)> connect;
  } cases[] = {
      {"a parameter too many",
       [](GtkWidget* b) {
         connect_signal(test::reporter(), b, "clicked", [](GtkButton*, int) {});
       }},
      {"a parameter too few",
       [](GtkWidget* b) {
         connect_signal(test::reporter(), b, "button-press-event",
                        [](GtkWidget*) -> gboolean { return TRUE; });
       }},
      {"a result the signal has not",
       [](GtkWidget* b) {
         connect_signal(test::reporter(), b, "clicked",
                        [](GtkButton*) -> gboolean { return TRUE; });
       }},
      {"no result where the signal has one",
       [](GtkWidget* b) {
         connect_signal(test::reporter(), b, "button-press-event",
                        [](GtkWidget*, GdkEventButton*) {});
       }},
      {"a signal the instance has not",
       [](GtkWidget* b) {
         connect_signal(test::reporter(), b, "no-such-signal", [](GtkButton*) {});
       }},
  };
  // Each case gets a fresh button, so a handler connected in one case cannot affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ObjectRef<GtkWidget> b = ref_sink(gtk_button_new());
    try {
      c.connect(b.get());
      // This line is reached only if connect_signal returned. A refusal must come as a logic_error
      // thrown at connect time, before any emission.
      ADD_FAILURE() << "connected";
    } catch (const std::logic_error& e) {
      // The message is checked, not just the exception type, so an unrelated logic_error does not
      // pass.
      EXPECT_NE(std::string(e.what()).find("exactly the signal's parameters and result"),
                std::string::npos)
          << e.what();
    }
    gtk_widget_destroy(b.get());
  }
}

// A reporter that shows its boxes, for death-test children.
struct GuiReporter {
  // The name "glue-test" is the first field of every box that the death-test patterns expect, as
  // in BOX[glue-test|...].
  FailureReporter r{"glue-test"};
  // Marking the GUI ready lets the child's reporter show a box for each failure. ErrorBoxAnswerer,
  // with echo set, then prints the box to stderr, where EXPECT_EXIT matches it.
  GuiReporter() { r.set_gui_ready(); }
};

TEST(GlueDeathTest, EveryFailureBehindTheAdapterIsShownAndEndsTheProgram) {
  struct Case {
    const char* what;
    std::function<void(FailureReporter&)> fail;
    const char* box;
  } cases[] = {
      {"a signal handler",
       [](FailureReporter& r) {
         GtkWidget* b = gtk_button_new();
         // A user_error appears in the box as "user error (handler failed)", as the pattern below
         // expects.
         connect_signal(r, b, "clicked", [](GtkButton*) { throw user_error("handler failed"); });
         gtk_button_clicked(GTK_BUTTON(b));
       },
       "BOX\\[glue-test\\|user error \\(handler failed\\)\\]"},
      {"a timer",
       [](FailureReporter& r) {
         add_timeout(r, 10, [] { throw std::runtime_error("tick failed"); });
         gtk_main();
       },
       "BOX\\[glue-test\\|tick failed\\]"},
      {"a cell callback run by a handler's store",
       [](FailureReporter& r) {
         CBRef<int> cell = newCBRef(0);
         addCB(cell, [](const int&) { throw message_failure("Map.find: element not in the map"); });
         GtkWidget* b = gtk_button_new();
         // The callback throws inside writeCBRef, which the handler calls, so the failure reaches
         // the adapter from code below the handler rather than from the handler itself.
         connect_signal(r, b, "clicked", [cell](GtkButton*) { writeCBRef(cell, 1); });
         gtk_button_clicked(GTK_BUTTON(b));
       },
       "BOX\\[glue-test\\|Map\\.find: element not in the map\\]"},
      {"a handler that returns a value",
       [](FailureReporter& r) {
         GtkWidget* area = gtk_drawing_area_new();
         connect_signal(r, area, "button-press-event", [](GtkWidget*, GdkEventButton*) -> gboolean {
           // The handler has a gboolean result but throws before it produces one.
           throw message_failure("press failed");
         });
         GdkEventButton ev{};
         ev.type = GDK_BUTTON_PRESS;
         gboolean handled = FALSE;
         g_signal_emit_by_name(area, "button-press-event", &ev, &handled);
       },
       "BOX\\[glue-test\\|press failed\\]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs in its own child process. If the failure returns, the child prints a message
    // and exits with 2, so only an exit with code 1 whose stderr matches the escaped regex passes.
    EXPECT_EXIT(
        {
          GuiReporter g;
          ErrorBoxAnswerer answer;
          answer.echo = true;
          answer.give_up_after = std::chrono::seconds(30);
          c.fail(g.r);
          std::fputs("the failure did not end the program\n", stderr);
          std::exit(2);
        },
        testing::ExitedWithCode(1), c.box);
  }
}

// While the box of a failure that ends the program is open, its nested main
// loop goes on dispatching: the guarded timers and handlers must do nothing.
TEST(GlueDeathTest, GuardedCallbacksDoNothingWhileTheReporterEnds) {
  // A 5 ms ticker and a button handler are guarded by g.r. At 60 ms a timer records the ticks so
  // far and throws, which opens the box. While the box stays open for 10 ticks, before_answer
  // clicks the button and reports the ticks since the throw, the clicks, and whether the reporter
  // is ending. The expected result is that the ticker fired before the box and that neither
  // callback ran while it was open.
  EXPECT_EXIT(
      {
        GuiReporter g;
        auto ticks = std::make_shared<int>(0);
        auto clicks = std::make_shared<int>(0);
        add_timeout(g.r, 5, [ticks] { ++*ticks; });
        GtkWidget* b = gtk_button_new();
        connect_signal(g.r, b, "clicked", [clicks](GtkButton*) { ++*clicks; });
        int ticks_at_box = -1;
        add_timeout(g.r, 60, [&] {
          // ticks_at_box stays at -1 if this timer never ran; the report then says "never ticked".
          ticks_at_box = *ticks;
          throw message_failure("stop");
        });
        ErrorBoxAnswerer answer;
        answer.hold_ticks = 10;
        answer.give_up_after = std::chrono::seconds(30);
        answer.before_answer = [&] {
          // The click is emitted while the box is still open, so its handler runs inside the box's
          // nested main loop.
          gtk_button_clicked(GTK_BUTTON(b));
          std::fputs(
              ((ticks_at_box > 0 ? "ticked before; " : "never ticked; ") +
               std::string("while open: ticks +") + IntText(*ticks - ticks_at_box) + ", clicks " +
               IntText(*clicks) + (g.r.ending() ? ", ending" : ", not ending") + "\n")
                  .c_str(),
              stderr);
        };
        gtk_main();
        std::exit(2);
      },
      testing::ExitedWithCode(1), "ticked before; while open: ticks \\+0, clicks 0, ending");
}

}  // namespace
}  // namespace raz
