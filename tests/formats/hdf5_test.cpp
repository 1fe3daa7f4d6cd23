// HDF5 files as they come: the volume found by the field's conventions (Data Exchange,
// NeXus and its image_key, the one 3D dataset) or named, its values as written; every
// file whose metadata or chunks lie refused in one line naming the file, the dataset
// and the fault; a box read by its own chunks and bytes alone; the voxel size from the
// metadata, with its unit. A build without HDF5 refuses the files in one line.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/hdf5_io.hpp"
#include "formats/image_box.hpp"
#include "formats/image_kind.hpp"
#include "formats/image_shape.hpp"
#include "formats/load_any.hpp"
#include "support/temp_dir.hpp"

#ifdef TORTUOSITY_TEST_HDF5
#include "fixtures.hpp"
#include "formats/detail/hdf5_voxel_size.hpp"
#include "hdf5_fixtures.hpp"
#endif

namespace {

using tort::RowBox;
using tort::testing::TempDir;

// Checks how HDF5 files are probed, read by box and loaded whole, against files written into a
// temporary folder while the tests run. Most of the work is driven by tables: a row holds a
// function that writes a file and what the reader should say of it, and a test walks the rows. The
// volumes are mostly a small ramp whose values tell where a voxel came from, with an offset to
// tell one dataset from another. The first test needs no HDF5 library and skips where the build
// reads HDF5; the others are compiled with TORTUOSITY_TEST_HDF5.
TEST(Hdf5, ABuildWithoutHdf5RefusesTheFilesInOneLine) {
    if (tort::formats::ReadsHdf5()) GTEST_SKIP() << "this build reads HDF5";
    TempDir dir;
    // HDF5's eight signature bytes followed by plain text, so the file can be written without the
    // library. The contents are no real HDF5 file, so the refusal expected below cannot rest on
    // parsing them.
    const std::string fn = dir.Write("scan.h5", std::string("\x89HDF\r\n\x1a\n", 8) + "rest");
    EXPECT_EQ(tort::formats::RecogniseImage(fn), tort::formats::ImageKind::Hdf5);
    // With or without a dataset after the file's name, the refusal names the file alone: the
    // expected line starts with fn in both rounds.
    for (const std::string& path : {fn, fn + ":/exchange/data"}) {
        const auto loaded = tort::formats::LoadAnyImageUC(path);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.refusal().subject,
                  fn + ": HDF5 files are not read by this build of the program (the Linux build "
                       "reads them); convert it there to TIFF or .npy (fda convert IN OUT.tif)");
        EXPECT_FALSE(tort::formats::ProbeImage(path));
    }
}

#ifdef TORTUOSITY_TEST_HDF5

using fixtures::BytesRead;
using fixtures::Make;

// Three different extents, so that a reader swapping two axes gives a wrong shape and not just
// wrong values.
constexpr std::int64_t kW = 5, kH = 4, kZ = 3;

// The factors are kW and kW * kH, so in a volume of this width and height a voxel's value is its
// index in memory: (2, 1, 1) holds 2 + 5 + 20 = 27. A shifted row or plane therefore shows in the
// values.
const fixtures::Values kRamp = [](auto x, auto y, auto z) { return double(x + 5 * y + 20 * z); };

// The offset marks a dataset: Ramp(2, 900) runs from 900 to 939, which cannot be mistaken for the
// plain ramp's 0 to 59.
tort::Volume<std::uint16_t> Ramp(std::int64_t Z = kZ, std::int64_t offset = 0) {
    return Make<std::uint16_t>(
        kW, kH, Z, [=](auto x, auto y, auto z) { return kRamp(x, y, z) + double(offset); });
}

// One HDF5 file written by make into the folder; its name.
std::string WriteFile(const TempDir& d, const std::function<void(hid_t)>& make,
                      const char* name = "scan.h5") {
    const std::string fn = d.File(name);
    const hid_t f = fixtures::CreateHdf5(fn);
    make(f);
    // Closing flushes the file before the reader opens it. HDF5 by default keeps a file open while
    // objects in it are open, so make has to close the handles it opens itself.
    fixtures::CloseHdf5(f);
    return fn;
}

// A file in which the volume can be found, and which dataset should be taken. Z and offset
// together identify it, since the decoys beside it differ in at least one of shape, plane count
// and values.
struct FindCase {
    const char* name;
    std::function<void(hid_t)> make;
    std::string suffix;   // after the file's path: ":/named/dataset", or nothing
    std::string dataset;  // the dataset read
    std::int64_t Z;
    std::int64_t offset;  // the values read: the ramp plus this
};

