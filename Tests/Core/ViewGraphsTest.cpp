// The frame viewer's views: the labels, the translation of the older graph vocabulary on its
// own, and every view's graph built and run through the FFmpeg libraries on pictures made in
// memory, checked for its geometry, its overlays, its highlights and its vectorscope targets,
// and on 10-bit masters made with ffmpeg against their 8-bit copies.

#include "FFmpegPtr.h"
#include "GraphTranslation.h"
#include "ProcessRunner.h"
#include "SampleDepth.h"
#include "ViewFilters.h"
#include "ffmpeg_FrameEngine.h"

#include <QImage>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/eval.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Today's texts, as the translation must produce them.

const std::string Waveform = "waveform=mode=column:mirror=1:display=stack:components=7";
const std::string WaveformOverlay = "waveform=mode=column:mirror=1:display=overlay:components=7";
const std::string WaveformStep16 =
    "waveform=mode=column:mirror=1:display=stack:components=7:intensity=0.063";
const std::string ScopeColor =
    "format=yuv444p|yuvj444p|yuva444p,vectorscope=mode=gray:x=2:y=1,vflip,"
    "geq=lum='lum(X,Y)':cb='if(lum(X,Y),128,Y)':cr='if(lum(X,Y),128,X)'";
const std::string ScopeColor2 =
    "format=yuv444p|yuvj444p|yuva444p,vectorscope=mode=color2:x=2:y=1,vflip";
const std::string Curves = "curves=preset=strong_contrast";
const std::string RangePixels = "signalstats=out=brng";
const std::string OutlierPixels = "signalstats=out=tout";
const std::string Interlace = "pad=iw:ceil(ih/2)*2,format=yuyv422,kerndeint=thresh=10:map=1";

const std::string OldWaveform = "histogram=mode=waveform:waveform_mode=column:waveform_mirror=1";
const std::string OldWaveformOverlay = OldWaveform + ":display_mode=overlay";
const std::string OldWaveformStep16 =
    "histogram=step=16:mode=waveform:waveform_mode=column:waveform_mirror=1";

std::string ReplaceAll(std::string Text, const std::string& From, const std::string& To)
{
    for (size_t Pos = Text.find(From); Pos != std::string::npos;
         Pos = Text.find(From, Pos + To.size()))
        Text.replace(Pos, From.size(), To);
    return Text;
}

