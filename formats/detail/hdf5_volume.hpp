// The image dataset of an HDF5 file, found and opened read-only: named (FILE:/path), a
// Data Exchange /exchange/data, a NeXus entry's data/data, or the one 3D dataset of the
// file; its frames chosen by an image_key beside it. Everything the metadata can show
// wrong is refused here, before a value is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/detail/hdf5_handle.hpp"
#include "formats/image_shape.hpp"
#include "image/row_box.hpp"

namespace tort::formats::hdf5 {

struct Filter {
    int id = 0;
    std::string name;
};

struct Volume {
    std::string file;     // as named
    std::string dataset;  // the dataset's absolute path in the file
    Handle fileId;
    Handle datasetId;
    std::vector<hsize_t> dims;  // (Z, H, W) or (H, W), as stored
    // With an image_key: the frame (along the first dimension) of each plane.
    std::vector<hsize_t> frames;
    SampleType sample = SampleType::U8;
    Handle memoryType;           // the native type of the samples as read
    std::vector<hsize_t> chunk;  // empty: not chunked
    std::vector<Filter> filters;
    std::int64_t W = 0, H = 0, Z = 0;
    bool is2D = false;

    // "FILE: dataset /path", the start of every line about it.
    std::string Where() const { return file + ": dataset " + dataset; }
    std::int64_t Frame(std::int64_t z) const {
        return frames.empty() ? z : static_cast<std::int64_t>(frames[static_cast<std::size_t>(z)]);
    }
};

// Opens the image at path (FILE or FILE:/path/to/dataset). With box: for reading that
// box's rows, each chunk of them decoded once (the chunk cache holds one layer of the
// box's chunks) and no more bytes read than the rows need. Throws FormatError naming the
// file, the dataset and the fault.
Volume OpenVolume(const std::string& path, const RowBox* box = nullptr);

// The rows [y0, y0 + rows) of plane z into out (W * rows samples of the volume's
// type); throws FormatError naming them when HDF5 cannot read them.
void ReadPlaneRows(const Volume& v, std::int64_t z, std::int64_t y0, std::int64_t rows, void* out);

// Every plane into out (W * H * Z samples), in one read.
void ReadAll(const Volume& v, void* out);

}  // namespace tort::formats::hdf5
