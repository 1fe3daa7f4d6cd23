#include "app/file_voxel_size.hpp"

#include "app/console_text.hpp"
#include "common/text.hpp"
#include "formats/image_shape.hpp"

namespace tort {

std::optional<std::string> TakeVoxelSizeOfFile(RunSettings& settings, std::string_view option) {
    if (!settings.voxelSize.empty() || settings.input.empty()) return std::nullopt;
    const Checked<formats::ImageShape> shape = formats::ProbeImage(settings.input);
    if (!shape) return std::nullopt;
    if (!shape->voxelSize) {
        if (shape->voxelSizeNote.empty()) return std::nullopt;
        return Format(text::kVoxelSizeNotTaken, shape->voxelSizeNote, std::string(option));
    }
    const formats::FileVoxelSize& size = *shape->voxelSize;
    // As a person gives it: one size for cubes.
    const bool cube = size.x == size.y && size.y == size.z;
    settings.voxelSize =
        cube ? ExactText(size.x)
             : ExactText(size.x) + "," + ExactText(size.y) + "," + ExactText(size.z);
    const std::string said =
        cube ? ExactText(size.x)
             : ExactText(size.x) + " x " + ExactText(size.y) + " x " + ExactText(size.z);
    return Format(text::kVoxelSizeOfFile, said, size.source, std::string(option));
}

}  // namespace tort
