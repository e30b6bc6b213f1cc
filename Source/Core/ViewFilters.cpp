/*
 * Holds the frame viewer's views as three parallel tables: a name, an FFmpeg filter graph and the
 * way the result is divided between the two fields. A view is nothing but its index, so the same
 * position in each table must describe the same view, and inserting or moving one means changing
 * all three together. The graphs are plain text that the compiler cannot check; a mistake in one
 * shows only when FFmpeg parses it. The third table restates what the graphs' final overlay does,
 * so a changed layout has to be changed there too.
 */
#include "ViewFilters.h"

// Too many entries fail to compile, but too few leave null pointers at the end, and a forgotten
// comma joins two neighbouring strings into one and moves each later view up by one place. The
// same holds for the graphs below, where it is easier to miss because one entry spans several
// literals. In the names, Field 1 is the graph's field=top and Field 2 its field=bottom.
const std::array<const char*, ViewCount> ViewNames = {
    "Normal",
    "Field split",
    "Field diff",
    "Field waveform",
    "Range waveform",
    "Waveform parade",
    "Field histogram",
    "Field vectroscope",
    "Chroma split",
    "Interlace",
    "Waveform",
    "Waveform (Field 1 Only)",
    "Waveform (Field 2 Only)",
    "Waveform (field-split)",
    "Broadcast Range Pixels",
    "Broadcast Range (field-split)",
    "Vectorscope",
    "Vectorscope (Field 1 Only)",
    "Vectorscope (Field 2 Only)",
    "Vectorscope (field-split)",
    "Temporal Outlier Pixels",
    "Temporal Outliers (field-split)",
};

