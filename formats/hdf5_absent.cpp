// The build without HDF5 (Windows): every HDF5 file refused in one line that says so.
#include "formats/format_error.hpp"
#include "formats/hdf5_io.hpp"
#include "formats/image_kind.hpp"

namespace tort::formats {

namespace {

[[noreturn]] void Refuse(const std::string& path) {
    throw FormatError(ImageFileOf(path) +
                      ": HDF5 files are not read by this build of the program (the Linux build "
                      "reads them); convert it there to TIFF or .npy (fda convert IN OUT.tif)");
}

}  // namespace

bool ReadsHdf5() {
    return false;
}

Raster ReadHdf5(const std::string& path) {
    Refuse(path);
}

ImageShape ProbeHdf5(const std::string& path) {
    Refuse(path);
}

ImageShape ReadHdf5Box(const std::string& path, const RowBox&, const PlaneRows&) {
    Refuse(path);
}

std::vector<std::string> DescribeHdf5(const std::string& path) {
    Refuse(path);
}

}  // namespace tort::formats
