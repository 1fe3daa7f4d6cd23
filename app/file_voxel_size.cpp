/*
 * Fills an empty voxel size from the input image's metadata, written as the text a user would give
 * and checked by ParseSizes like one, and returns the console line to show.
 */
#include "app/file_voxel_size.hpp"

#include "app/console_text.hpp"
#include "common/text.hpp"
#include "formats/image_shape.hpp"
#include "settings/settings_table.hpp"

namespace tort {

std::optional<std::string> TakeVoxelSizeOfFile(RunSettings& settings, std::string_view option) {
    // A size already set wins without the file being probed, so a second call after a successful
    // one changes nothing.
    if (!settings.voxelSize.empty() || settings.input.empty()) return std::nullopt;
    const Checked<formats::ImageShape> shape = formats::ProbeImage(settings.input);
    if (!shape) return std::nullopt;
    if (!shape->voxelSize) {
        if (shape->voxelSizeNote.empty()) return std::nullopt;
        return Format(text::kVoxelSizeNotTaken, shape->voxelSizeNote, std::string(option));
    }
    // In the unit the settings name, else in micrometres, said after the size.
    const std::string named = ParseUnit(settings.unit).value_or(std::string());
    // A unit ParseUnit does not accept counts as none, so it too falls back to um.
    const std::string unit = named.empty() ? "um" : named;
    const std::optional<formats::FileVoxelSize> size =
        formats::VoxelSizeIn(*shape->voxelSize, unit);
    if (!size) return std::nullopt;
    // As a person gives it: one size for cubes.
    const bool cube = size->x == size->y && size->y == size->z;
    // The suffix goes on only when the settings name no unit: sizes 2, 2, 5 become "2,2,5um", but
    // "2,2,5" when they do.
    const std::string given =
        (cube ? ExactText(size->x)
              : ExactText(size->x) + "," + ExactText(size->y) + "," + ExactText(size->z)) +
        (named.empty() ? unit : std::string());
    const std::string said =
        cube ? ExactText(size->x)
             : ExactText(size->x) + " x " + ExactText(size->y) + " x " + ExactText(size->z);
    // The voxel sizes a person may give, and no other.
    if (!ParseSizes(given))
        return Format(text::kVoxelSizeNotTaken,
                      size->source + " makes it " + said + " " + unit + ", beyond the sizes " +
                          ExactText(kSmallestVoxelSize) + " to " + ExactText(kLargestVoxelSize),
                      std::string(option));
    // The only change to the settings, so every earlier return leaves them as they were.
    settings.voxelSize = given;
    return Format(text::kVoxelSizeOfFile, said, unit, size->source, std::string(option));
}

}  // namespace tort
