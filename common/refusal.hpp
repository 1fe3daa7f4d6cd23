// Why a library function declined its input, as a value. The library never prints:
// a front door turns a refusal into text, the program's own words beside the kinds
// (refusal_text.hpp).
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tort {

// Given starting points that lie outside the box the measurement works in: each with its
// number and coordinates in the image as loaded, the box (inclusive) and whether each,
// read the other way round, would lie inside it.
struct PointOutsideBox {
    std::int32_t number = 0;
    std::int64_t x = 0, y = 0, z = 0;
    bool insideTurnedRound = false;

    bool operator==(const PointOutsideBox&) const = default;
};
struct PointsOutsideBox {
    std::vector<PointOutsideBox> points;
    std::int64_t minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;

    bool operator==(const PointsOutsideBox&) const = default;
};

struct Refusal {
    enum class Kind {
        // Image files.
        FileMissing,         // subject: the path
        FileUnreadable,      // subject: the path; cut short, bad header, wrong type
        FileTypeNotAllowed,  // subject: the path; not an .fda code the loader accepts
        UnknownDataType,     // an element code no loader knows
        // Starting-point text files.
        PointsFileUnreadable,  // subject: the path
        PointsNotThreeFields,  // a line without exactly three fields
        PointsOutsideImage,    // a coordinate outside the (cropped) image
        GivenPointsOutside,    // points outside the measured box: see outside
        NoStartingPoint,       // a measurement asked for without any point
        // Points chosen in the phase.
        NotAPointCount,     // subject: the number asked for, below 1
        NoPhaseVoxel,       // a phase without any voxel to place a point in
        TooFewPhaseVoxels,  // subject: "voxels/asked"
        // Input checks.
        IntensitiesOutOfRange,  // no voxel data to read
        OnlyOneIntensity,
        MoreThanFourIntensities,  // subject: "N LEVELS (LO TO HI)", for a door that says more
        NotBinary,
        ZeroDimension,
        TooBig,
        LevelsDeclined,      // the front door would not measure the levels as they were read
        LevelsAboveByte,     // subject: how many levels, the lowest listed; no phase chosen
        LevelAbsent,         // subject: a chosen level (or range LO..HI) the image does not hold
                             // and, after a '/', the levels it holds ("7/0 255")
        PhaseIsOutside,      // subject: "level/levels held": one level named phase and outside
        SampleIsPhaseAlone,  // subject: "outside/phase/levels held": no other phase left
        RangeIsEveryLevel,   // subject: "LO..HI/levels held": no solid left
        // Particle images.
        ParticlesNotSameSize,
        MoreThanOnePointPerLabel,
        PointsNotParticles,  // subject: "found/expected"
        // Distance transforms.
        UnknownWeights,      // subject: the weight-set choice
        SizeMismatch,        // the seed volume and the domain differ in size
        Stopped,             // stopped on request before it finished; no valid result
        InvalidSteps,        // subject: what is wrong, "neighbourhood 4" or "sizeX 0"
        StepsNeedEuclidean,  // subject: a weight set that takes only the 3x3x3 cubic steps
        // M-coefficients.
        TablesNotSquare,
        // Tortuosity along an axis.
        UnknownAxes,     // subject: the axes asked for; not letters of x, y, z
        AxisOfOnePlane,  // subject: the axis; the cropped volume has one plane across it
        AxesDeclined,    // the front door would not start the axes alone
        // Settings of a command line or a Python call.
        SettingRefused,  // subject: the whole line, naming the settings as the door does
        // Memory.
        TooLittleMemory,  // subject: "need perVoxel voxels available byLimit processes"
    };

    Kind kind;
    std::string subject;  // the datum the refusal names, when it names one
    std::optional<PointsOutsideBox> outside = std::nullopt;  // GivenPointsOutside

    bool operator==(const Refusal&) const = default;
};

// A value of T, or the refusal that stands in its place.
template <class T>
class Checked {
  public:
    Checked(T value) : state_(std::move(value)) {}
    Checked(Refusal refusal) : state_(std::move(refusal)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const {
        assert(ok());
        return std::get<0>(state_);
    }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Refusal& refusal() const {
        assert(!ok());
        return std::get<1>(state_);
    }

  private:
    std::variant<T, Refusal> state_;
};

// For a step that returns nothing but may refuse: empty when it went through.
using MaybeRefusal = std::optional<Refusal>;

}  // namespace tort