const FindCase kFinds[] = {
    {"Data Exchange, beside the flat and dark fields",
     [](hid_t f) {
         // The flat and dark fields are 3D as well, but have two planes and offsets of 900 and
         // 800, so taking either fails on the plane count and on the values.
         fixtures::WriteVolume(f, "/exchange/data_white", Ramp(2, 900), false);
         fixtures::WriteVolume(f, "/exchange/data", Ramp(), false, {{1, 4, 5}, {fixtures::kLz4}});
         fixtures::WriteVolume(f, "/exchange/data_dark", Ramp(2, 800), false);
     },
     "", "/exchange/data", kZ, 0},
    {"a NeXus entry's frames of image_key 0",
     [](hid_t f) {
         fixtures::NexusGroup(f, "/entry", "NXentry");
         // Frames 1, 3 and 5 are the ones with key 0 below, and z / 2 turns them into ramp planes
         // 0, 1 and 2. The other four hold 900 throughout, so one frame picked wrongly breaks the
         // comparison. Seven stored frames must come out as kZ = 3.
         const auto frames = Make<std::uint16_t>(kW, kH, 7, [](auto x, auto y, auto z) {
             return z == 1 || z == 3 || z == 5 ? kRamp(x, y, z / 2) : 900.0;
         });
         // Chunks two frames deep pair frames 0-1, 2-3 and 4-5, so a wanted frame shares its chunk
         // with an unwanted one and the selection has to be made inside the chunk.
         fixtures::WriteVolume(f, "/entry/instrument/detector/data", frames, false,
                               {{2, 2, 5}, {H5Z_FILTER_SHUFFLE, fixtures::kLz4}});
         const std::int32_t key[7] = {2, 0, 1, 0, 1, 0, 1};
         fixtures::WriteRaw(f, "/entry/instrument/detector/image_key", {7}, H5T_STD_I32LE,
                            H5T_NATIVE_INT32, key);
         // NXtomo's data group links the detector's data.
         fixtures::NexusGroup(f, "/entry/data", "NXdata");
         // The dataset is reported by this link's path, yet image_key lies beside the link's
         // target. The reader has to follow the link to learn which frames to take.
         H5Lcreate_soft("/entry/instrument/detector/data", f, "/entry/data/data", H5P_DEFAULT,
                        H5P_DEFAULT);
     },
     "", "/entry/data/data", kZ, 0},
    {"the NeXus entry the file names its default",
     [](hid_t f) {
         for (const char* entry : {"/first", "/second"}) {
             fixtures::NexusGroup(f, entry, "NXentry");
             // entry[1] is the letter after the slash: /first gets the ramp plus 100 and /second
             // the plain ramp. Both have the same shape, so the values alone show which was read.
             fixtures::WriteVolume(f, std::string(entry) + "/data/data",
                                   Ramp(kZ, entry[1] == 'f' ? 100 : 0), false);
         }
         // The attribute on the root group holds the entry's bare name, without a slash. Without
         // it the two entries would be ambiguous, as the refusal case with /one and /two shows.
         fixtures::SetString(f, "/", "default", "second");
     },
     "", "/second/data/data", kZ, 0},
    {"the one 3D dataset among images and lists",
     [](hid_t f) {
         fixtures::WriteVolume(f, "/preview", Ramp(1, 5), true);
         const double angles[3] = {0, 60, 120};
         fixtures::WriteRaw(f, "/angles", {3}, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, angles);
         // A chunk holds one row of all three planes, so any single plane needs all four chunks.
         fixtures::WriteVolume(f, "/recon/volume", Ramp(), false,
                               {{3, 1, 5}, {H5Z_FILTER_DEFLATE}});
         // A second link to it is the same dataset.
         H5Lcreate_hard(f, "/recon/volume", f, "/stack", H5P_DEFAULT, H5P_DEFAULT);
     },
     "", "/recon/volume", kZ, 0},
    {"a dataset named, whatever the file holds besides",
     [](hid_t f) {
         // By convention this dataset would be the one taken. Its offset of 300 and its three
         // planes show whether the name given after the file was obeyed instead.
         fixtures::WriteVolume(f, "/exchange/data", Ramp(kZ, 300), false);
         fixtures::WriteVolume(f, "/processed/volume", Ramp(2), false);
     },
     ":/processed/volume", "/processed/volume", 2, 0},
    {"a 2D dataset named is an image",
     [](hid_t f) { fixtures::WriteVolume(f, "/exchange/data", Ramp(1), true); }, ":/exchange/data",
     "/exchange/data", 1, 0},
};

