// Inside the kernel: bringing one row of a plane into rows of 8-bit bytes.
#pragma once

#include "MeasurePlanes.h"

// True when P is absent or already one byte per sample, one sample after the other.
bool IsPlainPlane(const Plane& P);

// Row Y of P, reduced to 8 bits a sample (word >> (Depth - 8)) and gathered, into Width bytes
// at Dst, by the loops of Path.
void ReduceRow(const Plane& P, int Y, uint8_t* Dst, KernelPath Path);
