/*
 * Reads the voxel size an HDF5 file gives for its volume, in micrometres, or a note saying why a
 * size it found was not taken. VoxelSizeOf tries the Data Exchange resolution first and the pixel
 * sizes of the NeXus detectors after it. Each candidate goes through ReadLength, which gets one
 * number and its unit, and TakenLength, which converts and judges it. One note string is passed by
 * reference through all of them, and it is emptied again when a size is found in the end.
 */
#include "formats/detail/hdf5_voxel_size.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tort::formats::hdf5 {

namespace {

constexpr const char* kDataExchangeResolution =
    "/measurement/instrument/detection_system/objective/resolution";

// A length as stored: its value (the shortest decimal of the stored float or double),
// its unit, and where.
struct Length {
    double value = 0.0;
    std::string unit;
    std::string path;
};

// The shortest decimal text of v, which reads back as v.
template <class T>
std::string Shortest(T v) {
    // Far more than the shortest form of a double can take, so the result of to_chars is used
    // without a check.
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), v).ptr;
    return std::string(text.data(), end);
}

// The dataset's value when it is a number, or many equal ones; the note otherwise.
std::optional<Length> ReadLength(hid_t file, const std::string& path, std::string& note) {
    if (!PathExists(file, path)) return std::nullopt;
    const Handle data = Dataset(H5Dopen2(file, path.c_str(), H5P_DEFAULT));
    const Handle type = Type(data ? H5Dget_type(data.get()) : H5I_INVALID_HID);
    const Handle space = Space(data ? H5Dget_space(data.get()) : H5I_INVALID_HID);
    if (!type || !space) return std::nullopt;
    const H5T_class_t kind = H5Tget_class(type.get());
    const hssize_t count = H5Sget_simple_extent_npoints(space.get());
    // Pixel sizes come one or one per pixel; a million is no pixel size.
    if ((kind != H5T_FLOAT && kind != H5T_INTEGER) || count < 1 || count > (1 << 20)) {
        note = path + " is not a number";
        return std::nullopt;
    }
    Length length{0.0, StringAttribute(data.get(), "units"), path};
    // A float keeps its own shortest text: 0.65f is 0.65, not 0.649999976158142.
    const bool single = kind == H5T_FLOAT && H5Tget_size(type.get()) == 4;
    std::vector<double> values(static_cast<std::size_t>(count));
    // Filled for 4-byte reals only. In the other cases it stays empty, and the loop that carries
    // the floats over to values does nothing.
    std::vector<float> floats(single ? values.size() : 0);
    const herr_t read =
        single
            ? H5Dread(data.get(), H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, floats.data())
            : H5Dread(data.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    if (read < 0) {
        note = path + " cannot be read";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < floats.size(); ++i)
        values[i] = std::strtod(Shortest(floats[i]).c_str(), nullptr);
    // Finds the first pair of neighbours that differ; when there is none, all the values are equal
    // and the first one speaks for them. The comparison is exact, with no tolerance.
    if (std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) != values.end()) {
        note = path + " holds pixels of different sizes";
        return std::nullopt;
    }
    length.value = values.front();
    return length;
}

