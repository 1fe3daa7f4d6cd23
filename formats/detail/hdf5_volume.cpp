/*
 * Finds the image dataset of an HDF5 file, checks it against what the file really stores, and
 * reads its planes as native samples. OpenVolume fills a Volume in a fixed order: file, dataset
 * path, shape, sample type, chunks and filters, storage, frames; later steps use the fields set by
 * earlier ones. ReadPlaneRows and ReadAll then work from that finished Volume alone, and both go
 * through its list of frames when an image_key picked some of them. Failures become FormatErrors,
 * many of them ending with HDF5's own reason.
 */
#include "formats/detail/hdf5_volume.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "formats/format_error.hpp"
#include "formats/image_kind.hpp"
#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

namespace tort::formats::hdf5 {

namespace {

// Closes the messages that leave the choice of a dataset to the user, so each of them also says
// how to make it.
constexpr const char* kName = "name a dataset as FILE:/path/to/dataset";

// The dimensions in stored order for messages: {100, 2048, 2048} gives "100 x 2048 x 2048". A
// scalar dataset has an empty list, hence the words for that case.
std::string Dims(const std::vector<hsize_t>& dims) {
    std::string text;
    for (const hsize_t d : dims)
        text += (text.empty() ? "" : " x ") + std::to_string(d);
    return text.empty() ? "no dimensions" : text;
}

// HDF5's own reason, when it gave one, after ours.
std::string Because(const std::string& reason) {
    return reason.empty() ? std::string() : " (" + reason + ")";
}

// Debian's filter plugins (LZ4, Bitshuffle, BZip2, Blosc) live in the folder the build
// found beside the library; HDF5 looks there too, whatever HDF5_PLUGIN_PATH says.
void FindDebianPlugins() {
#ifdef TORTUOSITY_HDF5_PLUGIN_DIR
    const std::string dir = TORTUOSITY_HDF5_PLUGIN_DIR;
    if (!platform::IsDirectory(dir)) return;
    // The search path belongs to the whole process and this runs at every open, so the folder is
    // looked up in the list first; otherwise each file opened would add it again.
    unsigned paths = 0;
    if (H5PLsize(&paths) < 0) return;
    for (unsigned i = 0; i < paths; ++i) {
        char known[4096] = {};
        if (H5PLget(i, known, sizeof known) > 0 && dir == known) return;
    }
    // Appended, not prepended: folders already on the path, such as those of HDF5_PLUGIN_PATH,
    // keep their precedence.
    H5PLappend(dir.c_str());
#endif
}

// The two checks before H5Fopen separate a missing file and a file of another format from a
// damaged HDF5 file, which get different messages. The plugin folder is registered here, before a
// dataset is opened, because ChunksAndFilters later asks HDF5 for the filters.
Handle OpenFile(const std::string& file, bool forBoxes) {
    if (!platform::IsRegularFile(file)) throw FormatError(file + ": cannot open it");
    if (!IsHdf5File(file)) throw FormatError(file + ": not an HDF5 file (no HDF5 signature)");
    FindDebianPlugins();
    const Handle access = Properties(H5Pcreate(H5P_FILE_ACCESS));
    // A file system without locks is read all the same (read-only, nothing to protect).
    H5Pset_file_locking(access.get(), true, true);
    // A box reads its rows and nothing around them.
    if (forBoxes) H5Pset_sieve_buf_size(access.get(), 0);
    Handle f = File(H5Fopen(file.c_str(), H5F_ACC_RDONLY, access.get()));
    if (!f)
        throw FormatError(file + ": an HDF5 file that cannot be opened, cut short or damaged" +
                          Because(LastError()));
    return f;
}

// Tests the path before opening it, so an absent object is a plain "no". The callers try
// conventional places with it, and a group or a named type at such a place counts as absent too.
bool IsDatasetAt(hid_t file, const std::string& path) {
    if (!PathExists(file, path)) return false;
    const Handle object = Object(H5Oopen(file, path.c_str(), H5P_DEFAULT));
    return object && H5Iget_type(object.get()) == H5I_DATASET;
}

// The -1 for an unreadable dataspace matches no rank that is asked for, so Collect3D passes over
// such a dataset instead of failing the search.
int RankOf(hid_t dataset) {
    const Handle space = Space(H5Dget_space(dataset));
    return space ? H5Sget_simple_extent_ndims(space.get()) : -1;
}

// Callback of H5Literate over the root group, which does not descend, so "/" + name is an absolute
// path. Soft and external links are passed over. Returning 0 continues the iteration; a positive
// value would end it early.
herr_t CollectGroups(hid_t group, const char* name, const H5L_info_t* info, void* found) {
    if (info->type != H5L_TYPE_HARD) return 0;
    const Handle object = Object(H5Oopen(group, name, H5P_DEFAULT));
    if (object && H5Iget_type(object.get()) == H5I_GROUP &&
        StringAttribute(object.get(), "NX_class") == "NXentry")
        static_cast<std::vector<std::string>*>(found)->push_back(std::string("/") + name);
    return 0;
}

// The NeXus entries at the file's root whose data/data is a dataset; the file's
// default entry alone when it names one of them.
std::vector<std::string> NexusVolumes(hid_t file) {
    std::vector<std::string> entries;
    H5Literate(file, H5_INDEX_NAME, H5_ITER_INC, nullptr, CollectGroups, &entries);
    std::vector<std::string> volumes;
    for (const std::string& entry : entries)
        if (IsDatasetAt(file, entry + "/data/data")) volumes.push_back(entry + "/data/data");
    // The attribute is compared as a bare entry name: "entry1" selects "/entry1/data/data". A
    // default that names no entry in the list is ignored, and all the candidates are returned for
    // the caller to judge.
    const std::string chosen = StringAttribute(file, "default");
    for (const std::string& v : volumes)
        if (!chosen.empty() && v == "/" + chosen + "/data/data") return {v};
    return volumes;
}

struct Found3D {
    std::vector<std::string> paths;
    std::vector<std::string> seen;  // identities: a dataset reached by two links counts once
};

// Callback of H5Lvisit, which descends into subgroups and passes names relative to the root:
// "scan/volume" becomes "/scan/volume". A dataset reached by several hard links is kept under the
// first path visited, so one volume with two names does not look like an ambiguous file.
herr_t Collect3D(hid_t group, const char* name, const H5L_info_t* info, void* data) {
    if (info->type != H5L_TYPE_HARD) return 0;
    const Handle object = Object(H5Oopen(group, name, H5P_DEFAULT));
    if (!object || H5Iget_type(object.get()) != H5I_DATASET || RankOf(object.get()) != 3) return 0;
    auto& found = *static_cast<Found3D*>(data);
    const std::string identity = ObjectIdentity(object.get());
    if (std::find(found.seen.begin(), found.seen.end(), identity) != found.seen.end()) return 0;
    found.seen.push_back(identity);
    found.paths.push_back(std::string("/") + name);
    return 0;
}

// Names at most four paths, to keep the message short in a file of many datasets: five paths give
// the first four and then "...".
std::string Listed(const std::vector<std::string>& paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size() && i < 4; ++i)
        text += (i ? ", " : "") + paths[i];
    return paths.size() > 4 ? text + ", ..." : text;
}

// The dataset the file holds its volume in, by the conventions of the field.
std::string FindVolume(hid_t file, const std::string& name) {
    if (IsDatasetAt(file, "/exchange/data")) return "/exchange/data";
    const std::vector<std::string> nexus = NexusVolumes(file);
    if (nexus.size() == 1) return nexus.front();
    if (nexus.size() > 1)
        throw FormatError(name + ": " + std::to_string(nexus.size()) +
                          " NeXus entries hold data/data (" + Listed(nexus) + "): " + kName);
    Found3D found;
    H5Lvisit(file, H5_INDEX_NAME, H5_ITER_INC, Collect3D, &found);
    if (found.paths.size() == 1) return found.paths.front();
    if (found.paths.empty())
        throw FormatError(name +
                          ": no volume found (no /exchange/data, no NeXus entry with data/data, "
                          "no 3D dataset): " +
                          kName);
    throw FormatError(name + ": " + std::to_string(found.paths.size()) + " 3D datasets (" +
                      Listed(found.paths) + "): " + kName);
}

// Brings the user's path to the absolute form the rest relies on: "entry/data/data/" becomes
// "/entry/data/data". Parent and the NeXus lookups cut this string at its slashes, so a trailing
// one would shift them by a level.
std::string NamedDataset(hid_t file, const std::string& name, std::string dataset) {
    if (!dataset.starts_with("/")) dataset = "/" + dataset;
    while (dataset.size() > 1 && dataset.ends_with("/"))
        dataset.pop_back();
    // Checked apart from the next test so that a mistyped path and a path to a group get different
    // messages.
    if (!PathExists(file, dataset)) throw FormatError(name + ": no object " + dataset + " in it");
    if (!IsDatasetAt(file, dataset))
        throw FormatError(name + ": " + dataset + " is a group, not a dataset: " + kName);
    return dataset;
}

// "/entry/data/data" gives "/entry/data". An object at the root gives an empty string rather than
// "/", so that appending "/image_key" yields "/image_key" and not a doubled slash.
std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The image_key beside the dataset, or that of its NeXus entry's detector.
std::string ImageKeyOf(hid_t file, const std::string& dataset) {
    const std::string group = Parent(dataset);
    if (IsDatasetAt(file, group + "/image_key")) return group + "/image_key";
    // For "/entry/data/data" the group is "/entry/data" and its parent "/entry", which leads to
    // "/entry/instrument/detector/image_key". A group "/data" at the root has no entry above it
    // and is not tried.
    if (group.ends_with("/data") && !Parent(group).empty()) {
        const std::string detector = Parent(group) + "/instrument/detector/image_key";
        if (IsDatasetAt(file, detector)) return detector;
    }
    return {};
}

// The frames whose image_key is 0 (the frames to measure; flat and dark fields are
// others); empty when that is all of them.
std::vector<hsize_t> FramesOfKeyZero(const Volume& v) {
    const std::string key = ImageKeyOf(v.fileId.get(), v.dataset);
    if (key.empty() || v.dims.size() != 3) return {};
    const Handle keys = Dataset(H5Dopen2(v.fileId.get(), key.c_str(), H5P_DEFAULT));
    // A key that could not be opened yields invalid handles here and is refused by the same test
    // as one of the wrong type.
    const Handle type = Type(keys ? H5Dget_type(keys.get()) : H5I_INVALID_HID);
    const Handle space = Space(keys ? H5Dget_space(keys.get()) : H5I_INVALID_HID);
    if (!type || !space || H5Tget_class(type.get()) != H5T_INTEGER ||
        H5Sget_simple_extent_ndims(space.get()) != 1)
        throw FormatError(v.Where() + ": its image_key " + key +
                          " is not a list of whole numbers, one per frame");
    const hssize_t count = H5Sget_simple_extent_npoints(space.get());
    // One key per frame is required: with a list of another length there is no telling which key
    // belongs to which frame.
    if (count != static_cast<hssize_t>(v.dims[0]))
        throw FormatError(v.Where() + ": its image_key " + key + " holds " + std::to_string(count) +
                          " values for " + std::to_string(v.dims[0]) + " frames");
    std::vector<long long> values(static_cast<std::size_t>(count));
    if (count > 0 &&
        H5Dread(keys.get(), H5T_NATIVE_LLONG, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0)
        throw FormatError(v.Where() + ": its image_key " + key + " cannot be read" +
                          Because(LastError()));
    std::vector<hsize_t> frames;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == 0) frames.push_back(i);
    // Must come before the list is cleared below: an empty result means "use every frame", so a
    // file without a single frame of key 0 has to be refused here or its flat and dark fields
    // would be measured.
    if (frames.empty())
        throw FormatError(v.Where() + ": no frame has image_key 0 (in " + key +
                          "): it holds no frame to measure");
    if (frames.size() == values.size()) frames.clear();
    return frames;
}

// The sample type and the native type HDF5 converts the stored values to.
void TypeOf(Volume& v) {
    const Handle stored = Type(H5Dget_type(v.datasetId.get()));
    if (!stored) throw FormatError(v.Where() + ": its type cannot be read" + Because(LastError()));
    H5T_class_t kind = H5Tget_class(stored.get());
    // An enumeration of whole numbers (numpy's booleans, say) reads as them.
    if (kind == H5T_ENUM) {
        const Handle base = Type(H5Tget_super(stored.get()));
        const std::size_t size = H5Tget_size(base.get());
        if (H5Tget_class(base.get()) == H5T_INTEGER && (size == 1 || size == 2)) {
            const bool sign = H5Tget_sign(base.get()) == H5T_SGN_2;
            v.sample = size == 1 ? (sign ? SampleType::I8 : SampleType::U8)
                                 : (sign ? SampleType::I16 : SampleType::U16);
            // The native form of the enumeration itself, not of its base type; its samples take
            // the same one or two bytes as v.sample says. Enumerations on a wider base leave this
            // block and are refused below.
            v.memoryType = Type(H5Tget_native_type(stored.get(), H5T_DIR_ASCEND));
            return;
        }
    }
    const std::size_t size = H5Tget_size(stored.get());
    // Stays invalid unless one of the supported kinds and sizes sets it, which makes it the single
    // test for refusal further down.
    hid_t native = H5I_INVALID_HID;
    if (kind == H5T_INTEGER) {
        const bool sign = H5Tget_sign(stored.get()) == H5T_SGN_2;
        switch (size) {
            case 1:
                v.sample = sign ? SampleType::I8 : SampleType::U8;
                native = sign ? H5T_NATIVE_INT8 : H5T_NATIVE_UINT8;
                break;
            case 2:
                v.sample = sign ? SampleType::I16 : SampleType::U16;
                native = sign ? H5T_NATIVE_INT16 : H5T_NATIVE_UINT16;
                break;
            case 4:
                v.sample = sign ? SampleType::I32 : SampleType::U32;
                native = sign ? H5T_NATIVE_INT32 : H5T_NATIVE_UINT32;
                break;
            case 8:
                v.sample = sign ? SampleType::I64 : SampleType::U64;
                native = sign ? H5T_NATIVE_INT64 : H5T_NATIVE_UINT64;
                break;
            default:
                break;
        }
    } else if (kind == H5T_FLOAT && (size == 4 || size == 8)) {
        v.sample = size == 4 ? SampleType::F32 : SampleType::F64;
        native = size == 4 ? H5T_NATIVE_FLOAT : H5T_NATIVE_DOUBLE;
    }
    if (native == H5I_INVALID_HID) {
        const char* what = kind == H5T_INTEGER ? "whole numbers of an unusual size"
                           : kind == H5T_FLOAT ? "reals of an unusual size (16-bit, say)"
                                               : "values that are not numbers";
        throw FormatError(v.Where() + ": it holds " + what + " (" + std::to_string(8 * size) +
                          " bits); 8-, 16-, 32- or 64-bit integers and 32- or 64-bit reals are "
                          "read");
    }
    // A copy, because the Handle closes what it holds and HDF5's predefined types are not the
    // caller's to close.
    v.memoryType = Type(H5Tcopy(native));
}

// Known filters by their short names; another by the name the file stores.
std::string FilterName(int id, const char* stored) {
    switch (id) {
        case H5Z_FILTER_DEFLATE:
            return "deflate";
        case H5Z_FILTER_SHUFFLE:
            return "shuffle";
        case H5Z_FILTER_SZIP:
            return "szip";
        case 307:
            return "bzip2";
        case 32001:
            return "blosc";
        case 32004:
            return "lz4";
        case 32008:
            return "bitshuffle";
        default:
            // The stored name is optional in HDF5, so an unknown filter may come without one.
            return stored && *stored ? stored : "unnamed";
    }
}

// Fills v.chunk and v.filters from the creation properties. v.chunk stays empty for the other
// layouts, and OpenVolume takes that as "not chunked". A filter that cannot be used is refused
// now, by name, rather than at the first read, where it would look like a damaged chunk.
void ChunksAndFilters(Volume& v, hid_t create) {
    if (H5Pget_layout(create) == H5D_CHUNKED) {
        v.chunk.assign(v.dims.size(), 0);
        H5Pget_chunk(create, static_cast<int>(v.chunk.size()), v.chunk.data());
    }
    const int count = H5Pget_nfilters(create);
    for (int i = 0; i < count; ++i) {
        unsigned flags = 0, config = 0;
        std::size_t values = 0;
        char name[256] = {};
        const H5Z_filter_t id = H5Pget_filter2(create, static_cast<unsigned>(i), &flags, &values,
                                               nullptr, sizeof name, name, &config);
        Filter filter{static_cast<int>(id), FilterName(static_cast<int>(id), name)};
        unsigned info = 0;
        // HDF5 looks for a plugin of the filter here.
        if (H5Zfilter_avail(id) <= 0 || H5Zget_filter_info(id, &info) < 0 ||
            !(info & H5Z_FILTER_CONFIG_DECODE_ENABLED))
            throw FormatError(v.Where() + ": compressed with filter " + std::to_string(id) + " (" +
                              filter.name +
                              "), for which HDF5 finds no plugin (Debian's are in "
                              "hdf5-filter-plugin and hdf5-filter-plugin-blosc-serial; "
                              "HDF5_PLUGIN_PATH names other folders)");
        v.filters.push_back(std::move(filter));
    }
    // The search for plugins can leave errors on HDF5's stack even when it ends well; they are
    // dropped so that a later message does not quote them.
    H5Eclear2(H5E_DEFAULT);
}

// The stored values against the file: a shape the file cannot hold, or values never
// written, would otherwise read as the fill value without a word.
void CheckStorage(const Volume& v, hid_t create, std::int64_t bytes) {
    hsize_t fileSize = 0;
    H5Fget_filesize(v.fileId.get(), &fileSize);
    const H5D_layout_t layout = H5Pget_layout(create);
    if (layout == H5D_VIRTUAL) {
        std::size_t sources = 0;
        H5Pget_virtual_count(create, &sources);
        const std::filesystem::path folder = platform::PathFromUtf8(v.file).parent_path();
        for (std::size_t i = 0; i < sources; ++i) {
            // The first call asks for the length, which leaves out the terminating null; the
            // buffer gets one byte more for it, and the resize takes it off again.
            const ssize_t length = H5Pget_virtual_filename(create, i, nullptr, 0);
            if (length <= 0) continue;
            std::string name(static_cast<std::size_t>(length) + 1, '\0');
            H5Pget_virtual_filename(create, i, name.data(), name.size());
            name.resize(static_cast<std::size_t>(length));
            // "." stands for this very file, and a '%' marks a name pattern that HDF5 expands by
            // block number, so neither is a file name to look for.
            if (name == "." || name.find('%') != std::string::npos) continue;
            const std::filesystem::path source = platform::PathFromUtf8(name);
            // Relative names are looked up from the folder of the volume's file, not from the
            // working directory.
            const std::string there = source.is_absolute() ? name : (folder / source).string();
            if (!platform::IsRegularFile(there))
                throw FormatError(v.Where() + ": its values come from '" + name +
                                  "', which is not there");
        }
        return;
    }
    // An empty dataset rightly has no storage, and the tests below would call it unwritten.
    if (bytes == 0) return;
    if (layout == H5D_CONTIGUOUS && H5Pget_external_count(create) == 0) {
        const haddr_t offset = H5Dget_offset(v.datasetId.get());
        H5Eclear2(H5E_DEFAULT);
        if (offset == HADDR_UNDEF)
            throw FormatError(v.Where() + ": its " + Dims(v.dims) +
                              " values were never written (no storage in the file)");
        // The offset is compared first so that the unsigned subtraction cannot wrap. In a file of
        // 1000 bytes, 800 bytes from byte 400 are refused, because only 600 remain.
        if (offset > fileSize || static_cast<hsize_t>(bytes) > fileSize - offset)
            throw FormatError(v.Where() + ": its " + Dims(v.dims) + " values take " +
                              std::to_string(bytes) + " bytes from byte " + std::to_string(offset) +
                              ", past the file's end at " + std::to_string(fileSize) + " bytes");
        return;
    }
    if (layout != H5D_CHUNKED) return;
    // Chunks needed to cover the shape, rounded up in each dimension: 100 x 2048 x 2048 in chunks
    // of 16 x 256 x 256 takes 7 * 8 * 8 = 448. Chunks at the edge are stored whole, so a partly
    // filled one counts in full.
    hsize_t expected = 1;
    for (std::size_t d = 0; d < v.dims.size(); ++d)
        expected *= (v.dims[d] + v.chunk[d] - 1) / v.chunk[d];
    hsize_t stored = 0;
    const Handle space = Space(H5Dget_space(v.datasetId.get()));
    if (H5Dget_num_chunks(v.datasetId.get(), space.get(), &stored) < 0)
        throw FormatError(v.Where() + ": its chunks cannot be listed" + Because(LastError()));
    if (stored < expected)
        throw FormatError(v.Where() + ": only " + std::to_string(stored) + " of its " +
                          std::to_string(expected) +
                          " chunks are stored (a file cut short, or a dataset not completely "
                          "written)");
    // The size as stored, after compression. A total beyond the file's length shows that the chunk
    // index promises data the file does not have.
    const hsize_t storage = H5Dget_storage_size(v.datasetId.get());
    if (storage > fileSize)
        throw FormatError(v.Where() + ": its chunks take " + std::to_string(storage) +
                          " bytes, more than the file's " + std::to_string(fileSize));
}

// The chunk cache of a box: one layer of the chunks its rows cross, each decoded once
// however many of its planes the box reads (the chunks of a layer are consecutive in
// HDF5's index, so as many slots as chunks keep them apart).
Handle BoxAccess(const Volume& v, const RowBox& box) {
    Handle access = Properties(H5Pcreate(H5P_DATASET_ACCESS));
    const std::size_t rowsDim = v.dims.size() - 2, xDim = v.dims.size() - 1;
    const hsize_t cy = v.chunk[rowsDim], cx = v.chunk[xDim];
    const hsize_t y0 = static_cast<hsize_t>(box.y0), y1 = static_cast<hsize_t>(box.y1);
    // First and last chunk row touched, with y1 exclusive: rows 100 to 200 in chunks of 64 rows
    // give 4 - 1 = 3. With 1000 columns in chunks of 256 that makes 3 * 4 = 12 chunks. An empty
    // box gives 0, which the next line raises to one slot.
    const hsize_t chunkRows = y1 > y0 ? (y1 + cy - 1) / cy - y0 / cy : 0;
    const hsize_t chunks = std::max<hsize_t>(chunkRows * ((v.dims[xDim] + cx - 1) / cx), 1);
    hsize_t chunkBytes = H5Tget_size(v.memoryType.get());
    for (const hsize_t c : v.chunk)
        chunkBytes *= c;
    // Room for one chunk more than the layer holds. The last argument 0.0 makes HDF5 evict by age
    // alone; otherwise chunks already read in full would go first, though the next plane may need
    // them again.
    H5Pset_chunk_cache(access.get(), static_cast<std::size_t>(chunks),
                       static_cast<std::size_t>(chunks * chunkBytes + chunkBytes), 0.0);
    return access;
}

}  // namespace

