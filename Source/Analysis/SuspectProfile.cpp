/*
 * Reads, writes and names the thresholds as JSON, driven by two tables, Levels and Counts, that
 * tie a kind and key to a member of SuspectThresholds. ParseProfile looks the entries up there
 * through ReadValue, and ProfileJson walks the same tables to write them, so one row per threshold
 * serves both ways and the hash. ChooseProfile finds the file and hands its text to ParseProfile.
 * New values gather in a copy until the whole profile has been accepted.
 */
#include "SuspectProfile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

using Json = nlohmann::ordered_json;

// A kind used in Levels or Counts must stand here with the same spelling: ReadKinds refuses a name
// not in this list, and ProfileJson writes only the kinds it holds. The order is also that of the
// kinds in the written profile, so changing it changes every ProfileHash.
const char* const SuspectKinds[] = {"BRNG",    "TOUT",   "YDIF",     "YDIF1/YDIF2", "VREP",
                                    "HEAD",    "FREEZE", "BLACK",    "JITTER",      "GAMUT",
                                    "FIELDS",  "REPEAT", "GAP",      "SILENCE",     "CLIPPING",
                                    "CHANNEL", "PHASE",  "AUDIO-END"};
const size_t SuspectKindCount = sizeof SuspectKinds / sizeof SuspectKinds[0];

namespace {

using T = SuspectThresholds;

// A level of a kind in the profile ("kinds": {KIND: {KEY: value}}), or of every spike when
// Kind is null (top-level KEY).
struct Level {
    const char* Kind;
    const char* Key;
    // A pointer to member, so one loop can read or set any of these thresholds through
    // Out.*L.Value.
    double T::*Value;
    double Least;                                           // the smallest value allowed
    double Most = std::numeric_limits<double>::infinity();  // the largest
};

struct Count {
    const char* Kind;
    const char* Key;
    long long T::*Value;
};

const Level Levels[] = {
    {nullptr, "spike_factor", &T::SpikeFactor, 1},
    {nullptr, "far_factor", &T::FarFactor, 1},
    {"BRNG", "level", &T::Brng, 0},
    {"BRNG", "high", &T::BrngHigh, 0},
    {"TOUT", "level", &T::Tout, 0},
    {"TOUT", "low_level", &T::ToutLow, 0},
    {"YDIF", "level", &T::Ydif, 0},
    {"YDIF1/YDIF2", "level", &T::FieldDiff, 0},
    {"VREP", "level", &T::Vrep, 0},
    {"HEAD", "level", &T::Head, 0},
    {"HEAD", "low_level", &T::HeadLow, 0},
    {"FREEZE", "level", &T::Freeze, 0},
    {"BLACK", "level", &T::Black, 0},
    {"JITTER", "level", &T::Jitter, 0},
    {"JITTER", "low_level", &T::JitterLow, 0},
    {"GAMUT", "level", &T::Gamut, 0},
    {"REPEAT", "level", &T::Repeat, 0},
    {"SILENCE", "level", &T::SilenceLevel, -150, 0},
    {"SILENCE", "seconds", &T::SilenceSeconds, 0, 3600},
    {"CHANNEL", "level", &T::ChannelLevel, 0, 150},
    {"CHANNEL", "seconds", &T::ChannelSeconds, 0, 3600},
    {"PHASE", "level", &T::Phase, -1, 1},
    {"PHASE", "seconds", &T::PhaseSeconds, 0, 3600},
    {"AUDIO-END", "seconds", &T::AudioEndSeconds, 0, 86400},
};

// What a level must be, for the message that refuses another value.
std::string RangeText(const Level& L)
{
    // The rows of Levels without an upper limit have 0 or 1 as Least, and this text tells only
    // those two apart; a row with another Least needs its own wording.
    if (std::isinf(L.Most))
        return std::string("a number of at least ") + (L.Least ? "1" : "0");
    char Text[96];
    std::snprintf(Text, sizeof Text, "a number from %g to %g", L.Least, L.Most);
    return Text;
}

const Count Counts[] = {
    {nullptr, "spike_frames", &T::SpikeFrames}, {"BRNG", "frames", &T::BrngFrames},
    {"FREEZE", "frames", &T::FreezeFrames},     {"BLACK", "frames", &T::BlackFrames},
    {"FIELDS", "frames", &T::FieldsFrames},     {"REPEAT", "frames", &T::RepeatFrames},
};

// A null A marks a top-level row and matches no kind; comparing a std::string with a null pointer
// would be undefined.
bool Same(const char* A, const std::string& B)
{
    return A ? B == A : false;
}

// Reads KEY of KIND (null: top level) into Out; false with Error for an unknown key or a bad
// value.
bool ReadValue(const char* Kind, const std::string& Key, const Json& Value, T& Out,
               std::string& Error)
{
    const std::string Where = Kind ? std::string(Kind) + "." + Key : Key;
    for (const Level& L : Levels)
        if ((Kind ? Same(L.Kind, Kind) : !L.Kind) && Key == L.Key) {
            // The type is tested first because get<double>() throws on a value that is not a
            // number. Both ends are allowed: 0 is good for SILENCE.level, 0.5 is not.
            if (!Value.is_number() || !std::isfinite(Value.get<double>()) ||
                Value.get<double>() < L.Least || Value.get<double>() > L.Most) {
                Error = Where + " must be " + RangeText(L);
                return false;
            }
            Out.*L.Value = Value.get<double>();
            return true;
        }
    for (const Count& C : Counts)
        if ((Kind ? Same(C.Kind, Kind) : !C.Kind) && Key == C.Key) {
            // A number written as 5.0 is refused too, since the parser holds it as floating point
            // and not as an integer.
            if (!Value.is_number_integer() || Value.get<long long>() < 1 ||
                Value.get<long long>() > 1000000) {
                Error = Where + " must be a whole number of frames from 1 to 1000000";
                return false;
            }
            Out.*C.Value = Value.get<long long>();
            return true;
        }
    // Off holds the kinds that are switched off, so true erases and false inserts. At the top
    // level "on" is an unknown entry, as Kind is null there.
    if (Kind && Key == "on") {
        if (!Value.is_boolean()) {
            Error = Where + " must be true or false";
            return false;
        }
        if (Value.get<bool>())
            Out.Off.erase(Kind);
        else
            Out.Off.insert(Kind);
        return true;
    }
    Error = "unknown " + std::string(Kind ? "level " : "entry ") + Where;
    return false;
}

bool ReadKinds(const Json& Kinds, T& Out, std::string& Error)
{
    if (!Kinds.is_object()) {
        Error = "kinds must be an object of kinds";
        return false;
    }
    for (auto Kind = Kinds.begin(); Kind != Kinds.end(); ++Kind) {
        const char* Name = nullptr;
        for (size_t K = 0; K < SuspectKindCount; ++K)
            if (Kind.key() == SuspectKinds[K])
                Name = SuspectKinds[K];
        if (!Name) {
            Error = "unknown kind " + Kind.key();
            return false;
        }
        if (!Kind.value().is_object()) {
            Error = Kind.key() + " must be an object of levels";
            return false;
        }
        for (auto Entry = Kind.value().begin(); Entry != Kind.value().end(); ++Entry)
            if (!ReadValue(Name, Entry.key(), Entry.value(), Out, Error))
                return false;
    }
    return true;
}

// ordered_json keeps keys in the order they are added, so equal thresholds give the same text,
// which ProfileHash relies on.
Json ProfileJson(const T& Thresholds)
{
    Json Out = Json::object();
    for (const Level& L : Levels)
        if (!L.Kind)
            Out[L.Key] = Thresholds.*L.Value;
    for (const Count& C : Counts)
        if (!C.Kind)
            Out[C.Key] = Thresholds.*C.Value;
    // ordered_json keeps its entries in a vector, so a key added to Out after this could leave
    // Kinds dangling; "kinds" must stay the last one.
    Json& Kinds = Out["kinds"] = Json::object();
    for (size_t K = 0; K < SuspectKindCount; ++K) {
        const std::string Kind = SuspectKinds[K];
        Json& Entry = Kinds[Kind] = Json::object();
        Entry["on"] = Thresholds.On(Kind);
        for (const Level& L : Levels)
            if (Same(L.Kind, Kind))
                Entry[L.Key] = Thresholds.*L.Value;
        for (const Count& C : Counts)
            if (Same(C.Kind, Kind))
                Entry[C.Key] = Thresholds.*C.Value;
    }
    return Out;
}

}  // namespace

