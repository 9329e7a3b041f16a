// The simulation timers and the fired log.
//
// Every 200 ms a redraw is queued (while the drawing area can be seen) and
// the panel refreshed; every 50 ms one network step runs and its list of
// keys that sent impulses goes to the front of the fired log; every 300 ms
// the neuron with the lowest key gets an excitation of 11.0.  The log keeps
// the newest kFiredLogLimit step lists.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <functional>

#include "editor/editor.hpp"

namespace raz {

inline constexpr guint kRedrawPeriodMs = 200;
inline constexpr guint kStepPeriodMs = 50;
inline constexpr guint kStimulusPeriodMs = 300;
inline constexpr std::size_t kFiredLogLimit = 64;
inline constexpr double kStimulus = 11.0;

// Yields the fired log and leaves it empty.
std::function<FiredLog()> make_takeFired(Cell<FiredLog> firedLog);

// One tick of each timer.
void redraw_tick(GtkWidget* sim_area, const std::function<void()>& refreshPanel);
void step_tick(const CBRef<NeuralNet>& netRef, const Cell<FiredLog>& firedLog);
// Does nothing while the network has no neuron.
void stimulus_tick(const CBRef<NeuralNet>& netRef);

// Adds the three timers, in the order 200 ms, 50 ms, 300 ms; their source
// ids in that order (the program keeps none: no timer is ever removed).
std::array<guint, 3> add_timers(FailureReporter& reporter, const Editor& ed);

}  // namespace raz