const std::array<const char*, ViewCount> ViewFilters = {
    // 0: Normal
    "",
    // 1: Field split
    "split[a][b]; [a]pad=iw:ih*2,field=top[src]; [b]field=bottom[filt];"
    " [src][filt]overlay=0:h",
    // 2: Field diff
    "split=4[a][b][c][d]; [a]pad=iw:ih*3,field=top[src]; [b]field=bottom[filt];"
    "[c]field=bottom[bb];[d]field=top,negate[tb];[src][filt]overlay=0:h[upper];"
    "[bb][tb]blend=all_mode=average[blend];[upper][blend]overlay=0:h*2",
    // 3: Field waveform
    "split[a][b];[a]field=top,split[topa][topb];[b]field=bottom,split[bota][botb];"
    "[topb]histogram=mode=waveform:waveform_mode=column:waveform_mirror=1[topbh];"
    "[botb]histogram=mode=waveform:waveform_mode=column:waveform_mirror=1[botbh];"
    "[topa]pad=iw*2:ih+(256*3)[topapad];[topapad][bota]overlay=w[rowa];"
    "[rowa][topbh]overlay=0:H-(256*3)[rowab1];[rowab1][botbh]overlay=w:H-(256*3)",
    // 4: Range waveform. The luma plane is taken as it is (a conversion to grey would stretch
    // 16-235 to the full range); with high values up, level L is line 255 - L of the waveform,
    // so the legal levels 235 down to 16 are lines 20 to 239, drawn green over the red rest.
    "split[a][b];[a]extractplanes=y,"
    "histogram=mode=waveform:waveform_mode=column:waveform_mirror=1,split[c][d];"
    "[b]pad=iw:ih+256[padded];[c]geq=g=1:b=1[red];[d]geq=r=1:b=1,crop=in_w:220:0:20[mid];"
    "[red][mid]overlay=0:20[wave];[padded][wave]overlay=0:H-h",
    // 5: Waveform parade
    "split[a][b];"
    "[a]histogram=mode=waveform:waveform_mode=column:waveform_mirror=1:display_mode=overlay[c"
    "];[b]pad=iw:ih+256[padded];[padded][c]overlay=0:H-h",
    // 6: Field histogram
    "split[a][b];[a]field=top,split[topa][topb];[b]field=bottom,split[bota][botb];"
    "[topb]histogram[topbh];[botb]histogram[botbh];[topa]pad=iw*2:ih+636[topapad];"
    "[topapad][bota]overlay=w[rowa];[rowa][topbh]overlay=W/2-256:H-636[rowab1];"
    "[rowab1][botbh]overlay=W/2:H-636",
    // 7: Field vectroscope
    "split[a][b];[a]field=top,split[topa][topb];[b]field=bottom,split[bota][botb];"
    "[topb]histogram=mode=color[topbh];[botb]histogram=mode=color[botbh];"
    "[topa]pad=iw*2:ih+256[topapad];[topapad][bota]overlay=w[rowa];"
    "[rowa][topbh]overlay=W/2-256:H-256[rowab1];[rowab1][botbh]overlay=W/2:H-256",
    // 8: Chroma split
    "split=4[a][b][c][d];[a]pad=iw*2:ih*2[w];[b]lutyuv=u=128:v=128[x];[c]lutyuv=y=128:v=128,"
    "curves=strong_contrast[y];[d]lutyuv=y=128:u=128,curves=strong_contrast[z];"
    "[w][x]overlay=w:0[wx];[wx][y]overlay=0:h[wxy];[wxy][z]overlay=w:h",
    // 9: Interlace
    "kerndeint=map=1",
    // 10: Waveform
    "histogram=step=16:mode=waveform:waveform_mode=column:waveform_mirror=1,crop=iw:256:0:0,"
    "drawgrid=y=(256-16):c=white@0.4,drawgrid=y=(256-235):c=white@0.4,"
    "drawbox=y=(256-16):w=iw:h=16:color=aqua@0.2:t=16,"
    "drawbox=w=iw:h=(256-235):color=crimson@0.2:t=16,scale=720x486",
    // 11: Waveform (Field 1 Only)
    "field=top,histogram=step=16:mode=waveform:waveform_mode=column:waveform_mirror=1,"
    "crop=iw:256:0:0,drawgrid=y=(256-16):c=white@0.4,drawgrid=y=(256-235):c=white@0.4,"
    "drawbox=y=(256-16):w=iw:h=16:color=aqua@0.2:t=16,"
    "drawbox=w=iw:h=(256-235):color=crimson@0.2:t=16,scale=720x486",
    // 12: Waveform (Field 2 Only)
    "field=bottom,histogram=step=16:mode=waveform:waveform_mode=column:waveform_mirror=1,"
    "crop=iw:256:0:0,drawgrid=y=(256-16):c=white@0.4,drawgrid=y=(256-235):c=white@0.4,"
    "drawbox=y=(256-16):w=iw:h=16:color=aqua@0.2:t=16,"
    "drawbox=w=iw:h=(256-235):color=crimson@0.2:t=16,scale=720x486",
    // 13: Waveform (field-split)
    "split[a][b];[a]field=top[c];[b]field=bottom[d];"
    "[c]histogram=step=16:mode=waveform:waveform_mode=column:waveform_mirror=1,"
    "crop=iw:256:0:0,drawgrid=y=(256-16):c=white@0.4,drawgrid=y=(256-235):c=white@0.4,"
    "drawbox=y=(256-16):w=iw:h=16:color=aqua@0.2:t=16,"
    "drawbox=w=iw:h=(256-235):color=crimson@0.2:t=16[e];"
    "[d]histogram=step=16:mode=waveform:waveform_mode=column:waveform_mirror=1,"
    "crop=iw:256:0:0,drawgrid=y=(256-16):c=white@0.4,drawgrid=y=(256-235):c=white@0.4,"
    "drawbox=y=(256-16):w=iw:h=16:color=aqua@0.2:t=16,"
    "drawbox=w=iw:h=(256-235):color=crimson@0.2:t=16[f];[e]pad=0:ih*2[g];[g][f]overlay=0:h",
    // 14: Broadcast Range Pixels
    "values=out=rang",
    // 15: Broadcast Range (field-split)
    "split[a][b];[a]field=top[c];[b]field=bottom[d];[c]values=out=rang[e];"
    "[d]values=out=rang[f];[e]pad=0:ih*2[g];[g][f]overlay=0:h",
    // 16: Vectorscope
    "histogram=mode=color,transpose=dir=2,drawgrid=w=16:h=16:t=1:c=white@0.2,"
    "drawgrid=w=128:h=128:t=1:c=white@0.3,drawgrid=w=4:h=4:t=1:c=white@0.1,"
    "drawbox=w=5:h=5:t=1:x=90-2:y=256-240-3:c=red@0.5,"
    "drawbox=w=5:h=5:t=1:x=54-2:y=256-34-3:c=green@0.5,"
    "drawbox=w=5:h=5:t=1:x=240-2:y=256-110-3:c=blue@0.5,"
    "drawbox=w=5:h=5:t=1:x=166-2:y=256-16-3:c=cyan@0.5,"
    "drawbox=w=5:h=5:t=1:x=202-2:y=256-222-3:c=magenta@0.5,"
    "drawbox=w=5:h=5:t=1:x=16-2:y=256-146-3:c=yellow@0.5,scale=486:486",
    // 17: Vectorscope (Field 1 Only)
    "field=top,histogram=mode=color2,transpose=dir=2,drawgrid=w=16:h=16:t=1:c=white@0.2,"
    "drawgrid=w=128:h=128:t=1:c=white@0.3,drawgrid=w=4:h=4:t=1:c=white@0.1,"
    "drawbox=w=5:h=5:t=1:x=90-2:y=256-240-3:c=red@0.5,"
    "drawbox=w=5:h=5:t=1:x=54-2:y=256-34-3:c=green@0.5,"
    "drawbox=w=5:h=5:t=1:x=240-2:y=256-110-3:c=blue@0.5,"
    "drawbox=w=5:h=5:t=1:x=166-2:y=256-16-3:c=cyan@0.5,"
    "drawbox=w=5:h=5:t=1:x=202-2:y=256-222-3:c=magenta@0.5,"
    "drawbox=w=5:h=5:t=1:x=16-2:y=256-146-3:c=yellow@0.5,scale=486:486",
    // 18: Vectorscope (Field 2 Only)
    "field=bottom,histogram=mode=color2,transpose=dir=2,drawgrid=w=16:h=16:t=1:c=white@0.2,"
    "drawgrid=w=128:h=128:t=1:c=white@0.3,drawgrid=w=4:h=4:t=1:c=white@0.1,"
    "drawbox=w=5:h=5:t=1:x=90-2:y=256-240-3:c=red@0.5,"
    "drawbox=w=5:h=5:t=1:x=54-2:y=256-34-3:c=green@0.5,"
    "drawbox=w=5:h=5:t=1:x=240-2:y=256-110-3:c=blue@0.5,"
    "drawbox=w=5:h=5:t=1:x=166-2:y=256-16-3:c=cyan@0.5,"
    "drawbox=w=5:h=5:t=1:x=202-2:y=256-222-3:c=magenta@0.5,"
    "drawbox=w=5:h=5:t=1:x=16-2:y=256-146-3:c=yellow@0.5,scale=486:486",
    // 19: Vectorscope (field-split)
    "split[a][b];[a]field=top[c];[b]field=bottom[d];[c]histogram=mode=color2,transpose=dir=2,"
    "drawgrid=w=16:h=16:t=1:c=white@0.2,drawgrid=w=128:h=128:t=1:c=white@0.3,"
    "drawgrid=w=4:h=4:t=1:c=white@0.1,drawbox=w=5:h=5:t=1:x=90-2:y=256-240-3:c=red@0.5,"
    "drawbox=w=5:h=5:t=1:x=54-2:y=256-34-3:c=green@0.5,"
    "drawbox=w=5:h=5:t=1:x=240-2:y=256-110-3:c=blue@0.5,"
    "drawbox=w=5:h=5:t=1:x=166-2:y=256-16-3:c=cyan@0.5,"
    "drawbox=w=5:h=5:t=1:x=202-2:y=256-222-3:c=magenta@0.5,"
    "drawbox=w=5:h=5:t=1:x=16-2:y=256-146-3:c=yellow@0.5[e];[d]histogram=mode=color2,"
    "transpose=dir=2,drawgrid=w=16:h=16:t=1:c=white@0.2,drawgrid=w=128:h=128:t=1:c=white@0.3,"
    "drawgrid=w=4:h=4:t=1:c=white@0.1,drawbox=w=5:h=5:t=1:x=90-2:y=256-240-3:c=red@0.5,"
    "drawbox=w=5:h=5:t=1:x=54-2:y=256-34-3:c=green@0.5,"
    "drawbox=w=5:h=5:t=1:x=240-2:y=256-110-3:c=blue@0.5,"
    "drawbox=w=5:h=5:t=1:x=166-2:y=256-16-3:c=cyan@0.5,"
    "drawbox=w=5:h=5:t=1:x=202-2:y=256-222-3:c=magenta@0.5,"
    "drawbox=w=5:h=5:t=1:x=16-2:y=256-146-3:c=yellow@0.5[f];[e]pad=iw*2[g];[g][f]overlay=w",
    // 20: Temporal Outlier Pixels
    "values=out=tout",
    // 21: Temporal Outliers (field-split)
    "split[a][b];[a]field=top[c];[b]field=bottom[d];[c]values=out=tout[e];"
    "[d]values=out=tout[f];[e]pad=0:ih*2[g];[g][f]overlay=0:h",
};

// The entries not set here keep the enum's zero value. Among them are views 2, 3, 6 and 7, which
// also show both fields but add a blend or graphs below them, so their output is not simply two
// halves. The indices are written out by hand and have to follow any reordering of the tables
// above.
const std::array<FieldSplit, ViewCount> ViewFieldSplits = [] {
    std::array<FieldSplit, ViewCount> Splits{};
    Splits[1] = FieldSplit::StackedPictures;   // Field split
    Splits[13] = FieldSplit::StackedGraphs;    // Waveform (field-split)
    Splits[15] = FieldSplit::StackedPictures;  // Broadcast Range (field-split)
    Splits[19] = FieldSplit::SideBySide;       // Vectorscope (field-split)
    Splits[21] = FieldSplit::StackedPictures;  // Temporal Outliers (field-split)
    return Splits;
}();
