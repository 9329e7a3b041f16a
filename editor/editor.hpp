// The editor's state and widgets, made once at start-up (editor/startup.hpp)
// and handed to every handler; nothing of it is global.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/cbref.hpp"
#include "editor/failure.hpp"
#include "editor/mouse_mode.hpp"
#include "model/simulator.hpp"

namespace raz {

// The keys that sent impulses in each step since the last redraw, newest
// step first.
using FiredLog = std::deque<std::vector<std::int32_t>>;
using WeightSetter = std::function<void(double)>;
using Selection = std::optional<std::int32_t>;

class RedrawWorkers;  // editor/canvas.hpp

struct EditorState {
  CBRef<NeuralNet> netRef;
  Cell<FiredLog> firedLog;
  Cell<MouseMode> modeRef;
  CBRef<Selection> selRef;
  Cell<std::vector<WeightSetter>> weightSetters;
  // The threads that draw the picture, started once; shared by the copies
  // of the state that the expose and click handlers hold, and ended when
  // the last of them goes.
  std::shared_ptr<RedrawWorkers> redraw = nullptr;
};

// The widgets taken from the UI description (btn_apply is only checked).
struct Widgets {
  GtkWidget* window1;
  GtkWidget* sim_area;
  GtkWidget* rBtn_add_neuro;
  GtkWidget* rBtn_select_neuro;
  GtkWidget* rBtn_add_synapse;
  GtkWidget* rBtn_add_inhibitory_synapse;
  GtkWidget* rBtn_exite;
  GtkWidget* alignment3;
  GtkWidget* vbox_synapse_goal;
  GtkWidget* vbox_synapse_weight;
  GtkWidget* lbl_number;
  GtkWidget* lbl_ex;
  GtkWidget* lbl_inh;
  GtkWidget* lbl_fires;
};

struct Editor {
  EditorState state;
  Widgets widgets;
  std::function<void()> refreshPanel;
  std::function<FiredLog()> takeFired;
};

}  // namespace raz
