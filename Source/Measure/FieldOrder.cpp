// Field order and repeated fields (placeholder: undetermined until the measure is written).
#include "ExtraStats.h"

FieldSums SumFields(const PlanarPicture&, const PlanarPicture*)
{
    return {};
}

void JudgeFields(ExtraStats& Frame, const FieldSums*)
{
    Frame.Values[Extra_FORDER] = Field_Undetermined;
    Frame.Values[Extra_FREPEAT] = Repeat_Neither;
}