bool ParseProfile(const std::string& Text, SuspectThresholds& Out, std::string& Error)
{
    // With exceptions off, text that does not parse comes back as a discarded value instead of a
    // throw.
    const Json Profile = Json::parse(Text, nullptr, false);
    if (Profile.is_discarded()) {
        Error = "not JSON";
        return false;
    }
    if (!Profile.is_object()) {
        Error = "not an object of levels and kinds";
        return false;
    }
    // Starts from what Out holds, so entries the profile leaves out keep their values, and an
    // error halfway leaves Out as it was.
    SuspectThresholds Read = Out;
    for (auto Entry = Profile.begin(); Entry != Profile.end(); ++Entry) {
        const bool Good = Entry.key() == "kinds"
                              ? ReadKinds(Entry.value(), Read, Error)
                              : ReadValue(nullptr, Entry.key(), Entry.value(), Read, Error);
        if (!Good)
            return false;
    }
    Out = Read;
    return true;
}

std::string ProfileText(const SuspectThresholds& Thresholds)
{
    return ProfileJson(Thresholds).dump(2) + "\n";
}

std::string ProfileHash(const SuspectThresholds& Thresholds)
{
    // FNV-1a: each byte is mixed in by XOR before the multiplication, which wraps modulo 2^64 as
    // unsigned arithmetic does.
    uint64_t Hash = 14695981039346656037ULL;
    for (const unsigned char C : ProfileJson(Thresholds).dump()) {
        Hash ^= C;
        Hash *= 1099511628211ULL;
    }
    char Text[40];
    std::snprintf(Text, sizeof Text, "fnv1a64:%016llx", (unsigned long long)Hash);
    return Text;
}

std::string DefaultProfilePath()
{
    const char* Config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is passed over and HOME is tried next.
    if (Config && *Config == '/')
        return std::string(Config) + "/ferrite/profile.json";
    const char* Home = std::getenv("HOME");
    if (Home && *Home)
        return std::string(Home) + "/.config/ferrite/profile.json";
    return {};
}

bool ChooseProfile(const std::string& Given, ChosenProfile& Out, std::string& Error)
{
    Out = ChosenProfile();
    const std::string Path = Given.empty() ? DefaultProfilePath() : Given;
    if (Path.empty())
        return true;
    std::ifstream In(Path, std::ios::binary);
    if (!In) {
        if (Given.empty())
            return true;  // no profile at the default path: the defaults
        Error = Path + ": cannot read the profile";
        return false;
    }
    const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (In.bad() || !ParseProfile(Text, Out.Thresholds, Error)) {
        Error = Path + ": bad profile: " + (In.bad() ? std::string("cannot read it") : Error);
        Out.Thresholds = SuspectThresholds();
        return false;
    }
    // Set only once the profile is accepted, so an empty Path tells that Thresholds are the
    // defaults.
    Out.Path = Path;
    return true;
}
