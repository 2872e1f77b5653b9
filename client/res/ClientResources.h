// The layouts and pictures compiled into libLumoraBus.so, handed to the kit
// by number and type ("XML", "PNG", "GIF").
#pragma once
#include <cstddef>

namespace lumora {

// Registers every compiled resource with the kit (once; later calls do
// nothing). Runs by itself when the library loads. Returns how many there are.
size_t RegisterClientResources();

}  // namespace lumora
