// The tool tips of the main window's group check boxes: what each measurement shows. The
// rows of PlotGroups name them; a tip may be shared by several groups.
#pragma once

// Adjacent literals are joined by the compiler, so only a written \n breaks a line in the tip; the
// ends of source lines do not, and a space missing at a seam runs two words together. Being
// inline, the array is one object however many sources include the header.
inline constexpr char YLevelsTip[] =
    "YUV refers to a particular a way of encoding color information in analog video where Y "
    "channels carry luma,\n"
    "or brightness, and U and V carry the color information (chrominance).\n"
    "Ferrite analyses the YUV values of a file: these filters examine every pixel of a\n"
    "channel and record its maximum, its minimum and its average (the sum of the values\n"
    "divided by the number of pixels).";

// Flat does not mean zero: 8-bit U and V samples are stored around 128, the value of no colour, so
// a black-and-white picture gives lines near 128.
inline constexpr char ChromaLevelsTip[] =
    "U and V filters act to detect color abnormalities in video. It can be difficult to "
    "derive meaning from U or V values\n"
    "alone; they are supplementary, and good indicators of artifacts together with similar\n"
    "readings of Y.\n"
    "Black-and-white video should show flat lines (or no data) for U and V: activity there\n"
    "means chrominance noise. A colour video with flat U and V lines indicates colour "
    "drop-out.";

// The sign to look for is the gap between the two lines, not their height: a scene change lifts
// both readings together, a clogged head only its own.
inline constexpr char HeadsTip[] =
    "The YDIF1 and YDIF2 filters help detect artifacts caused by video deck head clogs, with "
    "each filter providing a reading per head.\n"
    "The filter assumes that one head works (a stable line) while the other is corrupt (a\n"
    "line with spikes and troughs). Where the two readings diverge, the graph shows it: for\n"
    "example, a divergence between 17 and 19 seconds points to a clogged head there.";

// Ends in two line breaks, unlike the other tips here, so text appended to it starts after an
// empty line.
inline constexpr char YDiffTip[] =
    "This Ferrite filter selects two successive frames of video and subtracts the values of "
    "one from the other in order to find the change,\n"
    "measured in pixel values: it shows how fast the picture changes. Apart from scene\n"
    "changes the values should not change dramatically unless an artifact is present.\n"
    "A scene change reads as a short, dramatic spike; other spikes may come with visible\n"
    "picture problems, and head problems with corrupted frames give large differences.\n\n";

// Comparing vertically makes a speck one line high stand out, while a clean vertical edge does
// not: the pixels above and below it share its value.
inline constexpr char ToutTip[] =
    "This filter was created to detect white speckle noise in analog VHS and 8mm video.\n"
    "It compares each pixel with the two pixels above and below it and their average:\n"
    "pixels far outside that average show as small spikes or blips in the graph, which\n"
    "correspond to white speckling in the picture.";

// The distance of 4 and the limit of 512 are plain text, tied to no constant, so they must be
// edited by hand if the measurement changes.
inline constexpr char VrepTip[] =
    "Vertical Line Repetitions, or the VREP filter, is useful in analyzing pneumatic tapes "
    "and detecting artifacts generated\n"
    "in the course of digitisation: it detects visible repetition of lines. Each line is\n"
    "compared with the line 4 pixels above it, and a difference below 512 counts as a\n"
    "repetition.";

// The 0.01 is a share of the picture, not a pixel count: in a 720x576 frame it is about 4147 of
// 414720 pixels.
inline constexpr char BrngTip[] =
    "The BRNG filter is one that identifies the number of pixels which fall outside the "
    "standard video broadcast range of 16-235 pixels.\n"
    "Noise-free video does not trigger it; noise outside the range reads as spikes, and\n"
    "typically a value over 0.01 reads as an artifact. It detects noise in general but\n"
    "says little about its causes.";

inline constexpr char HeadSwitchingTip[] = "Head Switching (Filter Description TBD)";

