// Fewer keys in an animation channel without changing what it plays: a key
// that the channel's interpolation between the kept keys around it
// reproduces is left out.
#pragma once

#include <cstddef>
#include <vector>

enum class KeyBlend { LINEAR, SLERP, STEP };   // how a viewer fills in between keys

// The indices of the keys to keep, in order: always the first and the last,
// and every key whose dropping would move some key's value (its own or one
// dropped before it since the last kept key) by more than `tolerance` in
// any component. One greedy pass. `values` holds `components` floats a key.
std::vector<std::size_t> keysToKeep(const std::vector<float>& times, const std::vector<float>& values,
                                    int components, KeyBlend blend, double tolerance);
