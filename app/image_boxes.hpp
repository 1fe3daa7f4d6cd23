// An image file read a box of rows at a time, for a run split into slabs: each process
// summarises the levels of its share, the summaries are merged over the processes, and
// every box is then read as the whole image is.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "formats/image_box.hpp"
#include "formats/image_shape.hpp"
#include "measure/input.hpp"

namespace tort {

class ImageBoxes final : public VolumeReader {
  public:
    // announce (optional) hears, once the levels are known, that the image is converted
    // to 8 bits, as the whole image's loader announces it.
    ImageBoxes(std::string path, const formats::ImageShape& shape, const OwnLevelChoice& choice,
               std::function<void()> announce)
        : path_(std::move(path)), shape_(shape), choice_(choice), announce_(std::move(announce)) {}
    std::int64_t W() const override { return shape_.W; }
    std::int64_t H() const override { return shape_.H; }
    std::int64_t Z() const override { return shape_.Z; }
    MaybeRefusal Prepare(const RowBox& share, Comm& comm) override;
    Checked<ImageRows> Load(const RowBox& box) override;

  private:
    std::string path_;
    formats::ImageShape shape_;
    OwnLevelChoice choice_;
    std::function<void()> announce_;
    std::optional<formats::LevelsSummary> whole_;
};

}  // namespace tort