// The figures are for 8-bit samples with grey at 128. The limit is a corner of the (U, V) square,
// sqrt(128² + 128²) = 181; a fully saturated red bar at U 90, V 240 lies (-38, 112) from grey, a
// length of 118.
inline constexpr char SaturationTip[] =
    "Saturation is the distance of each chroma sample from grey, the length of its (U, V)\n"
    "vector: 0 for grey, about 118 for fully saturated legal colour bars, 181 at most.\n"
    "The plot shows its minimum, 10th percentile, average, 90th percentile and maximum.\n"
    "A colour transfer whose saturation drops to near 0 has lost its colour (a chroma\n"
    "drop-out); a maximum far above the bars' is colour beyond the broadcast limits.";

// The scale is a circle: 359 and 1 are only 2 degrees apart, yet a hue drifting across 0 draws a
// jump of almost the whole plot height.
inline constexpr char HueTip[] =
    "Hue is the angle of each chroma sample's (U, V) vector, in degrees from 0 to 360: the\n"
    "plot shows its median and its average over the picture. A hue that drifts or jumps while\n"
    "the scene stays the same points to a phase error of the colour carrier.";

// With nominal 8-bit levels of 16 to 235, 5 % of the 219 steps is about 11, so legal values run
// from about 5 to 246.
inline constexpr char GamutTip[] =
    "GAMUT is the share of pixels whose colour, turned into R, G and B, lies outside the legal\n"
    "range (below -5 % or above 105 % of nominal in any of the three), shown as a percentage.\n"
    "Legal video stays near 0; levels or saturation pushed too far read as a raised line.";

// One displaced line is enough to raise JITMAX but hardly moves JITMED, which is why the fault
// over the whole picture is tied to JITMED.
inline constexpr char JitterTip[] =
    "Line jitter is the sideways displacement of the picture's lines against their\n"
    "neighbours, in pixels: JITMAX the largest of a frame, JITMED the typical one. A steady\n"
    "transfer reads near 0; a time base corrector that fails shows lines pushed sideways\n"
    "over the whole picture, a raised JITMED.";

// The numbers are codes, not amounts: a step from 1 to 3 is no larger a fault than one from 1 to
// 2. They must stay in step with what the measurement writes.
inline constexpr char FieldsTip[] =
    "The field order of each frame's content, as told from its picture and the next one\n"
    "(FORDER: 0 undetermined, 1 top first, 2 bottom first, 3 progressive), and whether it\n"
    "repeats a field of the frame before it (FREPEAT: 0 neither, 1 top, 2 bottom repeated).\n"
    "A steady transfer keeps one order; a change of order mid-tape, or an order that is the\n"
    "reverse of what the file declares, is a transfer with its fields swapped.";

// Silence needs a stated floor because the logarithm of 0 has no finite value. For scale, a peak
// at half of full scale reads 20 * log10(0.5), about -6 dBFS.
inline constexpr char AudioLevelsTip[] =
    "The sound's level in each channel per frame, in dBFS (0 is full scale): the peak, the\n"
    "loudest sample, as a solid line, and the RMS, the average power, dotted, in the channel's\n"
    "colour. A level falling to the bottom while the others carry programme is a dropout or a\n"
    "missing channel; a peak held at 0 is clipping. Digital silence reads -150 dBFS.";

// Identical channels give +1, the same sound with one channel inverted gives -1, and unrelated
// sounds lie near 0.
inline constexpr char AudioPhaseTip[] =
    "The phase correlation of each pair of channels per frame, from -1 to +1: near +1 for\n"
    "mono-like sound, between 0 and +1 for stereo. A pair that stays below -0.5 has one of\n"
    "its channels wired with its polarity inverted.";

// The 400 ms window spans 10 frames at 25 frames per second, so a sudden change of level appears
// as a short ramp.
inline constexpr char LoudnessTip[] =
    "The momentary loudness of each audio stream (ITU-R BS.1770, over the last 400 ms), in\n"
    "LUFS. Programme usually stays between -30 and -10 LUFS; a step up or down shows a\n"
    "change of level in the transfer.";
