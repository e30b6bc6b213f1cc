/*
 * Turns the arguments of ferrite-measure into a BatchOptions, or into one message saying why they
 * can't be used, and holds the help text. Parsing first loads the thresholds of a profile, then
 * walks the arguments once from left to right, so that threshold options overwrite what the
 * profile set; combinations are judged after the walk, when the order of options no longer
 * matters. Small readers turn text into numbers and write their target only on success. The name
 * list of --files-from is not read while parsing: RunBatch opens it later and has ReadNameList
 * split it into further paths.
 */
#include "BatchOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// The header's extern declaration gives this constant external linkage; without it a const pointer
// at namespace scope would be private to this source. The text repeats values the code holds
// elsewhere and must change with them: the suffixes set in ParseBatchOptions, the bounds in
// ReadSuspectsStatus and the core limits in DefaultJobs.
const char* const BatchUsage =
    "Usage: ferrite-measure [OPTIONS] PATH...\n"
    "\n"
    "Measures every video named, or found under the folders named (recursively, by the\n"
    "suffixes avi mkv mov mxf mp4 ts m2t mts mpg mpeg vob dv m4v and those of --ext), with\n"
    "the measuring code of Ferrite's probe, and writes each video's statistics file beside\n"
    "it (VIDEO.ferrite.csv), the file the window's export writes and loads. A video whose\n"
    "statistics file is complete (one record per frame) and newer than the video is not\n"
    "measured again. Runs on the same folder, from one machine or several, share the work:\n"
    "a video being measured (VIDEO.ferrite.lock beside its statistics file) is left to its\n"
    "run by the others. Then prints the suspect frames of every file.\n"
    "\n"
    "Options:\n"
    "  -j N               measure N files at once, the largest first (default: 1 below 8\n"
    "                     cores, 2 below 24, else 3)\n"
    "  --threads N        use about N threads for each file, decoding and measuring\n"
    "                     (default: each file has threads for every core, shared by the\n"
    "                     files measured at once); give it where a job must keep within\n"
    "                     N threads\n"
    "  --output DIR       write the statistics files under DIR instead of beside the\n"
    "                     videos, at each video's absolute path (DIR/srv/tapes/a.mkv.\n"
    "                     ferrite.csv), for collections on read-only storage; later runs\n"
    "                     with the same DIR resume from there\n"
    "  --force            measure again even when the statistics file is complete, and\n"
    "                     replace it even by a shorter one\n"
    "  --ext EXT[,EXT]    also take files with these suffixes\n"
    "  --files-from FILE  also take the names in FILE (- for standard input), one a line\n"
    "  -0, --null         ... or each ended by a NUL byte (find -print0), for names that\n"
    "                     hold line ends\n"
    "  --report FILE      also write each file's status and suspect frames to FILE:\n"
    "                     FILE.csv gives CSV, FILE.json gives JSON, FILE.html one HTML page\n"
    "                     (a summary, then per file, worst first, small plots and a picture\n"
    "                     of each run's worst frame, kept in VIDEO.ferrite.thumbs/), any\n"
    "                     other name writes FILE.csv and FILE.json\n"
    "  --suspects-status N\n"
    "                     end with exit status N (3 to 125) instead of 0 when nothing failed\n"
    "                     but some files have suspect frames\n"
    "  --profile FILE     judge the files by the thresholds of the profile FILE (JSON; default:\n"
    "                     $XDG_CONFIG_HOME/ferrite/profile.json when it is there); the options\n"
    "                     below override it\n"
    "  --show-profile     print the thresholds in use as a profile file, and end\n"
    "  -q, --quiet        print on standard error only what failed or is short\n"
    "  -v, --verbose      also print the libraries' warnings about each file, and the\n"
    "                     frames counted and the duration declared in its line\n"
    "  -h, --help         print this help\n"
    "  --version          print the version\n"
    "\n"
    "Suspect frames (runs of frames; each with its first and last frame, times and peak):\n"
    "  --brng X           out of range: BRNG, the fraction of samples outside 16-235 (luma)\n"
    "                     or 16-240 (U and V), above X (default 0.01) and above the spike\n"
    "                     factor times its usual level, for --brng-frames N frames in a row or\n"
    "                     more (default 5): the levels of the transfer are off. A lossy codec's\n"
    "                     steady excess at sharp edges is the file's usual level, not listed.\n"
    "  --brng-high X      BRNG above X (default 0.05) is out of range whatever the usual\n"
    "                     level: a transfer whose levels are off from start to end.\n"
    "  --tout X           speckle: TOUT, the fraction of luma samples standing apart from\n"
    "                     their surroundings, above X (default 0.002) and above the spike\n"
    "                     factor times its usual level: white speckle, shedding tape.\n"
    "  --ydif X           a frame that differs from both neighbours: YDIF, the mean\n"
    "                     difference of luma to the previous frame, above X (default 8) and\n"
    "                     the spike factor times its usual level, on two or more frames in a\n"
    "                     row: a dropout, a burst of noise, a glitch. A single frame is a cut\n"
    "                     in the programme (the picture after it stays different), not listed.\n"
    "  --field-diff X     one head clogging: YDIF1 and YDIF2, the difference over the first\n"
    "                     and over the second field (one reading per video head), more than X\n"
    "                     apart (default 6) with the larger over twice the smaller.\n"
    "  --vrep X           dropout compensation: VREP, the fraction of lines that repeat the\n"
    "                     line four above, above X (default 0.01) and the spike factor times\n"
    "                     its usual level; black, flat or barred pictures are not counted.\n"
    "  --head X           head switching: HEAD, how far the bottom lines are displaced or\n"
    "                     broken up, in 8-bit levels, above X (default 8) and the spike factor\n"
    "                     times its usual level.\n"
    "  --freeze X         frozen picture: YDIF below X (default 0.5) and below a tenth of the\n"
    "                     file's median YDIF (its usual motion), for --freeze-frames N frames in\n"
    "                     a row or more (default 10): the frames repeat the one before them (a\n"
    "                     time base corrector or a capture holding the last picture). A file that\n"
    "                     is a still picture throughout has no usual motion and no freeze.\n"
    "  --black X          black: YAVG and YHIGH (the 95th percentile of the luma) below X\n"
    "                     (default 40), for --black-frames N frames in a row or more (default\n"
    "                     10): signal lost, blank tape. Black frames are listed as neither\n"
    "                     BRNG nor FREEZE.\n"
    "  --spike-factor F   how many times its usual level (the medians of the 150 frames\n"
    "                     before and after the run) a spike must reach (default 3); ten\n"
    "                     times is a spike above a kind's low level too (see the profile)\n"
    "\n"
    "Every file named or found has a status in the table and the reports: measured, skipped\n"
    "(complete already), short (ends before what its container declares, or damaged: what\n"
    "was measured against what it declares), failed (the reason), left (another run\n"
    "measures it: not measured here, no failure), ignored (not a video: an\n"
    "AppleDouble \"._\" file, a file without video found by its suffix; or the same file\n"
    "reached again).\n"
    "\n"
    "Exit status: 0 every file measured (or already complete), 1 some failed or are short\n"
    "(each also named on standard error), or nothing was found, 2 bad usage, an unwritable\n"
    "--report or --output (checked before any measuring); with --suspects-status N, N\n"
    "where 0 would be and some files have suspect frames. The table's last line says how\n"
    "many videos have suspect frames (\"no suspect frames in 12 videos\").\n";