std::string Lower(std::string text) {
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // the bytes of a UTF-8 unit are where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Powers of ten from the unit to micrometres.
std::optional<int> ExponentToMicrometres(const std::string& unit) {
    // Keys are in the form Lower leaves them in, so a new one must be in lower case and without
    // spaces. The escaped ones are UTF-8 bytes. One nanometre is 10^-3 micrometres, hence -3.
    static const std::pair<const char*, int> kUnits[] = {
        {"m", 6},           {"meter", 6},       {"metre", 6},       {"meters", 6},
        {"metres", 6},      {"cm", 4},          {"centimeter", 4},  {"centimetre", 4},
        {"centimeters", 4}, {"centimetres", 4}, {"mm", 3},          {"millimeter", 3},
        {"millimetre", 3},  {"millimeters", 3}, {"millimetres", 3}, {"um", 0},
        {"\xC2\xB5m", 0},   {"\xCE\xBCm", 0},   {"micron", 0},      {"microns", 0},
        {"micrometer", 0},  {"micrometre", 0},  {"micrometers", 0}, {"micrometres", 0},
        {"nm", -3},         {"nanometer", -3},  {"nanometre", -3},  {"nanometers", -3},
        {"nanometres", -3}, {"angstrom", -4},   {"angstroms", -4},  {"\xC3\x85", -4},
        {"a", -4}};
    std::string key = Lower(unit);
    // Blanks go wherever they stand, so " Milli Metre" still matches "millimetre".
    key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
    for (const auto& [name, exponent] : kUnits)
        if (key == name) return exponent;
    return std::nullopt;
}

// The pixel sizes of the NeXus entry the dataset lies in: x_pixel_size and y_pixel_size
// of its instrument's detectors.
struct NexusPixels {
    std::optional<Length> x, y;
};

// Callback of H5Literate over the instrument group. It collects bare names, which the caller joins
// to the instrument's path, and returns 0 so that the iteration goes on past children of other
// classes.
herr_t CollectDetectors(hid_t group, const char* name, const H5L_info_t*, void* found) {
    const Handle object = Object(H5Oopen(group, name, H5P_DEFAULT));
    if (object && H5Iget_type(object.get()) == H5I_GROUP &&
        StringAttribute(object.get(), "NX_class") == "NXdetector")
        static_cast<std::vector<std::string>*>(found)->push_back(name);
    return 0;
}

std::optional<NexusPixels> NexusPixelSizes(const Volume& v, std::string& note) {
    // The entry is the first component of the dataset's path: "/entry/data/data" gives "/entry". A
    // dataset directly at the root lies in no entry and has no detector to ask.
    const std::size_t second = v.dataset.find('/', 1);
    if (second == std::string::npos) return std::nullopt;
    const std::string entry = v.dataset.substr(0, second);
    const Handle group = Group(H5Gopen2(v.fileId.get(), entry.c_str(), H5P_DEFAULT));
    if (!group || StringAttribute(group.get(), "NX_class") != "NXentry") return std::nullopt;
    const std::string instrument = entry + "/instrument";
    if (!PathExists(v.fileId.get(), instrument)) return std::nullopt;
    const Handle instrumentGroup = Group(H5Gopen2(v.fileId.get(), instrument.c_str(), H5P_DEFAULT));
    std::vector<std::string> detectors;
    if (instrumentGroup)
        H5Literate(instrumentGroup.get(), H5_INDEX_NAME, H5_ITER_INC, nullptr, CollectDetectors,
                   &detectors);
    std::optional<NexusPixels> found;
    for (const std::string& detector : detectors) {
        const std::string at = instrument + "/" + detector + "/";
        NexusPixels pixels{ReadLength(v.fileId.get(), at + "x_pixel_size", note),
                           ReadLength(v.fileId.get(), at + "y_pixel_size", note)};
        // Both sizes are needed from the same detector; one that gives only x or only y is passed
        // over.
        if (!pixels.x || !pixels.y) continue;
        if (found) {
            note = "the detectors of " + entry + " give different pixel sizes";
            return std::nullopt;
        }
        found = std::move(pixels);
    }
    return found;
}

// The length in micrometres, or the note why it is not taken.
std::optional<double> TakenLength(const Length& length, std::string& note) {
    if (length.unit.empty()) {
        note = length.path + " gives no units";
        return std::nullopt;
    }
    const std::optional<double> um = Micrometres(length.value, length.unit);
    if (!um) {
        note = length.path + " is in '" + length.unit + "', not a length";
        return std::nullopt;
    }
    // Written as a negation so that a NaN, which fails every comparison, is refused together with
    // zero and negative values.
    if (!(*um > 0.0) || !std::isfinite(*um)) {
        note =
            length.path + " gives " + Shortest(length.value) + " " + length.unit + ", not a size";
        return std::nullopt;
    }
    return um;
}

std::string Said(const Length& length) {
    return Shortest(length.value) + " " + length.unit + " at " + length.path;
}

}  // namespace

// An unknown unit gives nothing rather than a guess; 6.5e-7 in "m" has the exponent 6 and gives
// 0.65.
std::optional<double> Micrometres(double value, const std::string& unit) {
    const std::optional<int> exponent = ExponentToMicrometres(unit);
    if (!exponent) return std::nullopt;
    return ScaledByPowerOfTen(value, *exponent);
}

VoxelSizeReading VoxelSizeOf(const Volume& v) {
    const QuietErrors quiet;
    VoxelSizeReading reading;
    std::string& note = reading.note;
    // A resolution that can be read settles the matter: if its unit or value is then refused, the
    // note says why and the NeXus detectors are not asked. They are asked only when no number
    // could be read there.
    if (const std::optional<Length> resolution =
            ReadLength(v.fileId.get(), kDataExchangeResolution, note)) {
        if (const std::optional<double> um = TakenLength(*resolution, note))
            reading.size = FileVoxelSize{*um, *um, *um, Said(*resolution)};
    } else if (const std::optional<NexusPixels> pixels = NexusPixelSizes(v, note)) {
        const std::optional<double> x = TakenLength(*pixels->x, note);
        // y is judged only after x was taken, so that the note about x is not overwritten by one
        // about y.
        const std::optional<double> y = x ? TakenLength(*pixels->y, note) : std::nullopt;
        // A reconstruction's voxels are the detector's pixels when they are square; which
        // axis of the volume a pixel of another shape belongs to the file does not say.
        if (x && y && *x != *y)
            note = "the detector's pixels are not square (" + Said(*pixels->x) + ", " +
                   Said(*pixels->y) + ")";
        else if (x && y)
            reading.size = FileVoxelSize{*x, *x, *x, Said(*pixels->x) + " and " + Said(*pixels->y)};
    }
    H5Eclear2(H5E_DEFAULT);
    // A source that failed before the successful one may have left its note, which would
    // contradict the size now reported.
    if (reading.size) note.clear();
    return reading;
}

}  // namespace tort::formats::hdf5
