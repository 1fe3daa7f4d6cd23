// A box of rows of an .fda file at its offsets, so that each process of a split run
// reads only its rows of the input and writes only its rows of a map: the elements of
// (x, y, z) lie at the header's end plus ((z*H + y)*W + x) elements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/refusal.hpp"
#include "image/fda_header.hpp"
#include "image/fda_publish.hpp"
#include "image/row_box.hpp"

namespace tort {

// The header of a file LoadFdaAs8Bit loads, or the refusal it gives for the file:
// FileTypeNotAllowed (the path) for a missing file or a code other than the eight,
// FileUnreadable (the path) for a header the file's size does not bear out.
Checked<FdaHeader> CheckFdaToLoad(const std::string& fn);

// Rows [y0, y1) of planes [z0, z1) of the file whose checked header is h, whose
// elements are of type T, into out: box.Rows() * h.W elements a plane, plane after
// plane, one read a plane. False when the box lies outside the raster (a 2D image has
// one plane) or the file does not give the bytes.
template <class T>
bool ReadFdaBox(const std::string& fn, const FdaHeader& h, const RowBox& box, T* out);

// A map written in boxes, each process its own rows, published as PublishMap publishes
// the whole map (the same bytes):
//
// Process 0, first: a new temporary file beside fn, holding the header of a W x H x Z
// map of T (an image of W x H when is2D) and room for every element. Its name, or
// nullopt when it cannot be made (with Refuse, also when fn exists).
template <class T>
std::optional<std::string> CreateFdaForBoxes(const std::string& fn, std::int64_t W, std::int64_t H,
                                             std::int64_t Z, bool is2D, IfExists ifExists);

// Any process: the box's elements (box.Rows() * W a plane; the planes planeStride
// elements apart, or one after the other when it is 0) written at their offsets into
// that file, opened for update by its name. False when the file is
// not a map of T that holds the box, or on a failed write.
template <class T>
bool WriteFdaBox(const std::string& temporary, const RowBox& box, const T* elements,
                 std::int64_t planeStride = 0);

// Process 0, once every box is written: the file moved onto fn, replacing a file there
// or keeping it as asked; the temporary file is gone either way.
bool PublishFdaBoxes(const std::string& temporary, const std::string& fn, IfExists ifExists);

}  // namespace tort