std::vector<std::string> Cores(const std::string& Graph)
{
    std::vector<std::string> Result;
    for (const FilterSpan& Span : SplitFilters(Graph))
        Result.push_back(Graph.substr(Span.CoreBegin, Span.CoreEnd - Span.CoreBegin));
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Labels and texts

TEST(ViewTables, LabelsAreDistinctAndNameTheirViews)
{
    std::set<std::string> Seen;
    for (int View = 0; View < ViewCount; ++View) {
        ASSERT_NE(ViewNames[View], nullptr);
        EXPECT_NE(std::string(ViewNames[View]), "") << View;
        EXPECT_TRUE(Seen.insert(ViewNames[View]).second) << "label repeated: " << ViewNames[View];
    }
    EXPECT_EQ(std::string(ViewNames[0]), "Normal");
    EXPECT_NE(std::string(ViewNames[18]).find("Field 2"), std::string::npos);
    EXPECT_NE(std::string(ViewNames[18]).find("Vectorscope"), std::string::npos);
    EXPECT_NE(std::string(ViewNames[21]).find("field-split"), std::string::npos);
    EXPECT_NE(std::string(ViewNames[21]).find("Temporal"), std::string::npos);
}

TEST(ViewTables, GraphTextsPairAsTheirLabelsSay)
{
    EXPECT_EQ(std::string(ViewFilters[0]), "");
    for (int View = 1; View < ViewCount; ++View)
        EXPECT_NE(std::string(ViewFilters[View]), "") << View;
    EXPECT_EQ(ReplaceAll(ViewFilters[17], "field=top", "field=bottom"), ViewFilters[18]);
    EXPECT_EQ(ReplaceAll(ViewFilters[15], "out=rang", "out=tout"), ViewFilters[21]);
    EXPECT_EQ(ReplaceAll(ViewFilters[11], "field=top", "field=bottom"), ViewFilters[12]);
}

// ---------------------------------------------------------------------------------------------
// The translation on its own

TEST(GraphTranslation, SplitsAtSeparatorsOutsideLabelsQuotesAndEscapes)
{
    struct Case {
        std::string Graph;
        std::vector<std::string> Filters;
    };
    const std::vector<Case> Cases = {
        {"", {""}},
        {"negate", {"negate"}},
        {"split[a][b]; [a]pad=iw:ih*2,field=top[src]; [b] field=bottom [filt]",
         {"split", "pad=iw:ih*2", "field=top", "field=bottom"}},
        {"[in]drawtext=text='a,b;c[d]':x=1[t];[t]negate",
         {"drawtext=text='a,b;c[d]':x=1", "negate"}},
        {"drawtext=text=a\\,b\\;c,negate", {"drawtext=text=a\\,b\\;c", "negate"}},
        {"[a,b]negate[c;d],hflip", {"negate", "hflip"}},
        {"scale=720x486,", {"scale=720x486", ""}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Cores(C.Graph), C.Filters) << C.Graph;
}

TEST(GraphTranslation, RewritesEachOlderFilter)
{
    struct Case {
        std::string Old;
        std::string New;
    };
    const std::vector<Case> Cases = {
        // Each entry of the table, alone.
        {OldWaveform, Waveform},
        {OldWaveformOverlay, WaveformOverlay},
        {OldWaveformStep16, WaveformStep16},
        {"histogram=mode=color", ScopeColor},
        {"histogram=mode=color2", ScopeColor2},
        {"curves=strong_contrast", Curves},
        {"values=out=rang", RangePixels},
        {"values=out=tout", OutlierPixels},
        {"kerndeint=map=1", Interlace},
        // Options in another order are the same filter.
        {"histogram=waveform_mirror=1:mode=waveform:waveform_mode=column", Waveform},
        {"histogram=display_mode=overlay:waveform_mirror=1:waveform_mode=column:mode=waveform",
         WaveformOverlay},
        // Labels, separators and white space around a filter stay as they are.
        {"[c] values=out=rang [e];[d]values=out=rang[f]",
         "[c] " + RangePixels + " [e];[d]" + RangePixels + "[f]"},
        {"field=top,histogram=mode=color2,transpose=dir=2",
         "field=top," + ScopeColor2 + ",transpose=dir=2"},
        {"[topb]histogram=mode=color[topbh]", "[topb]" + ScopeColor + "[topbh]"},
        // An instance name stays on the first filter of the result.
        {"values@left=out=rang", "signalstats@left=out=brng"},
        {"histogram@top=mode=color2", "format@top" + ScopeColor2.substr(6)},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(TranslateViewGraph(C.Old), C.New) << C.Old;
}

TEST(GraphTranslation, LeavesEverythingElseByteIdentical)
{
    const std::vector<std::string> Graphs = {
        "",
        "negate",
        ViewFilters[1],
        ViewFilters[2],
        ViewFilters[6],  // today's histogram draws the older levels at the same 256 x 636
        " split [a][b] ; [a] negate [c] ",
        // Not exactly an entry of the table: fewer, more or other options.
        "histogram",
        "histogram=mode=waveform",
        OldWaveform + ":step=20",
        "histogram=mode=color3",
        "curves=preset=strong_contrast",
        "curves=strong_contrast:master='0/0 1/1'",
        "values=out=brng",
        "signalstats=out=tout",
        "kerndeint",
        // Inside a quoted or escaped argument the text is no filter.
        "drawtext=text='values=out=rang'",
        "drawtext=text=a\\,values=out=rang",
        "values=out=rang:stat=tout",
    };
    for (const std::string& Graph : Graphs)
        EXPECT_EQ(TranslateViewGraph(Graph), Graph) << Graph;
}

// The views' texts change in their older filters and nowhere else.
TEST(GraphTranslation, ChangesEachViewOnlyInItsOlderFilters)
{
    const std::vector<std::pair<std::string, std::string>> None;
    const std::vector<std::vector<std::pair<std::string, std::string>>> Changes = {
        None,                                           // 0
        None,                                           // 1
        None,                                           // 2
        {{OldWaveform, Waveform}},                      // 3
        {{OldWaveform, Waveform}},                      // 4
        {{OldWaveformOverlay, WaveformOverlay}},        // 5
        None,                                           // 6
        {{"histogram=mode=color", ScopeColor}},         // 7
        {{"curves=strong_contrast", Curves}},           // 8
        {{"kerndeint=map=1", Interlace}},               // 9
        {{OldWaveformStep16, WaveformStep16}},          // 10
        {{OldWaveformStep16, WaveformStep16}},          // 11
        {{OldWaveformStep16, WaveformStep16}},          // 12
        {{OldWaveformStep16, WaveformStep16}},          // 13
        {{"values=out=rang", RangePixels}},             // 14
        {{"values=out=rang", RangePixels}},             // 15
        {{"histogram=mode=color,", ScopeColor + ","}},  // 16
        {{"histogram=mode=color2", ScopeColor2}},       // 17
        {{"histogram=mode=color2", ScopeColor2}},       // 18
        {{"histogram=mode=color2", ScopeColor2}},       // 19
        {{"values=out=tout", OutlierPixels}},           // 20
        {{"values=out=tout", OutlierPixels}},           // 21
    };
    ASSERT_EQ(Changes.size(), size_t(ViewCount));
    for (int View = 0; View < ViewCount; ++View) {
        std::string Expected = ViewFilters[View];
        for (const auto& Change : Changes[View])
            Expected = ReplaceAll(Expected, Change.first, Change.second);
        EXPECT_EQ(TranslateViewGraph(ViewFilters[View]), Expected) << "view " << View;

        // A translated graph is today's text already.
        EXPECT_EQ(TranslateViewGraph(TranslateViewGraph(ViewFilters[View])),
                  TranslateViewGraph(ViewFilters[View]))
            << "view " << View;

        // Nothing of the older vocabulary is left.
        for (const std::string& Filter : Cores(TranslateViewGraph(ViewFilters[View]))) {
            EXPECT_NE(Filter.substr(0, 6), "values") << "view " << View << ": " << Filter;
            if (Filter.substr(0, 9) == "histogram") {
                EXPECT_EQ(Filter, "histogram") << "view " << View;
            }
        }
    }
}

// A deeper source's graph starts with its 8-bit format; an 8-bit source's graph, and the empty
// graph of "Normal", stay as they are.
TEST(GraphTranslation, StartsWithTheEightBitFormatOfADeeperSource)
{
    const std::string Parade = TranslateViewGraph(ViewFilters[5]);
    EXPECT_EQ(TranslateViewGraph(ViewFilters[5], "yuv422p"), "format=yuv422p," + Parade);
    EXPECT_EQ(TranslateViewGraph(ViewFilters[5], ""), Parade);
    EXPECT_EQ(TranslateViewGraph("", "yuv422p"), "");
    EXPECT_EQ(TranslateViewGraph(" ", "yuv422p"), " ");
    EXPECT_EQ(TranslateViewGraph("values=out=rang", "gray"), "format=gray," + RangePixels);
}

TEST(SampleDepth, DeeperFormatsHaveThePlanar8BitFormatOfTheirLayout)
{
    const std::vector<std::pair<AVPixelFormat, std::string>> Cases = {
        {AV_PIX_FMT_YUV422P10LE, "yuv422p"},  // v210, FFV1, ProRes 422
        {AV_PIX_FMT_YUV422P10BE, "yuv422p"},
        {AV_PIX_FMT_YUV444P12LE, "yuv444p"},  // ProRes 4444
        {AV_PIX_FMT_YUVA444P10LE, "yuva444p"},
        {AV_PIX_FMT_YUV420P10LE, "yuv420p"},
        {AV_PIX_FMT_P010LE, "yuv420p"},  // chroma interleaved
        {AV_PIX_FMT_GRAY10LE, "gray"},
        {AV_PIX_FMT_GRAYF32LE, "gray"},
        {AV_PIX_FMT_GBRP12LE, "gbrp"},
        {AV_PIX_FMT_RGB48LE, "gbrp"},
        {AV_PIX_FMT_BAYER_RGGB16LE, ""},
        // 8 bits already, packed or not, or no picture of samples.
        {AV_PIX_FMT_YUV422P, ""},
        {AV_PIX_FMT_YUV411P, ""},
        {AV_PIX_FMT_YUYV422, ""},
        {AV_PIX_FMT_NV12, ""},
        {AV_PIX_FMT_RGB24, ""},
        {AV_PIX_FMT_PAL8, ""},
        {AV_PIX_FMT_VAAPI, ""},
        {AV_PIX_FMT_NONE, ""},
    };
    for (const auto& [Format, Name] : Cases)
        EXPECT_EQ(EightBitFormatName(Format), Name) << av_get_pix_fmt_name(Format);
}

// ---------------------------------------------------------------------------------------------
// Pictures made in memory

struct Source {
    const char* Name;
    int Width;
    int Height;
    AVPixelFormat Format;
    bool Interlaced;  // the second field shows the moving box later in time, further right
};

const Source Sources[] = {
    {"Ntsc422Interlaced", 720, 486, AV_PIX_FMT_YUV422P, true},
    {"Vga420", 640, 480, AV_PIX_FMT_YUV420P, false},
    // 4:2:0 with chroma planes of an odd line count, which kerndeint overruns.
    {"Ntsc420Interlaced", 720, 486, AV_PIX_FMT_YUV420P, true},
};

struct Yuv {
    int Y, U, V;
};

// 100% bars in BT.601 levels: white, yellow, cyan, green, magenta, red, blue, black.
const Yuv Bars[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                     {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

// Where the fixture's planted pixels are, for a picture of the given size.
struct Layout {
    int BarsBottom;  // rows above are bars, rows below the flat area (Y 60, neutral chroma)
    int BlockRow;    // out-of-range 4 x 4 blocks: at (BlockX + 16 k, BlockRow), k = 0..3
    int BlockX;
    int DashRows[2];  // one-line dashes of 5 pixels at (DashX + 24 k, row), k = 0..3
    int DashX;
};

Layout LayoutOf(int Width, int Height)
{
    Layout L;
    L.BarsBottom = Height * 3 / 5 / 4 * 4;
    L.BlockRow = L.BarsBottom + 24;
    L.BlockX = Width / 2 / 4 * 4;
    L.DashRows[0] = L.BarsBottom + 60;
    L.DashRows[1] = L.BarsBottom + 71;
    L.DashX = Width / 2 + 2;
    return L;
}

const int FlatY = 60;
const int DashY = 200;
const int BlockY[4] = {250, 4, 250, 4};

// A picture in a buffer with lines to spare below it, as decoders allocate them: the second
// field of a 4:2:0 picture whose fields have an odd line count ends one chroma line below the
// planes, and today's field filter reads that line.
class Picture {
public:
    explicit Picture(const Source& S) : Frame(av_frame_alloc())
    {
        Frame->width = S.Width;
        Frame->height = S.Height + SpareLines;
        Frame->format = S.Format;
        if (av_frame_get_buffer(Frame.get(), 0) < 0)
            std::abort();
        Frame->height = S.Height;
        const AVPixFmtDescriptor* Desc = av_pix_fmt_desc_get(S.Format);
        ShiftW = Desc->log2_chroma_w;
        ShiftH = Desc->log2_chroma_h;
        Frame->interlaced_frame = S.Interlaced;
        Frame->top_field_first = S.Interlaced;
    }

    // The frame, its spare lines repeating its last line.
    FramePtr Finish()
    {
        for (int Plane = 0; Plane < 3; ++Plane) {
            const int Shift = Plane ? ShiftH : 0;
            const int Last = ((Frame->height + (1 << Shift) - 1) >> Shift) - 1;
            const int Stride = Frame->linesize[Plane];
            for (int Line = Last + 1; Line < (Frame->height + SpareLines) >> Shift; ++Line)
                std::copy_n(Frame->data[Plane] + Last * Stride, Stride,
                            Frame->data[Plane] + Line * Stride);
        }
        return std::move(Frame);
    }

    // Luma of one pixel; the chroma sample that covers it, unless Chroma is false.
    void Set(int X, int Y, const Yuv& Value, bool Chroma = true)
    {
        Frame->data[0][Y * Frame->linesize[0] + X] = uint8_t(Value.Y);
        if (!Chroma)
            return;
        const int Offset = (Y >> ShiftH) * Frame->linesize[1] + (X >> ShiftW);
        Frame->data[1][Offset] = uint8_t(Value.U);
        Frame->data[2][Offset] = uint8_t(Value.V);
    }

    void Fill(int X0, int Y0, int X1, int Y1, const Yuv& Value)
    {
        for (int Y = Y0; Y < Y1; ++Y)
            for (int X = X0; X < X1; ++X)
                Set(X, Y, Value);
    }

    static constexpr int SpareLines = 16;
    FramePtr Frame;
    int ShiftW = 0;
    int ShiftH = 0;
};

void FillBars(Picture& P, int Bottom)
{
    const int Width = P.Frame->width;
    for (int Bar = 0; Bar < 8; ++Bar)
        P.Fill(Width * Bar / 8 / 2 * 2, 0, Width * (Bar + 1) / 8 / 2 * 2, Bottom, Bars[Bar]);
}

// Frame Index of a bars-over-flat picture with a moving grey box (in both fields, the second
// field later in time when the source is interlaced); with Planted, out-of-range blocks and
// one-line dashes in the flat area.
FramePtr MakePicture(const Source& S, int Index, bool Planted)
{
    Picture P(S);
    const Layout L = LayoutOf(S.Width, S.Height);
    FillBars(P, L.BarsBottom);
    P.Fill(0, L.BarsBottom, S.Width, S.Height, {FlatY, 128, 128});
    for (int Y = L.BarsBottom + 8; Y < L.BarsBottom + 48; ++Y) {
        const int X0 = 40 + 12 * Index + (S.Interlaced && Y % 2 ? 6 : 0);
        for (int X = X0; X < X0 + 48; ++X)
            P.Set(X, Y, {170, 128, 128});
    }
    if (Planted) {
        for (int K = 0; K < 4; ++K)
            P.Fill(L.BlockX + 16 * K, L.BlockRow, L.BlockX + 16 * K + 4, L.BlockRow + 4,
                   {BlockY[K], 128, 128});
        for (int Row : L.DashRows)
            for (int K = 0; K < 4; ++K)
                for (int X = L.DashX + 24 * K; X < L.DashX + 24 * K + 5; ++X)
                    P.Set(X, Row, {DashY, 128, 128}, false);
    }
    P.Frame->pts = Index;
    return P.Finish();
}

FramePtr MakeBars(const Source& S, int Index)
{
    Picture P(S);
    FillBars(P, S.Height);
    P.Frame->pts = Index;
    return P.Finish();
}

// ---------------------------------------------------------------------------------------------
// Running a graph

// The library's messages at warning level and above while it lives.
class LogCapture {
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        Messages.clear();
        av_log_set_callback(&LogCapture::Callback);
    }
    ~LogCapture() { av_log_set_callback(av_log_default_callback); }
    std::vector<std::string> Taken()
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        return Messages;
    }

private:
    static void Callback(void* Object, int Level, const char* Format, va_list Arguments)
    {
        if (Level > AV_LOG_WARNING)
            return;
        char Line[1024];
        int Prefix = 1;
        av_log_format_line2(Object, Level, Format, Arguments, Line, sizeof(Line), &Prefix);
        std::lock_guard<std::mutex> Lock(Mutex);
        Messages.push_back(Line);
    }
    static std::mutex Mutex;
    static std::vector<std::string> Messages;
};
std::mutex LogCapture::Mutex;
std::vector<std::string> LogCapture::Messages;

struct Overlay {
    std::string Name;
    int MainW, MainH, W, H, X, Y;
};

struct GraphRun {
    bool Built = false;
    FramePtr Output;                    // the last picture the graph gave
    std::vector<Overlay> Overlays;      // every overlay with its evaluated position
    std::vector<std::string> Problems;  // library messages and unreadable overlay positions
};

// Position option Name of an overlay, evaluated with the sizes of its inputs.
bool OverlayPosition(AVFilterContext* Filter, const char* Name, double& Value)
{
    uint8_t* Text = nullptr;
    if (av_opt_get(Filter, Name, AV_OPT_SEARCH_CHILDREN, &Text) < 0 || !Text)
        return false;
    const char* Names[] = {"main_w", "W",         "main_h", "H",    "overlay_w",
                           "w",      "overlay_h", "h",      nullptr};
    const double Values[] = {double(Filter->inputs[0]->w), double(Filter->inputs[0]->w),
                             double(Filter->inputs[0]->h), double(Filter->inputs[0]->h),
                             double(Filter->inputs[1]->w), double(Filter->inputs[1]->w),
                             double(Filter->inputs[1]->h), double(Filter->inputs[1]->h)};
    const int Result =
        av_expr_parse_and_eval(&Value, reinterpret_cast<char*>(Text), Names, Values, nullptr,
                               nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    av_free(Text);
    return Result >= 0;
}

// Builds "in" -> Graph -> "out" for pictures like Frames[0], pushes every frame and keeps the
// last picture delivered, as the viewer's engine does for a run of frames.
GraphRun RunGraph(const std::string& Graph, const std::vector<FramePtr>& Frames)
{
    GraphRun R;
    LogCapture Log;
    FilterGraphPtr G(avfilter_graph_alloc());
    const AVFrame& First = *Frames.front();
    char Arguments[256];
    std::snprintf(Arguments, sizeof(Arguments),
                  "video_size=%dx%d:pix_fmt=%d:time_base=1001/30000:pixel_aspect=10/11",
                  First.width, First.height, First.format);
    AVFilterContext* In = nullptr;
    AVFilterContext* Out = nullptr;
    if (avfilter_graph_create_filter(&In, avfilter_get_by_name("buffer"), "in", Arguments, nullptr,
                                     G.get()) < 0 ||
        avfilter_graph_create_filter(&Out, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, G.get()) < 0)
        return R;
    AVFilterInOut* Outputs = avfilter_inout_alloc();
    AVFilterInOut* Inputs = avfilter_inout_alloc();
    Outputs->name = av_strdup("in");
    Outputs->filter_ctx = In;
    Inputs->name = av_strdup("out");
    Inputs->filter_ctx = Out;
    R.Built = avfilter_graph_parse_ptr(G.get(), Graph.c_str(), &Inputs, &Outputs, nullptr) >= 0 &&
              avfilter_graph_config(G.get(), nullptr) >= 0;
    avfilter_inout_free(&Inputs);
    avfilter_inout_free(&Outputs);

    if (R.Built) {
        for (unsigned Index = 0; Index < G->nb_filters; ++Index) {
            AVFilterContext* Filter = G->filters[Index];
            if (std::string(Filter->filter->name) != "overlay")
                continue;
            Overlay O{Filter->name,
                      Filter->inputs[0]->w,
                      Filter->inputs[0]->h,
                      Filter->inputs[1]->w,
                      Filter->inputs[1]->h,
                      0,
                      0};
            double X = 0, Y = 0;
            if (!OverlayPosition(Filter, "x", X) || !OverlayPosition(Filter, "y", Y))
                R.Problems.push_back("position of " + O.Name + " not readable");
            O.X = int(X);
            O.Y = int(Y);
            R.Overlays.push_back(O);
        }

        FramePtr Pulled(av_frame_alloc());
        auto Drain = [&] {
            while (av_buffersink_get_frame(Out, Pulled.get()) >= 0) {
                R.Output.reset(av_frame_clone(Pulled.get()));
                av_frame_unref(Pulled.get());
            }
        };
        for (const FramePtr& Frame : Frames) {
            if (av_buffersrc_add_frame_flags(In, Frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
                break;
            Drain();
        }
        if (!R.Output && av_buffersrc_add_frame(In, nullptr) >= 0)
            Drain();
    }
    for (const std::string& Message : Log.Taken())
        R.Problems.push_back(Message);
    return R;
}

std::vector<FramePtr> Pictures(const Source& S, bool Planted)
{
    std::vector<FramePtr> Frames;
    for (int Index = 0; Index < 3; ++Index)
        Frames.push_back(MakePicture(S, Index, Planted));
    return Frames;
}

// The picture as the viewer shows it on the offscreen test screen (800 x 600 / 3): RGB24,
// stretched with a bicubic scaler.
std::vector<uint8_t> AsViewed(const AVFrame& Frame)
{
    const int W = 800 / 3, H = 600 / 3;
    ScalerPtr Scaler(sws_getContext(Frame.width, Frame.height, AVPixelFormat(Frame.format), W, H,
                                    AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    std::vector<uint8_t> Rgb(size_t(W) * H * 3);
    uint8_t* Planes[4] = {Rgb.data(), nullptr, nullptr, nullptr};
    int Strides[4] = {W * 3, 0, 0, 0};
    if (!Scaler)
        return {};
    sws_scale(Scaler.get(), Frame.data, Frame.linesize, 0, Frame.height, Planes, Strides);
    return Rgb;
}

int Luma(const AVFrame& F, int X, int Y)
{
    return F.data[0][Y * F.linesize[0] + X];
}

int Chroma(const AVFrame& F, int Plane, int X, int Y)
{
    const AVPixFmtDescriptor* Desc = av_pix_fmt_desc_get(AVPixelFormat(F.format));
    return F
        .data[Plane][(Y >> Desc->log2_chroma_h) * F.linesize[Plane] + (X >> Desc->log2_chroma_w)];
}

int ChromaU(const AVFrame& F, int X, int Y)
{
    return Chroma(F, 1, X, Y);
}

int ChromaV(const AVFrame& F, int X, int Y)
{
    return Chroma(F, 2, X, Y);
}

// The checks below see the library's complaints and overlays that do not fit.
TEST(GraphRunner, ReportsLibraryMessagesAndOverlaysOutside)
{
    std::vector<FramePtr> Frames;
    Frames.push_back(MakeBars(Sources[1], 0));
    const GraphRun Unknown = RunGraph("negate,nosuchfilter", Frames);
    EXPECT_FALSE(Unknown.Built);
    EXPECT_FALSE(Unknown.Problems.empty());

    const GraphRun Outside =
        RunGraph("split[a][b];[b]scale=iw/2:ih/2[c];[a][c]overlay=W-w/2:H-h", Frames);
    ASSERT_TRUE(Outside.Built);
    ASSERT_EQ(Outside.Overlays.size(), 1u);
    const Overlay& O = Outside.Overlays[0];
    EXPECT_EQ(O.X, 640 - 160);
    EXPECT_EQ(O.Y, 480 - 240);
    EXPECT_GT(O.X + O.W, O.MainW);
}

// ---------------------------------------------------------------------------------------------
// Every view on every source

struct Size {
    int W, H;
};

// The output size each view's layout makes of a W x H picture whose chroma has 1 << ShiftH
// lines per sample: T is the line count of the first field, and pad rounds the height it makes
// down to whole chroma lines.
Size ExpectedSize(int View, int W, int H, int ShiftH)
{
    const int T = (H + 1) / 2;
    auto Padded = [&](int Lines) { return Lines >> ShiftH << ShiftH; };
    switch (View) {
    case 1:
        return {W, H};  // first field over the second
    case 2:
        return {W, (3 * H + 1) / 2};  // and their average below
    case 3:
        return {2 * W, Padded(T + 3 * 256)};  // fields over their three-band waveforms
    case 4:
    case 5:
        return {W, Padded(H + 256)};  // picture over its waveform
    case 6:
        return {2 * W, Padded(T + 636)};  // fields over their levels histograms
    case 7:
        return {2 * W, Padded(T + 256)};  // fields over their vectorscopes
    case 8:
        return {2 * W, 2 * H};  // picture, luma and the two chroma planes
    case 9:
        return {W, (H + 1) / 2 * 2};
    case 10:
    case 11:
    case 12:
        return {720, 486};
    case 13:
        return {W, 512};  // the fields' luma waveforms, one below the other
    case 15:
    case 21:
        return {W, Padded(2 * T)};
    case 16:
    case 17:
    case 18:
        return {486, 486};
    case 19:
        return {512, 256};  // the fields' vectorscopes side by side
    default:
        return {W, H};
    }
}

class EveryView : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EveryView, BuildsRunsFitsAndDiffersFromNormal)
{
    const int View = std::get<0>(GetParam());
    const Source& S = Sources[std::get<1>(GetParam())];
    const std::vector<FramePtr> Frames = Pictures(S, true);

    const GraphRun R = RunGraph(TranslateViewGraph(ViewFilters[View]), Frames);
    ASSERT_TRUE(R.Built) << ViewFilters[View];
    for (const std::string& Problem : R.Problems)
        ADD_FAILURE() << Problem;
    ASSERT_TRUE(R.Output) << "no picture";
    const Size Expected =
        ExpectedSize(View, S.Width, S.Height, av_pix_fmt_desc_get(S.Format)->log2_chroma_h);
    EXPECT_EQ(R.Output->width, Expected.W);
    EXPECT_EQ(R.Output->height, Expected.H);

    for (const Overlay& O : R.Overlays) {
        EXPECT_TRUE(O.X >= 0 && O.Y >= 0 && O.X + O.W <= O.MainW && O.Y + O.H <= O.MainH)
            << O.Name << ": " << O.W << "x" << O.H << " at " << O.X << "," << O.Y << " outside "
            << O.MainW << "x" << O.MainH;
    }

    // Against "Normal", the frame itself, both as the viewer shows them.
    const std::vector<uint8_t> Normal = AsViewed(*Frames.back());
    const std::vector<uint8_t> Shown = AsViewed(*R.Output);
    ASSERT_EQ(Shown.size(), Normal.size());
    size_t Differing = 0;
    for (size_t Index = 0; Index < Shown.size(); ++Index)
        Differing += std::abs(int(Shown[Index]) - int(Normal[Index])) >= 32;
    EXPECT_GE(Differing, 4u);
}

INSTANTIATE_TEST_SUITE_P(Views, EveryView,
                         testing::Combine(testing::Range(1, ViewCount),
                                          testing::Range(0, int(std::size(Sources)))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& Info) {
                             return "View" + std::to_string(std::get<0>(Info.param)) + "_" +
                                    Sources[std::get<1>(Info.param)].Name;
                         });

// ---------------------------------------------------------------------------------------------
// Sources deeper than 8 bits

// The first Count pictures of a file, as its decoder gives them.
std::vector<FramePtr> DecodeFile(const std::string& File, size_t Count)
{
    std::vector<FramePtr> Frames;
    AVFormatContext* Opened = nullptr;
    if (avformat_open_input(&Opened, File.c_str(), nullptr, nullptr) < 0)
        return Frames;
    FormatInputPtr Format(Opened);
    const int Stream = avformat_find_stream_info(Opened, nullptr) < 0
                           ? -1
                           : av_find_best_stream(Opened, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (Stream < 0)
        return Frames;
    const AVCodecParameters* Parameters = Opened->streams[Stream]->codecpar;
    const AVCodec* Codec = avcodec_find_decoder(Parameters->codec_id);
    CodecContextPtr Decoder(Codec ? avcodec_alloc_context3(Codec) : nullptr);
    if (!Decoder || avcodec_parameters_to_context(Decoder.get(), Parameters) < 0 ||
        avcodec_open2(Decoder.get(), Codec, nullptr) < 0)
        return Frames;
    PacketPtr Packet(av_packet_alloc());
    FramePtr Frame(av_frame_alloc());
    bool Ended = false;
    while (Frames.size() < Count) {
        const int Received = avcodec_receive_frame(Decoder.get(), Frame.get());
        if (Received >= 0) {
            Frames.emplace_back(av_frame_clone(Frame.get()));
            av_frame_unref(Frame.get());
        } else if (Received != AVERROR(EAGAIN) || Ended) {
            break;
        } else if (av_read_frame(Opened, Packet.get()) < 0) {
            Ended = true;
            avcodec_send_packet(Decoder.get(), nullptr);
        } else {
            if (Packet->stream_index == Stream)
                avcodec_send_packet(Decoder.get(), Packet.get());
            av_packet_unref(Packet.get());
        }
    }
    return Frames;
}

// The second picture of File (the graph has seen the first) through a view as the viewer's
// engine delivers it, stretched to 360 x 243.
std::unique_ptr<QImage> EnginePicture(const std::string& File, int View)
{
    ffmpeg_FrameEngine Engine;
    Engine.FileName = File;
    Engine.FilterGraph = ViewFilters[View];
    Engine.OutputKind = ffmpeg_FrameEngine::Output_Image;
    Engine.OutputWidth = 360;
    Engine.OutputHeight = 243;
    Engine.Open();
    Engine.NextPicture();
    Engine.NextPicture();
    return std::move(Engine.Image);
}

struct DeepMaster {
    const char* Name;
    const char* File;
    const char* Codec;
};

// Preservation masters: 10-bit 4:2:2 in FFV1 and in v210, both decoded to yuv422p10le.
const DeepMaster DeepMasters[] = {{"Ffv1", "master.mkv", "ffv1"}, {"V210", "master.mov", "v210"}};

class DeepSource : public testing::TestWithParam<std::tuple<int, int>> {};

// A 10-bit master and its 8-bit copy (made by Debian's ffmpeg, as a user would make one) show
// each view alike: the same geometry and, as the viewer shows them, nearly the same colours.
TEST_P(DeepSource, ViewShowsWhatItShowsOnTheEightBitCopy)
{
    const int View = std::get<0>(GetParam());
    const DeepMaster& M = DeepMasters[std::get<1>(GetParam())];
    // Moving shapes converted from RGB to 10 bits, so that the two lowest bits are used, and
    // stretched beyond 16-235 (within v210's codes 4-1019); three interlaced NTSC frames.
    TempFolder Folder;
    ASSERT_TRUE(MakeWithFfmpeg(
        Folder.Path(),
        {"-f", "lavfi", "-i",
         "testsrc2=s=720x486:r=30000/1001:d=0.1,format=yuv422p10le,"
         "lutyuv=y='clip(val*1.4-150,4,1019)':u='clip(val,4,1019)':v='clip(val,4,1019)',"
         "setfield=tff",
         "-c:v", M.Codec, M.File}));
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-i", M.File, "-pix_fmt", "yuv422p", "-c:v", "ffv1", "copy.mkv"}));

    const std::vector<FramePtr> Deep = DecodeFile(Folder / M.File, 2);
    const std::vector<FramePtr> Copy = DecodeFile(Folder / "copy.mkv", 2);
    ASSERT_EQ(Deep.size(), 2u);
    ASSERT_EQ(Copy.size(), 2u);
    ASSERT_EQ(Deep[0]->format, AV_PIX_FMT_YUV422P10LE);
    ASSERT_EQ(Copy[0]->format, AV_PIX_FMT_YUV422P);
    const std::string Graph = ViewFilters[View];
    if (!Graph.empty()) {  // "Normal" shows the frame as it is
        const GraphRun OnDeep =
            RunGraph(TranslateViewGraph(Graph, EightBitFormatName(Deep[0]->format)), Deep);
        const GraphRun OnCopy = RunGraph(TranslateViewGraph(Graph), Copy);
        ASSERT_TRUE(OnDeep.Output && OnCopy.Output);
        for (const std::string& Problem : OnDeep.Problems)
            ADD_FAILURE() << Problem;
        EXPECT_EQ(OnDeep.Output->width, OnCopy.Output->width);
        EXPECT_EQ(OnDeep.Output->height, OnCopy.Output->height);
    }

    // Through the viewer's engine, which finds the depth of the decoded pictures itself.
    const std::unique_ptr<QImage> Shown = EnginePicture(Folder / M.File, View);
    const std::unique_ptr<QImage> Expected = EnginePicture(Folder / "copy.mkv", View);
    ASSERT_TRUE(Shown && Expected);
    double Difference[3] = {};
    for (int Y = 0; Y < Shown->height(); ++Y) {
        const uint8_t* A = Shown->constScanLine(Y);
        const uint8_t* B = Expected->constScanLine(Y);
        for (int X = 0; X < 3 * Shown->width(); ++X)
            Difference[X % 3] += std::abs(int(A[X]) - int(B[X]));
    }
    for (int Channel = 0; Channel < 3; ++Channel)
        EXPECT_LT(Difference[Channel] / (Shown->width() * Shown->height()), 0.5)
            << "mean difference of channel " << Channel;
}

INSTANTIATE_TEST_SUITE_P(Views, DeepSource,
                         testing::Combine(testing::Range(0, ViewCount),
                                          testing::Range(0, int(std::size(DeepMasters)))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& Info) {
                             return "View" + std::to_string(std::get<0>(Info.param)) + "_" +
                                    DeepMasters[std::get<1>(Info.param)].Name;
                         });

// ---------------------------------------------------------------------------------------------
// Waveforms

// The older step was added per sample, as today's intensity times 255 is: a column with eight
// samples of 100 lights its trace 8 x 10 with the default, 8 x 16 with step 16.
TEST(WaveformRewrites, StepIsTheBrightnessOfOneSample)
{
    const Source Small = {"Small", 64, 32, AV_PIX_FMT_YUV422P, false};
    std::vector<FramePtr> Frames;
    Picture P(Small);
    P.Fill(0, 0, 64, 8, {100, 128, 128});
    P.Fill(0, 8, 64, 32, {16, 128, 128});
    Frames.push_back(P.Finish());
    for (const auto& [Old, Expected] : {std::pair{OldWaveform, 80}, {OldWaveformStep16, 128}}) {
        const GraphRun R = RunGraph(TranslateViewGraph(Old), Frames);
        ASSERT_TRUE(R.Output) << Old;
        EXPECT_EQ(R.Output->height, 3 * 256) << Old;
        for (int X : {0, 31, 63})
            EXPECT_EQ(Luma(*R.Output, X, 255 - 100), Expected) << Old << " at " << X;
    }
}

// Every bar draws its luma, U and V as traces, mirrored (high values up): three bands one below
// the other in "Field waveform", all three in their own planes over one band in "Waveform
// parade".
TEST(WaveformViews, DrawEveryComponentOfEveryBar)
{
    for (const Source& S : Sources) {
        std::vector<FramePtr> Frames;
        for (int Index = 0; Index < 2; ++Index)
            Frames.push_back(MakeBars(S, Index));
        const GraphRun Fields = RunGraph(TranslateViewGraph(ViewFilters[3]), Frames);
        const GraphRun Parade = RunGraph(TranslateViewGraph(ViewFilters[5]), Frames);
        ASSERT_TRUE(Fields.Output && Parade.Output) << S.Name;
        // overlay works in 4:2:0 and puts its input on an even line.
        const int FieldsTop = (Fields.Output->height - 3 * 256) / 2 * 2;
        const int ParadeTop = (Parade.Output->height - 256) / 2 * 2;
        for (int Bar = 1; Bar <= 6; ++Bar) {
            const int X = S.Width * (2 * Bar + 1) / 16;
            const int Values[3] = {Bars[Bar].Y, Bars[Bar].U, Bars[Bar].V};
            for (int Band = 0; Band < 3; ++Band) {
                const int Row = FieldsTop + 256 * Band + 255 - Values[Band];
                EXPECT_GE(Luma(*Fields.Output, X, Row), 200)
                    << S.Name << " bar " << Bar << " band " << Band << " first field";
                EXPECT_GE(Luma(*Fields.Output, S.Width + X, Row), 200)
                    << S.Name << " bar " << Bar << " band " << Band << " second field";
            }
            EXPECT_GE(Luma(*Parade.Output, X, ParadeTop + 255 - Bars[Bar].Y), 200) << S.Name;
            EXPECT_GE(ChromaU(*Parade.Output, X, ParadeTop + 255 - Bars[Bar].U), 160) << S.Name;
            EXPECT_GE(ChromaV(*Parade.Output, X, ParadeTop + 255 - Bars[Bar].V), 160) << S.Name;
        }
    }
}

// "Range waveform" draws the legal levels 16-235 green and the others red, each at its own
// line: bars at the levels on either side of both limits, and far outside them.
TEST(WaveformViews, RangeWaveformMarksTheLevelsOutside16To235)
{
    const std::pair<int, bool> Levels[] = {{4, true},    {15, true},  {16, false}, {128, false},
                                           {235, false}, {236, true}, {250, true}};
    const int Count = int(std::size(Levels));
    for (const AVPixelFormat Format : {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV420P}) {
        const Source S = {"Levels", 16 * Count, 64, Format, false};
        Picture P(S);
        for (int Bar = 0; Bar < Count; ++Bar)
            P.Fill(16 * Bar, 0, 16 * Bar + 16, S.Height, {Levels[Bar].first, 128, 128});
        std::vector<FramePtr> Frames;
        Frames.push_back(P.Finish());
        const GraphRun R = RunGraph(TranslateViewGraph(ViewFilters[4]), Frames);
        ASSERT_TRUE(R.Output);
        const int Top = R.Output->height - 256;  // the waveform below the picture
        for (int Bar = 0; Bar < Count; ++Bar) {
            const auto [Level, Marked] = Levels[Bar];
            const int X = 16 * Bar + 8, Row = Top + 255 - Level;
            const std::string Where =
                std::string(av_get_pix_fmt_name(Format)) + " level " + std::to_string(Level);
            EXPECT_GE(Luma(*R.Output, X, Row), 60) << Where << ": no trace";
            if (Marked) {  // red
                EXPECT_GE(ChromaV(*R.Output, X, Row), 160) << Where;
            } else {  // green
                EXPECT_LE(ChromaV(*R.Output, X, Row), 100) << Where;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Highlights

// The highlight colour of today's signalstats, yellow in BT.601 levels.
const int HighlightY = 210;

struct Highlighting {
    int View;
    bool FieldSplit;  // first field above the second
    bool Range;       // the out-of-range blocks are marked, else the dashes' inner pixels
};

class Highlights : public testing::TestWithParam<std::tuple<Highlighting, int>> {};

TEST_P(Highlights, MarkThePlantedPixelsAndNothingElse)
{
    const Highlighting H = std::get<0>(GetParam());
    const Source& S = Sources[std::get<1>(GetParam())];
    const std::string Graph = TranslateViewGraph(ViewFilters[H.View]);
    const GraphRun Clean = RunGraph(Graph, Pictures(S, false));
    const GraphRun Planted = RunGraph(Graph, Pictures(S, true));
    ASSERT_TRUE(Clean.Output && Planted.Output);
    ASSERT_EQ(Clean.Output->width, Planted.Output->width);
    ASSERT_EQ(Clean.Output->height, Planted.Output->height);
    const FramePtr Input = MakePicture(S, 2, false);

    // Where frame row Y is shown. overlay works in 4:2:0 and rounds its position down to an
    // even line, so after an odd first field the second covers the first one's last line.
    const int SecondField = (S.Height + 1) / 2 / 2 * 2;
    auto Row = [&](int Y) { return H.FieldSplit ? (Y % 2 ? SecondField : 0) + Y / 2 : Y; };
    auto Shown = [&](int Y) { return !H.FieldSplit || Y % 2 || Y / 2 < SecondField; };

    // Planted pixels: the value expected in the view, highlighted or as planted.
    const Layout L = LayoutOf(S.Width, S.Height);
    std::vector<std::tuple<int, int, int>> Expected;  // X, frame row, luma
    for (int K = 0; K < 4; ++K)
        for (int Y = L.BlockRow; Y < L.BlockRow + 4; ++Y)
            for (int X = L.BlockX + 16 * K; X < L.BlockX + 16 * K + 4; ++X)
                Expected.emplace_back(X, Y, H.Range ? HighlightY : BlockY[K]);
    for (int Y : L.DashRows)
        for (int K = 0; K < 4; ++K)
            for (int D = 0; D < 5; ++D)
                Expected.emplace_back(L.DashX + 24 * K + D, Y,
                                      !H.Range && D >= 1 && D <= 3 ? HighlightY : DashY);

    // A clean picture comes through unmarked.
    for (int Y = 0; Y < S.Height; ++Y)
        for (int X = 0; X < S.Width && Shown(Y); ++X)
            if (Luma(*Clean.Output, X, Row(Y)) != Luma(*Input, X, Y)) {
                ADD_FAILURE() << "clean picture changed at " << X << "," << Y;
                Y = S.Height;
                break;
            }

    // The planted one differs exactly at the planted pixels, highlighted where expected.
    std::vector<bool> IsPlanted(size_t(S.Width) * S.Height);
    for (const auto& [X, Y, Value] : Expected) {
        IsPlanted[size_t(Y) * S.Width + X] = true;
        EXPECT_EQ(Luma(*Planted.Output, X, Row(Y)), Value) << X << "," << Y;
        // Yellow's U is 16; a one-line mark shares its chroma with an unmarked line when the
        // view converts to 4:2:0, which halves its distance from neutral.
        if (Value == HighlightY) {
            EXPECT_LT(ChromaU(*Planted.Output, X, Row(Y)), 112)
                << "not yellow at " << X << "," << Y;
        }
    }
    int Stray = 0;
    for (int Y = 0; Y < S.Height; ++Y)
        for (int X = 0; X < S.Width && Shown(Y); ++X)
            Stray += !IsPlanted[size_t(Y) * S.Width + X] &&
                     Luma(*Planted.Output, X, Row(Y)) != Luma(*Clean.Output, X, Row(Y));
    EXPECT_EQ(Stray, 0);
}

const Highlighting Highlightings[] = {
    {14, false, true}, {15, true, true}, {20, false, false}, {21, true, false}};

INSTANTIATE_TEST_SUITE_P(Views, Highlights,
                         testing::Combine(testing::ValuesIn(Highlightings),
                                          testing::Range(0, int(std::size(Sources)))),
                         [](const testing::TestParamInfo<std::tuple<Highlighting, int>>& Info) {
                             return "View" + std::to_string(std::get<0>(Info.param).View) + "_" +
                                    Sources[std::get<1>(Info.param)].Name;
                         });

// ---------------------------------------------------------------------------------------------
// Vectorscope orientation

struct Scope {
    int View;
    double Scale;  // output pixels per scope position
    int Offsets;   // scopes side by side, 256 positions apart
};

class VectorscopeTargets : public testing::TestWithParam<std::tuple<Scope, int>> {};

// Each 100% bar lights the scope at its target box (U across, V up) and not at the mirrored
// places a wrong axis choice would put it.
TEST_P(VectorscopeTargets, BarsLandInTheirBoxes)
{
    const Scope Sc = std::get<0>(GetParam());
    const Source& S = Sources[std::get<1>(GetParam())];
    std::vector<FramePtr> Frames;
    for (int Index = 0; Index < 2; ++Index)
        Frames.push_back(MakeBars(S, Index));
    const GraphRun R = RunGraph(TranslateViewGraph(ViewFilters[Sc.View]), Frames);
    ASSERT_TRUE(R.Output);

    // Brightest luma in a small square around scope position (U, Row).
    auto Peak = [&](int Offset, double U, double Row) {
        const int Cx = int((Offset * 256 + U + 0.5) * Sc.Scale);
        const int Cy = int((Row + 0.5) * Sc.Scale);
        int Best = 0;
        for (int Y = Cy - 1; Y <= Cy + 1; ++Y)
            for (int X = Cx - 1; X <= Cx + 1; ++X)
                if (X >= 0 && Y >= 0 && X < R.Output->width && Y < R.Output->height)
                    Best = std::max(Best, Luma(*R.Output, X, Y));
        return Best;
    };
    for (int Offset = 0; Offset < Sc.Offsets; ++Offset) {
        for (int Bar = 1; Bar <= 6; ++Bar) {
            const double U = Bars[Bar].U, V = Bars[Bar].V;
            EXPECT_GE(Peak(Offset, U, 255 - V), 100) << "bar " << Bar << " not in its box";
            EXPECT_LT(Peak(Offset, 255 - U, 255 - V), 90) << "bar " << Bar << " mirrored";
            EXPECT_LT(Peak(Offset, U, V), 90) << "bar " << Bar << " upside down";
            EXPECT_LT(Peak(Offset, V, 255 - U), 90) << "bar " << Bar << " axes swapped";
        }
    }
}

// "Vectorscope" paints the area no pixel reaches black, with the chroma of the position.
TEST(VectorscopeView, EmptyAreaIsBlackWithTheChromaOfItsPlace)
{
    std::vector<FramePtr> Frames;
    for (int Index = 0; Index < 2; ++Index)
        Frames.push_back(MakeBars(Sources[0], Index));
    const GraphRun R = RunGraph(TranslateViewGraph(ViewFilters[16]), Frames);
    ASSERT_TRUE(R.Output);
    const double Scale = R.Output->width / 256.0;
    for (const auto& [U, V] : {std::pair{41, 194}, {190, 70}, {230, 230}, {70, 30}}) {
        const int X = int((U + 0.5) * Scale), Y = int((255 - V + 0.5) * Scale);
        EXPECT_LT(Luma(*R.Output, X, Y), 30) << U << "," << V;
        EXPECT_NEAR(ChromaU(*R.Output, X, Y), U, 4) << U << "," << V;
        EXPECT_NEAR(ChromaV(*R.Output, X, Y), V, 4) << U << "," << V;
    }
}

const Scope Scopes[] = {
    {16, 486.0 / 256, 1}, {17, 486.0 / 256, 1}, {18, 486.0 / 256, 1}, {19, 1.0, 2}};

INSTANTIATE_TEST_SUITE_P(Views, VectorscopeTargets,
                         testing::Combine(testing::ValuesIn(Scopes),
                                          testing::Range(0, int(std::size(Sources)))),
                         [](const testing::TestParamInfo<std::tuple<Scope, int>>& Info) {
                             return "View" + std::to_string(std::get<0>(Info.param).View) + "_" +
                                    Sources[std::get<1>(Info.param)].Name;
                         });

}  // namespace