// Takes a file through recognition, probing, a box read of the full extent and a whole load, which
// must agree on the dataset and its size. The ASSERTs stop before a refused result is
// dereferenced.
TEST(Hdf5, FindsTheVolumeAsTheFieldStoresItAndReadsItsValues) {
    for (const FindCase& c : kFinds) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = WriteFile(dir, c.make) + c.suffix;
        EXPECT_EQ(tort::formats::RecogniseImage(path), tort::formats::ImageKind::Hdf5);
        const auto shape = tort::formats::ProbeImage(path);
        ASSERT_TRUE(shape) << shape.refusal().subject;
        EXPECT_EQ(shape->dataset, c.dataset);
        EXPECT_EQ((std::vector<std::int64_t>{shape->W, shape->H, shape->Z}),
                  (std::vector<std::int64_t>{kW, kH, c.Z}));
        EXPECT_EQ(shape->sample, tort::formats::SampleType::U16);
        // The expected flag is derived from the suffix: just the last row uses
        // \":/exchange/data\". A new row naming a 3D dataset by that path would need another way
        // to say so.
        EXPECT_EQ(shape->is2D, c.suffix == ":/exchange/data");
        // The box is given as rows [0, kH) and planes [0, Z), half-open; the width is not part of
        // it.
        const auto samples = tort::formats::ReadBoxSamples(path, RowBox{0, kH, 0, c.Z});
        ASSERT_TRUE(samples) << samples.refusal().subject;
        const auto& got = std::get<tort::Volume<std::uint16_t>>(samples->voxels);
        // The lambda keeps one volume alive while both ends of its range are taken; two calls of
        // Ramp would give pointers into two different buffers.
        EXPECT_EQ(std::vector<std::uint16_t>(got.data(), got.data() + got.size()), [&] {
            const auto want = Ramp(c.Z, c.offset);
            return std::vector<std::uint16_t>(want.data(), want.data() + want.size());
        }());
        // The loader reads the same frames whole.
        const auto whole = tort::formats::LoadAnyImageUC(path, {}, {});
        ASSERT_TRUE(whole) << whole.refusal().subject;
        EXPECT_EQ(whole->volume.Z, c.Z);
    }
}

