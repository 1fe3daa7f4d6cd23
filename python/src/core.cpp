// The compiled part of the Python package: the measurement and the distance transforms
// on numpy arrays. The Python layer converts the arrays and the coordinates; this one
// takes C-contiguous uint8 volumes (z, y, x), coordinates as x, y, z, and returns the
// engine's own doubles without rounding anything.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/executor.hpp"
#include "common/refusal_text.hpp"
#include "distance/distance_transform.hpp"
#include "image/own_levels.hpp"
#include "measure/lengths.hpp"
#include "measure/measure.hpp"
#include "measure/memory_need.hpp"
#include "platform/memory.hpp"
#include "settings/settings_table.hpp"

#include "images.hpp"

namespace py = pybind11;

namespace tort::python {

namespace {

using U8Array = py::array_t<std::uint8_t, py::array::c_style>;

[[noreturn]] void Refuse(const Refusal& refusal) {
    // A greyscale image: what to do, in the package's words.
    if (refusal.kind == Refusal::Kind::MoreThanFourIntensities && !refusal.subject.empty()) {
        std::string levels = refusal.subject;
        std::transform(levels.begin(), levels.end(), levels.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        throw py::value_error("the image holds " + levels +
                              ": it is not segmented; name the phase's levels with phase=(lo, "
                              "hi), or one level with phase=v");
    }
    throw py::value_error(RefusalLine(refusal));
}

// A container's buffer handed to numpy without a copy: the container lives on in a
// capsule that the array keeps as its base.
template <class T, class Model>
py::array_t<T> HandOver(Model&& model, std::vector<py::ssize_t> shape) {
    auto owner = std::make_unique<Model>(std::move(model));
    py::capsule base(owner.get(), [](void* p) { delete static_cast<Model*>(p); });
    Model* kept = owner.release();  // the capsule owns it now
    return py::array_t<T>(std::move(shape), kept->data(), base);
}

// The volume's dimensions, x fastest: a 2D array is one plane.
struct Dimensions {
    std::int64_t W = 0, H = 0, Z = 0;
};

Dimensions DimensionsOf(const py::array& a) {
    if (a.ndim() == 2) return {a.shape(1), a.shape(0), 1};
    if (a.ndim() == 3) return {a.shape(2), a.shape(1), a.shape(0)};
    throw py::value_error("an image is a 2D (y, x) or 3D (z, y, x) array");
}

// A read-only view of a caller's uint8 array, used where it lies.
VolumeView<const unsigned char> ViewOf(const U8Array& a) {
    const Dimensions d = DimensionsOf(a);
    return {a.data(), d.W, d.H, d.Z};
}

// Follows the measurement from the caller's thread, between points only: no transform is
// running then, so an exception leaves through Measure with nothing half done and every
// container freeing itself. A pending signal (Ctrl-C) or an exception of the progress
// callable stops the measurement. A measurement without a point is declined, as the
// command line declines it.
class PythonObserver final : public MeasureObserver {
  public:
    explicit PythonObserver(py::object progress) : progress_(std::move(progress)) {}

    bool PointsReady(const MeasureInput& /*input*/, const StartingPoints& points) override {
        total_ = points.count;
        return total_ > 0;
    }
    void PointsAdded(const StartingPoints& points) override { total_ = points.count; }

    // Each round toward a target width: kept for the result, and told to a progress
    // object that has a round(points, width, target) method (the package's bar).
    void RoundMeasured(const RoundReport& report) override {
        const FinalStatistics& stats = *report.statistics;
        py::gil_scoped_acquire gil;
        py::dict d;
        d["points"] = report.points;
        d["points_with_pairs"] = stats.pointsWithPairs;
        const std::optional<double> headline = stats.Headline();
        d["m_scalar"] = headline ? py::object(py::float_(*headline)) : py::none();
        d["interval"] =
            stats.interval
                ? py::object(py::make_tuple(stats.interval->lower, stats.interval->upper))
                : py::none();
        d["width"] = stats.interval
                         ? py::object(py::float_(stats.interval->upper - stats.interval->lower))
                         : py::none();
        rounds_.append(d);
        if (py::hasattr(progress_, "round"))
            progress_.attr("round")(report.points, d["width"], report.target);
    }
    const py::list& Rounds() const { return rounds_; }

    // The first point announces the total: (0, N).
    void PointStarted(std::int32_t k) override {
        Poll(k == 1 ? std::optional<std::int32_t>(0) : std::nullopt);
    }
    void PointMeasured(const PointReport& report, const PairTables& /*tables*/) override {
        Poll(report.result.number);
    }

  private:
    void Poll(std::optional<std::int32_t> done) {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (done && !progress_.is_none()) progress_(*done, total_);
    }

    py::object progress_;
    std::int32_t total_ = 0;
    py::list rounds_;
};

py::dict LevelsDict(const LevelInterpretation& l) {
    py::dict d;
    d["found"] = py::cast(l.found);
    d["phase"] = py::cast(l.phase);
    d["outside"] = l.outside ? py::object(py::int_(*l.outside)) : py::object(py::none());
    d["other_phase"] = l.otherPhase ? py::object(py::int_(*l.otherPhase)) : py::object(py::none());
    d["sample_mask"] = l.sampleMask;
    d["chosen"] = l.chosen;
    d["phase_fraction"] = l.phaseFraction;
    d["phase_range"] = l.phaseRange
                           ? py::object(py::make_tuple(l.phaseRange->first, l.phaseRange->second))
                           : py::object(py::none());
    d["level_count"] = l.levelCount;
    d["min_is_white"] = l.minIsWhite;
    return d;
}

py::array_t<double> Table(const Image<double>& t, std::int32_t n) {
    py::array_t<double> a({n, n});
    std::copy_n(t.data(), static_cast<std::int64_t>(n) * n, a.mutable_data());
    return a;
}

py::array_t<double> Vector(const Array<double>& v, std::int32_t n) {
    py::array_t<double> a(n);
    std::copy_n(v.data(), n, a.mutable_data());
    return a;
}

// How the program reads an image whose levels go beyond 0..255 (levels: its distinct
// values, increasing): the same rule and refusals as for a file. "code" is the 8-bit
// value each level becomes.
py::dict ReadLevels(const std::vector<std::int64_t>& levels, std::optional<std::int64_t> phase,
                    std::optional<std::int64_t> outside,
                    std::optional<std::pair<std::int64_t, std::int64_t>> range) {
    Checked<OwnLevels> own = ReadOwnLevels(levels, false, {phase, outside, range});
    if (!own) Refuse(own.refusal());
    py::dict d;
    d["found"] = py::cast(own->found);
    d["phase"] = py::cast(own->phase);
    d["outside"] = own->outside ? py::object(py::int_(*own->outside)) : py::object(py::none());
    d["chosen"] = own->chosen;
    d["range"] = own->range ? py::object(py::make_tuple(own->range->first, own->range->second))
                            : py::object(py::none());
    d["code"] = py::cast(own->code);
    return d;
}

OwnLevels OwnLevelsOf(const py::dict& d) {
    OwnLevels own;
    own.found = d["found"].cast<std::vector<std::int64_t>>();
    own.phase = d["phase"].cast<std::vector<std::int64_t>>();
    own.outside = d["outside"].cast<std::optional<std::int64_t>>();
    own.chosen = d["chosen"].cast<bool>();
    own.range = d["range"].cast<std::optional<std::pair<std::int64_t, std::int64_t>>>();
    own.total = static_cast<std::int64_t>(own.found.size());
    // A file's levels, as its loader counted them (the lowest alone when more).
    if (d.contains("more")) own.more = d["more"].cast<bool>();
    if (d.contains("total")) own.total = d["total"].cast<std::int64_t>();
    return own;
}

// The caller's voxels, read in place, and how their levels are taken: an image read by
// its own levels arrives coded already, its choice made.
ImageInMemory ReaderOf(const U8Array& image, const std::optional<py::dict>& ownLevels) {
    ImageInMemory reader(ViewOf(image), image.ndim() == 2);
    if (ownLevels) reader.ReadByOwnLevels(OwnLevelsOf(*ownLevels));
    return reader;
}

// What the engine found worth a word, each a dict of its kind and numbers: the package
// words them as warnings.
py::list NoticesList(const std::vector<Notice>& notices) {
    static constexpr const char* kKinds[] = {"small_phase",     "unsegmented_phase",
                                             "mostly_phase",    "points_outside",
                                             "isolated_points", "maps_still_changing"};
    py::list list;
    for (const Notice& n : notices) {
        py::dict d;
        d["kind"] = kKinds[static_cast<int>(n.kind)];
        d["count"] = n.count;
        d["of"] = n.of;
        d["fraction"] = n.fraction;
        d["level"] = n.level;
        d["levels"] = n.levels;
        d["more_levels"] = n.moreLevels;
        d["turned_round"] = n.turnedRound;
        d["largest"] = n.largest;
        d["one_sided"] = n.oneSided;
        d["points"] = py::cast(n.points);
        list.append(d);
    }
    return list;
}

// The settings of the measurement as its keywords name them (defaults made explicit).
py::dict SettingsDict(const RunSettings& s) {
    py::dict d;
    for (const Setting& setting : Settings()) {
        if (!IsSet(s, setting)) continue;
        std::visit(
            [&](auto member) {
                const auto& v = s.*member;
                using V = std::remove_cvref_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::optional<std::int32_t>> ||
                              std::is_same_v<V, std::optional<double>>)
                    d[py::str(std::string(setting.name))] = *v;
                else
                    d[py::str(std::string(setting.name))] = v;
            },
            setting.member);
    }
    return d;
}

// A keyword's name: the package calls the particles by their array.
std::string_view KeywordOf(const Setting& setting) {
    if (&setting == &SettingOf(&RunSettings::fromParticles)) return "particles";
    return KeywordName(setting);
}

// A whole number a keyword holds: a Python or numpy integer, or a float of whole value;
// never a bool, which reads as a switch.
std::int64_t WholeNumber(const Setting& setting, py::handle value) {
    if (!py::isinstance<py::bool_>(value)) {
        if (PyObject* index = PyNumber_Index(value.ptr())) {
            int overflow = 0;
            const long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
            Py_DECREF(index);
            if (overflow != 0) return overflow > 0 ? INT64_MAX : INT64_MIN;
            return v;
        }
        PyErr_Clear();
        if (py::isinstance<py::float_>(value)) {
            const double v = value.cast<double>();
            if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 9.2e18)
                return static_cast<std::int64_t>(v);
        }
    }
    throw py::value_error(std::string(KeywordOf(setting)) + ": a whole number is needed, not " +
                          std::string(py::repr(value)));
}

// A real number a keyword holds: any Python or numpy number but a bool.
double RealNumber(const Setting& setting, py::handle value) {
    if (!py::isinstance<py::bool_>(value)) {
        const double v = PyFloat_AsDouble(value.ptr());
        if (!(v == -1.0 && PyErr_Occurred())) return v;
        PyErr_Clear();
    }
    throw py::value_error(std::string(KeywordOf(setting)) + ": a number is needed, not " +
                          std::string(py::repr(value)));
}

// A number beyond 32 bits stands as the nearest 32-bit value past the row's range, so
// that the range check names it as out of range.
std::int32_t Clamped(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The settings of a measurement from the package's keywords, by the table's rows: each
// keyword the setting of the row of that name, read by the row's kind. The engine's own
// rules then check them (CheckSettings), as for the command line.
RunSettings SettingsOf(const py::dict& keywords) {
    RunSettings s;
    for (const auto& [key, value] : keywords) {
        if (value.is_none()) continue;
        const std::string name = key.cast<std::string>();
        const Setting* row = nullptr;
        for (const Setting& setting : Settings())
            if (setting.name == name) row = &setting;
        if (row == nullptr)
            throw py::type_error("measure() got an unexpected keyword argument '" + name + "'");
        std::visit(
            [&](auto member) {
                auto& v = s.*member;
                using V = std::remove_cvref_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::string>)
                    v = py::str(value).cast<std::string>();
                else if constexpr (std::is_same_v<V, bool>)
                    v = PyObject_IsTrue(value.ptr()) == 1;
                else if constexpr (std::is_same_v<V, std::optional<double>>)
                    v = RealNumber(*row, value);
                else
                    v = Clamped(WholeNumber(*row, value));
            },
            row->member);
    }
    return s;
}

// How the lengths were measured (steps, voxel size x, y, z, unit, and the words the
// program prints), and the order of the sizes that would fit the image's shape better
// when the given one looks turned round (None otherwise).
py::dict LengthsDict(const RunSettings& settings, const MeasureInput& in) {
    const Lengths l = LengthsOf(settings);
    py::dict d;
    d["steps"] = l.steps;
    d["voxel_size"] = py::make_tuple(l.voxelSize[0], l.voxelSize[1], l.voxelSize[2]);
    d["order"] = "x, y, z";
    d["unit"] = l.unit.empty() ? py::object(py::none()) : py::object(py::str(l.unit));
    d["text"] = LengthsText(l);
    const auto better = BetterOrderOfSizes(in.W, in.H, in.Z, l.voxelSize);
    d["better_order"] = better
                            ? py::object(py::make_tuple((*better)[0], (*better)[1], (*better)[2]))
                            : py::object(py::none());
    return d;
}

// A run the memory cannot hold is refused before anything is made: the image is the
// caller's already, the rest is weighed against what the machine has (or max_memory).
void WeighMemoryOrRefuse(const Dimensions& d, const RunSettings& settings,
                         std::optional<std::int64_t> points) {
    if (MaybeRefusal refused =
            WeighMemory(d.W, d.H, d.Z, 0, settings, points, platform::AvailableMemory()))
        Refuse(*refused);
}

// The regions of the mean map: per axis its planes' voxels, mean and sd (NaN on a plane
// without a value), and the largest clusters with their centres (z, y, x) in the input.
py::dict RegionsDict(const Regions& r, const CropBox& b) {
    py::dict planes;
    for (const AxisSpread& a : r.axes) {
        const auto n = static_cast<py::ssize_t>(a.planes.size());
        py::array_t<std::int64_t> voxels(n);
        py::array_t<double> mean(n), sd(n);
        for (py::ssize_t i = 0; i < n; ++i) {
            const PlaneSpread& p = a.planes[static_cast<std::size_t>(i)];
            voxels.mutable_at(i) = p.voxels;
            mean.mutable_at(i) = p.voxels > 0 ? p.mean : std::nan("");
            sd.mutable_at(i) = p.voxels > 0 ? p.sd : std::nan("");
        }
        py::dict d;
        d["voxels"] = voxels;
        d["mean"] = mean;
        d["sd"] = sd;
        planes[py::str(std::string(1, AxisLetter(a.axis)))] = d;
    }
    py::list clusters;
    for (const Cluster& c : r.clusters) {
        py::dict d;
        d["voxels"] = c.voxels;
        d["centre"] = py::make_tuple(c.z + b.minZ, c.y + b.minY, c.x + b.minX);
        d["mean"] = c.mean;
        d["max"] = c.max;
        clusters.append(d);
    }
    py::dict d;
    d["percentile"] = r.percentile;
    d["threshold"] = r.threshold;
    d["valued_voxels"] = r.valued;
    d["clusters_above"] = r.clusterCount;
    d["planes"] = planes;
    d["clusters"] = clusters;
    return d;
}

// image: uint8, C order; settings: the keywords by their readable names; points: (N, 3)
// int32 as x, y, z in the image, or particles: a uint8 image of the same shape. Returns
// the measurement as a dict of arrays and numbers.
py::dict MeasureArray(const U8Array& image, const py::dict& keywords,
                      std::optional<py::array_t<std::int32_t, py::array::c_style>> points,
                      std::optional<U8Array> particles, py::object progress,
                      std::optional<py::dict> ownLevels) {
    const Dimensions d = DimensionsOf(image);
    const bool is2D = image.ndim() == 2;
    RunSettings settings = SettingsOf(keywords);
    settings.fromParticles = particles.has_value();
    MaybeRefusal refused = CheckPointSources(settings, points.has_value(), "points", KeywordOf);
    if (!refused) refused = CheckSettings(settings, KeywordOf);
    if (refused) Refuse(*refused);
    SetDefaultPoints(settings, points.has_value());
    SetDefaultSweeps(settings);
    WeighMemoryOrRefuse(
        d, settings,
        PlannedPoints(settings,
                      points ? std::optional<std::int64_t>(points->shape(0)) : std::nullopt));

    ImageInMemory reader = ReaderOf(image, ownLevels);
    GivenPoints given;
    if (points) {
        const std::int64_t n = points->shape(0);
        auto coordinates = std::make_shared<Image<std::int32_t>>();
        Resize(*coordinates, 3, static_cast<std::int32_t>(n));
        std::copy_n(points->data(), 3 * n, coordinates->data());
        given.coordinates = std::move(coordinates);
    } else if (particles) {
        const VolumeView<const unsigned char> grains = ViewOf(*particles);
        if (grains.W != d.W || grains.H != d.H || grains.Z != d.Z)
            Refuse(Refusal{Refusal::Kind::ParticlesNotSameSize, {}});
        given.particles = [grains, is2D]() -> Checked<std::unique_ptr<VolumeReader>> {
            return std::unique_ptr<VolumeReader>(std::make_unique<ImageInMemory>(grains, is2D));
        };
    }
    MeasureRequest request;
    request.image = &reader;
    if (!ownLevels) request.choice = PhaseChoiceOf(settings);
    request.points = PointSourceOf(settings, std::move(given));
    const int threads = settings.threads.value_or(DefaultThreadCount());

    std::optional<Checked<Measurement>> done;
    PythonObserver observer(std::move(progress));
    {
        py::gil_scoped_release nogil;
        Executor executor(threads);
        MeasureOptions options = OptionsOf(settings, RunPolicy::Python());
        options.executor = &executor;
        done = Measure(request, options, observer);
    }
    if (!*done) {
        if (done->refusal().kind != Refusal::Kind::GivenPointsOutside) Refuse(done->refusal());
        // Each point outside the box on a line of its own, in the package's order.
        std::string text;
        for (const std::string& line : RefusalLines(done->refusal(), CoordinateOrder::ZYX))
            text += (text.empty() ? "" : "\n") + line;
        throw py::value_error(text);
    }

    Measurement& m = done->value();
    const CropBox& b = m.input.box;
    const std::int32_t n = m.points.count;
    py::dict r;
    std::vector<py::ssize_t> shape =
        is2D ? std::vector<py::ssize_t>{b.H, b.W} : std::vector<py::ssize_t>{b.Z, b.H, b.W};
    r["mean_map"] = HandOver<double>(std::move(m.meanMap), std::move(shape));
    r["crop_min"] = py::make_tuple(b.minZ, b.minY, b.minX);
    r["crop_max"] = py::make_tuple(b.maxZ, b.maxY, b.maxX);
    r["geodesic"] = Table(m.tables.geodesic, n);
    r["reference"] = Table(m.tables.reference, n);

    py::array_t<std::int64_t> xyz({n, 3});
    py::array_t<bool> inside(n);
    py::array_t<std::int32_t> geoPairs(n), refPairs(n);
    py::array_t<bool> geoConverged(n), refConverged(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const PointResult& p = m.perPoint[i];
        std::int32_t x = 0, y = 0, z = 0;
        VoxelCoordinates(x, y, z, b.W, b.H, b.Z, p.voxel);
        xyz.mutable_at(i, 0) = x + b.minX;
        xyz.mutable_at(i, 1) = y + b.minY;
        xyz.mutable_at(i, 2) = z + b.minZ;
        inside.mutable_at(i) = p.inside;
        geoPairs.mutable_at(i) = p.geodesic.pairs;
        refPairs.mutable_at(i) = p.reference.pairs;
        // As the result files: a point outside the phase ran no transform.
        geoConverged.mutable_at(i) = p.inside && !p.geodesic.stillChanging;
        refConverged.mutable_at(i) = p.inside && !p.reference.stillChanging;
    }
    r["points_xyz"] = xyz;
    r["inside"] = inside;
    r["geodesic_pairs"] = geoPairs;
    r["geodesic_converged"] = geoConverged;
    r["reference_pairs"] = refPairs;
    r["reference_converged"] = refConverged;
    r["m_coefficients"] = Vector(m.statistics.mCoefficients, n);
    r["inverse"] = Vector(m.statistics.inverted, n);
    r["distance_to_centre"] = Vector(m.statistics.distanceToCentre, n);
    r["m_scalar"] = m.statistics.mScalar;
    r["half_length"] = m.statistics.halfLength;
    r["interval"] =
        m.statistics.interval
            ? py::object(py::make_tuple(m.statistics.interval->lower, m.statistics.interval->upper))
            : py::object(py::none());
    r["interval_resamples"] = m.statistics.interval ? m.statistics.interval->resamples : 0;
    r["points_with_pairs"] = m.statistics.pointsWithPairs;
    r["isolated_points"] = m.isolatedPoints.value_or(std::vector<std::int32_t>{});
    r["centre_of_mass"] = py::make_tuple(m.input.centre.z, m.input.centre.y, m.input.centre.x);
    // Not defined without a point with pairs: None, never 0.
    const std::optional<double> headline = m.statistics.Headline();
    r["m_scalar_with_pairs_only"] = headline ? py::object(py::float_(*headline)) : py::none();
    r["points_outside"] = m.outCount;
    r["points_look_turned_round"] = m.points.lookTurnedRound;
    const Steps steps = StepsOf(settings);
    r["neighbourhood"] = steps.neighbourhood;
    r["ball_radius"] = steps.IsBall() ? py::object(py::int_(steps.ball)) : py::object(py::none());
    r["spacing"] = py::make_tuple(steps.sizeZ, steps.sizeY, steps.sizeX);
    r["settings"] = SettingsDict(settings);
    r["lengths"] = LengthsDict(settings, m.input);
    r["levels"] = LevelsDict(m.input.levels);
    if (m.regions) r["regions"] = RegionsDict(*m.regions, b);
    r["rounds"] = observer.Rounds();
    r["notices"] = NoticesList(m.notices);
    // Where the engine read the image: the caller's own buffer when it needed no
    // conversion.
    r["input_address"] = reinterpret_cast<std::uintptr_t>(image.data());
    return r;
}

// Follows the axes from the caller's thread: a pending signal (Ctrl-C) stops before an
// axis.
class AxesObserver final : public MeasureObserver {
  public:
    void AxisStarted(Axis /*axis*/, std::int64_t /*planes*/) override {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
};

// The maps of each axis, kept as they come: one process holds the whole cropped volume.
struct AxisMapsKept {
    Volume<double> local;
    Volume<std::uint8_t> classes;
};

template <class T>
Volume<T> Copy(const Volume<T>& v) {
    Volume<T> kept;
    Resize(kept, v.W, v.H, v.Z);
    std::copy_n(v.data(), kept.size(), kept.data());
    return kept;
}

py::object Optional(const std::optional<double>& v) {
    return v ? py::object(py::float_(*v)) : py::object(py::none());
}

py::dict DirectionDict(const DirectionResult& d) {
    const AxisProfile& p = d.profile;
    const auto n = static_cast<py::ssize_t>(p.planes.size());
    py::array_t<std::int64_t> phase(n), reached(n);
    py::array_t<double> mean(n), sd(n);
    for (py::ssize_t i = 0; i < n; ++i) {
        const PlaneValues& v = p.planes[static_cast<std::size_t>(i)];
        phase.mutable_at(i) = v.phase;
        reached.mutable_at(i) = v.reached;
        // No reached voxel: no mean, as results.json's null.
        mean.mutable_at(i) = v.reached > 0 ? v.mean : std::nan("");
        sd.mutable_at(i) = v.reached > 0 ? v.sd : std::nan("");
    }
    py::dict r;
    r["tortuosity"] = Optional(p.faceToFace);
    r["slope"] = Optional(p.slope);
    r["phase_voxels"] = phase;
    r["reached"] = reached;
    r["mean"] = mean;
    r["sd"] = sd;
    r["sweep_pairs"] = d.sweeps.pairs;
    r["converged"] = !d.sweeps.stillChanging;
    r["seconds"] = d.sweeps.seconds;
    return r;
}

// image: uint8, C order; settings: the keywords by their readable names (the axes as
// "directional"). Returns the tortuosity along the axes as a dict per axis.
py::dict DirectionalArray(const U8Array& image, const py::dict& keywords,
                          std::optional<py::dict> ownLevels) {
    const bool is2D = image.ndim() == 2;
    const RunSettings settings = SettingsOf(keywords);
    if (MaybeRefusal refused = CheckSettings(settings, KeywordOf)) Refuse(*refused);
    WeighMemoryOrRefuse(DimensionsOf(image), settings, std::nullopt);
    ImageInMemory reader = ReaderOf(image, ownLevels);
    MeasureRequest request;
    request.image = &reader;
    if (!ownLevels) request.choice = PhaseChoiceOf(settings);
    std::vector<AxisMapsKept> kept;
    request.axisMaps = [&kept](const AxisSlabMaps& maps) {
        kept.push_back({Copy(*maps.localTortuosity), Copy(*maps.classes)});
    };
    const int threads = settings.threads.value_or(DefaultThreadCount());
    const bool maps = settings.directionalMaps;

    AxesObserver observer;
    std::optional<Checked<Measurement>> done;
    {
        py::gil_scoped_release nogil;
        Executor executor(threads);
        MeasureOptions options = OptionsOf(settings, RunPolicy::Python());
        options.executor = &executor;
        done = Measure(request, options, observer);
    }
    if (!*done) Refuse(done->refusal());
    Measurement& m = done->value();
    const CropBox& b = m.input.box;
    const auto shape = [&] {
        return is2D ? std::vector<py::ssize_t>{b.H, b.W} : std::vector<py::ssize_t>{b.Z, b.H, b.W};
    };
    py::list list;
    for (std::size_t i = 0; i < m.axes.size(); ++i) {
        const AxisResult& a = m.axes[i];
        py::dict d;
        d["axis"] = std::string(1, AxisLetter(a.axis));
        d["planes"] = a.extent;
        d["tortuosity"] = Optional(a.tortuosity);
        d["forward"] = DirectionDict(a.forward);
        d["reverse"] = DirectionDict(a.reverse);
        py::dict voxels;
        voxels["through"] = a.parts.through;
        voxels["blind_from_first_plane"] = a.parts.blindFromInlet;
        voxels["blind_from_last_plane"] = a.parts.blindFromOutlet;
        voxels["isolated"] = a.parts.isolated;
        d["voxels"] = voxels;
        if (maps) {
            d["local_map"] = HandOver<double>(std::move(kept[i].local), shape());
            d["parts_map"] = HandOver<std::uint8_t>(std::move(kept[i].classes), shape());
        }
        list.append(d);
    }
    py::dict r;
    r["axes"] = list;
    r["crop_min"] = py::make_tuple(b.minZ, b.minY, b.minX);
    r["crop_max"] = py::make_tuple(b.maxZ, b.maxY, b.maxX);
    r["levels"] = LevelsDict(m.input.levels);
    r["lengths"] = LengthsDict(settings, m.input);
    return r;
}

// domain: nullopt for the unobstructed transform. Returns (map, sweep pairs, converged).
py::tuple Transform(std::optional<U8Array> domain, const U8Array& seeds, const std::string& weights,
                    int maxPairs, std::optional<int> threadsAsked, const py::dict& steps) {
    const std::optional<RealWeights> set = RealWeightsNamed(weights);
    if (!set) Refuse(Refusal{Refusal::Kind::UnknownWeights, weights});
    RunSettings asked = SettingsOf(steps);
    asked.threads = threadsAsked;
    if (MaybeRefusal refused = CheckSettings(asked, KeywordOf)) Refuse(*refused);
    const int threads = threadsAsked.value_or(DefaultThreadCount());
    const VolumeView<const unsigned char> start = ViewOf(seeds);
    const VolumeView<const unsigned char> within =
        domain ? ViewOf(*domain) : VolumeView<const unsigned char>();
    Volume<double> map;
    std::optional<Checked<SweepOutcome>> outcome;
    {
        py::gil_scoped_release nogil;
        Resize(map, start.W, start.H, start.Z);
        Executor executor(threads);
        TransformOptions<double> options{*set, maxPairs, &executor};
        options.steps = StepsOf(asked);
        outcome = DistanceTransform<double>(Seeds::Of(start), within, map, options);
    }
    if (!*outcome) Refuse(outcome->refusal());
    const SweepOutcome o = outcome->value();
    std::vector<py::ssize_t> shape = seeds.ndim() == 2
                                         ? std::vector<py::ssize_t>{start.H, start.W}
                                         : std::vector<py::ssize_t>{start.Z, start.H, start.W};
    return py::make_tuple(HandOver<double>(std::move(map), std::move(shape)), o.pairs,
                          !o.stillChanging);
}

}  // namespace

}  // namespace tort::python