namespace {

// A finite number of zero or more that fills the whole text: "0.05" and "1e-3" pass, while "5x",
// "-1", "inf" and "nan" fail. Value keeps what it held on failure.
bool ReadDouble(const std::string& Text, double& Value)
{
    // strtod converts nothing here and leaves End on the closing NUL, so an empty text would
    // otherwise pass as 0.
    if (Text.empty())
        return false;
    char* End = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older error would
    // make a good number fail.
    errno = 0;
    const double V = std::strtod(Text.c_str(), &End);
    // *End is the first character not converted, so anything but the closing NUL means trailing
    // text. isfinite is needed since strtod accepts "inf" and "nan" without an error.
    if (errno || *End || !std::isfinite(V) || V < 0)
        return false;
    Value = V;
    return true;
}

// A whole decimal number of at least 1. "250" passes; "0", "-3", "1.5" (conversion stops at the
// point) and a number too large for long long (errno is ERANGE) fail, and Value is then left
// alone.
bool ReadCount(const std::string& Text, long long& Value)
{
    char* End = nullptr;
    errno = 0;
    const long long V = std::strtoll(Text.c_str(), &End, 10);
    if (Text.empty() || errno || *End || V < 1)
        return false;
    Value = V;
    return true;
}

// A whole decimal number from Min to Max.
bool ReadBounded(const std::string& Text, int Min, int Max, int& Value)
{
    long long V = 0;
    // The range is checked while the number is still a long long, so the narrowing to int below
    // can't change it. ReadCount already turns away what is below 1, so a Min under 1 would widen
    // nothing.
    if (!ReadCount(Text, V) || V < Min || V > Max)
        return false;
    Value = int(V);
    return true;
}

// Serves both -j and --threads. As 0 is refused, the 0 in BatchOptions keeps its one meaning: not
// given, choose from the cores.
bool ReadJobs(const std::string& Text, int& Value)
{
    return ReadBounded(Text, 1, 1024, Value);
}

// An exit status for "some files have suspects": 3 to 125, so that it is none of those the
// tool gives otherwise (0, 1, 2) nor one a shell gives itself.
bool ReadSuspectsStatus(const std::string& Text, int& Value)
{
    return ReadBounded(Text, 3, 125, Value);
}

// Splits List at its commas and appends each suffix in the form BatchOptions keeps. ".MKV,,mp4"
// adds "mkv" and "mp4"; empty items add nothing, and duplicates are not removed.
void AddExtensions(const std::string& List, std::vector<std::string>& Out)
{
    std::string Current;
    for (size_t I = 0; I <= List.size(); ++I) {
        if (I == List.size() || List[I] == ',') {
            if (!Current.empty())
                Out.push_back(Current);
            Current.clear();
        } else if (!(Current.empty() && List[I] == '.')) {
            // tolower is defined only for unsigned char values and EOF; a plain char may be
            // negative for bytes outside ASCII, hence the cast.
            Current += char(std::tolower(static_cast<unsigned char>(List[I])));
        }
    }
}

// The thresholds of the profile that --profile names (the last one given, before "--"), else
// of the default profile when there is one.
bool ReadProfileOption(const std::vector<std::string>& Arguments, BatchOptions& Options,
                       std::string& Error)
{
    std::string Given;
    for (size_t I = 0; I + 1 < Arguments.size() && Arguments[I] != "--"; ++I)
        if (Arguments[I] == "--profile")
            Given = Arguments[++I];
    ChosenProfile Profile;
    if (!ChooseProfile(Given, Profile, Error))
        return false;
    // The path is kept beside the thresholds because RunBatch names it in the origin of the
    // reports.
    Options.ProfilePath = Profile.Path;
    Options.Thresholds = Profile.Thresholds;
    return true;
}

}  // namespace

