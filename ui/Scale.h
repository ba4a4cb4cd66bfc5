// Positions and sizes are given at 96 dots per inch; at another system resolution the
// window and its contents grow in proportion.
#pragma once

namespace autoreg {

int ScreenPixelsPerInch();
int Scaled(int designPixels);

}  // namespace autoreg