// A file whose superblock says it ends at `bytes`, cut there: what a file whose
// metadata announce more than it holds looks like to the reader.
void CutAt(const std::string& fn, std::uint64_t bytes) {
    std::filesystem::resize_file(fn, bytes);
    std::fstream f(fn, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(40);  // the end-of-file address of a version 0 superblock
    // HDF5 compares this address with the file's real size on opening and refuses a file that is
    // shorter. Rewriting it lets the shortened file open, so that the fault is met at the dataset.
    // A version 0 superblock has no checksum to renew.
    f.write(reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

// The chunk at offset of the dataset overwritten, so that its filter cannot decode it.
void SpoilChunk(const std::string& fn, const char* dataset, std::vector<hsize_t> offset) {
    const hid_t f = H5Fopen(fn.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t d = H5Dopen2(f, dataset, H5P_DEFAULT);
    haddr_t address = 0;
    hsize_t size = 0;
    unsigned mask = 0;
    // The offset counts elements, not chunks, and must be a chunk's first corner. The size
    // returned is that of the stored, filtered bytes, so the junk covers this chunk and leaves its
    // neighbours and the metadata whole.
    fixtures::Check(H5Dget_chunk_info_by_coord(d, offset.data(), &mask, &address, &size), "chunk");
    H5Dclose(d);
    H5Fclose(f);
    std::fstream out(fn, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(address));
    // A zlib stream has 8 in the low four bits of its first byte; 0x5A has 10 there, so inflating
    // fails at the header and cannot yield wrong values quietly.
    const std::string junk(size, '\x5A');
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// A filter that passes the bytes through: registered to write, gone when read.
std::size_t PassThrough(unsigned, std::size_t, const unsigned[], std::size_t bytes, std::size_t*,
                        void**) {
    // HDF5 takes the returned count as the size of the result, and 0 as failure. The buffer is
    // left as it is, so the same function serves both directions.
    return bytes;
}

// The number is spelled out again in the refusal expected in kBad, so the two must change
// together.
constexpr H5Z_filter_t kUnknownFilter = 40123;

// Unlike in FindCase, the writer gets the folder and returns the path, so it can damage the file
// after closing it or add a dataset's name.
struct BadCase {
    const char* name;
    std::function<std::string(const TempDir&)> write;  // the path to read
    std::vector<std::string> said;  // what the line holds besides the file's name
};

std::string Plain(const TempDir& d, const std::function<void(hid_t)>& make) {
    return WriteFile(d, make);
}

const BadCase kBad[] = {
    {"not HDF5",
     [](const TempDir& d) { return d.Write("scan.h5", "P5 2 2 255\n"); },
     {"not an HDF5 file"}},
    {"cut short",
     [](const TempDir& d) {
         const std::string fn =
             Plain(d, [](hid_t f) { fixtures::WriteVolume(f, "/v", Ramp(), false); });
         // The superblock still records the full length, so the library refuses the file on
         // opening. That is why no dataset is named here, unlike in the case that uses CutAt.
         std::filesystem::resize_file(fn, std::filesystem::file_size(fn) / 2);
         return fn;
     },
     {"cannot be opened, cut short or damaged"}},
    {"a 4D dataset",
     [](const TempDir& d) {
         return Plain(d, [](hid_t f) {
             const std::vector<std::uint8_t> v(2 * 3 * 4 * 5, 1);
             fixtures::WriteRaw(f, "/exchange/data", {2, 3, 4, 5}, H5T_STD_U8LE, H5T_NATIVE_UINT8,
                                v.data());
         });
     },
     {"dataset /exchange/data", "a 4-dimensional dataset (2 x 3 x 4 x 5)"}},
    {"a list named",
     [](const TempDir& d) {
         return Plain(d,
                      [](hid_t f) {
                          const double a[3] = {1, 2, 3};
                          fixtures::WriteRaw(f, "/angles", {3}, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE,
                                             a);
                      }) +
                ":/angles";
     },
     {"dataset /angles", "a 1-dimensional dataset (3)"}},
    {"16-bit reals",
     [](const TempDir& d) {
         return Plain(d, [](hid_t f) {
             const hid_t half = H5Tcopy(H5T_IEEE_F32LE);
             // A 16-bit real: sign at bit 15, five exponent bits from bit 10, ten mantissa bits
             // from bit 0. The fields are moved before the size is reduced, since those of a
             // 32-bit real do not fit in two bytes. The library converts the floats on writing.
             H5Tset_fields(half, 15, 10, 5, 0, 10);
             H5Tset_size(half, 2);
             H5Tset_ebias(half, 15);
             const std::vector<float> v(kW * kH * kZ, 1.5f);
             fixtures::WriteRaw(f, "/exchange/data", {kZ, kH, kW}, half, H5T_NATIVE_FLOAT,
                                v.data());
             H5Tclose(half);
         });
     },
     {"dataset /exchange/data", "reals of an unusual size", "16 bits"}},
    {"strings",
     [](const TempDir& d) {
         return Plain(d, [](hid_t f) {
             const hid_t text = H5Tcopy(H5T_C_S1);
             H5Tset_size(text, 4);
             const std::vector<char> v(4 * kW * kH * kZ, 'a');
             fixtures::WriteRaw(f, "/exchange/data", {kZ, kH, kW}, text, text, v.data());
             H5Tclose(text);
         });
     },
     {"dataset /exchange/data", "values that are not numbers"}},
    {"a filter without a plugin",
     [](const TempDir& d) {
         // The filter must be registered while the file is written, as WriteRaw makes it
         // mandatory. Its name is stored in the file with the dataset, which is how the refusal
         // can still quote it.
         const H5Z_class2_t filter{H5Z_CLASS_T_VERS,    kUnknownFilter, 1,       1,
                                   "test pass-through", nullptr,        nullptr, PassThrough};
         H5Zregister(&filter);
         const std::string fn = Plain(d, [](hid_t f) {
             const auto v = Ramp();
             fixtures::WriteVolume(f, "/exchange/data", v, false, {{1, 2, 5}, {kUnknownFilter}});
         });
         // Done after the file is closed, because the library will not drop a filter that an open
         // dataset uses. From here on, reading finds no decoder.
         H5Zunregister(kUnknownFilter);
         return fn;
     },
     {"dataset /exchange/data", "filter 40123 (test pass-through)", "no plugin"}},
    {"values past the file's end",
     [](const TempDir& d) {
         const std::string fn = Plain(d, [](hid_t f) {
             // The group's first link first: the values are then the file's last bytes.
             const std::uint8_t one = 1;
             fixtures::WriteRaw(f, "/exchange/title", {1}, H5T_STD_U8LE, H5T_NATIVE_UINT8, &one);
             const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
             // Early allocation reserves the 32768 bytes of values when the dataset is created,
             // not at the first write.
             H5Pset_alloc_time(create, H5D_ALLOC_TIME_EARLY);
             const auto v = Make<std::uint8_t>(64, 64, 8, kRamp);
             fixtures::WriteRaw(f, "/exchange/data", {8, 64, 64}, H5T_STD_U8LE, H5T_NATIVE_UINT8,
                                v.data(), {}, create);
             H5Pclose(create);
         });
         // Takes off four of the eight planes, 16384 bytes, so the values begin inside the file
         // and run past its end. CutAt also corrects the recorded end, without which the file
         // would not open at all.
         CutAt(fn, std::filesystem::file_size(fn) - 64 * 64 * 4);
         return fn;
     },
     {"dataset /exchange/data", "8 x 64 x 64 values take 32768 bytes", "past the file's end"}},
    {"values never written",
     [](const TempDir& d) {
         return Plain(d, [](hid_t f) {
             fixtures::WriteRaw(f, "/exchange/data", {kZ, kH, kW}, H5T_STD_U16LE, H5T_NATIVE_UINT16,
                                nullptr);
         });
     },
     {"dataset /exchange/data", "values were never written"}},
    {"chunks missing",
     [](const TempDir& d) {
         return Plain(d, [](hid_t f) {
             fixtures::WriteRaw(f, "/exchange/data", {kZ, kH, kW}, H5T_STD_U16LE, H5T_NATIVE_UINT16,
                                nullptr, {{1, kH, kW}, {H5Z_FILTER_DEFLATE}});
             // Only the first plane is written.
             const hid_t data = H5Dopen2(f, "/exchange/data", H5P_DEFAULT);
             const hid_t space = H5Dget_space(data);
             // Selects plane 0 of the three. With one plane to a chunk, this stores a single chunk
             // and leaves the other two without storage, hence 1 of 3 in the refusal.
             const hsize_t start[3] = {0, 0, 0}, count[3] = {1, kH, kW};
             H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr);
             const hid_t memory = H5Screate_simple(3, count, nullptr);
             const auto v = Ramp(1);
             H5Dwrite(data, H5T_NATIVE_UINT16, memory, space, H5P_DEFAULT, v.data());
             H5Sclose(memory);
             H5Sclose(space);
             H5Dclose(data);
         });
     },
     {"dataset /exchange/data", "only 1 of its 3 chunks are stored"}},
    {"an unreadable chunk",
     [](const TempDir& d) {
         const std::string fn = Plain(d, [](hid_t f) {
             fixtures::WriteVolume(f, "/exchange/data", Ramp(), false,
                                   {{1, kH, kW}, {H5Z_FILTER_DEFLATE}});
         });
         // Element (1, 0, 0) begins the chunk that holds plane 1. Planes 0 and 2 keep their own
         // chunks, which the test relies on when it reads around the damage.
         SpoilChunk(fn, "/exchange/data", {1, 0, 0});
         return fn;
     },
     {"dataset /exchange/data", "cannot be read", "a damaged chunk"}},
    {"an image_key of another length",
     [](const TempDir& d) {
         return Plain(d, [](hid_t f) {
             fixtures::NexusGroup(f, "/entry", "NXentry");
             fixtures::WriteVolume(f, "/entry/data/data", Ramp(), false);
             const std::int8_t key[2] = {0, 0};
             fixtures::WriteRaw(f, "/entry/data/image_key", {2}, H5T_STD_I8LE, H5T_NATIVE_INT8,
                                key);
         });
     },
     {"dataset /entry/data/data", "image_key /entry/data/image_key holds 2 values for 3 frames"}},
    {"an image_key without a frame to measure",
     [](const TempDir& d) {
         return Plain(d, [](hid_t f) {
             fixtures::NexusGroup(f, "/entry", "NXentry");
             fixtures::WriteVolume(f, "/entry/data/data", Ramp(), false);
             // The length matches the three frames, so the refusal comes from the keys themselves:
             // none is 0.
             const std::int8_t key[3] = {1, 2, 1};
             fixtures::WriteRaw(f, "/entry/data/image_key", {3}, H5T_STD_I8LE, H5T_NATIVE_INT8,
                                key);
         });
     },
     {"dataset /entry/data/data", "no frame has image_key 0"}},
    {"two 3D datasets",
     [](const TempDir& d) {
         return Plain(d, [](hid_t f) {
             fixtures::WriteVolume(f, "/a", Ramp(), false);
             fixtures::WriteVolume(f, "/b/c", Ramp(), false);
         });
     },
     {"2 3D datasets (/a, /b/c)", "name a dataset as FILE:/path/to/dataset"}},
    {"two NeXus entries",
     [](const TempDir& d) {
         return Plain(d, [](hid_t f) {
             for (const char* entry : {"/one", "/two"}) {
                 // The same layout as the case in kFinds with a default entry, less that
                 // attribute: nothing then decides between the two.
                 fixtures::NexusGroup(f, entry, "NXentry");
                 fixtures::WriteVolume(f, std::string(entry) + "/data/data", Ramp(), false);
             }
         });
     },
     {"2 NeXus entries hold data/data (/one/data/data, /two/data/data)"}},
    {"no volume",
     [](const TempDir& d) {
         return Plain(d, [](hid_t f) { fixtures::WriteVolume(f, "/image", Ramp(1), true); });
     },
     {"no volume found", "name a dataset as FILE:/path/to/dataset"}},
    {"a dataset named that is not there",
     [](const TempDir& d) {
         // The name asked for is the beginning of an existing one, so a match by prefix would
         // wrongly succeed.
         return Plain(d,
                      [](hid_t f) { fixtures::WriteVolume(f, "/exchange/data", Ramp(), false); }) +
                ":/exchange/dat";
     },
     {"no object /exchange/dat"}},
    {"a group named",
     [](const TempDir& d) {
         return Plain(d,
                      [](hid_t f) { fixtures::WriteVolume(f, "/exchange/data", Ramp(), false); }) +
                ":/exchange";
     },
     {"/exchange is a group, not a dataset"}},
};

// Loads a faulty file and checks the form of the refusal, then probes it. For faults visible in
// the headers, probing must give the very same refusal as loading.
TEST(Hdf5, RefusesWhatItCannotTrustInOneLineNamingTheFileTheDatasetAndTheFault) {
    for (const BadCase& c : kBad) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = c.write(dir);
        // The path may end in a dataset's name; the line must start with the file alone.
        const std::string file = tort::formats::ImageFileOf(path);
        const auto loaded = tort::formats::LoadAnyImageUC(path);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.refusal().kind, tort::Refusal::Kind::FileUnreadable);
        const std::string& line = loaded.refusal().subject;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_TRUE(line.starts_with(file + ": ")) << line;
        for (const std::string& words : c.said)
            EXPECT_NE(line.find(words), std::string::npos) << line << "\nlacks: " << words;
        // The headers show every fault but a damaged chunk's, which only its reading finds.
        const auto probed = tort::formats::ProbeImage(path);
        // The case is picked by its text in kBad: renaming it there without changing this line
        // sends it down the wrong branch.
        if (std::string(c.name) == "an unreadable chunk") {
            ASSERT_TRUE(probed) << probed.refusal().subject;
            const auto box = tort::formats::ReadBoxSamples(path, RowBox{0, kH, 0, kZ});
            ASSERT_FALSE(box);
            EXPECT_NE(box.refusal().subject.find("rows 0 to 4 of plane 1 cannot be read"),
                      std::string::npos)
                << box.refusal().subject;
            // The planes around it read.
            EXPECT_TRUE(tort::formats::ReadBoxSamples(path, RowBox{0, kH, 0, 1}));
            EXPECT_TRUE(tort::formats::ReadBoxSamples(path, RowBox{0, kH, 2, 3}));
        } else {
            ASSERT_FALSE(probed);
            EXPECT_EQ(probed.refusal(), loaded.refusal());
        }
    }
}

// A box reads its rows' bytes, or its rows' chunks, and the metadata: the rest of the
// file stays unread, and each chunk is decoded once however many planes it holds (the
// box's chunks here hold more than HDF5's default cache of 1 MB).
TEST(Hdf5, ABoxReadsOnlyItsRowsBytesOrItsRowsChunksEachOnce) {
    if (!BytesRead()) GTEST_SKIP() << "no count of the bytes read on this system";
    // The values take 2048 * 128 * 16 * 2 bytes = 8 MiB, and the box holds 64 of the 128 rows in
    // all planes, 4 MiB.
    constexpr std::int64_t W = 2048, H = 128, Z = 16;
    const RowBox box{16, 80, 0, Z};
    // Scattered values give deflate little to shorten. A smooth ramp could shrink so far that the
    // lower bound on the bytes read, a quarter of l.bytes, would fail.
    const auto v = Make<std::uint16_t>(W, H, Z, [](auto x, auto y, auto z) {
        return double((x * 7919 + y * 104729 + z * 1299709) % 65536);
    });
    // The allowance for headers and chunk indexes. It bounds a probe on its own, and is added to
    // the values' bytes for a box read.
    constexpr std::int64_t kMetadata = 64 * 1024;
    TempDir dir;
    struct Layout {
        const char* name;
        fixtures::Hdf5Layout layout;
        std::int64_t bytes;  // what the box's rows, or its chunks, take
    };
    // The bounds come to 4 MiB, 4 MiB and 6 MiB plus 1 %. The third is larger because rows 16 to
    // 80 do not start or end on a chunk's edge: chunks of rows 0-32, 32-64 and 64-96 are needed.
    const Layout layouts[] = {
        {"contiguous", {}, W * box.Rows() * Z * 2},
        // The box's rows are 8 rows of 4 chunks in each of 2 layers.
        {"chunks of 8 planes and rows", {{8, 8, 512}, {}}, 2 * 8 * 4 * (8 * 8 * 512 * 2)},
        // Rows 16 to 80 cross 3 rows of chunks, in 4 layers; deflate never grows its
        // input by 1 %.
        {"deflate, chunks of 4 planes and 32 rows",
         {{4, 32, W}, {H5Z_FILTER_DEFLATE}},
         4 * 3 * (4 * 32 * W * 2) * 101 / 100},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const std::string fn = WriteFile(
            dir, [&](hid_t f) { fixtures::WriteVolume(f, "/exchange/data", v, false, l.layout); });
        const std::int64_t file = static_cast<std::int64_t>(std::filesystem::file_size(fn));
        // The count covers the whole process since it started, so differences are taken, starting
        // after the file has been written.
        std::int64_t before = *BytesRead();
        ASSERT_TRUE(tort::formats::ProbeImage(fn));
        EXPECT_LE(*BytesRead() - before, kMetadata);

        before = *BytesRead();
        const auto samples = tort::formats::ReadBoxSamples(fn, box);
        const std::int64_t read = *BytesRead() - before;
        ASSERT_TRUE(samples) << samples.refusal().subject;
        // This is where repeated decoding shows: the 64 chunks of 8 planes take 4 MiB read once,
        // but would take 32 MiB if fetched again for every plane.
        EXPECT_LE(read, l.bytes + kMetadata) << "of " << file;
        EXPECT_GE(read, l.bytes / 4);  // the count sees the reads
        const auto& got = std::get<tort::Volume<std::uint16_t>>(samples->voxels);
        // The result holds just the box, so its planes are box.Rows() rows apart and start at 0,
        // while in v they are H rows apart and the box starts at row y0.
        for (std::int64_t z = box.z0; z < box.z1; ++z)
            ASSERT_EQ(std::memcmp(got.data() + (z - box.z0) * W * box.Rows(),
                                  v.data() + (z * H + box.y0) * W, W * box.Rows() * 2),
                      0);
    }
}

// An empty size means none may be taken. Then said is looked for in the note, and an empty said
// means there must be no note either.
struct VoxelCase {
    const char* name;
    std::function<void(hid_t)> make;
    std::optional<double> size;  // micrometres
    std::string said;            // in the source, or in the note when no size is taken
};

void DataExchange(hid_t f) {
    fixtures::WriteVolume(f, "/exchange/data", Ramp(), false);
}

// The sizes go into a detector group apart from the frames. Both get the same unit, so a caller
// varies just the unit and whether the pixels are square.
void Nexus(hid_t f, double x, double y, const std::string& units) {
    fixtures::NexusGroup(f, "/entry", "NXentry");
    fixtures::WriteVolume(f, "/entry/data/data", Ramp(), false);
    fixtures::NexusGroup(f, "/entry/instrument/pco", "NXdetector");
    fixtures::WriteLength(f, "/entry/instrument/pco/x_pixel_size", x, units);
    fixtures::WriteLength(f, "/entry/instrument/pco/y_pixel_size", y, units);
}

constexpr const char* kResolution = "/measurement/instrument/detection_system/objective/resolution";

const VoxelCase kVoxels[] = {
    {"Data Exchange's objective resolution, a float in microns",
     [](hid_t f) {
         DataExchange(f);
         // Stored in single precision, 0.65 widens to about 0.649999976. The test asks for exactly
         // 0.65, so the reader has to go by the float's short decimal form.
         fixtures::WriteLength(f, kResolution, 0.65, "microns", true);
     },
     0.65, "0.65 microns at /measurement/instrument/detection_system/objective/resolution"},
    {"in nanometres",
     [](hid_t f) {
         DataExchange(f);
         fixtures::WriteLength(f, kResolution, 650, "nm");
     },
     0.65, "650 nm"},
    {"NeXus detector pixels in metres", [](hid_t f) { Nexus(f, 6.5e-6, 6.5e-6, "m"); }, 6.5,
     "6.5e-06 m at /entry/instrument/pco/x_pixel_size"},
    {"NeXus pixels that are not square", [](hid_t f) { Nexus(f, 6.5e-6, 3.25e-6, "m"); },
     std::nullopt, "the detector's pixels are not square"},
    {"a resolution without units",
     [](hid_t f) {
         DataExchange(f);
         fixtures::WriteLength(f, kResolution, 0.65, "");
     },
     std::nullopt, "gives no units"},
    {"a unit that is no length",
     [](hid_t f) {
         DataExchange(f);
         fixtures::WriteLength(f, kResolution, 0.65, "degrees");
     },
     std::nullopt, "is in 'degrees', not a length"},
    {"a size of 0",
     [](hid_t f) {
         DataExchange(f);
         // A size is present but useless, which must be said in the note, unlike metadata that
         // holds no size at all.
         fixtures::WriteLength(f, kResolution, 0, "um");
     },
     std::nullopt, "gives 0 um, not a size"},
    {"nothing said", DataExchange, std::nullopt, ""},
};

TEST(Hdf5, TakesTheVoxelSizeTheMetadataGivesWithItsUnit) {
    for (const VoxelCase& c : kVoxels) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto shape = tort::formats::ProbeImage(WriteFile(dir, c.make));
        ASSERT_TRUE(shape) << shape.refusal().subject;
        ASSERT_EQ(shape->voxelSize.has_value(), c.size.has_value()) << shape->voxelSizeNote;
        if (c.size) {
            // One pixel size serves all three axes, compared exactly and in micrometres whatever
            // the unit in the file.
            EXPECT_EQ(shape->voxelSize->x, *c.size);
            EXPECT_EQ(shape->voxelSize->y, *c.size);
            EXPECT_EQ(shape->voxelSize->z, *c.size);
            EXPECT_NE(shape->voxelSize->source.find(c.said), std::string::npos)
                << shape->voxelSize->source;
            EXPECT_EQ(shape->voxelSizeNote, "");
        } else {
            // Searching for an empty string succeeds in any note, so for the case with nothing
            // said it is this comparison that demands an empty note.
            EXPECT_EQ(shape->voxelSizeNote.empty(), c.said.empty()) << shape->voxelSizeNote;
            EXPECT_NE(shape->voxelSizeNote.find(c.said), std::string::npos) << shape->voxelSizeNote;
        }
    }
}

// The comparisons are exact: a plain multiplication by a power of ten can miss the last bit, while
// the result must be the double nearest to the decimal value.
TEST(Hdf5, LengthsScaleToMicrometresInDecimal) {
    using tort::formats::hdf5::Micrometres;
    EXPECT_EQ(Micrometres(6.5e-6, "m"), 6.5);
    EXPECT_EQ(Micrometres(0.65e-3, "mm"), 0.65);
    EXPECT_EQ(Micrometres(650, "nanometres"), 0.65);
    // The bytes C2 B5 are the micro sign in UTF-8.
    EXPECT_EQ(Micrometres(1.3, "\xC2\xB5m"), 1.3);
    EXPECT_EQ(Micrometres(1.3, "Microns"), 1.3);
    EXPECT_EQ(Micrometres(3.0, "Angstrom"), 3.0e-4);
    EXPECT_EQ(Micrometres(1.0, "pixels"), std::nullopt);
    // The way back, from micrometres to a named unit: 0.65 becomes 650 and 1.3 becomes 1300, with
    // z scaled on its own. A unit it does not take, such as inch below, gives no value.
    const auto nm = tort::formats::VoxelSizeIn({0.65, 0.65, 1.3, "here"}, "nm");
    ASSERT_TRUE(nm);
    EXPECT_EQ((std::vector<double>{nm->x, nm->y, nm->z}), (std::vector<double>{650, 650, 1300}));
    EXPECT_EQ(tort::formats::VoxelSizeIn({1, 1, 1, ""}, "inch"), std::nullopt);
}

#endif  // TORTUOSITY_TEST_HDF5

}  // namespace