// Without a dataset in the path, the file is searched for one. Each check throws as soon as it
// fails, and the Handles close what was opened so far.
Volume OpenVolume(const std::string& path, const RowBox* box) {
    KeepPluginsLoaded();
    const QuietErrors quiet;
    const ImagePath named = SplitImagePath(path);
    Volume v;
    v.file = named.file;
    v.fileId = OpenFile(v.file, box != nullptr);
    v.dataset = named.dataset.empty() ? FindVolume(v.fileId.get(), v.file)
                                      : NamedDataset(v.fileId.get(), v.file, named.dataset);
    v.datasetId = Dataset(H5Dopen2(v.fileId.get(), v.dataset.c_str(), H5P_DEFAULT));
    if (!v.datasetId) throw FormatError(v.Where() + ": it cannot be opened" + Because(LastError()));
    const Handle space = Space(H5Dget_space(v.datasetId.get()));
    const int rank = space ? H5Sget_simple_extent_ndims(space.get()) : -1;
    if (rank < 0)
        throw FormatError(v.Where() + ": its shape cannot be read" + Because(LastError()));
    // Read before the rank is judged, so that the message can show the shape it refuses.
    v.dims.assign(static_cast<std::size_t>(rank), 0);
    H5Sget_simple_extent_dims(space.get(), v.dims.data(), nullptr);
    if (rank != 2 && rank != 3)
        throw FormatError(v.Where() + ": a " + std::to_string(rank) + "-dimensional dataset (" +
                          Dims(v.dims) +
                          "); a volume is 3-dimensional (z, y, x), an image 2-dimensional (y, x)");
    TypeOf(v);
    v.is2D = rank == 2;
    v.W = static_cast<std::int64_t>(v.dims.back());
    v.H = static_cast<std::int64_t>(v.dims[v.dims.size() - 2]);
    std::int64_t bytes = 0;
    // A dimension above the signed range would turn negative in the casts to int64, so it is
    // refused before a product is formed. The products are checked too: 2^32 by 2^31 samples of
    // one byte make 2^63, one more than fits. Passing here means that W * H * Z * sample size fits
    // in an int64.
    for (const hsize_t d : v.dims)
        if (d > static_cast<hsize_t>(std::numeric_limits<std::int64_t>::max()))
            throw FormatError(v.Where() + ": its dimensions (" + Dims(v.dims) + ") are too large");
    if (__builtin_mul_overflow(v.W, v.H, &bytes) ||
        __builtin_mul_overflow(
            bytes, v.is2D ? std::int64_t{1} : static_cast<std::int64_t>(v.dims[0]), &bytes) ||
        __builtin_mul_overflow(bytes, SampleBytes(v.sample), &bytes))
        throw FormatError(v.Where() + ": its dimensions (" + Dims(v.dims) + ") are too large");
    const Handle create = Properties(H5Dget_create_plist(v.datasetId.get()));
    // Has to run before CheckStorage, which divides by the chunk sizes set here.
    ChunksAndFilters(v, create.get());
    CheckStorage(v, create.get(), bytes);
    v.frames = FramesOfKeyZero(v);
    // Z counts the planes to measure, not the stored frames: five frames with keys 2, 1, 0, 0, 1
    // give Z = 2. Code that needs the stored index goes through Frame.
    v.Z = v.is2D             ? 1
          : v.frames.empty() ? static_cast<std::int64_t>(v.dims[0])
                             : static_cast<std::int64_t>(v.frames.size());
    // The cache size depends on the shape, chunks and type found with the first opening, so the
    // dataset is opened a second time with it. Other layouts have no chunk cache and keep the
    // first handle.
    if (box && !v.chunk.empty()) {
        const Handle access = BoxAccess(v, *box);
        // Closed first: a dataset opened twice shares the first opening's chunk cache.
        v.datasetId = Handle();
        v.datasetId = Dataset(H5Dopen2(v.fileId.get(), v.dataset.c_str(), access.get()));
        if (!v.datasetId)
            throw FormatError(v.Where() + ": it cannot be opened" + Because(LastError()));
    }
    return v;
}

