// Answers the reporter's error boxes the way a user would, from a timeout of
// the main loop (the box runs a nested one), and records what each box
// showed.  In a death-test child, echo writes each box to standard error as
// "BOX[<title>|<text>]" so that the parent can match it.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/glib_handles.hpp"

namespace raz::test {

struct ErrorBoxSeen {
  std::string title;
  std::string text;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  bool modal = false;
  bool has_parent = true;
  int buttons = 0;             // buttons in the box's action area
  bool one_ok_button = false;  // that one button is the stock OK and answers OK
};

class ErrorBoxAnswerer {
 public:
  ErrorBoxAnswerer() { source_ = g_timeout_add(20, &ErrorBoxAnswerer::tick, this); }
  ~ErrorBoxAnswerer() { g_source_remove(source_); }
  ErrorBoxAnswerer(const ErrorBoxAnswerer&) = delete;
  ErrorBoxAnswerer& operator=(const ErrorBoxAnswerer&) = delete;

  const std::vector<ErrorBoxSeen>& seen() const { return seen_; }

  // Write each box to standard error as it appears.
  bool echo = false;
  // Keep each box open this many ticks (20 ms each) before answering it.
  int hold_ticks = 0;
  // Runs once per box, right before it is answered.
  std::function<void()> before_answer;
  // A death-test child in which no box appears ends with status 3 after this
  // long rather than hang in the main loop.
  std::chrono::milliseconds give_up_after{0};

 private:
  static gboolean tick(gpointer self) {
    static_cast<ErrorBoxAnswerer*>(self)->step();
    return TRUE;
  }

  static GtkMessageDialog* open_box() {
    GtkMessageDialog* found = nullptr;
    const GListPtr all(gtk_window_list_toplevels());
    for (GList* l = all.get(); l; l = l->next) {
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
        found = GTK_MESSAGE_DIALOG(l->data);
      }
    }
    return found;
  }

  static ErrorBoxSeen describe(GtkMessageDialog* box) {
    ErrorBoxSeen s;
    gchar* got = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(box, "text", &got, "message-type", &type, nullptr);
    const GCharPtr text(got);
    s.text = text ? text.get() : "";
    s.type = type;
    const gchar* title = gtk_window_get_title(GTK_WINDOW(box));
    s.title = title ? title : "";
    s.modal = gtk_window_get_modal(GTK_WINDOW(box));
    s.has_parent = gtk_window_get_transient_for(GTK_WINDOW(box)) != nullptr;
    const GListPtr buttons(
        gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(box)))));
    s.buttons = static_cast<int>(g_list_length(buttons.get()));
    if (s.buttons == 1 && GTK_IS_BUTTON(buttons->data)) {
      GtkWidget* b = GTK_WIDGET(buttons->data);
      const gchar* label = gtk_button_get_label(GTK_BUTTON(b));
      s.one_ok_button = label && std::string(label) == GTK_STOCK_OK &&
                        gtk_dialog_get_response_for_widget(GTK_DIALOG(box), b) == GTK_RESPONSE_OK;
    }
    return s;
  }

  void step() {
    GtkMessageDialog* box = open_box();
    if (!box) {
      if (give_up_after.count() > 0 && seen_.empty() &&
          std::chrono::steady_clock::now() - started_ > give_up_after) {
        std::fputs("NO BOX\n", stderr);
        std::exit(3);
      }
      return;
    }
    if (box != current_) {
      current_ = box;
      held_ = 0;
      seen_.push_back(describe(box));
      if (echo) {
        std::fputs(("BOX[" + seen_.back().title + "|" + seen_.back().text + "]\n").c_str(), stderr);
        std::fflush(stderr);
      }
    }
    if (held_++ < hold_ticks) return;
    if (before_answer) before_answer();
    current_ = nullptr;
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  }

  guint source_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::vector<ErrorBoxSeen> seen_;
  GtkMessageDialog* current_ = nullptr;
  int held_ = 0;
};

}  // namespace raz::test