PYBIND11_MODULE(_core, m) {
    using namespace tort::python;
    m.doc() = "The measurement engine on numpy arrays (use the tortuosity package instead).";
    m.def("measure", &MeasureArray, py::arg("image").noconvert(), py::arg("settings"),
          py::arg("points").noconvert(), py::arg("particles").noconvert(), py::arg("progress"),
          py::arg("own_levels"));
    DefineImages(m);
    m.def("read_levels", &ReadLevels, py::arg("levels"), py::arg("phase"), py::arg("outside"),
          py::arg("range") = py::none());
    m.def("directional", &DirectionalArray, py::arg("image").noconvert(), py::arg("settings"),
          py::arg("own_levels"));
    m.def(
        "geodesic_distance",
        [](const U8Array& domain, const U8Array& seeds, const std::string& weights, int maxPairs,
           std::optional<int> threads, const py::dict& steps) {
            return Transform(domain, seeds, weights, maxPairs, threads, steps);
        },
        py::arg("domain").noconvert(), py::arg("seeds").noconvert(), py::arg("weights"),
        py::arg("max_pairs"), py::arg("threads"), py::arg("steps"));
    m.def(
        "reference_distance",
        [](const U8Array& seeds, const std::string& weights, int maxPairs,
           std::optional<int> threads, const py::dict& steps) {
            return Transform(std::nullopt, seeds, weights, maxPairs, threads, steps);
        },
        py::arg("seeds").noconvert(), py::arg("weights"), py::arg("max_pairs"), py::arg("threads"),
        py::arg("steps"));
    // The settings the package's keywords take, from the program's one table: their
    // readable names, help and ranges document measure().
    py::list settings;
    for (const tort::Setting& s : tort::Settings()) {
        py::dict d;
        d["name"] = std::string(s.name);
        d["key"] = std::string(s.key);
        d["flag"] = std::string(s.LongFlag());
        d["help"] = std::string(s.help);
        d["min"] = s.min;
        d["max"] = s.max;
        d["python"] = s.python;
        settings.append(d);
    }
    m.attr("SETTINGS") = settings;
    m.attr("SWEEP_PAIRS") = tort::kSweepPairs;
    m.attr("MOST_SWEEP_PAIRS") = tort::kMostSweepPairs;
    m.attr("INTERVAL_METHOD") = tort::kIntervalMethod;
    m.attr("INTERVAL_LEVEL") = tort::kIntervalLevel;
    m.attr("RESAMPLES") = tort::kResamples;
    m.attr("FEWEST_INTERVAL_POINTS") = tort::kFewestIntervalPoints;
    // The program's words for seeds outside the volume, which the Python layer checks.
    m.attr("POINTS_OUTSIDE") =
        tort::RefusalLine(tort::Refusal{tort::Refusal::Kind::PointsOutsideImage, {}});
}