// z is a plane of the volume in [0, Z), not a stored frame, and the rows must lie within H. out
// needs room for W * rows samples.
void ReadPlaneRows(const Volume& v, std::int64_t z, std::int64_t y0, std::int64_t rows, void* out) {
    if (rows <= 0 || v.W == 0) return;
    const QuietErrors quiet;
    const Handle file = Space(H5Dget_space(v.datasetId.get()));
    // Both start as the whole dataset and are then narrowed. For plane 1 of a volume with frames
    // {2, 3} the selection starts at {3, y0, 0} and spans {1, rows, W}.
    std::vector<hsize_t> start(v.dims.size(), 0), count = v.dims;
    if (!v.is2D) {
        start[0] = static_cast<hsize_t>(v.Frame(z));
        count[0] = 1;
    }
    start[v.dims.size() - 2] = static_cast<hsize_t>(y0);
    count[v.dims.size() - 2] = static_cast<hsize_t>(rows);
    // The memory of the selection's shape: HDF5 copies between equal shapes by rows, and
    // between others a value at a time.
    const Handle memory =
        Space(H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr));
    if (!file || !memory ||
        H5Sselect_hyperslab(file.get(), H5S_SELECT_SET, start.data(), nullptr, count.data(),
                            nullptr) < 0 ||
        H5Dread(v.datasetId.get(), v.memoryType.get(), memory.get(), file.get(), H5P_DEFAULT, out) <
            0)
        throw FormatError(v.Where() + ": rows " + std::to_string(y0) + " to " +
                          std::to_string(y0 + rows) + " of plane " + std::to_string(z) +
                          " cannot be read (a damaged chunk, or one its filter cannot decode)" +
                          Because(LastError()));
}

