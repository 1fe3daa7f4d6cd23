// The one declaration of every setting: its parameter-file key, its command-line flag,
// its readable name (results.json, the Python keywords, the MPI exchange), its kind, the
// member of RunSettings it fills and its help. The parameter-file reader and its checks,
// the parameter file a command line writes, the command line's options, the settings
// block of results.json, the MPI exchange and the Python documentation all read it; a
// new setting is one more row. Defaults are those of RunSettings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/refusal.hpp"
#include "settings/settings.hpp"

namespace tort {

enum class SettingKind {
    Path,        // a file or folder; relative to the parameter file's folder there
    Text,        // as written
    Integer,     // 32-bit; absent or not a number: 0
    Boolean,     // true only for the text "true"
    Level,       // a grey level 0..255, or absent; present but not a number: -1 (refused)
    Count,       // a positive number within its range, or absent
    Sizes,       // three sizes above 0 "X,Y,Z", or one for all three, then optionally a unit
                 // ("1,1,3um"); empty: 1
    Unit,        // a unit of length: nm, um, mm, cm or m (ParseUnit); empty: none
    Memory,      // bytes, or a number with K, M, G or T (ParseMemorySize); empty: none
    LevelRange,  // "LO..HI", two whole numbers, LO <= HI, or empty
    Real,        // a positive real number, or absent
};

using SettingMember =
    std::variant<std::string RunSettings::*, std::int32_t RunSettings::*, bool RunSettings::*,
                 std::optional<std::int32_t> RunSettings::*, std::optional<double> RunSettings::*>;

struct Setting {
    std::string_view key;   // parameter-file key; empty: the parameter file has none
    std::string_view flag;  // command-line option ("-i,--input"); empty: none of its own
    std::string_view name;  // readable name
    SettingKind kind;
    SettingMember member;
    std::string_view help;
    std::int32_t min = 0, max = 0;  // the accepted range of a number, when max > min
    bool python = false;            // a keyword of tortuosity.measure()
    // Another setting this one is given only with, or never with (set: see IsSet).
    std::optional<SettingMember> needs = std::nullopt;
    std::optional<SettingMember> excludes = std::nullopt;
    // The only values a number may take, when not empty (within its range).
    std::span<const std::int32_t> oneOf = {};

    // The long form of the flag ("--input").
    std::string_view LongFlag() const;
};

// In the order of the parameter file.
std::span<const Setting> Settings();

// The row of a member.
const Setting& SettingOf(const SettingMember& member);
inline std::string_view KeyOf(const SettingMember& member) {
    return SettingOf(member).key;
}

// A setting's value as the parameter file writes it; nothing for an absent optional.
std::optional<std::string> SettingText(const RunSettings& s, const Setting& setting);

// Sets a setting from the parameter file's text by its kind's rule; nullopt: the key is
// absent (the default stays).
void ReadSetting(RunSettings& s, const Setting& setting, std::optional<std::string_view> text);

// Whether a setting was given: an optional holds a value, a switch is on, a text is not
// empty (a plain number always counts as given).
bool IsSet(const RunSettings& s, const Setting& setting);

// How a front door names a setting to its user: the command line by its flag, the
// Python package by its keyword.
using SettingName = std::string_view (*)(const Setting& setting);
std::string_view FlagName(const Setting& setting);
std::string_view KeywordName(const Setting& setting);

// The settings of a command line or a Python call checked once, for every door: each
// number within its row's range, each setting given with the one it needs and without
// the one it excludes. Refused (SettingRefused) with the one line that says what is
// wrong, naming the settings as the door does. The parameter file's own rules stay the
// host's.
MaybeRefusal CheckSettings(const RunSettings& s, SettingName nameOf);

// The check of one setting's own value (its range, its kind's form), without the settings
// it needs or excludes: what the parameter file's later keys are held to.
MaybeRefusal CheckSettingValue(const RunSettings& s, const Setting& setting, SettingName nameOf);

// The voxel sizes a Sizes setting may hold.
inline constexpr double kSmallestVoxelSize = 1e-30, kLargestVoxelSize = 1e30;

// The voxel size a Sizes setting holds (x, y, z), nothing for a text that is not one: one
// or three numbers from kSmallestVoxelSize to kLargestVoxelSize, separated by commas, then
// optionally a unit (ParseUnit). Empty text: 1, 1, 1.
std::optional<std::array<double, 3>> ParseSizes(std::string_view text);

// The unit a Sizes text ends with ("" for none), nothing when it ends with letters that
// are no unit.
std::optional<std::string> SizesUnit(std::string_view text);

// A unit of length as the outputs write it: "nm", "um" (also written "µm", "μm",
// "micron"), "mm", "cm", "m"; "" for the empty text; nothing for another word.
std::optional<std::string> ParseUnit(std::string_view text);

// The unit the settings give the voxel size: --unit, or the one written after the sizes;
// "" for none (lengths are then in the voxel size's own units).
std::string UnitOf(const RunSettings& s);

}  // namespace tort
