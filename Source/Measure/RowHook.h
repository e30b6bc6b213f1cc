// What the kernel's passes tell as they go, so that other measures can read each row of the
// 8-bit picture while it is still in cache instead of walking the picture again.
#pragma once

struct PlanarPicture;

class RowHook {
public:
    virtual ~RowHook() = default;

    // The 8-bit pictures about to be measured (Previous null when there is none), before any
    // row; their planes are filled as RowDone tells.
    virtual void Start(const PlanarPicture& Current, const PlanarPicture* Previous) = 0;

    // Row Y of plane P (0 luma, 1 U, 2 V) of the current picture now holds its 8-bit samples,
    // as do its rows above; the chroma planes are whole before the luma pass starts. The
    // previous picture's 8-bit planes are whole throughout.
    virtual void RowDone(int P, int Y) = 0;
};