// out must hold W * H * Z samples. Without a list of frames the file's dataspace keeps its initial
// selection, which is everything.
void ReadAll(const Volume& v, void* out) {
    if (v.W == 0 || v.H == 0 || v.Z == 0) return;
    const QuietErrors quiet;
    const Handle file = Space(H5Dget_space(v.datasetId.get()));
    bool selected = file.get() >= 0;
    if (selected && !v.frames.empty()) {
        // The frames of key 0 in runs of consecutive ones, one hyperslab each.
        H5Sselect_none(file.get());
        std::vector<hsize_t> start(3, 0), count = v.dims;
        // Frames {2, 3, 7} become two hyperslabs, frames 2 to 3 and frame 7. HDF5 walks a
        // selection in the dataset's order and the list rises, so the planes arrive in out in the
        // order of frames.
        for (std::size_t i = 0; i < v.frames.size() && selected;) {
            std::size_t j = i + 1;
            while (j < v.frames.size() && v.frames[j] == v.frames[j - 1] + 1)
                ++j;
            start[0] = v.frames[i];
            count[0] = j - i;
            selected = H5Sselect_hyperslab(file.get(), H5S_SELECT_OR, start.data(), nullptr,
                                           count.data(), nullptr) >= 0;
            i = j;
        }
    }
    std::vector<hsize_t> shape = v.dims;
    // Both selections must have the same number of elements, so the first dimension is the count
    // of chosen frames, not dims[0].
    if (!v.is2D) shape[0] = static_cast<hsize_t>(v.Z);
    const Handle memory =
        Space(H5Screate_simple(static_cast<int>(shape.size()), shape.data(), nullptr));
    if (!selected || !memory ||
        H5Dread(v.datasetId.get(), v.memoryType.get(), memory.get(), file.get(), H5P_DEFAULT, out) <
            0)
        throw FormatError(v.Where() +
                          ": its values cannot be read (a damaged chunk, or one its filter "
                          "cannot decode)" +
                          Because(LastError()));
}

}  // namespace tort::formats::hdf5
