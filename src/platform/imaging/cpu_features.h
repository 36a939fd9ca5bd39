#pragma once
// What the processor offers the pixel kernels beyond SSE2. Safe to call from static
// initialisers (the library's own processor detection may not have run yet).
namespace imaging {

bool CpuHasSsse3();
bool CpuHasAvx2();

}  // namespace imaging
