/*
 * Turns an opened hdf5::Volume into the program's own types: a Raster of its values, an
 * ImageShape, or lines of text for a person. Each call that takes a path opens the volume anew,
 * and nothing is kept between calls. The two readers first make a raster of the volume's sample
 * type and then have the values written into it through an untyped pointer, so the raster's type
 * and size must match what is read.
 */
#include "formats/hdf5_io.hpp"

#include "common/text.hpp"
#include "formats/detail/hdf5_volume.hpp"
#include "formats/detail/hdf5_voxel_size.hpp"

namespace tort::formats {

namespace {

ImageShape ShapeOf(const hdf5::Volume& v) {
    ImageShape shape;
    shape.kind = ImageKind::Hdf5;
    shape.W = v.W;
    shape.H = v.H;
    shape.Z = v.Z;
    shape.is2D = v.is2D;
    shape.sample = v.sample;
    shape.storedBits = static_cast<int>(8 * SampleBytes(v.sample));
    shape.dataset = v.dataset;
    return shape;
}

// H and Z are the caller's, not the volume's, so that one helper makes both the whole volume and
// the one-plane buffer of a box.
Raster RasterOf(const hdf5::Volume& v, std::int64_t H, std::int64_t Z) {
    return WithSampleType(v.sample, [&](auto type) {
        return MakeRaster<typename decltype(type)::type>(v.W, H, Z, v.is2D);
    });
}

// The pointer carries neither type nor length, and holds only while r's voxels are not resized or
// destroyed.
void* DataOf(Raster& r) {
    return std::visit([](auto& voxels) -> void* { return voxels.data(); }, r.voxels);
}

// Dimensions in the order stored: {1, 64, 64} gives "1 x 64 x 64", an empty list an empty text.
std::string Joined(const std::vector<hsize_t>& dims) {
    std::string text;
    for (const hsize_t d : dims)
        text += (text.empty() ? "" : " x ") + std::to_string(d);
    return text;
}

}  // namespace

bool ReadsHdf5() {
    return true;
}

Raster ReadHdf5(const std::string& path) {
    const hdf5::Volume v = hdf5::OpenVolume(path);
    Raster r = RasterOf(v, v.H, v.Z);
    hdf5::ReadAll(v, DataOf(r));
    return r;
}

ImageShape ProbeHdf5(const std::string& path) {
    const hdf5::Volume v = hdf5::OpenVolume(path);
    ImageShape shape = ShapeOf(v);
    hdf5::VoxelSizeReading voxel = hdf5::VoxelSizeOf(v);
    shape.voxelSize = std::move(voxel.size);
    shape.voxelSizeNote = std::move(voxel.note);
    return shape;
}

ImageShape ReadHdf5Box(const std::string& path, const RowBox& box, const PlaneRows& each) {
    const hdf5::Volume v = hdf5::OpenVolume(path, &box);
    const ImageShape shape = ShapeOf(v);
    // Comes before the buffer is made and a plane is read, since both take their rows from the
    // box.
    CheckBoxFits(path, box, shape.W, shape.H, shape.Z);
    Raster rows = RasterOf(v, box.Rows(), 1);
    for (std::int64_t z = box.z0; z < box.z1; ++z) {
        // z counts from the volume's first plane, not the box's. The one buffer is overwritten
        // each turn, so the callback must use or copy the rows before it returns.
        hdf5::ReadPlaneRows(v, z, box.y0, box.Rows(), DataOf(rows));
        each(z, rows);
    }
    return shape;
}

std::vector<std::string> DescribeHdf5(const std::string& path) {
    const hdf5::Volume v = hdf5::OpenVolume(path);
    std::string storage = v.chunk.empty() ? "contiguous" : "chunks " + Joined(v.chunk);
    if (!v.filters.empty()) {
        storage += ", filters";
        for (const hdf5::Filter& f : v.filters)
            storage += " " + f.name + " (" + std::to_string(f.id) + ")";
    }
    std::vector<std::string> lines = {"dataset " + v.dataset + " (" + Joined(v.dims) + "), " +
                                      storage};
    if (!v.frames.empty())
        lines.push_back("image_key 0 chooses " + std::to_string(v.frames.size()) + " of its " +
                        std::to_string(v.dims[0]) + " frames");
    const hdf5::VoxelSizeReading voxel = hdf5::VoxelSizeOf(v);
    if (voxel.size)
        lines.push_back("voxel size " + ExactText(voxel.size->x) + " um (" + voxel.size->source +
                        ")");
    else if (!voxel.note.empty())
        lines.push_back("no voxel size taken: " + voxel.note);
    return lines;
}

}  // namespace tort::formats
