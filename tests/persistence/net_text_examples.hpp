// Network texts shared by the writer's and the reader's tests.
#pragma once

#include <string_view>

namespace raz::test {

// Two neurons with every kind of value: neuron 0 at (0.5, 0.2), potential
// -63.7, inhibition entries (97, 2.0) and (12, 1.5), 3 firings, an inhibitory
// and an excitatory synapse to neuron 1; neuron 1 at (0.05, 1.25) at rest;
// next key 2.  584 characters.
inline constexpr std::string_view kWorkedExample =
    "NeuralNet {nn_map = fromList [(0,Neuron {n_exitation = Cnt {c_grab = -63.7}, n_inhibited = "
    "Cnt {c_grab = [(97,2.0),(12,1.5)]}, n_fires = Cnt {c_grab = 3}, n_synapses = [Synapse "
    "{s_weight = Cnt {c_grab = InhibitoryImp {i_time = 100, i_exitation = 2.0}}, s_target = "
    "1},Synapse {s_weight = Cnt {c_grab = ExitatoryImp {i_exitation = 4.0}}, s_target = 1}], "
    "n_coords = Point2D {p_x = 0.5, p_y = 0.2}}),(1,Neuron {n_exitation = Cnt {c_grab = -70.0}, "
    "n_inhibited = Cnt {c_grab = []}, n_fires = Cnt {c_grab = 0}, n_synapses = [], n_coords = "
    "Point2D {p_x = 5.0e-2, p_y = 1.25}})], free_ind = 2}";

}  // namespace raz::test