// Options and paths may be mixed in any order until "--". A value is always the argument after its
// option: "--brng 0.02" works, while "--brng=0.02" and "-j4" are unknown options. The first error
// ends the parsing.
std::optional<BatchOptions> ParseBatchOptions(const std::vector<std::string>& Arguments,
                                              std::string& Error)
{
    BatchOptions Options;
    Options.Extensions = {"avi", "mkv", "mov",  "mxf", "mp4", "ts", "m2t",
                          "mts", "mpg", "mpeg", "vob", "dv",  "m4v"};
    struct Threshold {
        const char* Name;
        double* Value;
    };
    SuspectThresholds& T = Options.Thresholds;
    // The targets lie inside the local Options. ReadProfileOption later assigns the whole
    // Thresholds struct, which changes the values but not their addresses, so these pointers stay
    // good. A new threshold option needs just a row here, or in Counts for a whole number.
    const Threshold Thresholds[] = {
        {"--brng", &T.Brng},  {"--brng-high", &T.BrngHigh},       {"--tout", &T.Tout},
        {"--ydif", &T.Ydif},  {"--field-diff", &T.FieldDiff},     {"--vrep", &T.Vrep},
        {"--head", &T.Head},  {"--spike-factor", &T.SpikeFactor}, {"--freeze", &T.Freeze},
        {"--black", &T.Black}};
    struct Count {
        const char* Name;
        long long* Value;
    };
    const Count Counts[] = {{"--brng-frames", &T.BrngFrames},
                            {"--freeze-frames", &T.FreezeFrames},
                            {"--black-frames", &T.BlackFrames}};
    // Must come before the loop: a profile read when its option is met would overwrite thresholds
    // given earlier on the line. With "--brng 0.02 --profile p.json", Brng ends as 0.02.
    if (!ReadProfileOption(Arguments, Options, Error))
        return std::nullopt;
    bool OnlyPaths = false;
    for (size_t I = 0; I < Arguments.size(); ++I) {
        const std::string& A = Arguments[I];
        // A lone "-" and an empty argument count as paths. The empty test also comes before A[0]
        // is looked at.
        if (OnlyPaths || A.empty() || A[0] != '-' || A == "-") {
            Options.Paths.push_back(A);
            continue;
        }
        if (A == "--") {
            OnlyPaths = true;
            continue;
        }
        // The flag is only recorded and parsing goes on, so an unknown option further on still
        // gives an error instead of the help.
        if (A == "-h" || A == "--help") {
            Options.Help = true;
            continue;
        }
        if (A == "--force") {
            Options.Force = true;
            continue;
        }
        if (A == "--version") {
            Options.Version = true;
            continue;
        }
        if (A == "-q" || A == "--quiet") {
            Options.Quiet = true;
            continue;
        }
        if (A == "-v" || A == "--verbose") {
            Options.Verbose = true;
            continue;
        }
        if (A == "--show-profile") {
            Options.ShowProfile = true;
            continue;
        }
        if (A == "-0" || A == "--null") {
            Options.NullSeparated = true;
            continue;
        }
        // The options without a value have all been dealt with above, so whatever gets here needs
        // the next argument. It is taken even when it starts with a dash, which lets "--files-from
        // -" mean standard input.
        const bool HasValue = I + 1 < Arguments.size();
        const std::string Value = HasValue ? Arguments[I + 1] : std::string();
        // Two answers, so that the messages below can tell an option nobody knows from a known one
        // whose value is missing or wrong.
        bool Known = false, Good = false;
        if (A == "-j" || A == "--jobs") {
            Known = true;
            Good = HasValue && ReadJobs(Value, Options.Jobs);
        } else if (A == "--threads") {
            Known = true;
            Good = HasValue && ReadJobs(Value, Options.Threads);
        } else if (A == "--output") {
            Known = true;
            Good = HasValue && !Value.empty();
            // Stored before Good is looked at; a bad value does no harm, since the function then
            // returns nullopt and Options is dropped.
            Options.OutputFolder = Value;
        } else if (A == "--ext") {
            Known = true;
            Good = HasValue && !Value.empty();
            if (Good)
                AddExtensions(Value, Options.Extensions);
        } else if (A == "--report") {
            Known = true;
            Good = HasValue && !Value.empty();
            Options.ReportFile = Value;
        } else if (A == "--suspects-status") {
            Known = true;
            Good = HasValue && ReadSuspectsStatus(Value, Options.SuspectsStatus);
        } else if (A == "--profile") {
            // ReadProfileOption has already read the profile; here the value is only checked and
            // stepped over, so that it does not end up among the paths.
            Known = true;
            Good = HasValue && !Value.empty();
        } else if (A == "--files-from") {
            Known = true;
            Good = HasValue && !Value.empty();
            Options.FilesFrom = Value;
        } else {
            for (const Threshold& Th : Thresholds)
                if (A == Th.Name) {
                    Known = true;
                    Good = HasValue && ReadDouble(Value, *Th.Value);
                }
            for (const Count& C : Counts)
                if (A == C.Name) {
                    Known = true;
                    Good = HasValue && ReadCount(Value, *C.Value);
                }
        }
        if (!Known) {
            Error = "unknown option " + A;
            return std::nullopt;
        }
        if (!Good) {
            // A and Value go into the message as typed; RunBatch escapes control characters when
            // it prints it.
            Error = HasValue ? "bad value for " + A + ": " + Value : A + " needs a value";
            return std::nullopt;
        }
        // Steps over the value just used. Without it the 4 of "-j 4" would be taken for a path.
        ++I;
    }
    if (Options.Quiet && Options.Verbose) {
        Error = "-q and -v exclude each other";
        return std::nullopt;
    }
    // Help, version and the profile listing need no input. A --files-from name is enough here,
    // even if its list later proves empty.
    if (Options.Paths.empty() && Options.FilesFrom.empty() && !Options.Help && !Options.Version &&
        !Options.ShowProfile) {
        Error = "no file or folder given";
        return std::nullopt;
    }
    return Options;
}

// In stays the caller's to close. Names read before a failure remain in Names.
bool ReadNameList(std::FILE* In, bool NullSeparated, std::vector<std::string>& Names)
{
    const int End = NullSeparated ? '\0' : '\n';
    std::string Name;
    // C is an int because fgetc gives a byte as 0 to 255 or the separate value EOF; in a signed
    // char, byte 255 would look like EOF and cut the list short.
    for (int C; (C = std::fgetc(In)) != EOF;) {
        if (C != End) {
            Name += char(C);
            continue;
        }
        if (!Name.empty())
            Names.push_back(Name);
        Name.clear();
    }
    // A last name without its end mark is still held here: "a.mkv", line feed, "b.mkv" gives two
    // names.
    if (!Name.empty())
        Names.push_back(Name);
    // fgetc returns EOF both at the end and on an error; only ferror tells them apart.
    return !std::ferror(In);
}
