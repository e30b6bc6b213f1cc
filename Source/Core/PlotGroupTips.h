// The tool tips of the main window's group check boxes: what each measurement shows. The
// rows of PlotGroups name them; a tip may be shared by several groups.
#pragma once

inline constexpr char YLevelsTip[] =
    "YUV refers to a particular a way of encoding color information in analog video where Y "
    "channels carry luma,\n"
    "or brightness, and U and V carry the color information (chrominance).\n"
    "Ferrite analyses the YUV values of a file: these filters examine every pixel of a\n"
    "channel and record its maximum, its minimum and its average (the sum of the values\n"
    "divided by the number of pixels).";

inline constexpr char ChromaLevelsTip[] =
    "U and V filters act to detect color abnormalities in video. It can be difficult to "
    "derive meaning from U or V values\n"
    "alone; they are supplementary, and good indicators of artifacts together with similar\n"
    "readings of Y.\n"
    "Black-and-white video should show flat lines (or no data) for U and V: activity there\n"
    "means chrominance noise. A colour video with flat U and V lines indicates colour "
    "drop-out.";

inline constexpr char HeadsTip[] =
    "The YDIF1 and YDIF2 filters help detect artifacts caused by video deck head clogs, with "
    "each filter providing a reading per head.\n"
    "The filter assumes that one head works (a stable line) while the other is corrupt (a\n"
    "line with spikes and troughs). Where the two readings diverge, the graph shows it: for\n"
    "example, a divergence between 17 and 19 seconds points to a clogged head there.";

inline constexpr char YDiffTip[] =
    "This Ferrite filter selects two successive frames of video and subtracts the values of "
    "one from the other in order to find the change,\n"
    "measured in pixel values: it shows how fast the picture changes. Apart from scene\n"
    "changes the values should not change dramatically unless an artifact is present.\n"
    "A scene change reads as a short, dramatic spike; other spikes may come with visible\n"
    "picture problems, and head problems with corrupted frames give large differences.\n\n";

inline constexpr char ToutTip[] =
    "This filter was created to detect white speckle noise in analog VHS and 8mm video.\n"
    "It compares each pixel with the two pixels above and below it and their average:\n"
    "pixels far outside that average show as small spikes or blips in the graph, which\n"
    "correspond to white speckling in the picture.";

inline constexpr char VrepTip[] =
    "Vertical Line Repetitions, or the VREP filter, is useful in analyzing pneumatic tapes "
    "and detecting artifacts generated\n"
    "in the course of digitisation: it detects visible repetition of lines. Each line is\n"
    "compared with the line 4 pixels above it, and a difference below 512 counts as a\n"
    "repetition.";

inline constexpr char BrngTip[] =
    "The BRNG filter is one that identifies the number of pixels which fall outside the "
    "standard video broadcast range of 16-235 pixels.\n"
    "Noise-free video does not trigger it; noise outside the range reads as spikes, and\n"
    "typically a value over 0.01 reads as an artifact. It detects noise in general but\n"
    "says little about its causes.";

inline constexpr char HeadSwitchingTip[] = "Head Switching (Filter Description TBD)";
